// The live score page's live updates in the browser: with the server's
// live update stream on, a changed score shows in the open page within two
// seconds, in place and with the goal in the goal text box; with the
// stream off, without workers to hold it, or while the stream cannot read
// the upstream page, the page keeps its 60-second update. On seeded match
// days the page kept by the stream shows what a fresh copy would.

import assert from 'node:assert/strict';
import { existsSync, mkdtempSync, readFileSync, rmSync } from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { test } from 'node:test';
import { openPage, siteForTests, startServer } from './harness.mjs';

function firstTable(rows) {
    return "<table id='Tableone'>" + rows + "<tr id='theoneover'><td></td></tr></table>";
}

function livePage(rows) {
    return (
        "<div id='optionlayer' style='display:none'><table><tr><td>" +
        "<input type='checkbox' value='0' checked>甲级</td><td>" +
        "<input type='checkbox' value='1' checked>乙级</td></tr></table></div>" + firstTable(rows)
    );
}

function row(id, league, home, score, away) {
    return `<tr lid='${league}'><td>${home}</td><td id='sc_${id}'>${score}</td><td>${away}</td></tr>`;
}

const kickOff = row(7, 0, '北港', '0-0', '東林') + row(8, 1, '南山', '1-1', '西湖');

const the = siteForTests({
    upstream: { '/score/goal.html': livePage(kickOff), '/score/js/score.js': 'listcount=2;' },
    settings: { live_updates: true, live_poll_ms: 250 },
});

// The page once the stream's whole state has stopped the 60-second cycle.
async function openLive() {
    const opened = await openPage(the.browser, the.site.url('index.asp'));
    await opened.page.waitForFunction(() => update_timer === null);
    await opened.page.evaluate(() => { window.not_reloaded = true; });
    return opened;
}

test('a changed score shows within 2 s, in place, with the goal in the goal box', async () => {
    the.upstream.set('/score/goal.html', livePage(kickOff));
    const { page, errors } = await openLive();
    the.upstream.set('/score/goal.html', livePage(row(7, 0, '北港', '1-0', '東林') + row(8, 1, '南山', '1-1', '西湖')));
    await page.waitForFunction(() => document.getElementById('sc_7').textContent === '1-0', null, { timeout: 2000 });
    assert.equal(await page.evaluate(() => window.not_reloaded), true);
    const box = page.locator('#mivo_showgoaltext');
    assert.equal(await box.isVisible(), true);
    assert.match(await box.textContent(), /進球: 北港 1-0 東林/);
    assert.deepEqual(errors, []);
    await page.close();
});

test('a row that comes in is shown, or hidden when its league is left out', async () => {
    the.upstream.set('/score/goal.html', livePage(kickOff));
    const { page, errors } = await openLive();
    await page.locator('a.other[onclick*="optionselect"]').first().click();
    await page.locator("#optionlayer input[value='1']").uncheck();
    assert.equal(await page.locator('#MatchHideNum').textContent(), '1');

    the.upstream.set('/score/goal.html', livePage(kickOff + row(9, 1, '東港', '-', '北山') + row(10, 0, '中原', '-', '海灣')));
    await page.waitForFunction(() => document.getElementById('sc_10') !== null, null, { timeout: 2000 });
    assert.equal(await page.locator('#sc_10').isVisible(), true);
    assert.equal(await page.locator('#sc_9').isVisible(), false);
    assert.equal(await page.locator('#MatchHideNum').textContent(), '2');
    assert.equal(await page.evaluate(() => window.not_reloaded), true);
    assert.deepEqual(errors, []);
    await page.close();
});

test('a change let pass while the automatic update was off is made up once it is on again', async () => {
    the.upstream.set('/score/goal.html', livePage(kickOff));
    const { page, errors } = await openLive();
    await page.locator('a.other[onclick*="optionAselect"]').click();
    await page.locator('#option_auto_update').uncheck();
    the.upstream.set('/score/goal.html', livePage(row(7, 0, '北港', '1-0', '東林') + row(8, 1, '南山', '1-1', '西湖')));
    await page.waitForFunction(() => live_page.behind, null, { timeout: 2000 });
    assert.equal(await page.locator('#sc_7').textContent(), '0-0');

    await page.locator('#option_auto_update').check();
    the.upstream.set('/score/goal.html', livePage(row(7, 0, '北港', '1-0', '東林') + row(8, 1, '南山', '2-1', '西湖')));
    await page.waitForFunction(() => document.getElementById('sc_8').textContent === '2-1', null, { timeout: 2000 });
    assert.equal(await page.locator('#sc_7').textContent(), '1-0');
    assert.equal(await page.evaluate(() => window.not_reloaded), true);
    assert.deepEqual(errors, []);
    await page.close();
});

