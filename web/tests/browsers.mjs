// The two browsers, each behind the same few calls: Debian's Chromium
// driven by playwright-core, and Debian's Firefox by puppeteer-core. Each
// is found on PATH (or named by CHROMIUM and FIREFOX), never downloaded.
import { readFileSync } from 'node:fs';
import { createServer } from 'node:http';
import { join, normalize } from 'node:path';

import { PAGE, npm_package, on_path, skip_because } from './support.mjs';

// Serves the page's folder on loopback, and notes every path asked for.
export function serve_page() {
    const asked = [];
    const server = createServer((request, response) => {
        asked.push(request.url);
        const path = normalize(join(PAGE, decodeURIComponent(new URL(request.url, 'http://here').pathname)));
        try {
            if (!path.startsWith(PAGE)) {
                throw new Error('outside the page');
            }
            const type = path.endsWith('.html') ? 'text/html' : path.endsWith('.css') ? 'text/css' : 'text/javascript';
            response.writeHead(200, { 'content-type': `${type}; charset=utf-8` }).end(readFileSync(path));
        } catch {
            response.writeHead(404).end();
        }
    });
    return new Promise(resolve => server.listen(0, '127.0.0.1', () => resolve({
        url: `http://127.0.0.1:${server.address().port}/index.html`,
        asked,
        close: () => new Promise(done => server.close(done)),
    })));
}

// Without these, Chromium reaches for Google's services at every start.
const QUIET_CHROMIUM = ['--disable-background-networking', '--disable-component-update', '--disable-sync',
    '--no-first-run', '--disable-quic', '--disable-gpu'];

// Reads a blob that the page offers for download by its URL, kept by the
// page's own URL.createObjectURL as it makes it: the page's policy lets no
// script fetch even a blob.
function keep_blobs() {
    const made = URL.createObjectURL;
    window.kept_blobs = new Map();
    URL.createObjectURL = blob => {
        const url = made(blob);
        window.kept_blobs.set(url, blob);
        return url;
    };
}

async function kept_blob(page, url) {
    const base64 = await page.evaluate(async href => {
        const bytes = new Uint8Array(await window.kept_blobs.get(href).arrayBuffer());
        let text = '';
        for (const byte of bytes) {
            text += String.fromCharCode(byte);
        }
        return btoa(text);
    }, url);
    return Buffer.from(base64, 'base64');
}

// Each browser: its name, why it is skipped (or false), why its folder
// picker is not tried (or false), and launch(), which gives { page,
// requests, errors, download(selector), choose(selector, path), close() }:
// the page, every URL it asked for, every error it logged, the name and
// bytes of the download the link at selector gives, and the file or folder
// at path chosen in the picker at selector.
export const BROWSERS = [
    {
        name: 'Chromium',
        executable: process.env.CHROMIUM ?? on_path('chromium-headless-shell', 'chromium'),
        driver: npm_package('playwright-core'),
        driver_name: 'playwright-core',
        folders: false,
        async launch() {
            const browser = await this.driver.chromium.launch({ executablePath: this.executable, args: QUIET_CHROMIUM });
            const context = await browser.newContext({ acceptDownloads: true });
            const page = await context.newPage();
            const watched = watch(page);
            await page.addInitScript(keep_blobs);
            return {
                page, ...watched,
                async download(selector) {
                    const [download] = await Promise.all([page.waitForEvent('download'), page.click(selector)]);
                    const bytes = readFileSync(await download.path());
                    const url = await page.getAttribute(selector, 'href');
                    assert_same(bytes, await kept_blob(page, url));
                    return { name: download.suggestedFilename(), bytes };
                },
                choose: (selector, path) => page.setInputFiles(selector, path),
                close: () => browser.close(),
            };
        },
    },
    {
        name: 'Firefox',
        executable: process.env.FIREFOX ?? on_path('firefox-esr', 'firefox'),
        driver: npm_package('puppeteer-core'),
        driver_name: 'puppeteer-core',
        folders: "Firefox's WebDriver BiDi refuses to set a folder on a folder picker",
        async launch() {
            const browser = await this.driver.launch({ browser: 'firefox', executablePath: this.executable, headless: true });
            const page = await browser.newPage();
            const watched = watch(page);
            await page.evaluateOnNewDocument(keep_blobs);
            return {
                page, ...watched,
                async download(selector) {
                    const link = await page.$(selector);
                    const [name, url] = await link.evaluate(a => [a.download, a.href]);
                    return { name, bytes: await kept_blob(page, url) };
                },
                choose: async (selector, path) => (await page.$(selector)).uploadFile(path),
                close: () => browser.close(),
            };
        },
    },
].map(browser => ({
    ...browser,
    skip: !browser.executable ? skip_because(`no ${browser.name} on PATH`)
        : !browser.driver ? skip_because(`${browser.driver_name} is not installed: sh web/tests/run.sh installs it`)
            : false,
}));

function assert_same(a, b) {
    if (Buffer.compare(a, b) !== 0) {
        throw new Error('the file downloaded is not the blob the page made');
    }
}

function watch(page) {
    const requests = [];
    const errors = [];
    page.on('request', request => requests.push(request.url()));
    page.on('console', message => {
        if (message.type() === 'error') {
            errors.push(message.text());
        }
    });
    page.on('pageerror', error => errors.push(String(error)));
    return { requests, errors };
}
