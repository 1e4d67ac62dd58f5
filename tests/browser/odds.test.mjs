// The odds ticker in headless Chromium, on the odds page as the server
// writes it. Its feed frame loads the real readOddsData.asp, which relays
// the fixture upstream's i.asp; that document sets the parent's newzt to
// the update string the test gives it. Each case opens a fresh page, hands
// it its strings one pass at a time and calls bar() for the pass.

import assert from 'node:assert/strict';
import { test } from 'node:test';
import { openPage, siteForTests } from './harness.mjs';

// Three match rows with a home and an away odds cell each; the ids are
// what the upstream odds page gives its rows ("tr_" + row id) and cells
// ("td_" + cell half + row id).
const oddsPage =
    '<html><body><table><tr><td><font color=#003366 id="oddstips">first tips</font></td></tr></table>' +
    '<table bgColor=#ffa200 border=1>' +
    '<tr id=tr_1001><td id=td_h1001>0.90</td><td id=td_a1001>0.95</td></tr>' +
    '<tr id=tr_1002><td id=td_h1002>0.80</td><td id=td_a1002>1.05</td></tr>' +
    '<tr id=tr_1003><td id=td_h1003>0.85</td><td id=td_a1003>1.00</td></tr>' +
    '</table><div id=htmlpankou></div></body></html>';

const flashUrl = 'http://127.0.0.1:9/flash/swflash.cab#version=6,0,0,0';
const tipsHead = '水位提示: ';
const threeAndAHalfToFour = '三球半/四球';
const half = '半球';
const rising = 'rgb(255, 128, 128)';
const falling = 'rgb(128, 255, 128)';

// What i.asp sets newzt to; "1" leaves a fresh page as it is.
let feedValue = '1';
const feedDocument = () =>
    '<html><head><meta http-equiv="Content-Type" content="text/html; charset=gb2312"></head><body>' +
    `<script>parent.document.all.newzt.value=${JSON.stringify(feedValue)};</script></body></html>`;

const the = siteForTests({
    upstream: { '/odds/': oddsPage, '/odds/i.asp': feedDocument },
    settings: { FlashDownloadUrl: flashUrl },
});

// One update record: row id, (unused), tips text, cell half, bracketed
// text, handicap, the two odds, (two unused), and the direction unless it
// is left out.
function update({ row, half: cellHalf, name = 'team', note = 'n', handicap = '0.5', odds = ['0.91', '0.99'], direction }) {
    const fields = [row, 'x', name, cellHalf, note, handicap, odds[0], odds[1], '0', '0'];
    if (direction !== undefined) {
        fields.push(direction);
    }
    return fields.join(' ') + '_A_';
}

// The tips entry of a record, as the tips line's text shows it.
function entry({ name = 'team', note = 'n', label = half, odds = ['0.91'], up = false }) {
    return `${name}(${note})${label}${odds[0]}${up ? '\u2191' : '\u2193'} \u00a0 `;
}

async function openOddsPage() {
    feedValue = '1';
    const opened = await openPage(the.browser, the.site.url('/odds.asp'));
    // Passes come only from the test: the page's own first pass then waits
    // an hour for its next one.
    await opened.page.evaluate(() => { document.all.rtm.value = '3600'; });
    return opened;
}

// Hands the page a new update string through the feed frame.
async function deliver(page, value) {
    feedValue = value;
    await page.evaluate(() => window.bfhtm.location.reload());
    await page.waitForFunction((v) => document.all.newzt.value === v, value);
}

// One pass on `value`; the sound span is emptied first so that the pass
// shows whether it played the sound.
async function pass(page, value) {
    await deliver(page, value);
    return page.evaluate(() => {
        document.all.goalsound.innerHTML = '';
        const before = Math.round(Date.now() / 1000);
        bar();
        return { before, after: Math.round(Date.now() / 1000) };
    });
}

function snapshot(page) {
    return page.evaluate(() => {
        const cells = {};
        for (const cell of document.querySelectorAll('[id^=td_]')) {
            const parts = [...cell.querySelectorAll('td')].map((td) => td.textContent);
            cells[cell.id] = parts.length ? [...parts, cell.style.backgroundColor] : [cell.textContent, cell.style.backgroundColor];
        }
        const sound = document.all.goalsound.querySelector('object');
        return {
            cells,
            hidden: [...document.querySelectorAll('[id^=tr_]')].filter((row) => row.style.display === 'none').map((row) => row.id),
            idtm: document.all.idtm.value,
            newzt2: document.all.newzt2.value,
            tips: document.getElementById('oddstips').textContent,
            sound: sound && { codebase: sound.getAttribute('codebase'), movie: sound.querySelector('param[name=movie]').getAttribute('value') },
        };
    });
}

