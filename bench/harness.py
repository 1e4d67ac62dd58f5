"""What the benchmark's jobs share: the processors of the servers under
test, the upstreams and wrk; starting and stopping processes and reading
their CPU time and memory; wrk and its figures; the settings of nginx as
upstream and as reverse proxy and of the site; the upstream documents; and
the one table that the jobs' rows make.
"""

import contextlib
import os
import pathlib
import re
import socket
import subprocess
import sys
import threading
import time
import urllib.error
import urllib.request

BENCH = pathlib.Path(__file__).resolve().parent
SECONDS = int(os.environ.get("BENCH_SECONDS", "5"))
CONNECTIONS = 64
SLOW_CONNECTIONS = 1000
UPSTREAM_DELAY_MS = 100
RSS_GOAL_MIB = 512

SCORE_SITE_HOST = "score.example.com"
OWN_SITE_HOST = "www.example.com"
# The print page's replacements, in the order the page makes them.
PRINT_REPLACEMENTS = [(SCORE_SITE_HOST, OWN_SITE_HOST), ("比赛结果咨询", "自动即时比分系统购买定做"),
                      ("知足球。", "Lanmoor")]

# Relay pages: the path on the site and the upstream document it relays.
RELAYS = [("/js/livescore.asp", "/score/js/livescore.xml"), ("/readOddsData.asp", "/odds/i.asp"),
          ("/print.asp", "/score/data/mivo_table.htm")]
# The upstream documents that one view of a composite page fetches, proxied
# whole by nginx as the yardstick of the page's CPU time.
COMPOSITE_DOCUMENTS = {"/index.asp": ["/score/goal.html", "/score/js/score.js"]}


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


def load_at_once(targets, connections, seconds):
    """`load` of each (url, pids) at the same time, on the same processors:
    each server's CPU time per request under the same conditions, which two
    runs taken in turn on this kind of machine are not."""
    results = [None] * len(targets)

    def measure(i, url, pids):
        results[i] = load(url, connections, seconds, pids)

    runs = [threading.Thread(target=measure, args=(i, url, pids)) for i, (url, pids) in enumerate(targets)]
    for run in runs:
        run.start()
    for run in runs:
        run.join()
    return results


# ---------------------------------------------------------------- configurations

def nginx_config(folder, name, workers, http):
    """An nginx configuration of `workers` workers whose files are named after `name`."""
    return f"""
worker_processes {workers};
daemon off;
pid {folder}/{name}.pid;
error_log {folder}/{name}-error.log warn;
events {{ worker_connections 8192; }}
http {{
    access_log off;
    keepalive_requests 1000000;
    client_body_temp_path {folder}/{name}-tmp;
{http}}}
"""


def write_nginx_upstream(folder, port, documents, live_page_port=None):
    # The live update benchmark's load client serves the live page itself;
    # before it starts and after it stops, the sites under test still poll
    # it and get the documents' own.
    live_page = (f"location = /score/goal.html {{ proxy_pass http://127.0.0.1:{live_page_port}; "
                 "error_page 502 = @document; }\n        location @document { }"
                 if live_page_port else "")
    (folder / "upstream.conf").write_text(nginx_config(folder, "upstream", len(UPSTREAM_CPUS) if UPSTREAM_CPUS else 2, f"""\
    types {{ text/html html htm asp; text/xml xml; application/javascript js; }}
    default_type text/html;
    server {{
        listen 127.0.0.1:{port} backlog=4096;
        root {documents};
        index index.html;
        {live_page}
    }}
"""))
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
    text = nginx_config(folder, "proxy", len(SERVER_CPUS) if SERVER_CPUS else "auto", f"""\
    proxy_temp_path {folder}/proxy-tmp;
    upstream upstream {{ server 127.0.0.1:{upstream_port}; keepalive 256; }}
    proxy_http_version 1.1;
    proxy_set_header Connection "";
    proxy_buffer_size 16k;
    proxy_buffers 64 16k;
    server {{
        listen 127.0.0.1:{port} backlog=4096;
{locations}    }}
""")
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


# ---------------------------------------------------------------- upstreams

def write_upstream_documents(build, folder):
    """The demo upstream's documents of a busy day, as files under `folder`."""
    subprocess.run([str(build / "bench" / "demo_documents"), str(folder), SCORE_SITE_HOST], check=True)


def delayed_upstream(build, port, documents):
    """The command of an upstream that serves `documents` after UPSTREAM_DELAY_MS."""
    return [str(build / "bench" / "delayed_upstream"), "--port", str(port), "--root", str(documents),
            "--delay-ms", str(UPSTREAM_DELAY_MS), "--threads", "2"]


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
