// The live pages' stream worker (site/js/live_stream.js) reading streams
// that a test server writes piece by piece: line ends, comments, data on
// several lines, events split across reads, ids and the Last-Event-ID of
// the reconnection, event types passed on as they came. The reconnection is
// answered 404, which the worker takes as final.

import assert from 'node:assert/strict';
import { once } from 'node:events';
import { readFileSync } from 'node:fs';
import http from 'node:http';
import path from 'node:path';
import { after, before, test } from 'node:test';
import { launchBrowser, openPage, repoRoot } from './harness.mjs';

const goal = Buffer.from('球');

const cases = [
    {
        name: 'LF and CRLF line ends, comments and data on several lines',
        writes: ['event: state\r\ndata: {"a":\r\ndata: 1}\r\nid: s-1\r\n\r\n', ': keep-alive\n\n', 'event: change\ndata:x\n\n'],
        events: [{ type: 'state', data: '{"a":\n1}', id: 's-1' }, { type: 'change', data: 'x', id: null }],
        lastId: 's-1',
    },
    {
        name: 'an event split across reads, in a line and in a character',
        writes: ['event: cha', 'nge\nid: 2\ndata: 進', goal.subarray(0, 2), Buffer.concat([goal.subarray(2), Buffer.from('\n\n')])],
        events: [{ type: 'change', data: '進球', id: '2' }],
        lastId: '2',
    },
    {
        name: 'an id without data moves the last id; a type of its own passes as it came',
        writes: ['event: stale\ndata: {}\n\n', 'id: 9\n\n'],
        events: [{ type: 'stale', data: '{}', id: null }],
        lastId: '9',
    },
    {
        name: 'no id given: the reconnection has no Last-Event-ID',
        writes: ['data: z\n\n'],
        events: [{ type: 'message', data: 'z', id: null }],
        lastId: undefined,
    },
];

const workerScript = readFileSync(path.join(repoRoot, 'site/js/live_stream.js'));
const requests = [];
let server;
let base;
let browser;

// The first request of a case gets its writes, each in a read of its own;
// any later one is 404.
function answer(req, res) {
    const target = new URL(req.url, 'http://test');
    if (target.pathname === '/js/live_stream.js') {
        res.writeHead(200, { 'Content-Type': 'application/javascript' });
        res.end(workerScript);
        return;
    }
    if (target.pathname !== '/events') {
        res.writeHead(200, { 'Content-Type': 'text/html' });
        res.end('<html><body></body></html>');
        return;
    }
    const number = Number(target.searchParams.get('case'));
    const seen = requests.filter((r) => r.number === number).length;
    requests.push({ number, lastId: req.headers['last-event-id'] });
    if (seen > 0) {
        res.writeHead(404, { 'Content-Type': 'text/plain' });
        res.end('gone');
        return;
    }
    res.writeHead(200, { 'Content-Type': 'text/event-stream' });
    const writes = ['retry: 20\n\n', ...cases[number].writes];
    (function next() {
        if (writes.length === 0) {
            res.end();
            return;
        }
        res.write(writes.shift());
        setTimeout(next, 20);
    })();
}

before(async () => {
    server = http.createServer(answer);
    server.listen(0, '127.0.0.1');
    await once(server, 'listening');
    base = `http://127.0.0.1:${server.address().port}/`;
    browser = await launchBrowser();
});

after(async () => {
    await browser?.close();
    server?.closeAllConnections();
    await new Promise((resolve) => server?.close(resolve));
});

cases.forEach((c, number) => {
    test(c.name, async () => {
        const { page, errors } = await openPage(browser, base);
        const messages = await page.evaluate((url) => new Promise((resolve) => {
            const got = [];
            const worker = new Worker('js/live_stream.js');
            worker.onmessage = (message) => {
                got.push(message.data);
                if (message.data.status === 'closed') {
                    resolve(got);
                }
            };
            worker.postMessage({ page: 'p', url, join: true, visible: true, replay: false, last_id: null });
        }), `${base}events?case=${number}`);

        assert.deepEqual(messages, [...c.events.map((event) => ({ event })), { status: 'closed' }]);
        assert.deepEqual(requests.filter((r) => r.number === number).map((r) => r.lastId), [undefined, c.lastId]);
        assert.deepEqual(errors, []);
        await page.close();
    });
});
