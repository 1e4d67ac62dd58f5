"""Relay pages against nginx as a reverse proxy to the same upstream (with
sub_filter doing the print page's three replacements), same wrk settings,
median of three interleaved runs.
"""

import statistics

from harness import CONNECTIONS, RELAYS, SECONDS, fetch, load, number, row, wrk_threads
from page_checks import check_event_log, check_pages

RELAY_RUNS = 3
# Requests per second against nginx's; the print page's three replacements
# cost nginx a sub_filter pass, so the site must do better there.
RPS_GOALS = {"/print.asp": 1.20}


def run(build, settings, site, proxy, site_pids, proxy_pids):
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
            f"{g['rps'] / n['rps']:.2f}", f">= {RPS_GOALS.get(path, 1.00):.2f}")
        row(f"{path} p50 ms", number(g["p50_ms"], 2), number(n["p50_ms"], 2), f"{g['p50_ms'] / n['p50_ms']:.2f}")
        row(f"{path} p99 ms", number(g["p99_ms"], 2), number(n["p99_ms"], 2), f"{g['p99_ms'] / n['p99_ms']:.2f}",
            "<= 1.00")
        row(f"{path} CPU us per request", number(g["cpu_us_per_view"]), number(n["cpu_us_per_view"]),
            f"{g['cpu_us_per_view'] / n['cpu_us_per_view']:.2f}")
    check_event_log(settings)
    return measured
