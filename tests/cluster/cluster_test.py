#!/usr/bin/env python3
"""The site on separate hosts (cluster.py), one scenario per property, each
beside a control that fails without the mechanism under test:

- upstream load flat in the instances: the same visitors through the front
  put the same request rate on the upstream with 1 and with 3 instances
  behind the cache tier; without it, the rate grows with the instances;
- live polls: with 3 instances behind the cache tier the upstream sees at
  most one fetch of each edition's live page a poll period; without it,
  one per instance;
- failover: under page views and 3,000 open streams one instance is killed
  and started again: no view fails, every stream is back within 5 s in the
  state of those that stayed up, and got the changes since its last event,
  not the whole state (which a stream with an id of the old form gets);
- TLS and HTTP/2 at the front: curl over HTTP/2 against the certificate
  made at run time, and ten live tabs of Chromium on one connection;
- Prometheus on the client host scrapes the instances: 3 ready, then 2
  while one is down.

    cluster_test.py GOLVIA_SERVER [SCENARIO...]

With GOLVIA_CLUSTER_KEEP=DIR the hosts' files and logs are copied there.

Needs root (network namespaces); without it, or without nginx, vde's
wirefilter, Prometheus, Node.js or Chromium, it is skipped with status 77.
"""

import json
import os
import re
import shutil
import signal
import sys
import tempfile
import time

from cluster import ADMIN_PORT, DEPLOY, SITE_HOST, Cluster

SKIPPED = 77
LIVE_POLL_S = 1.0
# The visitors' pages, and the upstream documents that they fetch.
PAGES = ["/index.asp", "/js/livescore.asp", "/js/livescore_all.asp"]
FETCHED = {"/score/goal.html", "/score/js/score.js", "/score/js/livescore.xml", "/score/js/livescore_all.xml"}
LIVE_PAGES = ["/score/goal.html", "/score/goal_cn.html", "/score/goal_en.html"]
VIEWS_PER_S = 150
LOAD_S = 9
WARM_S = 2
STREAMS = 3000

results = {"passed": 0, "failed": 0}


def check(name, passed, detail):
    results["passed" if passed else "failed"] += 1
    print(f"{'ok' if passed else 'FAILED'}: {name}: {detail}", flush=True)


def finished(process, seconds):
    out, _ = process.communicate(timeout=seconds)
    return json.loads(out)


def fetch_rate(fetched, paths):
    """Upstream requests a second for `paths`: per path, the fetches less
    one over the time from its first to its last, so that where the window
    cuts a refresh period does not count."""
    rate = 0.0
    for path in paths:
        stamps = sorted(t for t, p in fetched if p == path)
        if len(stamps) >= 2:
            rate += (len(stamps) - 1) / (stamps[-1] - stamps[0])
    return rate


def upstream_rate(cluster, instances):
    cluster.front_on(instances)
    visitors = cluster.visitors("pages", LOAD_S, VIEWS_PER_S, *PAGES)
    since = time.time() + WARM_S
    views = finished(visitors, LOAD_S + 30)
    fetched = cluster.fetched(since, time.time())
    if views["failed"]:
        raise RuntimeError(f"page views failed: {views['failed'][:3]}")
    return fetch_rate(fetched, FETCHED)


def upstream_load_is_flat(cluster):
    one, three = cluster.instances[:1], cluster.instances
    cached = [upstream_rate(cluster, one), upstream_rate(cluster, three)]
    cluster.point_instances(through_cache=False)
    direct = [upstream_rate(cluster, one), upstream_rate(cluster, three)]
    cluster.point_instances(through_cache=True)
    detail = lambda rates: f"{rates[0]:.1f} -> {rates[1]:.1f} requests/s"
    check("upstream load flat from 1 to 3 instances with the cache tier",
          abs(cached[1] - cached[0]) <= 0.1 * cached[0], detail(cached))
    check("upstream load grows with the instances without it (control)",
          direct[1] >= 2.2 * direct[0], detail(direct))


