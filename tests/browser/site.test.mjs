// Every page of the site in headless Chromium against golvia-server --demo:
// it loads, shows its upstream region, raises no script error and asks for
// no asset that the site lacks. Screenshots go to the test output folder.

import assert from 'node:assert/strict';
import { describe, test } from 'node:test';
import { openPage, screenshot, siteForTests } from './harness.mjs';

const the = siteForTests({ demo: true });

// Opens a page and checks what every page owes: status 200, no script
// error, no failed request to the site. The caller closes the page.
async function openChecked(path) {
    const opened = await openPage(the.browser, the.site.url(path));
    assert.equal(opened.response.status(), 200, path);
    return opened;
}

function assertClean({ errors, failed }) {
    assert.deepEqual(errors.map((e) => e.message), []);
    assert.deepEqual(failed, []);
}

// The region that each page cuts from its upstream document, as an element
// that shows it; `count` is how many of them there are at least.
const pages = [
    { path: 'index.asp', region: '#Tableone tr[lid]', count: 6 },
    { path: 'index_cn.asp', region: '#Tabletwo tr[lid]', count: 6 },
    { path: 'index_en.asp', region: '#Tableone tr[lid]', count: 6 },
    { path: 'finish.asp', region: '#fixdate0 tr', count: 3 },
    { path: 'finish_cn.asp', region: '#fixdate0 tr', count: 3 },
    { path: 'finish_en.asp', region: '#fixdate0 tr', count: 3 },
    { path: 'next.asp', region: '#fixdate0 tr', count: 3 },
    { path: 'next_cn.asp', region: '#fixdate0 tr', count: 3 },
    { path: 'next_en.asp', region: '#fixdate0 tr', count: 3 },
    { path: 'odds.asp', region: 'td[id^="td_"]', count: 9 },
    { path: 'print.asp', region: 'tr', count: 10 },
];

describe('every page shows its upstream region without script errors', () => {
    for (const { path, region, count } of pages) {
        test(path, async () => {
            const opened = await openChecked(path);
            const shown = opened.page.locator(region);
            await shown.first().waitFor();
            assert.ok((await shown.count()) >= count, `${region}: ${await shown.count()}`);
            // The live pages' load check runs 2 seconds after the load.
            await opened.page.waitForTimeout(path.startsWith('index') ? 2600 : 300);
            await screenshot(opened.page, path.replace('.asp', ''));
            assertClean(opened);
            await opened.page.close();
        });
    }
});

describe('the live score page', () => {
    test('the load check finds the scores and takes the loading box away', async () => {
        const opened = await openChecked('index.asp');
        await opened.page.locator('#loadpage').waitFor({ state: 'hidden', timeout: 5000 });
        assert.equal(await opened.page.evaluate(() => loadscore), 1);
        assertClean(opened);
        await opened.page.close();
    });

    test('the two selection layers take turns', async () => {
        const { page, errors } = await openChecked('index.asp');
        const matchLayer = page.locator('#optionlayer');
        const functionLayer = page.locator('#optionAlayer');
        await page.locator('a.other[onclick*="optionAselect"]').click();
        assert.ok(await functionLayer.isVisible());
        assert.ok(!(await matchLayer.isVisible()));
        await page.locator('a.other[onclick*="optionselect"]').first().click();
        assert.ok(await matchLayer.isVisible());
        assert.ok(!(await functionLayer.isVisible()));
        await page.locator('a.other[onclick*="optionAselect"]').click();
        assert.ok(!(await matchLayer.isVisible()));
        assert.deepEqual(errors, []);
        await page.close();
    });

    test('leaving a league out hides its matches and counts them; select_ssall brings them back', async () => {
        const { page, errors } = await openChecked('index.asp');
        await page.locator('a.other[onclick*="optionselect"]').first().click();
        const league = await page.locator('#optionlayer input[type=checkbox]').first().getAttribute('value');
        const rows = page.locator(`tr[lid="${league}"]`);
        const inLeague = await rows.count();
        await page.locator('#optionlayer input[type=checkbox]').first().uncheck();
        assert.equal(await page.locator('#MatchHideNum').textContent(), String(inLeague));
        for (let i = 0; i < inLeague; i++) {
            assert.ok(!(await rows.nth(i).isVisible()));
        }
        await page.locator('a[href="javascript:select_ssall()"]').first().click();
        await page.waitForFunction(() => document.getElementById('MatchHideNum').textContent === '0');
        assert.ok(await page.locator('#optionlayer input[type=checkbox]').first().isChecked());
        assert.deepEqual(errors, []);
        await page.close();
    });

    test('the periodic update takes fresh match tables in place and keeps hidden leagues hidden', async () => {
        const { page, errors } = await openChecked('index_cn.asp');
        await page.locator('a.other[onclick*="optionselect"]').first().click();
        await page.locator('#optionlayer input[type=checkbox]').first().uncheck();
        const hidden = await page.locator('#MatchHideNum').textContent();
        const notice = page.locator('#show_messagetable');
        const before = await notice.textContent();
        await page.evaluate(() => update_tables());
        await page.waitForFunction((text) => document.getElementById('show_messagetable').textContent !== text, before);
        // The demo streams its changes too: the notice says so with the time.
        assert.match(await notice.textContent(), /^(比分已更新 |比分即时更新中，更新于 )\d\d:\d\d:\d\d$/);
        assert.equal(await page.locator('#MatchHideNum').textContent(), hidden);
        assert.ok((await page.locator('#Tableone tr[lid]').count()) >= 6);
        assert.deepEqual(errors, []);
        await page.close();
    });
});

