// Many open live pages in one browser: they share one live update stream
// per edition, so that over HTTP/1.1 (six connections to a host) ten tabs
// and the site's other pages all load. Through a SharedWorker; without one,
// through the page that holds the lead on a BroadcastChannel, handed on as
// it closes; without either, each page's own stream, closed while the page
// is hidden and taken up from its last event when it shows again. And the
// notice's words: live while the stream keeps the tables, the 60-second
// words once it is gone.

import assert from 'node:assert/strict';
import { test } from 'node:test';
import { openPage, siteForTests, startServer } from './harness.mjs';

const editions = [
    { path: 'index.asp', upstream: '/score/goal.html', live: /^比分即時更新中，更新於 \d\d:\d\d:\d\d$/, option: '即時更新比分' },
    { path: 'index_cn.asp', upstream: '/score/goal_cn.html', live: /^比分即时更新中，更新于 \d\d:\d\d:\d\d$/, option: '即时更新比分' },
    { path: 'index_en.asp', upstream: '/score/goal_en.html', live: /^Scores are live, updated \d\d:\d\d:\d\d$/, option: 'Update scores live' },
];

function livePage(score) {
    return (
        "<div id='optionlayer' style='display:none'><table><tr><td>" +
        "<input type='checkbox' value='0' checked>甲级</td></tr></table></div>" +
        `<table id='Tableone'><tr lid='0'><td>北港</td><td id='sc_7'>${score}</td><td>東林</td></tr>` +
        "<tr id='theoneover'><td></td></tr></table>"
    );
}

function setScore(upstream, score) {
    for (const edition of editions) {
        upstream.set(edition.upstream, livePage(score));
    }
}

const the = siteForTests({
    upstream: {
        ...Object.fromEntries(editions.map((e) => [e.upstream, livePage('0-0')])),
        '/score/js/score.js': 'listcount=1;',
    },
    settings: { live_updates: true, live_poll_ms: 250, admin_listen: '127.0.0.1:0' },
});

async function openStreams() {
    const admin = /admin endpoints on (http:\/\/[^ ]+\/)/.exec(the.site.output())[1];
    const metrics = await (await fetch(new URL('metrics', admin))).text();
    return Number(/^golvia_live_streams (\d+)$/m.exec(metrics)[1]);
}

// The server's count of streams comes to `count` (a closed tab's stream
// ends once the server sees its connection go).
async function streamsCome(count) {
    for (let tries = 0; tries < 200 && (await openStreams()) !== count; tries++) {
        await new Promise((resolve) => setTimeout(resolve, 50));
    }
    assert.equal(await openStreams(), count);
}

// A tab of `context` whose tables the stream keeps.
async function openLive(context, path) {
    const opened = await openPage(context, the.site.url(path));
    await opened.page.waitForFunction(() => update_timer === null, null, { timeout: 10000 });
    return opened;
}

function showsScore(opened, score) {
    return opened.page.waitForFunction((s) => document.getElementById('sc_7').textContent === s, score, { timeout: 10000 });
}

// The page's visibility as the browser would change it for a tab put in the
// background and brought back.
function setVisibility(page, state) {
    return page.evaluate((s) => {
        Object.defineProperty(document, 'visibilityState', { configurable: true, get: () => s });
        document.dispatchEvent(new Event('visibilitychange'));
    }, state);
}

const withoutSharedWorker = () => { delete window.SharedWorker; };
const withoutSharing = () => { delete window.SharedWorker; delete window.BroadcastChannel; };

test('ten tabs share one stream per edition, and the other pages still load', async () => {
    setScore(the.upstream, '0-0');
    const context = await the.browser.newContext();
    try {
        const tabs = [];
        for (let i = 0; i < 10; i++) {
            tabs.push(await openLive(context, editions[i % 3].path));
        }
        await streamsCome(editions.length);
        for (const path of ['finish.asp', 'next.asp', 'index.asp']) {
            const { response } = await openPage(context, the.site.url(path));
            assert.equal(response.status(), 200, path);
        }

        setScore(the.upstream, '1-0');
        for (const tab of tabs) {
            await showsScore(tab, '1-0');
            assert.deepEqual(tab.errors, []);
        }
        assert.equal(await openStreams(), editions.length);
    } finally {
        await context.close();
    }
    await streamsCome(0);
});

