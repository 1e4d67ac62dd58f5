#!/usr/bin/env python3
"""The site's benchmark, as `make bench` runs it: one table on stdout.

Everything runs on 127.0.0.1 and stops by itself; the upstream is never the
bottleneck, so the figures are the site's:

1. relay pages against nginx as a reverse proxy to the same upstream (with
   sub_filter doing the print page's three replacements), same wrk settings,
   median of three interleaved runs;
2. composite pages: requests per second, p99 and CPU time per page view;
   the live page's CPU time against nginx's for proxying the two upstream
   documents that one view fetches;
3. latency hiding: an upstream that answers after 100 ms and 1000
   connections, against the bound connections / (upstream fetches of a view
   x delay), capped by the page's throughput without delay; the site's peak
   resident memory during each page's run;
4. upstream_coalesce off and on: the upstream request rate with 1000 open
   odds pages polling the feed (each every 6 s, give or take a sixth),
   against the same 100 ms upstream;
5. the cost of the metrics: a relay page's CPU time per request with
   admin_listen on and /metrics scraped every second, against a server with
   admin_listen off, interleaved in the same run; and the counting of one
   view alone (bench_metrics) against that CPU time;
6. live updates: 10,000 open event streams (bench/live_load.cpp, which also
   serves the live page behind the upstream nginx and changes a score every
   2 s): the delay from the poll that fetched a change to its arrival on
   every stream, the live page fetches per poll period, the site's peak
   resident memory, and the relay pages with the streams open, in turn with
   a twin server that has none;
7. the codec and extraction micro-benchmarks (Google Benchmark).

Before a page is timed, the benchmark fetches it once from each server
under test and compares it with what the site writes for the same upstream
documents and settings (bench/expected_pages.cpp runs the site's own page
runner in a process of its own); after each job it checks that each
server's event log stayed empty. A failed check stops the benchmark with
status 1 and names the page and the first byte that differs, or the log's
first line.

    run_bench.py BUILD_DIR

The upstream is Debian's nginx serving the demo upstream's documents of a
busy day at a frozen moment (bench/demo_documents.cpp); the slow upstream
is delayed_upstream. Servers
under test, the upstreams and wrk each run on a third of the processors.
BENCH_SECONDS (default 5) sets the length of one wrk run in 1 and 2.
"""

import contextlib
import json
import os
import pathlib
import re
import socket
import statistics
import subprocess
import sys
import tempfile
import threading
import time
import urllib.error
import urllib.request

BENCH = pathlib.Path(__file__).resolve().parent
SECONDS = int(os.environ.get("BENCH_SECONDS", "5"))
RELAY_RUNS = 3
CONNECTIONS = 64
SLOW_CONNECTIONS = 1000
SLOW_SECONDS = 10
UPSTREAM_DELAY_MS = 100
POLL_MS = 6000
POLL_SECONDS = 20
POLL_WINDOW_START = 8  # seconds into the polling run, after the first polls spread out
RSS_GOAL_MIB = 512
METRICS_RUNS = 5
METRICS_COST_GOAL = 1.01
LIVE_STREAMS = 10000
LIVE_POLL_MS = 1000
LIVE_CHANGE_MS = 2000
LIVE_DELAY_GOAL_MS = 1000
LIVE_RELAY_RUNS = 3

SCORE_SITE_HOST = "score.example.com"
OWN_SITE_HOST = "www.example.com"
# The print page's replacements, in the order the page makes them.
PRINT_REPLACEMENTS = [(SCORE_SITE_HOST, OWN_SITE_HOST), ("比赛结果咨询", "自动即时比分系统购买定做"),
                      ("知足球。", "Lanmoor")]

# Relay pages: the path on the site and the upstream document it relays.
RELAYS = [("/js/livescore.asp", "/score/js/livescore.xml"), ("/readOddsData.asp", "/odds/i.asp"),
          ("/print.asp", "/score/data/mivo_table.htm")]
