// The odds page against golvia-server --demo: the ticker takes up the
// feed's odds update strings, so that within two ticker periods an odds
// cell shows new odds in a colour and the tips line is filled.

import assert from 'node:assert/strict';
import { test } from 'node:test';
import { openPage, screenshot, siteForTests } from './harness.mjs';

const the = siteForTests({ demo: true });

const tickerPeriodMs = 6000;
const firstPassMs = 3000;

function oddsCells() {
    const cells = {};
    for (const cell of document.querySelectorAll('td[id^="td_"]')) {
        cells[cell.id] = { html: cell.innerHTML, colour: cell.style.backgroundColor };
    }
    return cells;
}

test('an odds cell changes content and colour within two ticker periods, and the tips line fills', async () => {
    const { page, errors, failed } = await openPage(the.browser, the.site.url('odds.asp'));
    const before = await page.evaluate(oddsCells);
    assert.ok(Object.keys(before).length >= 9);

    const changed = await page.waitForFunction(
        (initial) => {
            for (const cell of document.querySelectorAll('td[id^="td_"]')) {
                const was = initial[cell.id];
                if (was && cell.innerHTML !== was.html && cell.style.backgroundColor !== was.colour) {
                    return { id: cell.id, colour: cell.style.backgroundColor };
                }
            }
            return false;
        },
        before,
        { timeout: firstPassMs + 2 * tickerPeriodMs, polling: 200 },
    );
    const cell = await changed.jsonValue();
    // Rising odds are red, falling odds green.
    assert.match(cell.colour, /^rgb\((255, 128, 128|128, 255, 128)\)$/);
    assert.match(await page.locator('#oddstips').textContent(), /\d\.\d\d/);
    assert.match(await page.evaluate(() => document.all.idtm.value), new RegExp(`${cell.id.slice(3)} \\d+-`));

    await screenshot(page, 'odds-ticker');
    assert.deepEqual(errors.map((e) => e.message), []);
    assert.deepEqual(failed, []);
    await page.close();
});
