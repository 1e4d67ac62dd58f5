// What a browser test needs around it, all on 127.0.0.1 and started by the
// test itself: a fixture upstream serving GBK documents, golvia-server
// pointed at it (or at its own demo upstream), and headless Chromium.

import { spawn, execFileSync } from 'node:child_process';
import { once } from 'node:events';
import { mkdtempSync, mkdirSync, rmSync, writeFileSync, existsSync } from 'node:fs';
import http from 'node:http';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { after, before } from 'node:test';
import iconv from 'iconv-lite';
import { chromium } from 'playwright-core';

const here = path.dirname(fileURLToPath(import.meta.url));
export const repoRoot = path.resolve(here, '../..');
const buildDir = process.env.GOLVIA_BUILD_DIR ?? path.join(repoRoot, 'build');
export const serverBinary = process.env.GOLVIA_SERVER ?? path.join(buildDir, 'golvia-server');
export const outputDir = process.env.GOLVIA_TEST_OUTPUT ?? path.join(buildDir, 'browser-output');

const startLimitMs = 15000;

// ---------------------------------------------------------------------------
// Fixture upstream

function toBytes(body) {
    return Buffer.isBuffer(body) ? body : iconv.encode(body, 'gbk');
}

// Serves `documents`, a map of path -> body (a string, encoded as GBK; a
// Buffer, sent as it is; or a function of the request giving either). Any
// other path is a 404. `requests` records every path asked for.
export async function startUpstream(documents = {}) {
    const table = new Map(Object.entries(documents));
    const requests = [];
    const server = http.createServer((req, res) => {
        const target = new URL(req.url, 'http://upstream');
        requests.push(target.pathname + target.search);
        let body = table.get(target.pathname);
        if (typeof body === 'function') {
            body = body(req);
        }
        if (body === undefined) {
            res.writeHead(404, { 'Content-Type': 'text/plain' });
            res.end('not found');
            return;
        }
        const bytes = toBytes(body);
        res.writeHead(200, { 'Content-Type': 'text/html; charset=gb2312', 'Content-Length': bytes.length });
        res.end(req.method === 'HEAD' ? undefined : bytes);
    });
    server.listen(0, '127.0.0.1');
    await once(server, 'listening');
    const base = `http://127.0.0.1:${server.address().port}/`;
    return {
        base,
        scoreSiteBase: `${base}score/`,
        oddsSiteBase: `${base}odds/`,
        requests,
        set(pathname, body) {
            table.set(pathname, body);
        },
        close() {
            server.closeAllConnections();
            return new Promise((resolve) => server.close(resolve));
        },
    };
}

// ---------------------------------------------------------------------------
// golvia-server

function tomlValue(value) {
    return typeof value === 'number' || typeof value === 'boolean' ? String(value) : JSON.stringify(String(value));
}