const untouched = {
    td_h1001: ['0.90', ''], td_a1001: ['0.95', ''],
    td_h1002: ['0.80', ''], td_a1002: ['1.05', ''],
    td_h1003: ['0.85', ''], td_a1003: ['1.00', ''],
};
const playedSound = { codebase: flashUrl, movie: 'images/question.swf' };

// Each case: the strings of its passes, then what the page shows after the
// last one. `cells` lists the cells that changed ([label, odds, odds,
// colour]); `listed` the keys the change list holds, in order.
const cases = [
    {
        name: 'the initial strings do nothing',
        strings: ['1'],
        expect: { cells: {}, hidden: [], listed: [], tips: 'first tips', sound: null },
    },
    {
        name: 'a separator alone hides nothing and plays the sound',
        strings: ['_A_'],
        expect: { cells: {}, hidden: [], listed: [], tips: 'first tips', sound: playedSound },
    },
    {
        name: 'a single-field record hides its row',
        strings: ['1002_A_'],
        expect: { cells: {}, hidden: ['tr_1002'], listed: [], tips: 'first tips', sound: playedSound },
    },
    {
        name: 'handicaps are looked up as written',
        strings: [
            update({ row: '1001', half: 'h', handicap: '0.0' }) +
                update({ row: '1001', half: 'a', handicap: '-0.25' }) +
                update({ row: '1002', half: 'h', handicap: '3.75' }) +
                update({ row: '1002', half: 'a', handicap: '0.5' }),
        ],
        expect: {
            cells: {
                td_h1001: ['', '0.91', '0.99', falling],
                td_a1001: ['', '0.91', '0.99', falling],
                td_h1002: [threeAndAHalfToFour, '0.91', '0.99', falling],
                td_a1002: [half, '0.91', '0.99', falling],
            },
            hidden: [],
            listed: ['h1001', 'a1001', 'h1002', 'a1002'],
            tips: tipsHead + entry({ label: '' }) + entry({ label: '' }) + entry({ label: threeAndAHalfToFour }) + entry({}),
            sound: playedSound,
        },
    },
    {
        name: 'only a direction numerically 1 rises',
        strings: [
            update({ row: '1001', half: 'h', direction: '1' }) +
                update({ row: '1001', half: 'a', direction: '1.0' }) +
                update({ row: '1002', half: 'h', direction: '0' }) +
                update({ row: '1002', half: 'a', direction: '-1' }) +
                update({ row: '1003', half: 'h', direction: '' }) +
                update({ row: '1003', half: 'a' }),
        ],
        expect: {
            cells: {
                td_h1001: [half, '0.91', '0.99', rising],
                td_a1001: [half, '0.91', '0.99', rising],
                td_h1002: [half, '0.91', '0.99', falling],
                td_a1002: [half, '0.91', '0.99', falling],
                td_h1003: [half, '0.91', '0.99', falling],
                td_a1003: [half, '0.91', '0.99', falling],
            },
            hidden: [],
            listed: ['h1001', 'a1001', 'h1002', 'a1002', 'h1003', 'a1003'],
            tips: tipsHead + entry({ up: true }) + entry({ up: true }) + entry({}).repeat(4),
            sound: playedSound,
        },
    },
    {
        name: 'a record without its cell still adds its tips entry',
        strings: [update({ row: '9999', half: 'h', name: '\u7532\u961f', direction: '1' })],
        expect: { cells: {}, hidden: [], listed: [], tips: tipsHead + entry({ name: '\u7532\u961f', up: true }), sound: playedSound },
    },
    {
        name: 'an update followed by a removal keeps the tips line',
        strings: [update({ row: '1001', half: 'h' }) + '1003_A_'],
        expect: {
            cells: { td_h1001: [half, '0.91', '0.99', falling] },
            hidden: ['tr_1003'],
            listed: ['h1001'],
            tips: 'first tips',
            sound: playedSound,
        },
    },
    {
        name: 'two records for one cell: the second shows, the key is listed twice',
        strings: [update({ row: '1001', half: 'h', odds: ['0.70', '1.20'] }) + update({ row: '1001', half: 'h', odds: ['0.75', '1.15'], direction: '1' })],
        expect: {
            cells: { td_h1001: [half, '0.75', '1.15', rising] },
            hidden: [],
            listed: ['h1001', 'h1001'],
            tips: tipsHead + entry({ odds: ['0.70'] }) + entry({ odds: ['0.75'], up: true }),
            sound: playedSound,
        },
    },
    {
        name: 'a listed cell is not listed again on a later pass',
        strings: [update({ row: '1001', half: 'h' }), update({ row: '1001', half: 'h', odds: ['0.88', '1.02'] }) + update({ row: '1002', half: 'a' })],
        expect: {
            cells: { td_h1001: [half, '0.88', '1.02', falling], td_a1002: [half, '0.91', '0.99', falling] },
            hidden: [],
            listed: ['h1001', 'a1002'],
            tips: tipsHead + entry({ odds: ['0.88'] }) + entry({}),
            sound: playedSound,
        },
    },
    {
        name: 'an empty string after a non-empty one clears the tips line silently',
        strings: [update({ row: '1001', half: 'h' }), ''],
        expect: {
            cells: { td_h1001: [half, '0.91', '0.99', falling] },
            hidden: [],
            listed: ['h1001'],
            tips: '',
            sound: null,
        },
    },
];

