"""Test hosts as network namespaces on a bridge of their own.

A network holds a switch namespace with the bridge, and one namespace per
host whose eth0 is a veth into that bridge; nothing is added to the
namespace this runs in. Each network's names carry a run id, so a network
left over by a killed run can never collide with a new one. A host's link
may be given a delay: its veth goes onto a bridge of its own with a tap
that a vde hub holds, and wirefilter carries the packets, delayed both
ways, between that hub and a second tap on the network's bridge (the
kernel here has no netem).

The network and every process started in it end with close(), which
kills what is left in each namespace and deletes the namespaces.
"""

import os
import pathlib
import secrets
import signal
import subprocess
import time

SUBNET = "10.77.0"


def run(*command, check=True):
    return subprocess.run(command, check=check, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)


class Host:
    def __init__(self, network, name, address):
        self.network = network
        self.name = name
        self.address = address
        self.namespace = f"{network.prefix}-{name}"

    def command(self, argv):
        return ["ip", "netns", "exec", self.namespace] + [str(a) for a in argv]

    def start(self, argv, log, stdout=None, **options):
        """A process on this host, its output (or its stderr, with `stdout`
        given) in `log`."""
        out = open(log, "ab")
        process = subprocess.Popen(self.command(argv), stdin=subprocess.DEVNULL, stdout=stdout or out, stderr=out,
                                   start_new_session=True, **options)
        out.close()
        self.network.processes.append(process)
        return process

    def call(self, argv, timeout=120, **options):
        """Runs `argv` on this host to its end; its stdout."""
        done = subprocess.run(self.command(argv), check=True, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                              timeout=timeout, text=True, **options)
        return done.stdout


class Network:
    def __init__(self, folder):
        self.folder = pathlib.Path(folder)
        self.prefix = "gvc" + secrets.token_hex(3)
        self.switch = f"{self.prefix}-sw"
        self.hosts = {}
        self.processes = []
        self.namespaces = []
        try:
            self._add_namespace(self.switch)
            self._in_switch("link", "add", "br0", "type", "bridge")
            self._in_switch("link", "set", "br0", "up")
        except BaseException:
            self.close()
            raise

    def _add_namespace(self, name):
        run("ip", "netns", "add", name)
        self.namespaces.append(name)
        run("ip", "-n", name, "link", "set", "lo", "up")

    def _in_switch(self, *ip_arguments):
        return run("ip", "-n", self.switch, *ip_arguments)

    def add_host(self, name, number, delay_ms=0):
        host = Host(self, name, f"{SUBNET}.{number}")
        self._add_namespace(host.namespace)
        port = f"h{number}"
        self._in_switch("link", "add", port, "type", "veth", "peer", "name", "eth0", "netns", host.namespace)
        run("ip", "-n", host.namespace, "addr", "add", f"{host.address}/24", "dev", "eth0")
        run("ip", "-n", host.namespace, "link", "set", "eth0", "up")
        if delay_ms:
            self._delayed(port, number, delay_ms)
        else:
            self._in_switch("link", "set", port, "master", "br0")
        self._in_switch("link", "set", port, "up")
        self.hosts[name] = host
        return host

    def _delayed(self, port, number, delay_ms):
        near, far, bridge = f"ta{number}", f"tb{number}", f"bd{number}"
        for tap in (near, far):
            self._in_switch("tuntap", "add", "dev", tap, "mode", "tap")
            self._in_switch("link", "set", tap, "up")
        self._in_switch("link", "add", bridge, "type", "bridge")
        self._in_switch("link", "set", bridge, "up")
        self._in_switch("link", "set", port, "master", bridge)
        self._in_switch("link", "set", near, "master", bridge)
        self._in_switch("link", "set", far, "master", "br0")
        hub = self.folder / f"hub{number}"
        log = self.folder / f"wirefilter{number}.log"
        with open(log, "ab") as out:
            subprocess.run(["ip", "netns", "exec", self.switch, "vde_switch", "--daemon", "--hub", "--tap", near,
                            "--sock", str(hub)], check=True, stdin=subprocess.DEVNULL, stdout=out, stderr=out)
            subprocess.run(["ip", "netns", "exec", self.switch, "setsid", "-f", "sh", "-c",
                            f"sleep infinity | wirefilter -v {hub}:tap://{far} -d {delay_ms}"],
                           check=True, stdin=subprocess.DEVNULL, stdout=out, stderr=out)

    def close(self):
        for process in self.processes:
            if process.poll() is None:
                os.killpg(process.pid, signal.SIGKILL)
        for process in self.processes:
            try:
                process.wait(timeout=10)
            except subprocess.TimeoutExpired:
                pass
        # What the processes left running (vde's daemons, their children).
        for name in reversed(self.namespaces):
            pids = run("ip", "netns", "pids", name, check=False).stdout.split()
            for pid in pids:
                try:
                    os.kill(int(pid), signal.SIGKILL)
                except (ProcessLookupError, ValueError):
                    pass
        deadline = time.time() + 10
        while time.time() < deadline and any(
                run("ip", "netns", "pids", name, check=False).stdout.strip() for name in self.namespaces):
            time.sleep(0.05)
        for name in reversed(self.namespaces):
            run("ip", "netns", "del", name, check=False)
        self.namespaces = []
