// The site's scripts against a fixture upstream. Live score page: the
// periodic update shows a goal in the goal text box, but not a kick-off,
// and not when the goal box option is off. Odds page: a cell that the
// ticker coloured takes its own colour again 30 seconds after its last
// change.

import assert from 'node:assert/strict';
import { test } from 'node:test';
import { openPage, siteForTests } from './harness.mjs';

function livePage(score) {
    return (
        "<div id='optionlayer' style='display:none'><table><tr><td>" +
        "<input type='checkbox' value='0' checked>甲级</td></tr></table></div>" +
        "<table id='Tableone'><tr lid='0'><td>北港</td><td id='sc_7'>" + score + '</td><td>東林</td></tr>' +
        "<tr id='theoneover'><td></td></tr></table>"
    );
}

const the = siteForTests({
    upstream: {
        '/score/js/score.js': 'listcount=1;',
        '/odds/': '<font id="oddstips"></font><table><tr id=tr_1><td id=td_h1>0.90</td></tr></table><div id=htmlpankou>',
    },
});

const cases = [
    { name: 'a goal is shown in the goal box', from: '0-0', to: '1-0', goalBox: true, shown: true },
    { name: 'a kick-off is no goal', from: '-', to: '0-0', goalBox: true, shown: false },
    { name: 'no goal box when its option is off', from: '0-0', to: '0-1', goalBox: false, shown: false },
    { name: 'an unchanged score shows nothing', from: '2-2', to: '2-2', goalBox: true, shown: false },
];

for (const { name, from, to, goalBox, shown } of cases) {
    test(name, async () => {
        the.upstream.set('/score/goal.html', livePage(from));
        const { page, errors } = await openPage(the.browser, the.site.url('index.asp'));
        if (!goalBox) {
            await page.locator('a.other[onclick*="optionAselect"]').click();
            await page.locator('#option_goal_box').uncheck();
        }
        the.upstream.set('/score/goal.html', livePage(to));
        await page.evaluate(() => update_tables());
        await page.waitForFunction((score) => document.getElementById('sc_7').textContent === score, to);
        const box = page.locator('#mivo_showgoaltext');
        assert.equal(await box.isVisible(), shown);
        if (shown) {
            assert.match(await box.textContent(), /進球: 北港 1-0 東林/);
        }
        assert.deepEqual(errors, []);
        await page.close();
    });
}

test('a coloured odds cell fades 30 seconds after its last change', async () => {
    const page = await the.browser.newPage();
    const errors = [];
    page.on('pageerror', (error) => errors.push(error));
    await page.clock.install();
    await page.goto(the.site.url('odds.asp'));
    const colour = () => page.evaluate(() => document.getElementById('td_h1').style.backgroundColor);
    const paint = (value) => page.evaluate((v) => { document.getElementById('td_h1').style.backgroundColor = v; }, value);

    await paint('#FF8080');
    await page.clock.runFor(20000);
    await paint('#80FF80');
    await page.clock.runFor(29000);
    assert.equal(await colour(), 'rgb(128, 255, 128)');
    await page.clock.runFor(2000);
    assert.equal(await colour(), '');
    assert.deepEqual(errors, []);
    await page.close();
});
