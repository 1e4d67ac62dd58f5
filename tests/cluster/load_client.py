#!/usr/bin/env python3
"""The visitors of the cluster test, on the client host: page views at a
steady rate, and open live update streams that come back as a browser's
EventSource does. Each prints one JSON object of what it saw on stdout.

    load_client.py pages ADDRESS CA_FILE SECONDS RATE PATH...
    load_client.py streams ADDRESS CA_FILE SECONDS COUNT EDITION [LAST_EVENT_ID]

They speak HTTPS to ADDRESS port 443, trusting the certificate of CA_FILE
for the site's host name.

Both stop by themselves: pages after SECONDS; streams once SECONDS have
passed and no event has come for a while (so that every stream has had
the last change), or at SECONDS plus a limit.
"""

import asyncio
import hashlib
import json
import re
import ssl
import sys
import time

CONNECT_LIMIT_S = 5
ANSWER_LIMIT_S = 10
QUIET_S = 2.5
QUIET_LIMIT_S = 15
SITE_HOST = "www.example.com"


class ResumingContext(ssl.SSLContext):
    """As a browser does, each connection resumes the TLS session of one
    before it (TLS 1.2 session ids, which skip the key exchange): a full
    handshake for each of thousands of streams coming back at once would
    measure this client's processor, not the site."""

    session = None

    def wrap_bio(self, incoming, outgoing, server_side=False, server_hostname=None, session=None):
        return super().wrap_bio(incoming, outgoing, server_side, server_hostname, session or self.session)


TLS = ResumingContext(ssl.PROTOCOL_TLS_CLIENT)
TLS.maximum_version = ssl.TLSVersion.TLSv1_2


async def connect(address):
    reader, writer = await asyncio.wait_for(
        asyncio.open_connection(address, 443, ssl=TLS, server_hostname=SITE_HOST), CONNECT_LIMIT_S)
    TLS.session = writer.get_extra_info("ssl_object").session
    return reader, writer


async def read_head(reader):
    head = await reader.readuntil(b"\r\n\r\n")
    lines = head.decode("latin-1").split("\r\n")
    status = int(lines[0].split()[1])
    fields = {}
    for line in lines[1:]:
        if ":" in line:
            name, value = line.split(":", 1)
            fields[name.strip().lower()] = value.strip()
    return status, fields


def request(path, extra=""):
    return f"GET {path} HTTP/1.1\r\nHost: {SITE_HOST}\r\nAccept-Encoding: gzip\r\n{extra}\r\n".encode()


# ---------------------------------------------------------------- pages

async def page_views(host, seconds, rate, paths):
    """RATE views a second, round the paths, each on a kept connection of
    a pool; a view fails on any status but 200, a broken connection or no
    answer within the limit."""
    views = {"sent": 0, "ok": 0, "failed": []}
    idle = []

    async def view(path):
        views["sent"] += 1
        connection = idle.pop() if idle else None
        try:
            if connection is None:
                connection = await connect(host)
            reader, writer = connection
            writer.write(request(path))
            status, fields = await asyncio.wait_for(read_head(reader), ANSWER_LIMIT_S)
            await asyncio.wait_for(reader.readexactly(int(fields.get("content-length", "0"))), ANSWER_LIMIT_S)
            if status != 200:
                raise ValueError(f"status {status}")
            views["ok"] += 1
            idle.append(connection)
        except (OSError, ValueError, asyncio.TimeoutError, asyncio.IncompleteReadError) as e:
            views["failed"].append(f"{time.time():.3f} {path}: {type(e).__name__} {e}")
            if connection is not None:
                connection[1].close()

    started = time.monotonic()
    tasks = []
    n = 0
    while time.monotonic() - started < seconds:
        tasks.append(asyncio.create_task(view(paths[n % len(paths)])))
        n += 1
        await asyncio.sleep(max(0.0, started + n / rate - time.monotonic()))
    await asyncio.gather(*tasks)
    for _, writer in idle:
        writer.close()
    return views


# ---------------------------------------------------------------- streams

EVENT_TEXTS = {}
SHOWN = {}


class Stream:
    """One live page's stream: the events it got, and each time it was
    dropped and came back."""

    def __init__(self, last_event_id=None):
        self.last_id = last_event_id
        self.events = []  # (type, data) in order
        # {"dropped": t, "id": the last event id then, "back": t, "first": event type after it}
        self.drops = []
        self.opened = False

    def dropped(self):
        self.drops.append({"dropped": time.time(), "id": self.last_id, "back": None, "first": None})

    def got(self, kind, data, event_id):
        # Every stream gets the same texts: each is held once.
        self.events.append((kind, EVENT_TEXTS.setdefault(data, data)))
        if event_id is not None:
            self.last_id = event_id
        if self.drops and self.drops[-1]["first"] is None:
            self.drops[-1]["first"] = kind