describe('results and fixtures', () => {
    test('a date tab shows its section alone; the all tab shows the seven', async () => {
        const { page, errors } = await openChecked('finish.asp');
        await page.locator('#showdate_3').click();
        for (let i = 0; i < 7; i++) {
            assert.equal(await page.locator(`#fixdate${i}`).isVisible(), i === 3, `fixdate${i}`);
        }
        await page.locator('td[onclick="showfixall()"]').click();
        for (let i = 0; i < 7; i++) {
            assert.ok(await page.locator(`#fixdate${i}`).isVisible(), `fixdate${i}`);
        }
        assert.deepEqual(errors, []);
        await page.close();
    });

    test('a result opens its goal scorers in the one player window', async () => {
        const { page, errors } = await openChecked('finish_cn.asp');
        const link = page.locator('#fixdate0 a[href^="javascript:openplayer("]').first();
        const id = /openplayer\((\d+)\)/.exec(await link.getAttribute('href'))[1];
        const [player] = await Promise.all([page.waitForEvent('popup'), link.click()]);
        await player.waitForLoadState();
        assert.equal(new URL(player.url()).pathname + new URL(player.url()).search, `/read.asp?id=${id}`);
        assert.equal(await player.evaluate(() => window.name), 'mivoplayer');
        assert.match(await player.locator('body').textContent(), /\d+-\d+/);
        await screenshot(player, 'read');
        assert.deepEqual(errors, []);
        await page.close();
    });

    test('a fixture opens its match information page', async () => {
        const { page, errors } = await openChecked('next_cn.asp');
        const link = page.locator('#fixdate0 a[href^="data.asp?id="]').first();
        const [info] = await Promise.all([page.waitForEvent('popup'), link.click()]);
        await info.waitForLoadState();
        assert.match(info.url(), /\/data\.asp\?id=\d+$/);
        await info.locator("table[width='668']").waitFor();
        await screenshot(info, 'data');
        assert.deepEqual(errors, []);
        await page.close();
    });
});

describe('feeds and scripts', () => {
    test('the two XML feeds carry the live matches', async () => {
        for (const [path, least] of [['js/livescore.asp', 1], ['js/livescore_all.asp', 12]]) {
            const answer = await fetch(the.site.url(path));
            assert.equal(answer.status, 200, path);
            assert.match(answer.headers.get('content-type'), /^text\/xml/);
            const text = new TextDecoder('gbk').decode(await answer.arrayBuffer());
            assert.ok((text.match(/<match /g) ?? []).length >= least, text);
        }
    });

    test('the odds feed frame hands its update string to the odds page', async () => {
        const { page, errors } = await openChecked('odds.asp');
        await page.waitForFunction(() => document.all.newzt.value !== '1');
        assert.match(await page.evaluate(() => document.all.newzt.value), /_A_/);
        assert.deepEqual(errors, []);
        await page.close();
    });
});
