// The harness itself: a fixture upstream's GBK document reaches the browser
// through golvia-server with its Chinese text intact.

import assert from 'node:assert/strict';
import { test } from 'node:test';
import { openPage, siteForTests } from './harness.mjs';

const livePage =
    "<html><body><div id='optionlayer'><table><tr><td>联赛选择</td></tr></table></div>" +
    "<table id='Tableone'><tr><td>甲队 2-1 乙队</td></tr><tr id='theoneover'><td></td></tr></table>" +
    '</body></html>';

const the = siteForTests({
    upstream: {
        '/score/goal.html': livePage,
        '/score/js/score.js': 'var listcount=1;',
    },
});

test('a fixture document is fetched and shown decoded', async () => {
    const { page, response } = await openPage(the.browser, the.site.url('/index.asp'));
    assert.equal(response.status(), 200);
    assert.equal(await page.locator('#Tableone td').first().textContent(), '甲队 2-1 乙队');
    assert.deepEqual(the.upstream.requests, ['/score/goal.html', '/score/js/score.js']);
    await page.close();
});

test('a document changed with set() is served from the next request on', async () => {
    the.upstream.set('/score/goal.html', livePage.replace('甲队 2-1 乙队', '丙队 0-0 丁队'));
    const { page } = await openPage(the.browser, the.site.url('/index.asp'));
    assert.equal(await page.locator('#Tableone td').first().textContent(), '丙队 0-0 丁队');
    await page.close();
});
