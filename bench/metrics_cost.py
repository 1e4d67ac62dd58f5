"""The cost of the metrics: a relay page's CPU time per request with
admin_listen on and /metrics scraped every second, against a server with
admin_listen off under the same load at the same time; and the counting of
one view alone (bench_metrics) against that CPU time.
"""

import json
import statistics
import subprocess
import threading

from harness import (CONNECTIONS, RELAYS, SECONDS, SERVER_CPUS, fetch, free_port, load_at_once, number, row,
                     running, write_site_settings)
from page_checks import check_event_log, check_pages

METRICS_RUNS = 9
METRICS_COST_GOAL = 1.01


def run(folder, build, upstream_port):
    path = RELAYS[0][0]
    row(f"# metrics: {path} with admin_listen on and /metrics scraped every second, against admin_listen off "
        f"(wrk -c{CONNECTIONS} -d{SECONDS}s against each at once, median of {METRICS_RUNS})")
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
            # Both at once: runs taken in turn drift apart by more than the
            # cost measured here.
            for _ in range(METRICS_RUNS):
                with_metrics, without = load_at_once([(f"http://127.0.0.1:{on_port}{path}", [on.pid]),
                                                      (f"http://127.0.0.1:{off_port}{path}", [off.pid])],
                                                     CONNECTIONS, SECONDS)
                cpu["on"].append(with_metrics)
                cpu["off"].append(without)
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