def live_polls(cluster, through_cache, seconds=8):
    """Fetches a poll period of each edition's live page, with listeners on every instance."""
    cluster.point_instances(through_cache)
    listeners = [cluster.visitors("streams", seconds, 30, edition) for edition in ("tc", "sc", "en")]
    time.sleep(2)
    since = time.time()
    time.sleep(seconds - 2)
    until = time.time()
    for process in listeners:
        finished(process, 60)
    fetched = cluster.fetched(since, until)
    return max(sum(1 for _, p in fetched if p == page) for page in LIVE_PAGES) * LIVE_POLL_S / (until - since)


def live_polls_are_shared(cluster):
    cluster.front_on(cluster.instances)
    direct = live_polls(cluster, through_cache=False)
    cached = live_polls(cluster, through_cache=True)
    check("at most one upstream fetch of a live page per poll period with 3 instances",
          cached <= 1.15, f"{cached:.2f} fetches per period and edition")
    check("one per instance without the cache tier (control)", direct >= 2.4,
          f"{direct:.2f} fetches per period and edition")


def failover(cluster):
    """One instance killed under page views and open streams, then started
    again; Prometheus watching."""
    killed = cluster.instances[1]
    streams = cluster.visitors("streams", 22, STREAMS, "tc")
    views = cluster.visitors("pages", 22, 40, *PAGES)
    ready = 'count(up{job="golvia"} == 1)'
    wait_for_count(cluster, ready, 3)
    ready_before = count(cluster, ready)
    time.sleep(6)
    cluster.kill_instance(killed)
    killed_at = time.time()
    wait_for_count(cluster, ready, 2, seconds=4)
    ready_while_down = count(cluster, ready)
    time.sleep(max(0.0, killed_at + 5 - time.time()))
    cluster.start_instance(killed)
    # An id that names a process, as ids once did, and no state.
    old_form = cluster.visitors("streams", 4, 1, "tc", "2b7e1516-42")

    viewed = finished(views, 60)
    check("no page view through the front fails across the kill", viewed["ok"] > 0 and not viewed["failed"],
          f"{viewed['ok']} of {viewed['sent']} views, failed: {viewed['failed'][:3]}")
    check_streams(finished(streams, 120)["streams"])
    first = finished(old_form, 60)["streams"][0]["kinds"][:1]
    check("an id of the old form gets the whole state (control)", first == ["state"], f"first event {first}")
    check("Prometheus counts 3 ready instances, then 2 while one is down",
          (ready_before, ready_while_down) == (3, 2), f"{ready_before}, then {ready_while_down}")


def check_streams(seen):
    opened = [s for s in seen if s["opened"]]
    drops = [d for s in opened for d in s["drops"]]
    back = sorted(d["back"] - d["dropped"] for d in drops if d["back"] is not None)
    check("every dropped stream is back within 5 s",
          len(opened) == STREAMS and drops and len(back) == len(drops) and back[-1] <= 5.0,
          f"{len(opened)} open, {len(drops)} dropped, {len(back)} back, "
          f"median {back[len(back) // 2] if back else 0:.2f} s, slowest {back[-1] if back else 0:.2f} s")
    # Those that stayed up and those that came back, alike; and the state
    # had moved on since each one that dropped left, so it had changes to
    # catch up on.
    final_states = {s["state"] for s in opened}
    final_ids = {s["last_id"] for s in opened}
    moved_on = sum(1 for d in drops if d["id"] not in final_ids)
    kept = sum(1 for s in opened if not s["drops"])
    check("every stream ends in the state of those that stayed up",
          len(final_states) == 1 and len(final_ids) == 1 and kept > 0 and moved_on > 0,
          f"{len(final_states)} final state(s) and {len(final_ids)} last id(s) among {kept} streams that "
          f"stayed up and {len(drops)} that came back; the state moved on for {moved_on} of those")
    whole = sum(1 for d in drops if d["first"] == "state")
    check("a stream that came back got the changes, not the whole state", bool(drops) and whole == 0,
          f"{whole} of {len(drops)} came back to the whole state")


def count(cluster, expression):
    answer = json.loads(cluster.query(expression))["data"]["result"]
    return int(float(answer[0]["value"][1])) if answer else 0


def wait_for_count(cluster, expression, wanted, seconds=20):
    deadline = time.time() + seconds
    while count(cluster, expression) != wanted and time.time() < deadline:
        time.sleep(0.25)


