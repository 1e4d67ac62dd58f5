"""The site on several hosts, as deploy/ describes it: nginx at the front
(deploy/nginx/front.conf, with a certificate made at run time), three
golvia-server instances, the shared cache tier (deploy/nginx/cache_tier.conf),
the upstream host (the demo upstream, behind an nginx whose access log
counts what the upstream is asked for), and a client host, all on one test
network (hosts.py). The upstream's link is delayed, as a far-away site's is.
"""

import pathlib
import re
import shutil
import signal
import subprocess
import time
import urllib.parse

from hosts import Network

REPO = pathlib.Path(__file__).resolve().parents[2]
DEPLOY = REPO / "deploy"
SITE_HOST = "www.example.com"
UPSTREAM_DELAY_MS = 100
INSTANCE_PORT, ADMIN_PORT = 8080, 9080
UPSTREAM_PORT, DEMO_PORT = 8000, 8001
SCORE_CACHE_PORT, ODDS_CACHE_PORT = 8001, 8002
PROMETHEUS_PORT = 9090
MAX_STREAMS = 6000
# Within the hard limit of open files that CI gives (20,000): room for each
# stream's two connections at the front.
FRONT_FILES = 16000


def nginx_main(folder, include, access_log):
    """An nginx.conf that keeps everything in `folder` and includes the site's file."""
    return (f"daemon off;\nworker_processes 2;\nuser root;\npid {folder}/nginx.pid;\n"
            f"error_log {folder}/error.log;\nworker_rlimit_nofile {FRONT_FILES};\n"
            f"events {{ worker_connections {FRONT_FILES // 2}; }}\n"
            f"http {{\n  {access_log}\n  client_body_temp_path {folder}/client_body;\n"
            f"  proxy_temp_path {folder}/proxy;\n  fastcgi_temp_path {folder}/fastcgi;\n"
            f"  uwsgi_temp_path {folder}/uwsgi;\n  scgi_temp_path {folder}/scgi;\n"
            f"  include {include};\n}}\n")


def wait_until(condition, seconds, what):
    deadline = time.time() + seconds
    while not condition():
        if time.time() >= deadline:
            raise RuntimeError(f"gave up waiting for {what}")
        time.sleep(0.05)