# The match of /data.asp is one of the live matches of the documents' moment.
COMPOSITES = ["/index.asp", "/finish.asp", "/odds.asp", "/data.asp?id=9001320"]
# The upstream documents that one view of a composite page fetches, proxied
# whole by nginx as the yardstick of the page's CPU time.
COMPOSITE_DOCUMENTS = {"/index.asp": ["/score/goal.html", "/score/js/score.js"]}
INDEX_CPU_GOAL = 1.3
# Latency hiding: the page and the upstream fetches one view makes, one after the other.
SLOW_PAGES = [("/readOddsData.asp", 1), ("/index.asp", 2)]


def log(text):
    print(text, file=sys.stderr, flush=True)


# ---------------------------------------------------------------- processors

def processors():
    """Processors of the servers under test, of the upstreams and of wrk."""
    cpus = sorted(os.sched_getaffinity(0))
    if len(cpus) < 6:
        return None, None, None  # too few to split: everything shares them
    third = len(cpus) // 3
    return cpus[:third], cpus[third:2 * third], cpus[2 * third:]


SERVER_CPUS, UPSTREAM_CPUS, LOAD_CPUS = processors()


def pinned(command, cpus):
    if cpus is None:
        return command
    return ["taskset", "-c", ",".join(map(str, cpus))] + command


