// The live score page's own scripts in the browser: the match selection
// toggle behind the toolbar's link, and the load check that hides the
// loading box once the score data are in or reloads the page when they are
// not. Time is the page's fake clock, stepped by the test.

import assert from 'node:assert/strict';
import { test } from 'node:test';
import { openPage, screenshot, siteForTests } from './harness.mjs';

// An upstream live page with the match selection layer (hidden, as upstream
// writes it) and, unless left out, the first match table.
function livePage({ withTable }) {
    const layer = "<div id='optionlayer' style='display:none'><table><tr><td>" +
        "<input type='checkbox' value='1' checked>League 1</td></tr></table></div>";
    const table = "<table id='Tableone'><tr lid='1'><td id='sc_1'>0-0</td></tr>" +
        "<tr id='theoneover'><td></td></tr></table>";
    return `<html><body>${layer}${withTable ? table : ''}</body></html>`;
}

const editions = [
    { path: '/index.asp', upstream: '/score/goal.html' },
    { path: '/index_cn.asp', upstream: '/score/goal_cn.html' },
    { path: '/index_en.asp', upstream: '/score/goal_en.html' },
];

const the = siteForTests({
    upstream: {
        ...Object.fromEntries(editions.map((e) => [e.upstream, livePage({ withTable: true })])),
        '/score/js/score.js': 'listcount=1;',
    },
});

// Opens an edition with the clock stopped, so that no timer fires until the
// test moves time on.
async function openPaused(path) {
    const opened = await openPage(the.browser, 'about:blank');
    await opened.page.clock.install({ time: 0 });
    await opened.page.clock.pauseAt(1000);
    await opened.page.goto(the.site.url(path));
    return opened;
}

function displays(page) {
    return page.evaluate(() => ({
        optionlayer: document.getElementById('optionlayer').style.display,
        optionAlayer: document.getElementById('optionAlayer').style.display,
    }));
}

for (const edition of editions) {
    test(`${edition.path}: the match selection link shows, hides and shows the selection layer`, async () => {
        const { page, errors } = await openPage(the.browser, the.site.url(edition.path));
        const link = page.locator("a[onclick='javascript:optionselect();']");
        // The function selection layer is open first: showing the match
        // selection layer closes it.
        await page.evaluate(() => optionAselect());
        assert.equal((await displays(page)).optionAlayer, '');

        await link.click();
        assert.deepEqual(await displays(page), { optionlayer: '', optionAlayer: 'none' });
        assert.equal(await page.evaluate(() => optionAdisplay), 0);
        await screenshot(page, `live${edition.path.replace(/\W/g, '_')}_selection_shown`);
        await link.click();
        assert.equal((await displays(page)).optionlayer, 'none');
        await link.click();
        assert.equal((await displays(page)).optionlayer, '');
        assert.deepEqual(errors, []);
        await page.close();
    });
}

// The Chinese editions share one load check script; the English edition
// words and breaks it differently.
const loadChecks = [editions[0], editions[2]];

for (const edition of loadChecks) {
    test(`${edition.path}: with the score data in, the loading box goes 2.5 s after the load check`, async () => {
        const { page, errors } = await openPaused(edition.path);
        const box = page.locator('#loadpage');
        assert.equal(await page.evaluate(() => loadscore), 1);

        await page.clock.runFor(1999);
        assert.equal(await page.locator('#td_loadpage font').getAttribute('color'), 'blue');
        await page.clock.runFor(1);
        assert.equal(await page.locator('#td_loadpage font').getAttribute('color'), 'green');
        await page.clock.runFor(499);
        assert.equal(await box.isVisible(), true);
        await page.clock.runFor(1);
        assert.equal(await box.isVisible(), false);
        assert.deepEqual(errors, []);
        await page.close();
    });

    test(`${edition.path}: without the score data, the page says so and reloads itself 12 s after the load check`, async () => {
        const fetches = () => the.upstream.requests.filter((p) => p === edition.upstream).length;
        the.upstream.set(edition.upstream, livePage({ withTable: false }));
        try {
            const { page, errors } = await openPaused(edition.path);
            assert.equal(await page.evaluate(() => loadscore), 0);
            const fetchesBefore = fetches();

            await page.clock.runFor(2000);
            assert.equal(await page.locator('#td_loadpage font').getAttribute('color'), 'red');
            await screenshot(page, `live${edition.path.replace(/\W/g, '_')}_not_in_sync`);
            await page.clock.runFor(9999);
            assert.equal(fetches(), fetchesBefore);

            const reloaded = page.waitForEvent('load');
            await page.clock.runFor(1);
            await reloaded;
            assert.equal(fetches(), fetchesBefore + 1);
            assert.deepEqual(errors, []);
            await page.close();
        } finally {
            the.upstream.set(edition.upstream, livePage({ withTable: true }));
        }
    });
}