test('without a SharedWorker the leading tab holds the stream and hands it on as it closes', async () => {
    setScore(the.upstream, '0-0');
    const context = await the.browser.newContext();
    await context.addInitScript(withoutSharedWorker);
    try {
        const tabs = [];
        for (let i = 0; i < 8; i++) {
            tabs.push(await openLive(context, 'index.asp'));
        }
        await streamsCome(1);

        await tabs.shift().page.close();
        setScore(the.upstream, '0-1');
        for (const tab of tabs) {
            await showsScore(tab, '0-1');
            assert.deepEqual(tab.errors, []);
        }
        await streamsCome(1);
    } finally {
        await context.close();
    }
    await streamsCome(0);
});

test('a hidden tab with a stream of its own closes it and takes up from its last event when shown', async () => {
    setScore(the.upstream, '0-0');
    const context = await the.browser.newContext();
    await context.addInitScript(withoutSharing);
    try {
        const tab = await openLive(context, 'index.asp');
        await streamsCome(1);
        // What comes after the reopening must be the changes alone, not a
        // whole state as a stream that starts afresh brings.
        await tab.page.evaluate(() => {
            window.states = 0;
            const take = live_handlers.state;
            live_handlers.state = (state) => { window.states++; take(state); };
        });

        await setVisibility(tab.page, 'hidden');
        await streamsCome(0);
        setScore(the.upstream, '2-0');
        await setVisibility(tab.page, 'visible');
        await showsScore(tab, '2-0');
        assert.match(await tab.page.locator('#mivo_showgoaltext').textContent(), /進球: 北港 2-0 東林/);
        assert.equal(await tab.page.evaluate(() => window.states), 0);
        await streamsCome(1);
        assert.deepEqual(tab.errors, []);
    } finally {
        await context.close();
    }
});

for (const edition of editions) {
    test(`${edition.path}: the notice says the scores are live and when they were updated`, async () => {
        setScore(the.upstream, '0-0');
        const context = await the.browser.newContext();
        try {
            // The page's own clock stands still: its load check (2 s) does not
            // hide the loading notice, the stream's first state does.
            const page = await context.newPage();
            await page.clock.install({ time: new Date('2027-01-04T12:00:00') });
            await page.clock.pauseAt(new Date('2027-01-04T12:00:01'));
            await page.goto(the.site.url(edition.path));
            await page.waitForFunction(() => update_timer === null, null, { timeout: 10000 });
            const notice = page.locator('#show_messagetable');
            assert.match(await notice.textContent(), edition.live);
            assert.equal(await page.locator('#loadpage').isVisible(), false);
            assert.equal(await page.locator("label[for='option_auto_update']").textContent(), edition.option);

            await page.evaluate(() => document.getElementById('show_messagetable').innerHTML = '');
            setScore(the.upstream, '1-1');
            await page.waitForFunction(() => document.getElementById('sc_7').textContent === '1-1', null, { timeout: 10000 });
            assert.match(await notice.textContent(), edition.live);
        } finally {
            await context.close();
        }
    });
}

// The stream ends and its server comes back with live updates off: the
// page goes back to its 60-second update and its words.
test('once the stream is gone the notice has the 60-second words again', async () => {
    setScore(the.upstream, '0-0');
    const settings = { live_updates: true, live_poll_ms: 250 };
    let site = await startServer({ upstream: the.upstream, settings });
    const context = await the.browser.newContext();
    try {
        const page = await context.newPage();
        await page.goto(site.url('index_en.asp'));
        await page.waitForFunction(() => update_timer === null, null, { timeout: 10000 });
        const port = new URL(site.base).port;
        await site.close();
        site = await startServer({ upstream: the.upstream, args: ['--listen', `127.0.0.1:${port}`] });

        await page.waitForFunction(() => update_timer !== null, null, { timeout: 10000 });
        assert.match(await page.locator('#show_messagetable').textContent(), /^Page was Changed!/);
        assert.equal(await page.locator("label[for='option_auto_update']").textContent(), 'Update scores every 60 seconds');
    } finally {
        await context.close();
        await site.close();
    }
});
