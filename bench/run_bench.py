#!/usr/bin/env python3
"""The site's benchmark, as `make bench` runs it: one table on stdout.

Everything runs on 127.0.0.1 and stops by itself; the upstream is never the
bottleneck, so the figures are the site's. The jobs, in the order they run,
each in a module of its own:

1. relay_pages: the relay pages against nginx as a reverse proxy;
2. composite_pages: the composite pages, the live page's CPU time against
   nginx's for proxying the documents that one view fetches;
3. metrics_cost: a relay page's CPU time with the metrics on and scraped,
   against a server with them off;
4. latency_hiding: against an upstream that answers after 100 ms;
5. coalescing: upstream_coalesce off and on under 1000 polling odds pages;
6. live_streams: 10,000 open live update streams;
7. crowd_streams: 100,000 of them on one instance;
8. cache_tier: the upstream request rate with 1 and 3 instances behind the
   shared cache tier, and without it;
9. micro_benchmarks: the codec and extraction (Google Benchmark).

Before a page is timed, the benchmark fetches it once from each server
under test and compares it with what the site writes for the same upstream
documents and settings (page_checks.py); after each job it checks that each
server's event log holds no error and no warning. A failed check stops the benchmark with
status 1 and names the page and the first byte that differs, or the log's
first line.

    run_bench.py BUILD_DIR [JOB ...]

runs every job, or only the jobs named (`make bench BENCH_JOBS="live_streams
crowd_streams"`).

The upstream is Debian's nginx serving the demo upstream's documents of a
busy day at a frozen moment (bench/demo_documents.cpp); the slow upstream
is delayed_upstream. Servers under test, the upstreams and wrk each run on
a third of the processors (harness.py). BENCH_SECONDS (default 5) sets the
length of one wrk run; those of latency hiding and coalescing are their own.
"""

import pathlib
import sys
import tempfile

import cache_tier
import coalescing
import composite_pages
import crowd_streams
import latency_hiding
import live_streams
import metrics_cost
import micro_benchmarks
import relay_pages
from harness import (LOAD_CPUS, SERVER_CPUS, UPSTREAM_CPUS, free_port, log, print_table, process_tree, running,
                     write_nginx_proxy, write_nginx_upstream, write_site_settings, write_upstream_documents)
from page_checks import CheckFailed


JOBS = ["relay_pages", "composite_pages", "metrics_cost", "latency_hiding", "coalescing", "live_streams",
        "crowd_streams", "cache_tier", "micro_benchmarks"]
# The jobs that share one site and one nginx proxy.
PROXIED_JOBS = {"relay_pages", "composite_pages", "metrics_cost"}


def run(build, jobs):
    with tempfile.TemporaryDirectory(prefix="golvia-bench-") as scratch:
        folder = pathlib.Path(scratch)
        folder.chmod(0o755)  # nginx's workers read the documents as another user
        documents = folder / "upstream"
        write_upstream_documents(build, documents)
        if SERVER_CPUS:
            log(f"processors: servers under test {SERVER_CPUS}, upstreams {UPSTREAM_CPUS}, wrk {LOAD_CPUS}")
        # Latency hiding bounds its rates by the relay and composite pages'
        # own, where they ran.
        without_delay = run_proxied(folder, build, documents, jobs) if jobs & PROXIED_JOBS else {}
        # The jobs that run on their own, in order, each with its log line.
        alone = [
            ("latency_hiding", "latency hiding",
             lambda: latency_hiding.run(folder, build, documents, without_delay)),
            ("coalescing", "coalescing", lambda: coalescing.run(folder, build, documents)),
            ("live_streams", "live update streams", lambda: live_streams.run(folder, build, documents)),
            ("crowd_streams", "a crowd of live update streams", lambda: crowd_streams.run(folder, build, documents)),
            ("cache_tier", "cache tier", lambda: cache_tier.run(folder, build, documents)),
            ("micro_benchmarks", "micro-benchmarks", lambda: micro_benchmarks.run(build)),
        ]
        for name, title, run in alone:
            if name in jobs:
                log(title)
                run()
    print_table()


def run_proxied(folder, build, documents, jobs):
    upstream_port, proxy_port, site_port = free_port(), free_port(), free_port()
    upstream_conf = write_nginx_upstream(folder, upstream_port, documents)
    proxy_conf = write_nginx_proxy(folder, proxy_port, upstream_port)
    settings = write_site_settings(folder, "site", site_port, upstream_port)
    without_delay = {}
    with running(["nginx", "-c", str(upstream_conf), "-p", str(folder)], upstream_port, UPSTREAM_CPUS,
                 folder / "upstream.log"), \
            running(["nginx", "-c", str(proxy_conf), "-p", str(folder)], proxy_port, SERVER_CPUS,
                    folder / "proxy.log") as proxy, \
            running([str(build / "golvia-server"), "--config", str(settings)], site_port, SERVER_CPUS,
                    folder / "site.log") as site:
        site_url, proxy_url = f"http://127.0.0.1:{site_port}", f"http://127.0.0.1:{proxy_port}"
        if "relay_pages" in jobs:
            log("relay pages")
            without_delay.update(relay_pages.run(build, settings, site_url, proxy_url, [site.pid],
                                                 process_tree(proxy.pid)))
        if "composite_pages" in jobs:
            log("composite pages")
            without_delay.update(composite_pages.run(build, settings, site_url, proxy_url, [site.pid],
                                                     process_tree(proxy.pid)))
        if "metrics_cost" in jobs:
            log("metrics")
            metrics_cost.run(folder, build, upstream_port)
    return without_delay


def main():
    build = pathlib.Path(sys.argv[1]).resolve()
    unknown = [job for job in sys.argv[2:] if job not in JOBS]
    if unknown:
        sys.exit(f"no such job: {' '.join(unknown)} (the jobs: {' '.join(JOBS)})")
    try:
        run(build, set(sys.argv[2:]) or set(JOBS))
    except CheckFailed as e:
        sys.exit(f"benchmark stopped, a check failed: {e}")


if __name__ == "__main__":
    main()
