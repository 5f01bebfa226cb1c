// The page in real browsers, against the native programs: each image of
// the table dropped on it is told of, checked and mapped exactly as
// skewdisk-identify tells, checks and maps it, every conversion gives what
// skewdisk says and writes, byte for byte, its volume's files are listed
// as skewdisk-files lists them and each written as it writes it, and the
// page asks for nothing but its own files. Chromium opens it from a file, Firefox from a server
// on loopback. Then the figures of the benchmark, reported, not asserted.
import assert from 'node:assert/strict';
import { mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { pathToFileURL } from 'node:url';
import { join } from 'node:path';
import { gzipSync } from 'node:zlib';
import { after, before, describe, it } from 'node:test';

import { BROWSERS, serve_page } from './browsers.mjs';
import { OUT, PAGE, check_findings, make_fixtures, native, native_convert, native_extract, native_identify } from './support.mjs';

const PAGE_FILES = ['index.html', 'skewdisk.css', 'skewdisk.js'];

// Drops files ({ name, bytes }) on the page, all at once, as a user drops them.
async function drop(page, files) {
    await page.evaluate(dropped => {
        const transfer = new DataTransfer();
        for (const { name, base64 } of dropped) {
            const text = atob(base64);
            const bytes = new Uint8Array(text.length);
            for (let i = 0; i < text.length; ++i) {
                bytes[i] = text.charCodeAt(i);
            }
            transfer.items.add(new File([bytes], name));
        }
        document.body.dispatchEvent(new DragEvent('drop', { dataTransfer: transfer, bubbles: true, cancelable: true }));
    }, files.map(({ name, bytes }) => ({ name, base64: bytes.toString('base64') })));
    for (const { name } of files) {
        await page.waitForSelector(`article[data-path="${name}"][data-done]`, { timeout: 60000 });
    }
}

// What the card of the image at path shows.
function card_of(page, path) {
    return page.evaluate(name => {
        const card = document.querySelector(`article[data-path="${name}"]`);
        const text = selector => card.querySelector(selector)?.textContent ?? null;
        const map = card.querySelector('.map');
        return {
            finding: text('.finding pre'),
            status: Number(card.querySelector('.finding .status').dataset.status),
            check_status: Number(card.querySelector('.check .status').dataset.status),
            findings: [...card.querySelectorAll('.check .findings li')].map(item => item.textContent),
            verdict: text('.check .verdict'),
            rows: map && [...map.querySelectorAll('tbody tr')].map(row => [...row.querySelectorAll('td')].map(cell => cell.textContent).join('')),
            told: map && [...map.querySelectorAll('tbody td')].map(cell => cell.getAttribute('aria-label')),
            caption: map && map.querySelector('figcaption').textContent,
            listing: [...card.querySelectorAll('.files .listing tbody tr')].map(row => Object.fromEntries(
                [...row.children].map(cell => [cell.className, cell.textContent]))),
            files_status: card.querySelector('.files > .status') && Number(card.querySelector('.files > .status').dataset.status),
            legend: map && [...map.querySelectorAll('.legend li')].map(item => item.textContent.trim()),
            no_map: map ? null : text('.sector-map p'),
        };
    }, path);
}

// What skewdisk-identify printed of name, less the name before each line.
function said_of(name, text) {
    return text.split('\n').filter(line => line.startsWith(`${name}: `)).map(line => line.slice(name.length + 2));
}

// Converts the image at path to target, as a user does it on its card,
// and gives what the page then shows: the command, the status, what
// skewdisk printed on each stream, and the download's link, if any.
async function convert(page, path, target, salvage) {
    const card = `article[data-path="${path}"] .conversion`;
    await page.click(`${card} input[value="${target}"]`);
    const checked = await page.evaluate(selector => document.querySelector(selector).checked, `${card} input[name=salvage]`);
    if (checked !== salvage) {
        await page.click(`${card} input[name=salvage]`);
    }
    await page.click(`${card} button[type=submit]`);
    await page.waitForSelector(`${card} .result .status, ${card} .result .failure`, { timeout: 60000 });
    return page.evaluate(selector => {
        const card = document.querySelector(selector);
        const output = card.querySelector('.result pre');
        const lines = output ? [...output.childNodes] : [];
        const on = stderr => lines.filter(node => (node.nodeType === Node.ELEMENT_NODE) === stderr)
            .map(node => node.textContent).join('');
        return {
            command: card.querySelector('.command').textContent,
            status: Number(card.querySelector('.result .status')?.dataset.status),
            failure: card.querySelector('.result .failure')?.textContent ?? null,
            stdout: on(false),
            stderr: on(true),
            link: card.querySelector('.result a.download') ? `${selector} .result a.download` : null,
        };
    }, card);
}

// Writes the file at path on the volume of the image at image, as a user
// does it from its listing, and gives what the page then shows: the
// command, the status, what skewdisk-files printed on each stream, and
// the download's link, if any.
async function extract(page, image, path, salvage) {
    const files = `article[data-path="${image}"] .files`;
    const checked = await page.evaluate(selector => document.querySelector(selector).checked, `${files} input[name=files-salvage]`);
    if (checked !== salvage) {
        await page.click(`${files} input[name=files-salvage]`);
    }
    const runs = selector => Number(document.querySelector(selector).dataset.runs ?? 0);
    const before = await page.evaluate(runs, `${files} .result`);
    await page.click(`${files} button[aria-label="Extract ${path}"]`);
    await until(page, ([selector, count]) => Number(document.querySelector(selector).dataset.runs ?? 0) > count,
        [`${files} .result`, before]);
    return page.evaluate(selector => {
        const result = document.querySelector(selector);
        const output = result.querySelector('pre');
        const lines = output ? [...output.childNodes] : [];
        const on = stderr => lines.filter(node => (node.nodeType === Node.ELEMENT_NODE) === stderr)
            .map(node => node.textContent).join('');
        return {
            command: result.querySelector('.command')?.textContent ?? null,
            status: Number(result.querySelector('.status')?.dataset.status),
            words: result.querySelector('.status')?.textContent ?? null,
            failure: result.querySelector('.failure')?.textContent ?? null,
            stdout: on(false),
            stderr: on(true),
            link: result.querySelector('a.download') ? `${selector} a.download` : null,
        };
    }, `${files} .result`);
}

// Opens the map of the image at path, as a user does, unless it is open;
// whether it was open.
async function open_map(page, path) {
    const card = `article[data-path="${path}"]`;
    const open = await page.evaluate(found => document.querySelector(found).open, `${card} .sector-map`);
    if (!open) {
        await page.click(`${card} .sector-map summary`);
        await page.waitForSelector(`${card} .map`);
    }
    return open;
}

// The words of a command as the page shows it, which quotes none of these.
function words_of(command) {
    assert.match(command, /^skewdisk [\w./ -]+$/, 'a command of plain words');
    return command.split(' ').slice(1);
}

// Waits until test(arg), run in the page, holds: the page's policy lets no
// driver evaluate a string there, and the drivers' calls differ.
async function until(page, test, arg) {
    const started = Date.now();
    while (!await page.evaluate(test, arg)) {
        if (Date.now() - started > 60000) {
            throw new Error(`waited a minute for ${test}`);
        }
        await new Promise(resolve => setTimeout(resolve, 20));
    }
}

const median = values => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

for (const browser of BROWSERS) {
    describe(`the page in ${browser.name}`, { skip: browser.skip }, () => {
        let opened;
        let server;
        let fixtures;
        let natives;

        before(async () => {
            fixtures = make_fixtures(browser.name.toLowerCase());
            natives = new Map(fixtures.map(fixture => [fixture.name, native_identify(fixture, browser.name.toLowerCase())]));
            opened = await browser.launch();
            let url = pathToFileURL(join(PAGE, 'index.html')).href;
            if (browser.name === 'Firefox') {
                server = await serve_page();
                url = server.url;
            }
            await opened.page.goto(url);
            await until(opened.page, () => document.getElementById('state').textContent.startsWith('Ready'));
            await drop(opened.page, fixtures);
        });

        after(async () => {
            await opened?.close();
            await server?.close();
        });

        it('tells of each image what skewdisk-identify tells, with its status', async () => {
            for (const fixture of fixtures) {
                const { plain } = natives.get(fixture.name);
                const shown = await card_of(opened.page, fixture.name);
                assert.equal(`${shown.finding}\n`, plain.stdout || plain.stderr, fixture.what);
                assert.equal(shown.status, plain.status, fixture.what);
            }
        });

        it('checks and maps each image as --check and --map do', async () => {
            let maps = 0;
            for (const fixture of fixtures) {
                const { checked } = natives.get(fixture.name);
                // Open where the check found damage, or where there is no map.
                const open = await open_map(opened.page, fixture.name);
                assert.equal(open, checked.status === 4 || !checked.stdout.includes('\ntrack 0123456789ABCDEF\n'), fixture.what);
                const shown = await card_of(opened.page, fixture.name);
                const said = said_of(fixture.name, checked.stdout).slice(1);
                const map_line = said.find(line => line.startsWith('map, '));
                assert.equal(shown.check_status, checked.status, fixture.what);
                assert.deepEqual(shown.findings, check_findings(said, natives.get(fixture.name).json),
                    fixture.what);
                assert.equal(shown.verdict, said.find(line => line.startsWith('volume ')) ?? null, fixture.what);
                if (map_line) {
                    const lines = checked.stdout.split('\n');
                    const rows = lines.slice(lines.indexOf('track 0123456789ABCDEF') + 1).filter(Boolean).map(row => row.slice(6));
                    assert.deepEqual(shown.rows, rows, fixture.what);
                    assert.deepEqual(shown.legend, map_line.split(': ')[1].split(', '), fixture.what);
                    assert.equal(shown.caption, `Sectors in RBF order, a row for each track: ${map_line.split(': ')[0].slice('map, '.length)}`,
                        fixture.what);
                    ++maps;
                } else {
                    const no_map = said.find(line => line.startsWith('no map: '));
                    assert.equal(shown.no_map, no_map ? `No map: ${no_map.slice('no map: '.length)}.` : 'No map.', fixture.what);
                }
            }
            assert.ok(maps >= 5, `${maps} maps drawn`);
        });

        it('draws a sector read two ways as ~, where --map draws it, and words it in the legend', async () => {
            const shown = await card_of(opened.page, 'doubtful.woz');
            const { checked } = natives.get('doubtful.woz');
            // The cells themselves are compared with --map's above: here, that there is one to compare.
            assert.match(checked.stdout, /\n +1 #~##/, 'the fixture draws LSN 17 as ~');
            assert.equal(shown.rows[1][1], '~');
            assert.ok(shown.legend.includes('~ read two ways that differ'), shown.legend.join(', '));
        });

        it("names on each cell its place, what it is, and the files that hold it, as the --json's map_files does", async () => {
            let named = 0;
            for (const fixture of fixtures) {
                const { json } = natives.get(fixture.name);
                if (!json.map) {
                    continue;
                }
                assert.ok(Array.isArray(json.map_files), `${fixture.what}: map_files is an array beside the map`);
                await open_map(opened.page, fixture.name);
                const shown = await card_of(opened.page, fixture.name);
                shown.told.forEach((told, lsn) => {
                    const track = Math.floor(lsn / 16);
                    const holders = json.map_files.filter(({ sectors }) => sectors.some(([first, last]) => first <= lsn && lsn <= last))
                        .map(({ path }) => path);
                    const where = `track ${track}, sector ${lsn % 16}, LSN ${lsn}: `;
                    assert.ok(told.startsWith(where), `${fixture.what}: ${told}`);
                    assert.equal(told.includes('; part of '), holders.length > 0, `${fixture.what}: ${told}`);
                    if (holders.length > 0) {
                        assert.ok(told.includes(`; part of ${holders.join(' and of ')}`), `${fixture.what}: ${told}`);
                        ++named;
                    }
                });
            }
            assert.ok(named > 0, 'no cell is of a file');
            const worn = await card_of(opened.page, 'worn.nib');
            assert.equal(worn.told[18], 'track 1, sector 2, LSN 18: could not be read; part of /CMDS/ed; ' +
                'LSN 18 (track 1, sector 11) could not be read: it held bytes 256 to 511 of /CMDS/ed; ' +
                'its read fault: data field holds a byte 6-and-2 never writes');
        });

        it('lists the files of each volume as skewdisk-files list -r --json does', async () => {
            let listed = 0;
            for (const fixture of fixtures) {
                const { json, listed: expected } = natives.get(fixture.name);
                const shown = await card_of(opened.page, fixture.name);
                if (json.found !== 'volume') {
                    assert.equal(shown.files_status, null, fixture.what);
                    continue;
                }
                assert.equal(shown.files_status, expected.status, fixture.what);
                assert.deepEqual(shown.listing.map(({ path, size, modified, created, attributes, owner, lost }) =>
                    ({ path, size, modified, created, attributes, owner, lost })), expected.entries.map(entry => ({
                    path: entry.path,
                    size: String(entry.size),
                    modified: entry.modified.replace('T', ' '),
                    created: entry.created,
                    attributes: entry.attributes,
                    owner: `${entry.owner >> 8}.${entry.owner & 0xff}`,
                    lost: entry.lost.length > 0 ? `lost: LSN ${entry.lost.join(', ')}` : '',
                })), fixture.what);
                ++listed;
            }
            assert.ok(listed >= 5, `${listed} volumes listed`);
        });

        it('writes each file as skewdisk-files extract does, byte for byte; one hit by a lost sector only with --salvage, said to be incomplete', async () => {
            let hit = 0;
            for (const name of ['example.dsk', 'worn.nib', 'doubtful.woz']) {
                const { cwd, listed } = natives.get(name);
                for (const entry of listed.entries.filter(found => found.type === 'file')) {
                    for (const salvage of entry.lost.length > 0 ? [false, true] : [false]) {
                        const what = `${name}: ${entry.path}${salvage ? ' with --salvage' : ''}`;
                        const shown = await extract(opened.page, name, entry.path, salvage);
                        assert.equal(shown.failure, null, what);
                        const args = shown.command.split(' ').slice(1);
                        assert.deepEqual(args, ['extract', ...(salvage ? ['--salvage'] : []), '-C', 'extracted', '--', name, entry.path], what);
                        const expected = native_extract(cwd, args);
                        assert.equal(shown.status, expected.status, what);
                        assert.equal(shown.stdout, expected.stdout, what);
                        assert.equal(shown.stderr, expected.stderr, what);
                        assert.equal(expected.written.length, entry.lost.length > 0 && !salvage ? 0 : 1, what);
                        if (expected.written.length === 0) {
                            assert.equal(shown.link, null, `${what}: no download`);
                            continue;
                        }
                        const got = await opened.download(shown.link);
                        assert.ok(Buffer.compare(got.bytes, expected.written[0].bytes) === 0, `${what}: the download's bytes`);
                        const host = expected.written[0].path.split('/').at(-1);
                        assert.equal(got.name, salvage ? host.replace(/(\.[^.]*)?$/, '-salvaged$1') : host, what);
                        assert.equal(/incomplete/.test(shown.words), salvage, `${what}: ${shown.words}`);
                        hit += salvage ? 1 : 0;
                    }
                }
            }
            assert.ok(hit >= 2, `${hit} files salvaged`);
        });

        it('converts each image as skewdisk does, its message, status and download byte for byte', async () => {
            for (const fixture of fixtures) {
                const { cwd } = natives.get(fixture.name);
                const tries = [...fixture.targets.map(target => [target, false]),
                    ...(fixture.salvage ?? []).map(target => [target, true])];
                for (const [target, salvage] of tries) {
                    const what = `${fixture.what} to ${target}${salvage ? ' with --salvage' : ''}`;
                    const shown = await convert(opened.page, fixture.name, target, salvage);
                    assert.equal(shown.failure, null, what);
                    const args = words_of(shown.command);
                    const expected = native_convert(cwd, args, args.at(-2));
                    assert.equal(shown.status, expected.status, `${what}: ${shown.command}`);
                    assert.equal(shown.stdout, expected.stdout, `${what}: ${shown.command}`);
                    assert.equal(shown.stderr, expected.stderr, `${what}: ${shown.command}`);
                    if (expected.written && (expected.status === 0 || expected.status === 2)) {
                        assert.ok(shown.link, `${what}: a download`);
                        const got = await opened.download(shown.link);
                        assert.ok(Buffer.compare(got.bytes, expected.written) === 0, `${what}: the download's bytes`);
                        assert.ok(got.name.endsWith(`.${target}`) && got.name !== fixture.name, `${what}: ${got.name}`);
                        assert.equal(got.name.includes('-salvaged.'), expected.status === 2, `${what}: ${got.name}`);
                    } else {
                        assert.equal(shown.link, null, `${what}: no download`);
                    }
                }
            }
        });

        it('refuses a file too large to be any disk, saying so, rather than hand over part of it', async () => {
            const size = (16 << 20) + 1;
            await opened.page.evaluate(bytes => {
                const transfer = new DataTransfer();
                transfer.items.add(new File([new Uint8Array(bytes)], 'huge.dsk'));
                document.body.dispatchEvent(new DragEvent('drop', { dataTransfer: transfer, bubbles: true, cancelable: true }));
            }, size);
            await opened.page.waitForSelector('article[data-path="huge.dsk"][data-done]');
            const shown = await opened.page.evaluate(() => {
                const card = document.querySelector('article[data-path="huge.dsk"]');
                return { failure: card.querySelector('.failure')?.textContent, finding: card.querySelector('.finding') !== null };
            });
            assert.equal(shown.failure, 'Not read: it holds 16,777,217 bytes, far more than any form of a 140 KB disk holds, ' +
                'and the programs read no more than 4 MiB of a file.');
            assert.equal(shown.finding, false);
        });

        it('takes images from its file picker too', async () => {
            const fixture = fixtures[0];
            await opened.choose('#files', fixture.path);
            const selector = `article[data-path="${fixture.name}"][data-done]`;
            await until(opened.page, found => document.querySelectorAll(found).length === 2, selector);
            const shown = await opened.page.evaluate(found => [...document.querySelectorAll(found)][1]
                .querySelector('.finding pre').textContent, selector);
            assert.equal(`${shown}\n`, natives.get(fixture.name).plain.stdout);
        });

        it('takes a folder from its folder picker, each image by its path in it', { skip: browser.folders }, async () => {
            const parent = join(OUT, browser.name.toLowerCase(), 'chosen');
            mkdirSync(join(parent, 'disks'), { recursive: true });
            const chosen = fixtures.filter(fixture => ['example.rbf', 'worn.nib'].includes(fixture.name));
            for (const fixture of chosen) {
                writeFileSync(join(parent, 'disks', fixture.name), fixture.bytes);
            }
            await opened.choose('#folder', join(parent, 'disks'));
            for (const fixture of chosen) {
                const path = `disks/${fixture.name}`;
                await opened.page.waitForSelector(`article[data-path="${path}"][data-done]`);
                const shown = await card_of(opened.page, path);
                const expected = native('skewdisk-identify', ['--', path], parent);
                assert.equal(`${shown.finding}\n`, expected.stdout, path);
                assert.equal(shown.status, expected.status, path);
            }
        });

        it('keeps a picture of a damaged disk\'s map, for a person to look at', async () => {
            mkdirSync(OUT, { recursive: true });
            const card = await opened.page.$('article[data-path="worn.nib"]');
            await opened.page.focus('article[data-path="worn.nib"] td[tabindex="0"]');
            for (let i = 0; i < 13; ++i) {
                await opened.page.keyboard.press('ArrowRight');
            }
            const told = await opened.page.evaluate(() =>
                document.querySelector('article[data-path="worn.nib"] .cell-told').textContent);
            assert.match(told, /^track 0, sector 13, LSN 13: could not be read; part of \/README; LSN 13 \(track 0, sector 10\) could not be read: /);
            const picture = join(OUT, `${browser.name.toLowerCase()}-damaged-map.png`);
            await card.screenshot({ path: picture });
            assert.ok(readFileSync(picture).length > 0);
        });

        it('asks for nothing but its own files', () => {
            const own = new Set(PAGE_FILES.map(file => (server ? new URL(file, server.url) : pathToFileURL(join(PAGE, file))).href));
            // A blob: or data: URL is the browser's own memory, no request that leaves it.
            const others = opened.requests.filter(url => !own.has(url) && !/^(blob|data):/.test(url));
            assert.deepEqual(others, []);
            assert.deepEqual(opened.errors, []);
            if (server) {
                assert.deepEqual([...new Set(server.asked)].sort(), PAGE_FILES.map(file => `/${file}`).sort());
            }
        });

        it('benchmark: identifying and converting a 140 KB image and a flux WOZ, listing their files and extracting one (reported, not asserted)', async () => {
            const ROUNDS = 9;
            const figures = [];
            for (const name of ['example.dsk', 'flux.woz']) {
                const fixture = fixtures.find(found => found.name === name);
                const copies = Array.from({ length: ROUNDS }, (_, i) => ({ name: `bench-${i}-${name}`, bytes: fixture.bytes }));
                await drop(opened.page, copies);
                for (const copy of copies) {
                    await convert(opened.page, copy.name, 'rbf', false);
                    await extract(opened.page, copy.name, '/CMDS/ed', false);
                }
                const measured = await opened.page.evaluate(() => performance.getEntriesByType('measure')
                    .map(({ name: measure, duration }) => ({ measure, duration })));
                const of = prefix => copies.map(copy => measured.find(entry => entry.measure.startsWith(`${prefix} ${copy.name}`)).duration);
                const identified = of('identify');
                const converted = of('convert');
                const both = identified.map((ms, i) => ms + converted[i]);
                figures.push(`${name} (${fixture.bytes.length} bytes): identified (--, then --json --check --map) ${median(identified).toFixed(1)} ms, ` +
                    `converted to RBF ${median(converted).toFixed(1)} ms, both ${median(both).toFixed(1)} ms (median of ${ROUNDS}; the most ${Math.max(...both).toFixed(1)} ms); ` +
                    `its files listed ${median(of('list')).toFixed(1)} ms, /CMDS/ed extracted ${median(of('extract')).toFixed(1)} ms`);
            }
            const all = await opened.page.evaluate(() => performance.getEntriesByType('measure')
                .map(({ name, duration }) => ({ name, duration })));
            const starts = all.filter(entry => entry.name.startsWith('start ')).map(entry => entry.duration);
            const compile = all.find(entry => entry.name === 'compile');
            figures.push(`compiling the WebAssembly once ${compile.duration.toFixed(1)} ms; a new instance for a run ${median(starts).toFixed(2)} ms (median of ${starts.length})`);
            const sizes = PAGE_FILES.map(file => gzipSync(readFileSync(join(PAGE, file)), { level: 9 }).length);
            figures.push(`the page gzipped: ${PAGE_FILES.map((file, i) => `${file} ${sizes[i]}`).join(', ')}; ${sizes.reduce((a, b) => a + b, 0)} bytes in all`);
            const report = `${browser.name}:\n${figures.map(line => `  ${line}`).join('\n')}\n`;
            writeFileSync(join(OUT, `bench-${browser.name.toLowerCase()}.txt`), report);
            process.stdout.write(report);
        });
    });
}

describe('the page', () => {
    it('is at most 200 KB gzipped in all: the page, its script and its WebAssembly', () => {
        const size = PAGE_FILES.reduce((sum, file) => sum + gzipSync(readFileSync(join(PAGE, file)), { level: 9 }).length, 0);
        assert.ok(size <= 200 * 1024, `${size} bytes gzipped`);
    });
});
