// The live score page's live updates in the browser: with the server's
// live update stream on, a changed score shows in the open page within two
// seconds, in place and with the goal in the goal text box; with the
// stream off, without EventSource, or while the stream cannot read the
// upstream page, the page keeps its 60-second update.

import assert from 'node:assert/strict';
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

test('without EventSource the page keeps its 60-second update', async () => {
    const page = await the.browser.newPage();
    const streams = [];
    page.on('request', (request) => {
        if (request.url().includes('/live/events')) {
            streams.push(request.url());
        }
    });
    await page.addInitScript(() => { delete window.EventSource; });
    await page.goto(the.site.url('index.asp'));
    assert.equal(await page.evaluate(() => update_timer !== null), true);
    assert.deepEqual(streams, []);
    await page.close();
});

// A server of its own, with live updates off: the stream is refused as an
// unknown path and the 60-second cycle stays set.
test('with live updates off the page keeps its 60-second update', async () => {
    const site = await startServer({ upstream: the.upstream });
    try {
        const page = await the.browser.newPage();
        const refused = page.waitForResponse((answer) => answer.url().includes('/live/events?edition=tc'));
        await page.goto(site.url('index.asp'));
        assert.equal((await refused).status(), 404);
        // The stream's failure is handled after its answer: give it a turn.
        await page.evaluate(() => new Promise((resolve) => setTimeout(resolve, 100)));
        assert.equal(await page.evaluate(() => update_timer !== null), true);
        await page.close();
    } finally {
        await site.close();
    }
});
