"""upstream_coalesce off and on: the upstream request rate with 1000 open
odds pages polling the feed (each every 6 s, give or take a sixth), against
an upstream that answers after 100 ms.
"""

import os
import re
import subprocess
import time

from harness import (BENCH, LOAD_CPUS, SERVER_CPUS, SLOW_CONNECTIONS, UPSTREAM_CPUS, UPSTREAM_DELAY_MS,
                     delayed_upstream, fetch, free_port, number, pinned, row, running, write_site_settings,
                     wrk_threads)
from page_checks import check_event_log, check_pages

POLL_MS = 6000
POLL_SECONDS = 20
POLL_WINDOW_START = 8  # seconds into the polling run, after the first polls spread out


def upstream_count(port):
    _, body = fetch(f"http://127.0.0.1:{port}/requests")
    return int(body or b"0")


def run(folder, build, documents):
    row(f"# {SLOW_CONNECTIONS} open odds pages polling the feed every {POLL_MS / 1000:.0f} s, "
        f"upstream after {UPSTREAM_DELAY_MS} ms")
    rates = {}
    for coalesce in ("false", "true"):
        upstream_port, port = free_port(), free_port()
        settings = write_site_settings(folder, f"site-coalesce-{coalesce}", port, upstream_port,
                                       f"upstream_coalesce = {coalesce}")
        slow = delayed_upstream(build, upstream_port, documents)
        try:
            with running(slow, upstream_port, UPSTREAM_CPUS, folder / "slow-upstream.log"), \
                    running([str(build / "golvia-server"), "--config", str(settings)], port, SERVER_CPUS,
                            folder / f"site-coalesce-{coalesce}.log"):
                check_pages(build, settings, f"http://127.0.0.1:{port}", ["/readOddsData.asp"])
                poll = subprocess.Popen(
                    pinned(["wrk", "-t", str(wrk_threads()), "-c", str(SLOW_CONNECTIONS), "-d", f"{POLL_SECONDS}s",
                            "--timeout", "5s", "-s", str(BENCH / "wrk_report.lua"),
                            f"http://127.0.0.1:{port}/readOddsData.asp"], LOAD_CPUS),
                    stdout=subprocess.PIPE, text=True, env={**os.environ, "POLL_MS": str(POLL_MS)})
                started = time.time()
                time.sleep(POLL_WINDOW_START)
                first, first_at = upstream_count(upstream_port), time.time()
                time.sleep(max(0.0, started + POLL_SECONDS - 1 - time.time()))
                last, last_at = upstream_count(upstream_port), time.time()
                output = poll.communicate(timeout=60)[0]
        except RuntimeError as e:
            row(f"upstream_coalesce = {coalesce}: site did not start ({e})", "n/a")
            continue
        check_event_log(settings)
        feed = re.search(r"requests=(\d+) duration_us=(\d+)", output)
        feed_rate = int(feed.group(1)) / (int(feed.group(2)) / 1e6) if feed else float("nan")
        rates[coalesce] = (last - first) / (last_at - first_at)
        row(f"upstream_coalesce = {coalesce}: upstream requests/s (feed {feed_rate:.0f} requests/s)",
            number(rates[coalesce], 1))
    if len(rates) == 2 and rates["true"] > 0:
        row("upstream requests saved by coalescing", f"{1 - rates['true'] / rates['false']:.0%}")
