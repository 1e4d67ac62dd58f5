"""Latency hiding: an upstream that answers after 100 ms and 1000
connections, against the bound connections / (upstream fetches of a view x
delay), capped by the page's throughput without delay; the site's peak
resident memory during each page's run.
"""

from harness import (RSS_GOAL_MIB, SERVER_CPUS, SLOW_CONNECTIONS, UPSTREAM_CPUS, UPSTREAM_DELAY_MS, delayed_upstream,
                     free_port, number, peak_rss_mib, reset_peak_rss, row, running, write_site_settings, wrk)
from page_checks import check_event_log, check_pages

SLOW_SECONDS = 10
# The page and the upstream fetches one view makes, one after the other.
SLOW_PAGES = [("/readOddsData.asp", 1), ("/index.asp", 2)]


def run(folder, build, documents, without_delay):
    row(f"# latency hiding: upstream answers after {UPSTREAM_DELAY_MS} ms, wrk -c{SLOW_CONNECTIONS} -d{SLOW_SECONDS}s")
    upstream_port, port = free_port(), free_port()
    settings = write_site_settings(folder, "site-slow", port, upstream_port)
    slow = delayed_upstream(build, upstream_port, documents)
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