class Cluster:
    def __init__(self, folder, server):
        self.folder = pathlib.Path(folder)
        self.server = server
        self.network = Network(self.folder)
        net = self.network
        try:
            self.front = net.add_host("front", 2)
            self.instances = [net.add_host(f"i{n}", 10 + n) for n in (1, 2, 3)]
            self.cache = net.add_host("cache", 20)
            self.upstream = net.add_host("up", 30, delay_ms=UPSTREAM_DELAY_MS)
            self.client = net.add_host("client", 40)
        except BaseException:
            net.close()
            raise
        self.running = {}
        self.certificate = self.folder / "front.pem"

    def close(self):
        self.network.close()

    # ------------------------------------------------------------ files

    def _folder(self, name):
        folder = self.folder / name
        folder.mkdir(exist_ok=True)
        return folder

    def _start_nginx(self, host, name, site_conf, access_log="access_log off;"):
        folder = self._folder(name)
        (folder / "site.conf").write_text(site_conf)
        (folder / "nginx.conf").write_text(nginx_main(folder, folder / "site.conf", access_log))
        self.running[name] = host.start(["nginx", "-p", folder, "-c", folder / "nginx.conf", "-e",
                                         folder / "error.log"], folder / "stderr.log")
        return folder

    def _wait_port(self, host, address, port, name):
        probe = ["python3", "-c", f"import socket; socket.create_connection(('{address}', {port}), 1)"]
        wait_until(lambda: subprocess.run(host.command(probe), stderr=subprocess.DEVNULL).returncode == 0, 15,
                   f"{name} on {address}:{port}")

    # ------------------------------------------------------------ upstream

    def start_upstream(self):
        folder = self._folder("up")
        self.upstream.start([self.server, "--demo-upstream", f"127.0.0.1:{DEMO_PORT}"], folder / "demo.log")
        counting = (f"log_format fetched '$msec $request_uri';\n"
                    f"upstream demo {{ server 127.0.0.1:{DEMO_PORT}; keepalive 32; }}\n"
                    f"server {{\n  listen {self.upstream.address}:{UPSTREAM_PORT};\n"
                    f"  access_log {folder}/fetched.log fetched;\n"
                    f"  location / {{ proxy_pass http://demo; proxy_http_version 1.1;"
                    f" proxy_set_header Connection \"\"; }}\n}}\n")
        self._start_nginx(self.upstream, "upstream-nginx", counting)
        self.upstream_folder = folder
        self._wait_port(self.upstream, self.upstream.address, UPSTREAM_PORT, "the upstream")

    def fetched(self, since, until):
        """The upstream paths asked for between two moments, as (time, path)."""
        fetched = []
        log = self.upstream_folder / "fetched.log"
        for line in log.read_text().splitlines():
            stamp, path = line.split(" ", 1)
            if since <= float(stamp) < until:
                fetched.append((float(stamp), path))
        return fetched

    # ------------------------------------------------------------ cache tier

    def start_cache_tier(self):
        site = (DEPLOY / "nginx" / "cache_tier.conf").read_text()
        folder = self._folder("cache")
        upstream = f"{self.upstream.address}:{UPSTREAM_PORT}"
        site = re.sub(r"server score\.example\.net:80;", f"server {upstream};", site)
        site = re.sub(r"server odds\.example\.net:80;", f"server {upstream};", site)
        site = site.replace("/var/cache/nginx/golvia", str(folder / "pages"))
        site = site.replace("listen cache.example.net:", f"listen {self.cache.address}:")
        self._start_nginx(self.cache, "cache", site)
        self._wait_port(self.cache, self.cache.address, SCORE_CACHE_PORT, "the cache tier")

    # ------------------------------------------------------------ instances

    def site_bases(self, through_cache):
        if through_cache:
            return (f"http://{self.cache.address}:{SCORE_CACHE_PORT}/score/",
                    f"http://{self.cache.address}:{ODDS_CACHE_PORT}/odds/")
        base = f"http://{self.upstream.address}:{UPSTREAM_PORT}"
        return f"{base}/score/", f"{base}/odds/"

    def write_settings(self, instance, through_cache):
        score, odds = self.site_bases(through_cache)
        folder = self._folder(instance.name)
        (folder / "golvia.toml").write_text(
            f'listen = "{instance.address}:{INSTANCE_PORT}"\nadmin_listen = "{instance.address}:{ADMIN_PORT}"\n'
            f"live_updates = true\nupstream_coalesce = true\nmax_connections = {MAX_STREAMS}\n"
            f"live_max_subscribers = {MAX_STREAMS}\nScoreSiteBase = '{score}'\nOddsSiteBase = '{odds}'\n")
        return folder / "golvia.toml"

    def start_instance(self, instance, through_cache=True):
        settings = self.write_settings(instance, through_cache)
        self.running[instance.name] = instance.start([self.server, "--config", settings],
                                                     settings.parent / "server.log")
        self._wait_port(instance, instance.address, INSTANCE_PORT, instance.name)

    def kill_instance(self, instance):
        process = self.running.pop(instance.name)
        process.send_signal(signal.SIGKILL)
        process.wait(timeout=10)

    def point_instances(self, through_cache):
        """Every running instance's upstream sites, by a settings reload."""
        for instance in self.instances:
            self.write_settings(instance, through_cache)
            self.running[instance.name].send_signal(signal.SIGHUP)
        time.sleep(0.5)

    # ------------------------------------------------------------ front

    def make_certificate(self):
        key = self.folder / "front.key"
        subprocess.run(["openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt",
                        "ec_paramgen_curve:prime256v1", "-nodes", "-days", "1", "-subj",
                        f"/CN={SITE_HOST}", "-addext", f"subjectAltName=DNS:{SITE_HOST},IP:{self.front.address}",
                        "-keyout", key, "-out", self.certificate], check=True, capture_output=True)
        return key

    def front_conf(self, instances):
        site = (DEPLOY / "nginx" / "front.conf").read_text()
        servers = "".join(f"    server {i.address}:{INSTANCE_PORT} max_fails=3 fail_timeout=10s;\n"
                          for i in instances)
        site = re.sub(r"(    server \S+:8080 [^\n]*\n)+", lambda _: servers, site)
        site = re.sub(r"ssl_certificate \S+;", f"ssl_certificate {self.certificate};", site)
        site = re.sub(r"ssl_certificate_key \S+;", f"ssl_certificate_key {self.folder / 'front.key'};", site)
        return site

    def start_front(self, instances):
        self.make_certificate()
        self._start_nginx(self.front, "front", self.front_conf(instances),
                          "log_format streams '$connection $server_protocol $request_uri $status';\n"
                          f"  access_log {self._folder('front')}/access.log streams;")
        self._wait_port(self.front, self.front.address, 443, "the front")

    def front_on(self, instances):
        """The front's instances, by a configuration reload."""
        (self.folder / "front" / "site.conf").write_text(self.front_conf(instances))
        self.running["front"].send_signal(signal.SIGHUP)
        time.sleep(1)

    # ------------------------------------------------------------ prometheus

    def start_prometheus(self, scrape_config):
        """Prometheus with `scrape_config`, beside the deployed alert rules."""
        folder = self._folder("prometheus")
        (folder / "prometheus.yml").write_text(scrape_config)
        for rules in (DEPLOY / "prometheus").glob("*_rules.yml"):
            shutil.copy(rules, folder)
        self.client.start(["prometheus", f"--config.file={folder / 'prometheus.yml'}",
                           f"--storage.tsdb.path={folder / 'data'}",
                           f"--web.listen-address={self.client.address}:{PROMETHEUS_PORT}"],
                          folder / "prometheus.log")
        self._wait_port(self.client, self.client.address, PROMETHEUS_PORT, "prometheus")

    def query(self, expression):
        url = (f"http://{self.client.address}:{PROMETHEUS_PORT}/api/v1/query?"
               + urllib.parse.urlencode({"query": expression}))
        return self.client.call(["curl", "-sf", url], timeout=10)

    # ------------------------------------------------------------ visitors

    def visitors(self, mode, *arguments):
        """load_client.py on the client host, against the front; its
        process, whose stdout is the JSON of what it saw."""
        return self.client.start(["python3", pathlib.Path(__file__).parent / "load_client.py", mode,
                                  self.front.address, self.certificate, *arguments],
                                 self.folder / f"visitors-{mode}.log", stdout=subprocess.PIPE)