def wrk_threads():
    return max(1, min(4, len(LOAD_CPUS) if LOAD_CPUS else os.cpu_count() // 2))


# ---------------------------------------------------------------- processes

def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def wait_for_port(port, process, seconds=20):
    deadline = time.time() + seconds
    while time.time() < deadline:
        if process.poll() is not None:
            raise RuntimeError(f"exited with status {process.returncode} before listening")
        with contextlib.suppress(OSError), socket.create_connection(("127.0.0.1", port), timeout=0.2):
            return
        time.sleep(0.05)
    raise RuntimeError(f"nothing listens on port {port}")


@contextlib.contextmanager
def running(command, port, cpus, log_path):
    with open(log_path, "ab") as out:
        process = subprocess.Popen(pinned(command, cpus), stdout=out, stderr=subprocess.STDOUT)
    try:
        wait_for_port(port, process)
        yield process
    finally:
        process.terminate()
        try:
            process.wait(timeout=10)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait()


def process_tree(pid):
    """The process and its children (nginx's workers)."""
    tree = [pid]
    for entry in pathlib.Path("/proc").iterdir():
        if entry.name.isdigit():
            with contextlib.suppress(OSError):
                fields = (entry / "stat").read_text().rsplit(")", 1)[1].split()
                if int(fields[1]) == pid:
                    tree.append(int(entry.name))
    return tree


def cpu_seconds(pids):
    ticks = os.sysconf("SC_CLK_TCK")
    total = 0
    for pid in pids:
        with contextlib.suppress(OSError):
            fields = pathlib.Path(f"/proc/{pid}/stat").read_text().rsplit(")", 1)[1].split()
            total += int(fields[11]) + int(fields[12])  # utime, stime
    return total / ticks


def reset_peak_rss(pid):
    """From now on VmHWM is the peak since this moment."""
    pathlib.Path(f"/proc/{pid}/clear_refs").write_text("5")


def peak_rss_mib(pid):
    for line in pathlib.Path(f"/proc/{pid}/status").read_text().splitlines():
        if line.startswith("VmHWM:"):
            return int(line.split()[1]) / 1024
    return float("nan")


def fetch(url):
    try:
        with urllib.request.urlopen(url, timeout=10) as answer:
            return answer.status, answer.read()
    except urllib.error.HTTPError as e:
        return e.code, e.read()
    except OSError:
        return 0, b""


# ---------------------------------------------------------------- wrk

def wrk(url, connections, seconds, env=None):
    command = ["wrk", "-t", str(wrk_threads()), "-c", str(connections), "-d", f"{seconds}s",
               "--timeout", "5s", "-s", str(BENCH / "wrk_report.lua"), url]
    result = subprocess.run(pinned(command, LOAD_CPUS), capture_output=True, text=True,
                            env={**os.environ, **(env or {})}, timeout=seconds + 60)
    found = re.search(r"^WRK (.*)$", result.stdout, re.M)
    if not found:
        raise RuntimeError("wrk said: " + result.stdout + result.stderr)
    figures = {k: int(v) for k, v in (pair.split("=") for pair in found.group(1).split())}
    return {
        "rps": figures["requests"] / (figures["duration_us"] / 1e6),
        "requests": figures["requests"],
        "p50_ms": figures["p50_us"] / 1000,
        "p99_ms": figures["p99_us"] / 1000,
        "failed": figures["errors"] + figures["non2xx"],
    }


def load(url, connections, seconds, pids):
    before = cpu_seconds(pids)
    figures = wrk(url, connections, seconds)
    figures["cpu_us_per_view"] = (cpu_seconds(pids) - before) / max(1, figures["requests"]) * 1e6
    return figures


# ---------------------------------------------------------------- configurations

def write_nginx_upstream(folder, port, documents, live_page_port=None):
    # The live update benchmark's load client serves the live page itself.
    live_page = (f"location = /score/goal.html {{ proxy_pass http://127.0.0.1:{live_page_port}; }}"
                 if live_page_port else "")
    (folder / "upstream.conf").write_text(f"""
worker_processes {len(UPSTREAM_CPUS) if UPSTREAM_CPUS else 2};
daemon off;
pid {folder}/upstream.pid;
error_log {folder}/upstream-error.log warn;
events {{ worker_connections 8192; }}
http {{
    access_log off;
    types {{ text/html html htm asp; text/xml xml; application/javascript js; }}
    default_type text/html;
    keepalive_requests 1000000;
    client_body_temp_path {folder}/upstream-tmp;
    server {{
        listen 127.0.0.1:{port} backlog=4096;
        root {documents};
        index index.html;
        {live_page}
    }}
}}
""")
    return folder / "upstream.conf"


def write_nginx_proxy(folder, port, upstream_port):
    locations = ""
    for path, document in RELAYS:
        locations += f"        location = {path} {{ proxy_pass http://upstream{document};"
        if path == "/print.asp":
            locations += " sub_filter_once off; sub_filter_types *;"
            for old, new in PRINT_REPLACEMENTS:
                locations += f" sub_filter '{old}' '{new}';"
        locations += " }\n"
    for documents in COMPOSITE_DOCUMENTS.values():
        for document in documents:
            locations += f"        location = {document} {{ proxy_pass http://upstream{document}; }}\n"
    workers = len(SERVER_CPUS) if SERVER_CPUS else "auto"
    text = f"""
worker_processes {workers};
daemon off;
pid {folder}/proxy.pid;
error_log {folder}/proxy-error.log warn;
events {{ worker_connections 8192; }}
http {{
    access_log off;
    keepalive_requests 1000000;
    client_body_temp_path {folder}/proxy-tmp;
    proxy_temp_path {folder}/proxy-tmp;
    upstream upstream {{ server 127.0.0.1:{upstream_port}; keepalive 256; }}
    proxy_http_version 1.1;
    proxy_set_header Connection "";
    proxy_buffer_size 16k;
    proxy_buffers 64 16k;
    server {{
        listen 127.0.0.1:{port} backlog=4096;
{locations}    }}
}}
"""
    # The upstream documents are GBK, and sub_filter compares bytes.
    (folder / "proxy.conf").write_bytes(text.encode("gbk"))
    return folder / "proxy.conf"


def write_site_settings(folder, name, port, upstream_port, extra="", max_connections=4096):
    docroot = folder / "docroot"
    docroot.mkdir(exist_ok=True)
    path = folder / f"{name}.toml"
    path.write_text(f"""
listen = "127.0.0.1:{port}"
docroot = "{docroot}"
event_log = "file:{folder}/{name}-events.log"
max_connections = {max_connections}
ScoreSiteBase = "http://127.0.0.1:{upstream_port}/score/"
OddsSiteBase = "http://127.0.0.1:{upstream_port}/odds/"
ScoreSiteHost = "{SCORE_SITE_HOST}"
OwnSiteHost = "{OWN_SITE_HOST}"
{extra}
""")
    return path


# ---------------------------------------------------------------- checks

class CheckFailed(Exception):
    """A page under test is not what the site writes, or a server logged an event."""


def first_difference(ours, theirs):
    """The offset of the first byte where the two differ, or None where they do not."""
    for offset, (a, b) in enumerate(zip(ours, theirs)):
        if a != b:
            return offset
    return None if len(ours) == len(theirs) else min(len(ours), len(theirs))


def expected_pages(build, settings, paths):
    """What the site writes for each path with these settings, by its own page runner."""
    with tempfile.TemporaryDirectory(prefix="golvia-expected-") as out:
        result = subprocess.run([str(build / "bench" / "expected_pages"), str(settings), out, *paths],
                                capture_output=True, text=True, timeout=120)
        if result.returncode != 0:
            raise CheckFailed(f"{settings.name}: {result.stderr.strip()}")
        return {path: (pathlib.Path(out) / str(n)).read_bytes() for n, path in enumerate(paths)}


def check_pages(build, settings, site, paths):
    """The server at `site`, started with `settings`, answers each path as the site writes it."""
    for path, expected in expected_pages(build, settings, paths).items():
        status, body = fetch(site + path)
        if status != 200:
            raise CheckFailed(f"{path} from {settings.stem}: status {status}")
        offset = first_difference(body, expected)
        if offset is not None:
            raise CheckFailed(f"{path} from {settings.stem} differs from what the site writes at byte {offset} "
                              f"({len(body)} bytes, expected {len(expected)})")


def check_event_log(settings):
    """The event log of the server started with `settings` is still empty."""
    path = settings.with_name(f"{settings.stem}-events.log")
    with contextlib.suppress(FileNotFoundError):
        lines = path.read_text(errors="replace").splitlines()
        if lines:
            raise CheckFailed(f"{path.name}: {lines[0]}")


# ---------------------------------------------------------------- the table

rows = []


def row(measurement, measured="", yardstick="", ratio="", goal=""):
    rows.append((measurement, measured, yardstick, ratio, goal))


def number(value, digits=0):
    return f"{value:,.{digits}f}"


def print_table():
    header = ("measurement", "golvia", "yardstick", "ratio", "goal")
    widths = [max(len(str(r[i])) for r in rows + [header]) for i in range(5)]
    line = "  ".join("-" * w for w in widths)
    print(line)
    print("  ".join(h.ljust(w) for h, w in zip(header, widths)))
    print(line)
    for r in rows:
        if r[0].startswith("#"):
            print(r[0][1:].strip())
            continue
        print("  ".join([str(r[0]).ljust(widths[0])] + [str(c).rjust(w) for c, w in zip(r[1:], widths[1:])]))
    print(line)


# ---------------------------------------------------------------- the parts

def relay_pages(build, settings, site, proxy, site_pids, proxy_pids):
    check_pages(build, settings, site, [path for path, _ in RELAYS])
    row(f"# relay pages against nginx proxy_pass (wrk -c{CONNECTIONS} -t{wrk_threads()} -d{SECONDS}s, "
        f"median of {RELAY_RUNS})")
    measured = {}
    for path, _ in RELAYS:
        status, ours = fetch(site + path)
        _, theirs = fetch(proxy + path)
        runs = {"golvia": [], "nginx": []}
        for _ in range(RELAY_RUNS):
            runs["golvia"].append(load(site + path, CONNECTIONS, SECONDS, site_pids))
            runs["nginx"].append(load(proxy + path, CONNECTIONS, SECONDS, proxy_pids))
        med = {k: {f: statistics.median(r[f] for r in v) for f in v[0]} for k, v in runs.items()}
        g, n = med["golvia"], med["nginx"]
        measured[path] = g["rps"]
        same = "same bytes" if ours == theirs and ours else f"BODY DIFFERS (status {status}, {len(ours)} B)"
        failed = f", {int(g['failed'])} failed" if g["failed"] else ""
        row(f"{path} requests/s ({len(ours) / 1024:.0f} KiB, {same}{failed})", number(g["rps"]), number(n["rps"]),
            f"{g['rps'] / n['rps']:.2f}", ">= 1.00")
        row(f"{path} p50 ms", number(g["p50_ms"], 2), number(n["p50_ms"], 2), f"{g['p50_ms'] / n['p50_ms']:.2f}")
        row(f"{path} p99 ms", number(g["p99_ms"], 2), number(n["p99_ms"], 2), f"{g['p99_ms'] / n['p99_ms']:.2f}",
            "<= 1.00")
        row(f"{path} CPU us per request", number(g["cpu_us_per_view"]), number(n["cpu_us_per_view"]),
            f"{g['cpu_us_per_view'] / n['cpu_us_per_view']:.2f}")
    check_event_log(settings)
    return measured


def composite_pages(build, settings, site, proxy, site_pids, proxy_pids):
    check_pages(build, settings, site, COMPOSITES)
    row(f"# composite pages (wrk -c{CONNECTIONS} -t{wrk_threads()} -d{SECONDS}s)")
    measured = {}
    for path in COMPOSITES:
        status, body = fetch(site + path)
        g = load(site + path, CONNECTIONS, SECONDS, site_pids)
        measured[path] = g["rps"]
        note = f"{len(body) / 1024:.0f} KiB" if status == 200 else f"STATUS {status}"
        failed = f", {g['failed']} failed" if g["failed"] else ""
        row(f"{path} requests/s ({note}{failed})", number(g["rps"]))
        row(f"{path} p99 ms", number(g["p99_ms"], 2))
        documents = COMPOSITE_DOCUMENTS.get(path)
        if documents:
            theirs = sum(load(proxy + d, CONNECTIONS, SECONDS, proxy_pids)["cpu_us_per_view"] for d in documents)
            row(f"{path} CPU us per page view (yardstick: nginx proxying its {len(documents)} documents)",
                number(g["cpu_us_per_view"]), number(theirs), f"{g['cpu_us_per_view'] / theirs:.2f}",
                f"<= {INDEX_CPU_GOAL:.2f}")
        else:
            row(f"{path} CPU us per page view", number(g["cpu_us_per_view"]))
    check_event_log(settings)
    return measured


def latency_hiding(folder, build, documents, without_delay):
    row(f"# latency hiding: upstream answers after {UPSTREAM_DELAY_MS} ms, wrk -c{SLOW_CONNECTIONS} -d{SLOW_SECONDS}s")
    upstream_port, port = free_port(), free_port()
    settings = write_site_settings(folder, "site-slow", port, upstream_port)
    slow = [str(build / "bench" / "delayed_upstream"), "--port", str(upstream_port), "--root", str(documents),
            "--delay-ms", str(UPSTREAM_DELAY_MS), "--threads", "2"]
    with running(slow, upstream_port, UPSTREAM_CPUS, folder / "slow-upstream.log"), \
            running([str(build / "golvia-server"), "--config", str(settings)], port, SERVER_CPUS,
                    folder / "site-slow.log") as site:
        check_pages(build, settings, f"http://127.0.0.1:{port}", [path for path, _ in SLOW_PAGES])
        for path, fetches in SLOW_PAGES:
            reset_peak_rss(site.pid)
            g = wrk(f"http://127.0.0.1:{port}{path}", SLOW_CONNECTIONS, SLOW_SECONDS)
            bound = min(SLOW_CONNECTIONS / (fetches * UPSTREAM_DELAY_MS / 1000), without_delay.get(path, float("inf")))
            failed = f", {g['failed']} failed" if g["failed"] else ""
            row(f"{path} requests/s ({fetches} fetch{'es' if fetches > 1 else ''} a view{failed})", number(g["rps"]),
                number(bound), f"{g['rps'] / bound:.2f}", ">= 0.80")
            row(f"{path} p99 ms", number(g["p99_ms"], 1))
            rss = peak_rss_mib(site.pid)
            row(f"{path} peak resident memory MiB", number(rss), number(RSS_GOAL_MIB), f"{rss / RSS_GOAL_MIB:.2f}",
                "< 1.00")
    check_event_log(settings)


def upstream_count(port):
    _, body = fetch(f"http://127.0.0.1:{port}/requests")
    return int(body or b"0")


def coalescing(folder, build, documents):
    row(f"# {SLOW_CONNECTIONS} open odds pages polling the feed every {POLL_MS / 1000:.0f} s, "
        f"upstream after {UPSTREAM_DELAY_MS} ms")
    rates = {}
    for coalesce in ("false", "true"):
        upstream_port, port = free_port(), free_port()
        settings = write_site_settings(folder, f"site-coalesce-{coalesce}", port, upstream_port,
                                       f"upstream_coalesce = {coalesce}")
        slow = [str(build / "bench" / "delayed_upstream"), "--port", str(upstream_port), "--root", str(documents),
                "--delay-ms", str(UPSTREAM_DELAY_MS), "--threads", "2"]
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


def metrics_cost(folder, build, upstream_port):
    path = RELAYS[0][0]
    row(f"# metrics: {path} with admin_listen on and /metrics scraped every second, against admin_listen off "
        f"(wrk -c{CONNECTIONS} -d{SECONDS}s, median of {METRICS_RUNS} interleaved)")
    on_port, admin_port, off_port = free_port(), free_port(), free_port()
    on_settings = write_site_settings(folder, "site-metrics-on", on_port, upstream_port,
                                      f'admin_listen = "127.0.0.1:{admin_port}"')
    off_settings = write_site_settings(folder, "site-metrics-off", off_port, upstream_port)
    server = str(build / "golvia-server")
    with running([server, "--config", str(on_settings)], on_port, SERVER_CPUS, folder / "site-metrics-on.log") as on, \
            running([server, "--config", str(off_settings)], off_port, SERVER_CPUS,
                    folder / "site-metrics-off.log") as off:
        check_pages(build, on_settings, f"http://127.0.0.1:{on_port}", [path])
        check_pages(build, off_settings, f"http://127.0.0.1:{off_port}", [path])
        stop = threading.Event()
        scrapes = []

        def scrape():
            while not stop.wait(1):
                scrapes.append(fetch(f"http://127.0.0.1:{admin_port}/metrics")[0])

        scraper = threading.Thread(target=scrape)
        scraper.start()
        cpu = {"on": [], "off": []}
        try:
            # Each goes first in turn: the run after another measures a few percent apart.
            servers = [("on", on_port, on.pid), ("off", off_port, off.pid)]
            for i in range(METRICS_RUNS):
                for name, port, pid in servers[i % 2:] + servers[:i % 2]:
                    cpu[name].append(load(f"http://127.0.0.1:{port}{path}", CONNECTIONS, SECONDS, [pid]))
        finally:
            stop.set()
            scraper.join()
    check_event_log(on_settings)
    check_event_log(off_settings)
    g = statistics.median(r["cpu_us_per_view"] for r in cpu["on"])
    n = statistics.median(r["cpu_us_per_view"] for r in cpu["off"])
    answered = f"{scrapes.count(200)} of {len(scrapes)} scrapes answered"
    row(f"{path} CPU us per request, metrics on ({answered}; yardstick: off)", number(g, 2), number(n, 2),
        f"{g / n:.3f}", f"<= {METRICS_COST_GOAL:.2f}")
    # The same cost without the noise of two servers' runs: the counting of
    # one view alone (bench/metrics_bench.cpp).
    result = subprocess.run([str(build / "bench" / "bench_metrics"), "--benchmark_format=json",
                             "--benchmark_min_time=0.2"], capture_output=True, text=True, timeout=120)
    counting_ns = json.loads(result.stdout)["benchmarks"][0]["cpu_time"]
    row(f"{path} counting of one view, ns (yardstick: CPU per request, off)", number(counting_ns),
        number(n * 1000), f"{counting_ns / (n * 1000):.4f}", f"<= {METRICS_COST_GOAL - 1:.2f}")


def live_streams(folder, build, documents):
    row(f"# {LIVE_STREAMS:,} live update streams open, live_poll_ms = {LIVE_POLL_MS}, "
        f"a score change every {LIVE_CHANGE_MS / 1000:.0f} s")
    live_port, upstream_port, port, twin_port = free_port(), free_port(), free_port(), free_port()
    upstream_conf = write_nginx_upstream(folder, upstream_port, documents, live_port)
    live_settings = (f"live_updates = true\nlive_poll_ms = {LIVE_POLL_MS}\n"
                     f"live_max_subscribers = {LIVE_STREAMS + 1000}")
    # Streams are client connections. The twin, set alike, has none open:
    # the yardstick of the relay pages, run in turn with the streams' server.
    settings = write_site_settings(folder, "site-live", port, upstream_port, live_settings,
                                   max_connections=LIVE_STREAMS + 1000)
    twin_settings = write_site_settings(folder, "site-live-twin", twin_port, upstream_port, live_settings,
                                        max_connections=LIVE_STREAMS + 1000)
    seconds = 2 * LIVE_RELAY_RUNS * len(RELAYS) * SECONDS + 10  # the relay runs fall within the changes
    client = [str(build / "bench" / "live_load"), "--site-port", str(port), "--upstream-port", str(live_port),
              "--streams", str(LIVE_STREAMS), "--seconds", str(seconds), "--change-ms", str(LIVE_CHANGE_MS),
              "--poll-ms", str(LIVE_POLL_MS)]
    server = str(build / "golvia-server")
    with running(["nginx", "-c", str(upstream_conf), "-p", str(folder)], upstream_port, UPSTREAM_CPUS,
                 folder / "upstream.log"), \
            running([server, "--config", str(settings)], port, SERVER_CPUS, folder / "site-live.log") as site, \
            running([server, "--config", str(twin_settings)], twin_port, SERVER_CPUS,
                    folder / "site-live-twin.log") as twin:
        check_pages(build, settings, f"http://127.0.0.1:{port}", [path for path, _ in RELAYS])
        check_pages(build, twin_settings, f"http://127.0.0.1:{twin_port}", [path for path, _ in RELAYS])
        reset_peak_rss(site.pid)
        streams = subprocess.Popen(pinned(client, LOAD_CPUS), stdout=subprocess.PIPE, text=True)
        opened = streams.stdout.readline().split()
        servers = [("with", port, site.pid), ("without", twin_port, twin.pid)]
        rps = {path: {"with": [], "without": []} for path, _ in RELAYS}
        for path, _ in RELAYS:
            # Each goes first in turn: the run after another measures a few percent apart.
            for i in range(LIVE_RELAY_RUNS):
                for name, at, pid in servers[i % 2:] + servers[:i % 2]:
                    rps[path][name].append(load(f"http://127.0.0.1:{at}{path}", CONNECTIONS, SECONDS, [pid])["rps"])
        output = streams.communicate(timeout=seconds + 120)[0]
        rss = peak_rss_mib(site.pid)
    check_event_log(settings)
    check_event_log(twin_settings)
    found = re.search(r"^LIVE (.*)$", output, re.M)
    if not found or len(opened) != 2:
        row("live_load gave no figures", "n/a")
        return
    live = {k: float(v) for k, v in (pair.split("=") for pair in found.group(1).split())}
    row("streams with their whole state", number(live["streams"]), number(LIVE_STREAMS),
        f"{live['streams'] / LIVE_STREAMS:.2f}", "= 1.00")
    row(f"poll to stream delay p50 ms ({int(live['delays']):,} arrivals of {int(live['changes'])} changes)",
        number(live["p50_ms"], 1))
    row("poll to stream delay p99 ms", number(live["p99_ms"], 1), number(LIVE_DELAY_GOAL_MS),
        f"{live['p99_ms'] / LIVE_DELAY_GOAL_MS:.2f}", "< 1.00")
    row("live page upstream fetches per poll period", number(live["fetches_per_period"], 2), "1",
        f"{live['fetches_per_period']:.2f}", "<= 1.00")
    row(f"peak resident memory MiB ({int(live['dropped'])} streams dropped)", number(rss), number(RSS_GOAL_MIB),
        f"{rss / RSS_GOAL_MIB:.2f}", "< 1.00")
    for path, runs in rps.items():
        g, n = statistics.median(runs["with"]), statistics.median(runs["without"])
        row(f"{path} requests/s with the streams open (yardstick: a twin without, median of {LIVE_RELAY_RUNS} "
            "in turn)", number(g), number(n), f"{g / n:.2f}", ">= 0.95")


def micro_benchmarks(build):
    row("# micro-benchmarks (Google Benchmark), MB/s")
    pairs = {
        "codec": [("decode/score_page", "decode_icu_alone/score_page"),
                  ("decode/chinese_only", "decode_icu_alone/chinese_only"),
                  ("encode/score_page", "encode_icu_alone/score_page"),
                  ("encode/chinese_only", "encode_icu_alone/chinese_only")],
        "extraction": [("extractions/live_page", "memmem_searches/live_page"),
                       ("extractions/results_page", "memmem_searches/results_page"),
                       ("backward_over_page_extraction", "backward_over_page_memmem")],
    }
    for program, names in pairs.items():
        result = subprocess.run([str(build / "bench" / f"bench_{program}"), "--benchmark_format=json",
                                 "--benchmark_min_time=0.2"], capture_output=True, text=True, timeout=300)
        speeds = {b["name"]: b.get("bytes_per_second", 0) / 1e6 for b in json.loads(result.stdout)["benchmarks"]}
        yardstick = "ICU alone" if program == "codec" else "memmem"
        for ours, theirs in names:
            if ours in speeds and theirs in speeds:
                row(f"{ours} (yardstick: {yardstick})", number(speeds[ours]), number(speeds[theirs]),
                    f"{speeds[ours] / speeds[theirs]:.2f}")


def main():
    build = pathlib.Path(sys.argv[1]).resolve()
    try:
        run(build)
    except CheckFailed as e:
        sys.exit(f"benchmark stopped, a check failed: {e}")


def run(build):
    with tempfile.TemporaryDirectory(prefix="golvia-bench-") as scratch:
        folder = pathlib.Path(scratch)
        folder.chmod(0o755)  # nginx's workers read the documents as another user
        documents = folder / "upstream"
        subprocess.run([str(build / "bench" / "demo_documents"), str(documents), SCORE_SITE_HOST], check=True)
        upstream_port, proxy_port, site_port = free_port(), free_port(), free_port()
        upstream_conf = write_nginx_upstream(folder, upstream_port, documents)
        proxy_conf = write_nginx_proxy(folder, proxy_port, upstream_port)
        settings = write_site_settings(folder, "site", site_port, upstream_port)
        if SERVER_CPUS:
            log(f"processors: servers under test {SERVER_CPUS}, upstreams {UPSTREAM_CPUS}, wrk {LOAD_CPUS}")
        with running(["nginx", "-c", str(upstream_conf), "-p", str(folder)], upstream_port, UPSTREAM_CPUS,
                     folder / "upstream.log"), \
                running(["nginx", "-c", str(proxy_conf), "-p", str(folder)], proxy_port, SERVER_CPUS,
                        folder / "proxy.log") as proxy, \
                running([str(build / "golvia-server"), "--config", str(settings)], site_port, SERVER_CPUS,
                        folder / "site.log") as site:
            site_url, proxy_url = f"http://127.0.0.1:{site_port}", f"http://127.0.0.1:{proxy_port}"
            log("relay pages")
            without_delay = relay_pages(build, settings, site_url, proxy_url, [site.pid], process_tree(proxy.pid))
            log("composite pages")
            without_delay.update(composite_pages(build, settings, site_url, proxy_url, [site.pid],
                                                 process_tree(proxy.pid)))
            log("metrics")
            metrics_cost(folder, build, upstream_port)
        log("latency hiding")
        latency_hiding(folder, build, documents, without_delay)
        log("coalescing")
        coalescing(folder, build, documents)
        log("live update streams")
        live_streams(folder, build, documents)
        log("micro-benchmarks")
        micro_benchmarks(build)
    print_table()


if __name__ == "__main__":
    main()