// Starts golvia-server on a loopback port that it picks itself. Options:
//   demo: true            run with --demo (its own sample upstream)
//   upstream              a startUpstream() result: ScoreSiteBase and
//                         OddsSiteBase point at it
//   settings              more settings file keys, { name: value }
//   args                  more command line arguments
// Resolves once the server says where it serves.
export async function startServer({ demo = false, upstream, settings = {}, args = [] } = {}) {
    if (!existsSync(serverBinary)) {
        throw new Error(`${serverBinary} is missing: run make build first`);
    }
    const folder = mkdtempSync(path.join(os.tmpdir(), 'golvia-browser-'));
    // Outside parties that the pages name get addresses that never resolve;
    // openPage() stops the browser from asking anything but 127.0.0.1.
    const keys = {
        event_log: `file:${path.join(folder, 'events.log')}`,
        docroot: path.join(repoRoot, 'site'),
        CounterScriptUrl: 'http://counter.invalid/counter.js',
        FlashDownloadUrl: 'http://download.invalid/swflash.cab',
        ...settings,
    };
    if (upstream) {
        keys.ScoreSiteBase = upstream.scoreSiteBase;
        keys.OddsSiteBase = upstream.oddsSiteBase;
    }
    const configFile = path.join(folder, 'settings.toml');
    writeFileSync(configFile, Object.entries(keys).map(([k, v]) => `${k} = ${tomlValue(v)}\n`).join(''));

    const argv = ['--config', configFile, '--listen', '127.0.0.1:0', ...(demo ? ['--demo'] : []), ...args];
    const child = spawn(serverBinary, argv, { stdio: ['ignore', 'pipe', 'pipe'] });
    let output = '';
    child.stdout.setEncoding('utf8');
    child.stderr.setEncoding('utf8');
    child.stderr.on('data', (chunk) => { output += chunk; });

    // The server names the port that it was given.
    const base = await new Promise((resolve, reject) => {
        const exited = (code, signal) => fail(new Error(`golvia-server exited (${code ?? signal})`));
        const timer = setTimeout(() => fail(new Error(`golvia-server did not start within ${startLimitMs} ms`)), startLimitMs);
        function fail(error) {
            clearTimeout(timer);
            child.kill('SIGKILL');
            reject(new Error(`${error.message}\n${output}`));
        }
        child.stdout.on('data', (chunk) => {
            output += chunk;
            const served = /serving on (http:\/\/127\.0\.0\.1:\d+\/)/.exec(output);
            if (served) {
                clearTimeout(timer);
                child.off('exit', exited);
                resolve(served[1]);
            }
        });
        child.on('exit', exited);
    });

    return {
        base,
        url: (page) => new URL(page.replace(/^\//, ''), base).href,
        output: () => output,
        async close() {
            if (child.exitCode === null && child.signalCode === null) {
                child.kill('SIGTERM');
                await once(child, 'exit');
            }
            rmSync(folder, { recursive: true, force: true });
        },
    };
}

// ---------------------------------------------------------------------------
// Chromium

const chromiumFlags = [
    '--headless',
    '--disable-gpu',
    '--disable-quic',
    '--no-first-run',
    '--disable-background-networking',
    '--disable-component-update',
    '--disable-sync',
];

// The Chromium to drive: $CHROMIUM, else `chromium` on PATH; null if none.
export function findChromium() {
    if (process.env.CHROMIUM) {
        return process.env.CHROMIUM;
    }
    for (const name of ['chromium', 'chromium-browser']) {
        try {
            return execFileSync('which', [name], { encoding: 'utf8' }).trim();
        } catch {
            // not on PATH under this name
        }
    }
    return null;
}

// A headless Chromium; Playwright gives it a fresh profile of its own and
// removes it at close().
export async function launchBrowser() {
    const executablePath = findChromium();
    if (!executablePath) {
        throw new Error('no chromium: run scripts/browser-deps.sh');
    }
    return chromium.launch({ executablePath, headless: true, args: chromiumFlags });
}

// What the tests of one file share, started before them and closed after
// them: a fixture upstream serving `upstream` (a map as startUpstream
// takes; none without it), golvia-server pointed at it, or with the other
// startServer options, and a browser. Its fields upstream, site and browser
// are set once they have started.
export function siteForTests({ upstream: documents, ...serverOptions } = {}) {
    const the = {};
    before(async () => {
        if (documents) {
            the.upstream = await startUpstream(documents);
        }
        the.site = await startServer({ ...serverOptions, upstream: the.upstream });
        the.browser = await launchBrowser();
    });
    after(async () => {
        await the.browser?.close();
        await the.site?.close();
        await the.upstream?.close();
    });
    return the;
}

function isLoopback(address) {
    return new URL(address).hostname === '127.0.0.1';
}

// Opens `url` in a new tab of `browser` and waits for its load event; given
// a BrowserContext instead, the tab is one more page of that context, which
// shares its workers and its connections to a host with the others.
// Resolves to { page, response, errors, failed, blocked }, lists that grow
// from then on: errors holds every uncaught script error of the page and
// its frames (Error objects), failed the loopback answers with a status of
// 400 or more ("404 http://..."), blocked the addresses off 127.0.0.1 that
// the page asked for, which are refused without reaching the network.
export async function openPage(browser, url, { waitUntil = 'load' } = {}) {
    const page = browser.newContext
        ? await browser.newPage({ viewport: { width: 1024, height: 768 } })
        : await browser.newPage();
    const errors = [];
    const failed = [];
    const blocked = [];
    page.on('pageerror', (error) => errors.push(error));
    page.on('response', (answer) => {
        if (answer.status() >= 400) {
            failed.push(`${answer.status()} ${answer.url()}`);
        }
    });
    await page.route((address) => !address.protocol.startsWith('data') && !isLoopback(address.href), (route) => {
        blocked.push(route.request().url());
        return route.abort('blockedbyclient');
    });
    const response = await page.goto(url, { waitUntil });
    return { page, response, errors, failed, blocked };
}

// Saves a full-page screenshot as OUTPUT/NAME.png and returns its path.
export async function screenshot(page, name) {
    mkdirSync(outputDir, { recursive: true });
    const file = path.join(outputDir, `${name}.png`);
    await page.screenshot({ path: file, fullPage: true });
    return file;
}
