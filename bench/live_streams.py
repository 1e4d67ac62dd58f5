"""Live updates: 10,000 open event streams (bench/live_load.cpp, which also
serves the live page behind the upstream nginx and changes a score every
2 s): the delay from the poll that fetched a change to its arrival on every
stream, the live page fetches per poll period, the site's peak resident
memory, and the relay pages with the streams open, in turn with a twin
server that has none. `measure` is the same for any number of streams.
"""

import re
import statistics
import subprocess

from harness import (CONNECTIONS, LOAD_CPUS, RELAYS, RSS_GOAL_MIB, SECONDS, SERVER_CPUS, UPSTREAM_CPUS, free_port,
                     load, number, peak_rss_mib, pinned, reset_peak_rss, row, running, write_nginx_upstream,
                     write_site_settings)
from page_checks import check_event_log, check_pages

LIVE_STREAMS = 10000
LIVE_POLL_MS = 1000
LIVE_CHANGE_MS = 2000
LIVE_DELAY_GOAL_MS = 1000
LIVE_RELAY_RUNS = 3


def run(folder, build, documents):
    measure(folder, build, documents, LIVE_STREAMS, RSS_GOAL_MIB)


def measure(folder, build, documents, streams_open, rss_goal_mib, client_options=()):
    """`client_options`: more of live_load's (its loops, its source addresses).
    Returns the streams that got their whole state and the peak resident
    memory of the site and of its twin, in MiB, or None without figures."""
    row(f"# {streams_open:,} live update streams open, live_poll_ms = {LIVE_POLL_MS}, "
        f"a score change every {LIVE_CHANGE_MS / 1000:.0f} s")
    live_port, upstream_port, port, twin_port = free_port(), free_port(), free_port(), free_port()
    upstream_conf = write_nginx_upstream(folder, upstream_port, documents, live_port)
    live_settings = (f"live_updates = true\nlive_poll_ms = {LIVE_POLL_MS}\n"
                     f"live_max_subscribers = {streams_open + 1000}")
    # Streams are client connections. The twin, set alike, has none open:
    # the yardstick of the relay pages, run in turn with the streams' server.
    settings = write_site_settings(folder, "site-live", port, upstream_port, live_settings,
                                   max_connections=streams_open + 1000)
    twin_settings = write_site_settings(folder, "site-live-twin", twin_port, upstream_port, live_settings,
                                        max_connections=streams_open + 1000)
    seconds = 2 * LIVE_RELAY_RUNS * len(RELAYS) * SECONDS + 10  # the relay runs fall within the changes
    client = [str(build / "bench" / "live_load"), "--site-port", str(port), "--upstream-port", str(live_port),
              "--streams", str(streams_open), "--seconds", str(seconds), "--change-ms", str(LIVE_CHANGE_MS),
              "--poll-ms", str(LIVE_POLL_MS), *client_options]
    server = str(build / "golvia-server")
    with running(["nginx", "-c", str(upstream_conf), "-p", str(folder)], upstream_port, UPSTREAM_CPUS,
                 folder / "upstream.log"), \
            running([server, "--config", str(settings)], port, SERVER_CPUS, folder / "site-live.log") as site, \
            running([server, "--config", str(twin_settings)], twin_port, SERVER_CPUS,
                    folder / "site-live-twin.log") as twin:
        check_pages(build, settings, f"http://127.0.0.1:{port}", [path for path, _ in RELAYS])
        check_pages(build, twin_settings, f"http://127.0.0.1:{twin_port}", [path for path, _ in RELAYS])
        reset_peak_rss(site.pid)
        reset_peak_rss(twin.pid)
        streams = subprocess.Popen(pinned(client, LOAD_CPUS), stdout=subprocess.PIPE, text=True)
        opened = streams.stdout.readline().split()
        servers = [("with", port, site.pid), ("without", twin_port, twin.pid)]
        rps = {path: {"with": [], "without": []} for path, _ in RELAYS}
        for path, _ in RELAYS:
            # Each goes first in turn: the run after another measures a few percent apart.
            for i in range(LIVE_RELAY_RUNS):
                for name, at, pid in servers[i % 2:] + servers[:i % 2]:
                    rps[path][name].append(load(f"http://127.0.0.1:{at}{path}", CONNECTIONS, SECONDS, [pid])["rps"])
        output = streams.communicate(timeout=seconds + 400)[0]
        rss, twin_rss = peak_rss_mib(site.pid), peak_rss_mib(twin.pid)
    check_event_log(settings)
    check_event_log(twin_settings)
    found = re.search(r"^LIVE (.*)$", output, re.M)
    if not found or len(opened) != 2:
        row("live_load gave no figures", "n/a")
        return None
    live = {k: float(v) for k, v in (pair.split("=") for pair in found.group(1).split())}
    row("streams with their whole state", number(live["streams"]), number(streams_open),
        f"{live['streams'] / streams_open:.2f}", "= 1.00")
    row(f"poll to stream delay p50 ms ({int(live['delays']):,} arrivals of {int(live['changes'])} changes)",
        number(live["p50_ms"], 1))
    row("poll to stream delay p99 ms", number(live["p99_ms"], 1), number(LIVE_DELAY_GOAL_MS),
        f"{live['p99_ms'] / LIVE_DELAY_GOAL_MS:.2f}", "< 1.00")
    row("live page upstream fetches per poll period", number(live["fetches_per_period"], 2), "1",
        f"{live['fetches_per_period']:.2f}", "<= 1.00")
    row(f"peak resident memory MiB ({int(live['dropped'])} streams dropped)", number(rss), number(rss_goal_mib),
        f"{rss / rss_goal_mib:.2f}", "< 1.00")
    row("resident memory KiB per stream (peak over the twin's)",
        number((rss - twin_rss) * 1024 / max(1, live["streams"]), 1))
    for path, runs in rps.items():
        g, n = statistics.median(runs["with"]), statistics.median(runs["without"])
        row(f"{path} requests/s with the streams open (yardstick: a twin without, median of {LIVE_RELAY_RUNS} "
            "in turn)", number(g), number(n), f"{g / n:.2f}", ">= 0.95")
    return {"streams": live["streams"], "rss_mib": rss, "twin_rss_mib": twin_rss}