def tls_and_http2(cluster):
    resolve = f"{SITE_HOST}:443:{cluster.front.address}"
    answer = cluster.client.call(["curl", "-sS", "--http2", "--cacert", cluster.certificate, "--resolve", resolve,
                                  "-o", "/dev/null", "-w", "%{http_version} %{http_code}",
                                  f"https://{SITE_HOST}/index.asp"])
    check("curl --http2 gets the live page over TLS", answer == "2 200", answer)
    redirect = cluster.client.call(["curl", "-sS", "-o", "/dev/null", "-w", "%{http_code} %{redirect_url}",
                                    "-H", f"Host: {SITE_HOST}", f"http://{cluster.front.address}/index.asp"])
    check("port 80 redirects to https", redirect == f"301 https://{SITE_HOST}/index.asp", redirect)
    tabs = cluster.client.call(["node", os.path.join(os.path.dirname(__file__), "live_tabs.mjs"),
                                cluster.front.address, cluster.certificate], timeout=120,
                               cwd=os.path.join(os.path.dirname(__file__), "..", "browser"))
    seen = json.loads(tabs)
    log = (cluster.folder / "front" / "access.log").read_text().splitlines()
    connections = {line.split()[0] for line in log if "/live/events" in line and "HTTP/2.0" in line}
    check("ten live tabs load and get a change on one HTTP/2 connection",
          seen["loaded"] == 10 and seen["changed"] == 10 and len(connections) == 1,
          f"{seen['loaded']} loaded, {seen['changed']} changed, streams on {len(connections)} connection(s)")


SCENARIOS = (upstream_load_is_flat, live_polls_are_shared, failover, tls_and_http2)


def scrape_config(cluster):
    """The deployed scrape configuration, its targets the three instances'
    admin listeners, scraped every second."""
    config = (DEPLOY / "prometheus" / "prometheus.yml").read_text()
    config = re.sub(r"(scrape|evaluation)_interval: \S+", r"\1_interval: 1s", config)
    config = re.sub(r"^(\s*)scrape_interval: 1s$", r"\g<0>\n\1scrape_timeout: 900ms", config, count=1,
                    flags=re.MULTILINE)
    config = re.sub(r"\n\s+- '[^']+:\d+'(?=\n|$)", "", config)
    targets = "".join(f"\n          - '{i.address}:{ADMIN_PORT}'" for i in cluster.instances)
    return re.sub(r"(- targets:)$", lambda m: m.group(1) + targets, config, flags=re.MULTILINE)


def missing_tools():
    if os.geteuid() != 0:
        return "not root: the test hosts are network namespaces"
    for tool in ("nginx", "wirefilter", "vde_switch", "prometheus", "openssl", "curl", "node", "chromium"):
        if not shutil.which(tool):
            return f"no {tool} on this machine (scripts/reliability-deps.sh and browser-deps.sh install them)"
    return None


def main():
    if missing := missing_tools():
        print(f"SKIPPED: {missing}")
        sys.exit(SKIPPED)
    server = os.path.abspath(sys.argv[1])
    # A stop from outside (CTest's time limit) still tears the hosts down.
    signal.signal(signal.SIGTERM, lambda *_: sys.exit("stopped by SIGTERM"))
    with tempfile.TemporaryDirectory(prefix="golvia-cluster-") as folder:
        cluster = Cluster(folder, server)
        try:
            cluster.start_upstream()
            cluster.start_cache_tier()
            for instance in cluster.instances:
                cluster.start_instance(instance)
            cluster.start_front(cluster.instances)
            cluster.start_prometheus(scrape_config(cluster))
            for scenario in SCENARIOS:
                if len(sys.argv) > 2 and scenario.__name__ not in sys.argv[2:]:
                    continue
                started = time.time()
                scenario(cluster)
                print(f"   ({scenario.__name__}: {time.time() - started:.0f} s)", flush=True)
        finally:
            cluster.close()
            if keep := os.environ.get("GOLVIA_CLUSTER_KEEP"):
                shutil.copytree(folder, keep, dirs_exist_ok=True, ignore=shutil.ignore_patterns("hub*", "data"))
    print(f"{results['passed']} passed, {results['failed']} failed")
    sys.exit(1 if results["failed"] else 0)


if __name__ == "__main__":
    main()