// The page runs on a fake clock that keeps going, so that the test can move
// it on by a whole period of the update.
test('an upstream that stays unreadable sends the page back to its 60-second update until a state comes', async () => {
    the.upstream.set('/score/goal.html', livePage(kickOff));
    const { page, errors } = await openPage(the.browser, 'about:blank');
    await page.clock.install();
    await page.goto(the.site.url('index.asp'));
    await page.waitForFunction(() => update_timer === null);
    await page.evaluate(() => { window.not_reloaded = true; });

    try {
        // Five unreadable polls of 250 ms.
        the.upstream.set('/score/goal.html', '<html><body>maintenance</body></html>');
        await page.waitForFunction(() => update_timer !== null, null, { timeout: 5000 });
        const update = page.waitForRequest((request) => request.url() === the.site.url('index.asp'), { timeout: 5000 });
        await page.clock.runFor(60000);
        await update;
    } finally {
        // Back, with a goal meanwhile.
        the.upstream.set('/score/goal.html', livePage(row(7, 0, '北港', '2-0', '東林') + row(8, 1, '南山', '1-1', '西湖')));
    }
    await page.waitForFunction(() => update_timer === null && document.getElementById('sc_7').textContent === '2-0',
        null, { timeout: 5000 });
    assert.match(await page.locator('#mivo_showgoaltext').textContent(), /進球: 北港 2-0 東林/);
    assert.equal(await page.evaluate(() => window.not_reloaded), true);
    assert.deepEqual(errors, []);
    await page.close();
});

// ---------------------------------------------------------------------------
// Seeded match days, with Chromium's own parser as the judge of what the
// page shows.

// A small seeded generator (mulberry32), so that every run plays the same days.
function seeded(seed) {
    return () => {
        seed = (seed + 0x6d2b79f5) | 0;
        let t = Math.imul(seed ^ (seed >>> 15), 1 | seed);
        t = (t + Math.imul(t ^ (t >>> 7), 61 | t)) ^ t;
        return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
    };
}

// The rows of `matches`, spelled as upstream pages may spell them: letter
// case, quotes, end tags left out, comments and look-alike tags in cells.
function spelledRows(matches, copy, seed) {
    const random = seeded(seed);
    const oneOf = (...choices) => choices[Math.floor(random() * choices.length)];
    const cell = (id, shown) => {
        const quote = oneOf('', "'", '"');
        const [open, close] = oneOf(['', ''], ['<b>', '</b>'], ["<font color='#f00'>", '</font>'],
            ['<!-- </td> -->', ''], ["<span title='</td>'>", '</span>']);
        return `${oneOf('<td id=', '<TD class=s ID=')}${quote}${id}${quote}>${open}${shown}${close}` +
            oneOf('</td>', '</TD >', '');
    };
    let rows = '';
    for (const m of matches) {
        rows += `${oneOf("<tr lid='0'>", "<TR lid='0'>")}${cell(`st_${m.id}`, m.state)}<td>Home ${m.id}</td>` +
            `${cell(`sc_${m.id}`, m.score)}${oneOf('<td>Away', '<td>Away</td>')}${oneOf('</tr>', '')}`;
    }
    if (copy !== null && matches.length > 0) {
        rows += `<tr><td><table><tr>${cell(`sc_${matches[0].id}`, copy)}</tr></table></td></tr>`;
    }
    return rows;
}

// One thing that happens between two readings; the last match's state
// cell counts the steps, so that every step is a change.
function step(day, random, n) {
    const m = day.matches[Math.floor(random() * (day.matches.length - 1))];
    const score = () => (m.score === '-' ? [0, 0] : m.score.split('-').map(Number));
    switch (Math.floor(random() * 8)) {
    case 0: { const [h, a] = score(); m.score = random() < 0.5 ? `${h + 1}-${a}` : `${h}-${a + 1}`; break; }
    case 1: m.state = `${n}'`; break;
    case 2: day.matches.splice(day.matches.length - 1, 0, { id: day.nextId++, state: '&nbsp;', score: '-' }); break;
    case 3: if (day.matches.length > 2) { day.matches.splice(day.matches.indexOf(m), 1); } break;
    case 4: day.copy = day.copy === null ? day.matches[0].score : null; break;
    case 5: day.spelling = Math.floor(random() * 1e9); break;
    case 6: if (day.copy !== null) { day.copy = day.matches[0].score; } break;
    default: break;
    }
    day.matches[day.matches.length - 1].state = `step ${n}`;
}

