// The programs' module outside a browser, for what the page's own buttons
// never do but the programs in it must do as they do natively: convert an
// image in place, keeping what follows it, and refuse a destination that
// is a folder, or in a folder that is not there, with the same words;
// extract a whole volume, its folders made in memory, and leave a file
// that is there as it is.
import assert from 'node:assert/strict';
import { existsSync, mkdirSync, readFileSync, readdirSync, rmSync, writeFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { join, relative } from 'node:path';
import { before, describe, it } from 'node:test';

import { NATIVE, OUT, WEB, make_fixtures, native, skip_because } from './support.mjs';

const GLUE = join(WEB, 'web', 'skewdisk-programs.js');
const skip = !existsSync(GLUE) ? skip_because(`no ${GLUE}: cmake --workflow --preset web makes it`)
    : !existsSync(join(NATIVE, 'skewdisk')) ? skip_because(`no skewdisk in ${NATIVE}: cmake --workflow --preset test makes it`)
        : false;

// Runs program in a new instance of the module over files (name to
// bytes) and folders; gives its status, what it printed on each stream,
// and the files it left: left(name), a file's bytes or null, and
// tree(folder), every file below folder by its path from there.
async function in_module(program, args, files, folders) {
    const factory = createRequire(import.meta.url)(GLUE);
    const compiled = await WebAssembly.compile(readFileSync(GLUE.replace(/\.js$/, '.wasm')));
    const printed = { stdout: '', stderr: '' };
    const instance = await factory({
        thisProgram: program,
        print: line => { printed.stdout += `${line}\n`; },
        printErr: line => { printed.stderr += `${line}\n`; },
        instantiateWasm(imports, done) {
            WebAssembly.instantiate(compiled, imports).then(done);
            return {};
        },
    });
    instance.FS.mkdir('/work');
    instance.FS.chdir('/work');
    for (const folder of folders) {
        instance.FS.mkdir(folder);
    }
    for (const [name, bytes] of Object.entries(files)) {
        instance.FS.writeFile(name, bytes);
    }
    const status = instance.callMain(args);
    const left = name => (instance.FS.analyzePath(name).exists && !instance.FS.isDir(instance.FS.stat(name).mode)
        ? Buffer.from(instance.FS.readFile(name)) : null);
    const tree = folder => {
        const found = {};
        const walk = (at, prefix) => {
            for (const name of instance.FS.readdir(at).filter(entry => entry !== '.' && entry !== '..').sort()) {
                const path = `${at}/${name}`;
                if (instance.FS.isDir(instance.FS.stat(path).mode)) {
                    walk(path, `${prefix}${name}/`);
                } else {
                    found[`${prefix}${name}`] = Buffer.from(instance.FS.readFile(path));
                }
            }
        };
        walk(folder, '');
        return found;
    };
    return { status, ...printed, left, tree };
}

// Every file below folder on this machine, by its path from there.
function tree_of(folder) {
    return Object.fromEntries(readdirSync(folder, { recursive: true, withFileTypes: true })
        .filter(entry => entry.isFile())
        .map(entry => join(entry.parentPath ?? entry.path, entry.name))
        .sort()
        .map(path => [relative(folder, path), readFileSync(path)]));
}

describe('the programs in the module, where the page does not reach', { skip }, () => {
    let image;
    let dir;
    before(() => {
        image = make_fixtures('module').find(fixture => fixture.name === 'example.dsk').bytes;
        dir = join(OUT, 'module', 'native');
    });

    const CASES = [
        { what: 'in place, keeping what follows the image', args: ['-v', '--', 'game.dsk', 'game.dsk', '-o'], result: 'game.dsk' },
        { what: 'to a folder', args: ['-v', '--', 'game.dsk', 'folder', '-o'], result: 'folder' },
        { what: 'into a folder that is not there', args: ['-v', '--', 'game.dsk', 'missing/game.rbf', '-o'], result: 'missing/game.rbf' },
    ];
    for (const { what, args, result } of CASES) {
        it(`converts ${what} as the native skewdisk does`, async () => {
            const longer = Buffer.concat([image, Buffer.from('what follows the image, kept\n')]);
            rmSync(dir, { recursive: true, force: true });
            mkdirSync(join(dir, 'folder'), { recursive: true });
            writeFileSync(join(dir, 'game.dsk'), longer);
            const expected = native('skewdisk', args, dir);
            const got = await in_module('skewdisk', args, { 'game.dsk': longer }, ['folder']);
            assert.equal(got.status, expected.status);
            assert.equal(got.stdout, expected.stdout);
            assert.equal(got.stderr, expected.stderr);
            const written = existsSync(join(dir, result)) && !args.includes('folder') ? readFileSync(join(dir, result)) : null;
            assert.deepEqual(got.left(result), written);
        });
    }
});

describe('skewdisk-files in the module, where the page does not reach', { skip }, () => {
    let image;
    let dir;
    before(() => {
        image = make_fixtures('module-files').find(fixture => fixture.name === 'example.dsk').bytes;
        dir = join(OUT, 'module-files', 'native');
    });

    const CASES = [
        { what: 'a whole volume, its folders made', args: ['extract', '-r', '-C', 'out', '--', 'game.dsk'], there: {} },
        { what: 'a file onto one that is there, which stays', args: ['extract', '-C', 'out', '--', 'game.dsk', '/README'],
            there: { README: 'mine, kept\n' } },
        { what: 'a file over one that is there, with --overwrite', args: ['extract', '--overwrite', '-C', 'out', '--', 'game.dsk', '/README'],
            there: { README: 'mine, replaced\n' } },
    ];
    for (const { what, args, there } of CASES) {
        it(`extracts ${what} as the native skewdisk-files does`, async () => {
            rmSync(dir, { recursive: true, force: true });
            mkdirSync(join(dir, 'out'), { recursive: true });
            writeFileSync(join(dir, 'game.dsk'), image);
            const files = { 'game.dsk': image };
            for (const [name, text] of Object.entries(there)) {
                writeFileSync(join(dir, 'out', name), text);
                files[`out/${name}`] = Buffer.from(text);
            }
            const expected = native('skewdisk-files', args, dir);
            const got = await in_module('skewdisk-files', args, files, ['out']);
            assert.equal(got.status, expected.status);
            assert.equal(got.stdout, expected.stdout);
            assert.equal(got.stderr, expected.stderr);
            assert.deepEqual(got.tree('/work/out'), tree_of(join(dir, 'out')));
        });
    }
});
