// The programs' module outside a browser, for what the page's own buttons
// never do but the programs in it must do as they do natively: convert an
// image in place, keeping what follows it, and refuse a destination that
// is a folder, or in a folder that is not there, with the same words.
import assert from 'node:assert/strict';
import { existsSync, mkdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { join } from 'node:path';
import { before, describe, it } from 'node:test';

import { NATIVE, OUT, WEB, make_fixtures, native, skip_because } from './support.mjs';

const GLUE = join(WEB, 'web', 'skewdisk-programs.js');
const skip = !existsSync(GLUE) ? skip_because(`no ${GLUE}: cmake --workflow --preset web makes it`)
    : !existsSync(join(NATIVE, 'skewdisk')) ? skip_because(`no skewdisk in ${NATIVE}: cmake --workflow --preset test makes it`)
        : false;

// Runs skewdisk in a new instance of the module over files (name to
// bytes) and folders; gives its status, what it printed on each stream,
// and the files it left.
async function in_module(args, files, folders) {
    const factory = createRequire(import.meta.url)(GLUE);
    const compiled = await WebAssembly.compile(readFileSync(GLUE.replace(/\.js$/, '.wasm')));
    const printed = { stdout: '', stderr: '' };
    const instance = await factory({
        thisProgram: 'skewdisk',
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
    return { status, ...printed, left };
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
            const got = await in_module(args, { 'game.dsk': longer }, ['folder']);
            assert.equal(got.status, expected.status);
            assert.equal(got.stdout, expected.stdout);
            assert.equal(got.stderr, expected.stderr);
            const written = existsSync(join(dir, result)) && !args.includes('folder') ? readFileSync(join(dir, result)) : null;
            assert.deepEqual(got.left(result), written);
        });
    }
});