for (const c of cases) {
    test(`ticker: ${c.name}`, async () => {
        const { page, errors } = await openOddsPage();
        const span = { before: Infinity, after: 0 };
        for (const value of c.strings) {
            const times = await pass(page, value);
            span.before = Math.min(span.before, times.before);
            span.after = Math.max(span.after, times.after);
        }
        const shown = await snapshot(page);
        assert.deepEqual(shown.cells, { ...untouched, ...c.expect.cells });
        assert.deepEqual(shown.hidden, c.expect.hidden);
        assert.equal(shown.tips, c.expect.tips);
        assert.deepEqual(shown.sound, c.expect.sound);
        assert.equal(shown.newzt2, c.strings.at(-1));

        // The change list: "KEY SECONDS-" per entry, timed by the pass.
        assert.ok(shown.idtm === '' || shown.idtm.endsWith('-'), shown.idtm);
        const entries = shown.idtm.split('-').slice(0, -1).map((e) => e.split(' '));
        assert.deepEqual(entries.map(([key]) => key), c.expect.listed);
        for (const [, seconds] of entries) {
            assert.ok(Number(seconds) >= span.before && Number(seconds) <= span.after, shown.idtm);
        }
        assert.deepEqual(errors, []);
        await page.close();
    });
}

test('ticker: runs on its own, reloading the feed frame after every pass', async () => {
    const { page, errors } = await openOddsPage();
    const feeds = () => the.upstream.requests.filter((p) => p === '/odds/i.asp').length;

    // Started once with a short period, the passes go on by themselves:
    // the feed frame reloads after each pass and the next pass, rtm seconds
    // on, shows what it brought.
    await page.evaluate(() => {
        document.all.rtm.value = '0.2';
        bar();
    });
    const fetched = feeds();
    feedValue = update({ row: '1001', half: 'h', direction: '1' });
    await page.waitForFunction(() => document.getElementById('td_h1001').textContent.includes('0.91'), null, { timeout: 3000 });
    assert.equal((await snapshot(page)).cells.td_h1001[3], rising);
    assert.ok(feeds() > fetched);

    feedValue = update({ row: '1001', half: 'h', odds: ['0.66', '1.33'] });
    await page.waitForFunction(() => document.getElementById('td_h1001').textContent.includes('0.66'), null, { timeout: 3000 });
    assert.equal((await snapshot(page)).cells.td_h1001[3], falling);
    assert.deepEqual(errors, []);
    await page.close();
});

test('ticker: keeps running on a page without odds', async () => {
    the.upstream.set('/odds/', '');
    try {
        const { page, errors } = await openOddsPage();
        for (const value of [update({ row: '1001', half: 'h' }), '', '1001_A_']) {
            await pass(page, value);
        }
        assert.equal(await page.evaluate(() => document.all.newzt2.value), '1001_A_');
        assert.deepEqual(errors, []);
        await page.close();
    } finally {
        the.upstream.set('/odds/', oddsPage);
    }
});
