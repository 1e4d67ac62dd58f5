// The live score page's live updates in the browser: with the server's
// live update stream on, a changed score shows in the open page within two
// seconds, in place and with the goal in the goal text box; with the
// stream off, or without workers to hold it, the page keeps its 60-second
// update.

import assert from 'node:assert/strict';
import { existsSync, mkdtempSync, readFileSync, rmSync } from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { test } from 'node:test';
import { openPage, siteForTests, startServer } from './harness.mjs';

function livePage(rows) {
    return (
        "<div id='optionlayer' style='display:none'><table><tr><td>" +
        "<input type='checkbox' value='0' checked>甲级</td><td>" +
        "<input type='checkbox' value='1' checked>乙级</td></tr></table></div>" +
        "<table id='Tableone'>" + rows + "<tr id='theoneover'><td></td></tr></table>"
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
