"""The upstream request rate with 1 and 3 instances, under the same load of
live pages and feeds spread over them, behind the shared cache tier
(deploy/nginx/cache_tier.conf) and, beside it, fetching the upstream
themselves with upstream_coalesce on; the upstream answers after 100 ms.
"""

import contextlib
import pathlib
import re

from harness import (SERVER_CPUS, UPSTREAM_CPUS, UPSTREAM_DELAY_MS, delayed_upstream, free_port,
                     load_at_once, nginx_config, number, row, running, write_site_settings)
from coalescing import upstream_count
from page_checks import check_event_log, check_pages

DEPLOY = pathlib.Path(__file__).resolve().parents[1] / "deploy"
PAGES = ["/index.asp", "/js/livescore.asp"]
CONNECTIONS = 64
SECONDS = 8


def write_cache_tier(folder, score_port, odds_port, upstream_port):
    """The deployed cache tier on two loopback ports, in front of the upstream."""
    site = (DEPLOY / "nginx" / "cache_tier.conf").read_text()
    site = re.sub(r"server (score|odds)\.example\.net:80;", f"server 127.0.0.1:{upstream_port};", site)
    site = site.replace("/var/cache/nginx/golvia", str(folder / "cache-pages"))
    site = re.sub(r"\b8001\b", str(score_port), re.sub(r"\b8002\b", str(odds_port), site))
    site = site.replace("listen cache.example.net:", "listen 127.0.0.1:")
    (folder / "cache-tier-site.conf").write_text(site)
    (folder / "cache-tier.conf").write_text(nginx_config(folder, "cache-tier", 2, f"""\
    proxy_temp_path {folder}/cache-tier-tmp;
    include {folder / "cache-tier-site.conf"};
"""))
    return folder / "cache-tier.conf"


def upstream_rate(folder, build, bases, instances, upstream_port):
    """Upstream requests a second under the load, with `instances` sites at `bases`."""
    ports = [free_port() for _ in range(instances)]
    settings = []
    for n, port in enumerate(ports):
        path = write_site_settings(folder, f"cache-tier-site-{instances}-{n}", port, upstream_port,
                                   "upstream_coalesce = true")
        text = re.sub(r'ScoreSiteBase = "[^"]*"', f'ScoreSiteBase = "{bases[0]}"', path.read_text())
        path.write_text(re.sub(r'OddsSiteBase = "[^"]*"', f'OddsSiteBase = "{bases[1]}"', text))
        settings.append(path)
    with contextlib.ExitStack() as stack:
        sites = [stack.enter_context(running([str(build / "golvia-server"), "--config", str(s)], p, SERVER_CPUS,
                                             folder / f"{s.stem}.log")) for s, p in zip(settings, ports)]
        check_pages(build, settings[0], f"http://127.0.0.1:{ports[0]}", PAGES)
        targets = [(f"http://127.0.0.1:{p}{page}", [site.pid]) for p, site in zip(ports, sites) for page in PAGES]
        before = upstream_count(upstream_port)
        load_at_once(targets, max(1, CONNECTIONS // len(targets)), SECONDS)
        after = upstream_count(upstream_port)
    for s in settings:
        check_event_log(s)
    return (after - before) / SECONDS


def run(folder, build, documents):
    row(f"# upstream requests/s, 1 -> 3 instances, under {CONNECTIONS} connections of live pages and feeds; "
        f"upstream after {UPSTREAM_DELAY_MS} ms")
    upstream_port, score_port, odds_port = free_port(), free_port(), free_port()
    cache_tier = write_cache_tier(folder, score_port, odds_port, upstream_port)
    cached_bases = (f"http://127.0.0.1:{score_port}/score/", f"http://127.0.0.1:{odds_port}/odds/")
    direct_bases = (f"http://127.0.0.1:{upstream_port}/score/", f"http://127.0.0.1:{upstream_port}/odds/")
    with running(delayed_upstream(build, upstream_port, documents), upstream_port, UPSTREAM_CPUS,
                 folder / "cache-tier-upstream.log"), \
            running(["nginx", "-c", str(cache_tier), "-p", str(folder)], score_port, UPSTREAM_CPUS,
                    folder / "cache-tier.log"):
        for name, bases in (("behind the cache tier", cached_bases), ("fetching themselves", direct_bases)):
            one = upstream_rate(folder, build, bases, 1, upstream_port)
            three = upstream_rate(folder, build, bases, 3, upstream_port)
            row(f"instances {name}", f"{number(one, 1)} -> {number(three, 1)}", "",
                f"{three / one:.2f}" if one else "n/a",
                "within 10%" if bases is cached_bases else "")
