// Ten tabs of the live score page in one headless Chromium, against the
// front at ADDRESS under the site's host name, over HTTPS with the test's
// own certificate: prints {"loaded": N, "changed": N}, the tabs whose
// page took the stream's whole state and those that then got a change.
//
//   node live_tabs.mjs ADDRESS CERTIFICATE   (run from tests/browser, for its packages)

import { execFileSync } from 'node:child_process';
import { createRequire } from 'node:module';
import path from 'node:path';

const require = createRequire(path.join(process.cwd(), 'package.json'));
const { chromium } = require('playwright-core');

const [address] = process.argv.slice(2);
const siteHost = 'www.example.com';
const tabs = 10;
// The demo's matches tick every 10 seconds.
const changeLimitMs = 30000;

const browser = await chromium.launch({
    executablePath: process.env.CHROMIUM ?? execFileSync('sh', ['-c', 'command -v chromium'], { encoding: 'utf8' }).trim(),
    args: ['--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
           '--disable-component-update', '--disable-sync', `--host-resolver-rules=MAP ${siteHost} ${address}`],
});
const result = { loaded: 0, changed: 0 };
try {
    // The certificate is made by the test: the context takes it as it is.
    const context = await browser.newContext({ ignoreHTTPSErrors: true });
    const pages = await Promise.all(Array.from({ length: tabs }, () => context.newPage()));
    await Promise.all(pages.map(async (page) => {
        await page.goto(`https://${siteHost}/index.asp`);
        // The stream's whole state stops the page's 60-second cycle.
        await page.waitForFunction(() => update_timer === null, null, { timeout: 10000 });
        result.loaded += 1;
        // The page takes each event through its table of handlers.
        await page.evaluate(() => {
            window.changes_seen = 0;
            const take = live_handlers.change;
            live_handlers.change = (change) => { window.changes_seen += 1; take(change); };
        });
        await page.waitForFunction(() => window.changes_seen > 0, null, { timeout: changeLimitMs });
        result.changed += 1;
    }).map((p) => p.catch(() => {})));
} finally {
    await browser.close();
}
console.log(JSON.stringify(result));
