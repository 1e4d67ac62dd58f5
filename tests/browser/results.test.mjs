// The date-section script of the results and fixtures pages, driven from
// the upstream region as a visitor does: the tabs call showfix(i) and
// showfixall(), the scorers links call openplayer(id).

import assert from 'node:assert/strict';
import { test } from 'node:test';
import { openPage, screenshot, siteForTests } from './harness.mjs';

const sections = [0, 1, 2, 3, 4, 5, 6];

// An upstream results page: the header table with the marker, then the
// region (the tabs and the seven date sections), then a last table that
// the cut leaves out.
function upstreamPage(title) {
    const tabs = sections.map((i) => `<td id='showdate_${i}' onclick='showfix(${i})'>第${i}日</td>`).join('');
    const days = sections
        .map((i) => `<table id='fixdate${i}'><tr><td>${title} ${i} ` +
            `<a id='scorers_${i}' href='javascript:openplayer("${1000 + i}")'>进球</a></td></tr></table>`)
        .join('');
    return "<html><body><table width='768'><tr><td>upstream head</td></tr></table>" +
        `<table id='tabs'><tr><td id='all' onclick='showfixall()'>全部</td>${tabs}</tr></table>` +
        `<table id='days'><tr><td>${days}</td></tr></table>` +
        '<table><tr><td>upstream tail</td></tr></table></body></html>';
}

const pages = [
    { path: '/finish.asp', upstream: '/score/last.html', title: '完场' },
    { path: '/next_en.asp', upstream: '/score/data/fixture_en.htm', title: 'Fixture' },
];

const yellow = 'rgb(255, 240, 0)';
const blue = 'rgb(51, 153, 255)';
const white = 'rgb(255, 255, 255)';

const the = siteForTests({
    upstream: Object.fromEntries(pages.map((p) => [p.upstream, upstreamPage(p.title)])),
});

// For each section: is it shown, and the background of its tab.
function sectionStates(page) {
    return page.evaluate((ids) => ids.map((i) => ({
        shown: getComputedStyle(document.getElementById(`fixdate${i}`)).display !== 'none',
        tab: getComputedStyle(document.getElementById(`showdate_${i}`)).backgroundColor,
    })), sections);
}

for (const p of pages) {
    test(`${p.path}: showfix(3) shows section 3 alone, showfixall() shows all seven`, async () => {
        const { page, errors } = await openPage(the.browser, the.site.url(p.path));
        assert.ok(the.upstream.requests.includes(p.upstream));

        await page.click('#showdate_3');
        assert.deepEqual(await sectionStates(page), sections.map((i) => (
            i === 3 ? { shown: true, tab: yellow } : { shown: false, tab: blue })));
        await screenshot(page, `results${p.path.replace(/\W/g, '_')}_showfix_3`);

        await page.click('#all');
        assert.deepEqual(await sectionStates(page), sections.map(() => ({ shown: true, tab: white })));
        assert.deepEqual(errors, []);
        await page.close();
    });
}

test('openplayer opens the scorers page in the one window named mivoplayer', async () => {
    const { page, errors } = await openPage(the.browser, the.site.url('/finish.asp'));
    const context = page.context();

    const [player] = await Promise.all([context.waitForEvent('page'), page.click('#scorers_2')]);
    await player.waitForURL(/\/read\.asp\?id=1002$/);
    assert.equal(await player.evaluate(() => window.name), 'mivoplayer');

    // A second call loads the next match into the same window.
    await page.click('#scorers_5');
    await player.waitForURL(/\/read\.asp\?id=1005$/);
    assert.equal(context.pages().length, 2);
    assert.deepEqual(errors, []);
    await player.close();
    await page.close();
});