test('on seeded match days the page shows what a fresh copy would, with exactly the goals its script finds', async () => {
    const random = seeded(1);
    const day = {
        matches: [{ id: 1, state: "21'", score: '0-0' }, { id: 2, state: '&nbsp;', score: '-' },
            { id: 3, state: "80'", score: '2-1' }, { id: 99, state: 'step 0', score: '-' }],
        copy: null, spelling: 1, nextId: 4,
    };
    let rows = spelledRows(day.matches, day.copy, day.spelling);
    let table = firstTable(rows);
    the.upstream.set('/score/goal.html', livePage(rows));
    const { page, errors } = await openLive();
    await page.evaluate(() => {
        const show = show_goal_cells;
        window.goal_calls = [];
        show_goal_cells = (ids) => { goal_calls.push(ids.slice().sort()); show(ids); };
    });
    for (let n = 1; n <= 20; n++) {
        step(day, random, n);
        const before = table;
        rows = spelledRows(day.matches, day.copy, day.spelling);
        table = firstTable(rows);
        the.upstream.set('/score/goal.html', livePage(rows));
        await page.waitForFunction((text) => document.getElementById('st_99')?.textContent === text,
            `step ${n}`, { timeout: 3000 });
        const seen = await page.evaluate(([before, after]) => {
            const parse = (markup) => new DOMParser().parseFromString(markup, 'text/html');
            const shown = (t) => {
                const copy = t.cloneNode(true);
                copy.querySelectorAll('[style]').forEach((e) => e.removeAttribute('style'));
                return copy.outerHTML;
            };
            const was = scores_of(parse(before));
            const now = scores_of(parse(after));
            const goals = Object.keys(now).filter((id) => /^\d+-\d+$/.test(was[id] || '') && was[id] !== now[id]);
            return {
                page: shown(document.getElementById('Tableone')),
                fresh: shown(parse(after).getElementById('Tableone')),
                calls: goal_calls.splice(0),
                goals: goals.sort(),
            };
        }, [before, table]);
        assert.equal(seen.page, seen.fresh, `step ${n}: ${table}`);
        assert.deepEqual(seen.calls, [seen.goals], `step ${n}: ${before} -> ${table}`);
        if (n % 4 === 0) {
            const state = await page.evaluate(() => new Promise((resolve) => {
                const stream = new EventSource('live/events?edition=tc');
                stream.addEventListener('state', (message) => { stream.close(); resolve(JSON.parse(message.data)); });
            }));
            assert.equal(state.tables.Tableone, table, `step ${n}: a fresh stream's state`);
        }
    }
    assert.deepEqual(errors, []);
    await page.close();
});

// The stream's requests come from a worker, out of the page's sight: the
// server's access log shows them.
function streamRequests(accessLog) {
    const lines = existsSync(accessLog) ? readFileSync(accessLog, 'utf8').split('\n') : [];
    return lines.filter((line) => line.includes('/live/events'));
}

async function streamRequested(accessLog) {
    for (let tries = 0; tries < 100 && streamRequests(accessLog).length === 0; tries++) {
        await new Promise((resolve) => setTimeout(resolve, 50));
    }
    return streamRequests(accessLog);
}

// What the browser would ask for comes before the load event and a turn
// of the page's own.
test('without workers the page keeps its 60-second update and asks for no stream', async () => {
    const folder = mkdtempSync(path.join(os.tmpdir(), 'golvia-live-'));
    const accessLog = path.join(folder, 'access.log');
    const site = await startServer({ upstream: the.upstream, settings: { live_updates: true, access_log: `file:${accessLog}` } });
    try {
        const page = await the.browser.newPage();
        await page.addInitScript(() => { delete window.SharedWorker; delete window.Worker; });
        await page.goto(site.url('index.asp'));
        await page.evaluate(() => new Promise((resolve) => setTimeout(resolve, 500)));
        assert.equal(await page.evaluate(() => update_timer !== null), true);
        assert.deepEqual(streamRequests(accessLog), []);
        await page.close();
    } finally {
        await site.close();
        rmSync(folder, { recursive: true, force: true });
    }
});

// A server of its own, with live updates off: the stream is refused as an
// unknown path and the 60-second cycle stays set, with its words.
test('with live updates off the page keeps its 60-second update', async () => {
    const folder = mkdtempSync(path.join(os.tmpdir(), 'golvia-live-'));
    const accessLog = path.join(folder, 'access.log');
    const site = await startServer({ upstream: the.upstream, settings: { access_log: `file:${accessLog}` } });
    try {
        const page = await the.browser.newPage();
        await page.goto(site.url('index.asp'));
        const refused = await streamRequested(accessLog);
        assert.match(refused[0] ?? '', /"GET \/live\/events\?edition=tc HTTP\/1\.1" 404 /);
        // The stream's failure is handled after its answer: give it a turn.
        await page.evaluate(() => new Promise((resolve) => setTimeout(resolve, 100)));
        assert.equal(await page.evaluate(() => update_timer !== null), true);
        assert.match(await page.locator('#show_messagetable').textContent(), /60秒后自动刷新/);
        await page.close();
    } finally {
        await site.close();
        rmSync(folder, { recursive: true, force: true });
    }
});