async def follow(stream, host, edition, until, seen):
    while time.monotonic() < until["end"]:
        writer = None
        try:
            reader, writer = await connect(host)
            extra = "Accept: text/event-stream\r\n"
            if stream.last_id is not None:
                extra += f"Last-Event-ID: {stream.last_id}\r\n"
            writer.write(request(f"/live/events?edition={edition}", extra))
            status, fields = await asyncio.wait_for(read_head(reader), ANSWER_LIMIT_S)
            if status != 200:
                raise ValueError(f"status {status}")
            stream.opened = True
            if stream.drops and stream.drops[-1]["back"] is None:
                stream.drops[-1]["back"] = time.time()
            chunked = fields.get("transfer-encoding", "").lower() == "chunked"
            await read_events(read_chunked_lines(reader) if chunked else read_lines(reader), stream, seen)
        except (OSError, ValueError, asyncio.TimeoutError, asyncio.IncompleteReadError):
            pass
        finally:
            if writer is not None:
                writer.close()
        if time.monotonic() >= until["end"]:
            return
        if stream.opened and (not stream.drops or stream.drops[-1]["back"] is not None):
            stream.dropped()
        await asyncio.sleep(0.05)


async def read_chunked_lines(reader):
    """The lines of a chunked body, as they come."""
    pending = b""
    while True:
        size = int((await reader.readuntil(b"\r\n")).split(b";")[0], 16)
        if size == 0:
            return
        pending += await reader.readexactly(size)
        await reader.readexactly(2)
        *lines, pending = pending.split(b"\n")
        for line in lines:
            yield line.decode("utf-8")


async def read_lines(reader):
    """The lines of a body that runs to the connection's end."""
    while line := await reader.readline():
        yield line.rstrip(b"\n").decode("utf-8")


async def read_events(lines, stream, seen):
    kind, data, event_id = "message", [], None
    async for line in lines:
        if line == "":
            if data:
                stream.got(kind, "\n".join(data), event_id)
                seen["last"] = time.monotonic()
            kind, data, event_id = "message", [], None
        elif line.startswith("id: "):
            event_id = line[4:]
        elif line.startswith("event: "):
            kind = line[7:]
        elif line.startswith("data: "):
            data.append(line[6:])


def cell_pattern(cell_id):
    return re.compile(r"(<td\b[^>]*\bid=['\"]?" + re.escape(cell_id) + r"\b['\"]?[^>]*>)(.*?)(</td)",
                      re.IGNORECASE | re.DOTALL)


def shown_state(stream):
    """A hash of the tables as the page shows them after every event it
    got; streams that got the same events are worked out once."""
    key = tuple(id(data) for _, data in stream.events)
    if key not in SHOWN:
        SHOWN[key] = hashlib.sha256(applied(stream).encode()).hexdigest()
    return SHOWN[key]


def applied(stream):
    tables = {}
    for kind, data in stream.events:
        body = json.loads(data)
        tables.update(body.get("tables", {}))
        for cell_id, content in body.get("cells", {}).items():
            for name, markup in tables.items():
                markup, found = cell_pattern(cell_id).subn(lambda m: m.group(1) + content + m.group(3), markup,
                                                           count=1)
                if found:
                    tables[name] = markup
                    break
    return json.dumps(tables, sort_keys=True)


async def streams(host, seconds, count, edition, last_event_id):
    started = time.monotonic()
    until = {"end": started + seconds + QUIET_LIMIT_S}
    seen = {"last": started}
    open_streams = [Stream(last_event_id) for _ in range(count)]
    tasks = []
    for stream in open_streams:
        tasks.append(asyncio.create_task(follow(stream, host, edition, until, seen)))
        await asyncio.sleep(0.0005)
    while time.monotonic() < started + seconds or time.monotonic() - seen["last"] < QUIET_S:
        if time.monotonic() >= until["end"]:
            break
        await asyncio.sleep(0.1)
    until["end"] = time.monotonic()
    for task in tasks:
        task.cancel()
    await asyncio.gather(*tasks, return_exceptions=True)
    return {"streams": [{"opened": s.opened, "drops": s.drops, "last_id": s.last_id,
                         "kinds": [kind for kind, _ in s.events],
                         "state": shown_state(s)} for s in open_streams]}


def main():
    mode, host, seconds = sys.argv[1], sys.argv[2], float(sys.argv[4])
    TLS.load_verify_locations(sys.argv[3])
    if mode == "pages":
        result = asyncio.run(page_views(host, seconds, float(sys.argv[5]), sys.argv[6:]))
    else:
        last_event_id = sys.argv[7] if len(sys.argv) > 7 else None
        result = asyncio.run(streams(host, seconds, int(sys.argv[5]), sys.argv[6], last_event_id))
    json.dump(result, sys.stdout)


if __name__ == "__main__":
    main()
