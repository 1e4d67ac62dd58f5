"""Composite pages: requests per second, p99 and CPU time per page view; the
live page's CPU time against nginx's for proxying the two upstream
documents that one view fetches.
"""

from harness import COMPOSITE_DOCUMENTS, CONNECTIONS, SECONDS, fetch, load, number, row, wrk_threads
from page_checks import check_event_log, check_pages

# The match of /data.asp is one of the live matches of the documents' moment.
COMPOSITES = ["/index.asp", "/finish.asp", "/odds.asp", "/data.asp?id=9001536"]
INDEX_CPU_GOAL = 1.3


def run(build, settings, site, proxy, site_pids, proxy_pids):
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
