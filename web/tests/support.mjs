// What the page's tests share: where things are, the native programs run
// as a user runs them, the table of images made for the run by the
// project's own programs, and the browsers, found where Debian puts them.
import { spawnSync } from 'node:child_process';
import { accessSync, constants, mkdirSync, readFileSync, readdirSync, rmSync, writeFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { delimiter, dirname, join, relative, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';

export const TOP = resolve(dirname(fileURLToPath(import.meta.url)), '..', '..');
export const WEB = resolve(process.env.SKEWDISK_WEB_BUILD ?? join(TOP, 'build', 'web'));
export const PAGE = join(WEB, 'page');
export const NATIVE = resolve(process.env.SKEWDISK_NATIVE ?? join(TOP, 'build', 'test'));
export const OUT = resolve(process.env.SKEWDISK_WEB_TESTS ?? join(TOP, 'build', 'web-tests'));

// CI installs every browser and package: there, what is missing fails the
// run rather than skipping it.
const REQUIRED = process.env.SKEWDISK_BROWSERS_REQUIRED === '1';

// A reason to skip, or, where everything must be there, a failure.
export function skip_because(reason) {
    if (REQUIRED) {
        throw new Error(`required, but ${reason}`);
    }
    return reason;
}

// An npm package from the tests' own install (run.sh puts it in build/),
// or null.
export function npm_package(name) {
    try {
        return createRequire(join(OUT, 'npm', 'package.json'))(name);
    } catch {
        return null;
    }
}

function runnable(path) {
    try {
        accessSync(path, constants.X_OK);
        return true;
    } catch {
        return false;
    }
}

// The first of names found on PATH, or null.
export function on_path(...names) {
    for (const name of names) {
        for (const directory of (process.env.PATH ?? '').split(delimiter)) {
            if (directory && runnable(join(directory, name))) {
                return join(directory, name);
            }
        }
    }
    return null;
}

// Runs a native program, from NATIVE, in cwd, as a shell would with the
// built skewdisk on PATH: skewdisk-identify then names it "skewdisk", as
// the page's does.
export function native(program, args, cwd) {
    const run = spawnSync(join(NATIVE, program), args, {
        cwd,
        env: { ...process.env, PATH: `${NATIVE}${delimiter}${process.env.PATH ?? ''}` },
        maxBuffer: 1 << 26,
    });
    return { status: run.status, stdout: run.stdout.toString('utf8'), stderr: run.stderr.toString('utf8') };
}

function made_by(program, args) {
    const run = spawnSync(program, args, { maxBuffer: 1 << 26 });
    if (run.status !== 0) {
        throw new Error(`${program} ${args.join(' ')}: status ${run.status}: ${run.stderr}`);
    }
    return run.stdout;
}

// Spoils the data field of the sector that the address field at track,
// sector names, in a .nib as skewdisk writes it: a nibble of its data
// becomes a byte that 6-and-2 never writes.
function spoil_nib(nib, track, sector) {
    const TRACK_BYTES = 6656;
    const four_and_four = at => ((nib[at] << 1) | 1) & nib[at + 1];
    const start = track * TRACK_BYTES;
    for (let at = start; at + 20 < start + TRACK_BYTES; ++at) {
        if (nib[at] === 0xd5 && nib[at + 1] === 0xaa && nib[at + 2] === 0x96 &&
            four_and_four(at + 5) === track && four_and_four(at + 7) === sector) {
            const data = nib.indexOf(Buffer.from([0xd5, 0xaa, 0xad]), at);
            nib[data + 3 + 100] = 0x00;
            return;
        }
    }
    throw new Error(`no address field of track ${track}, sector ${sector}`);
}

// The images every browser is given, made anew for each run (in a folder
// of its own, for runs side by side), each with
// the conversions that are tried on it (as the page's targets name them),
// and those tried again with --salvage.
export function make_fixtures(run) {
    const dir = join(OUT, run, 'fixtures');
    rmSync(dir, { recursive: true, force: true });
    mkdirSync(dir, { recursive: true });
    const tools = join(NATIVE, 'tests');
    const skewdisk = join(NATIVE, 'skewdisk');
    const apple = made_by(join(tools, 'make_example_volume'), []);
    const write = (name, bytes) => {
        writeFileSync(join(dir, name), bytes);
        return join(dir, name);
    };
    const apple_path = write('example.dsk', apple);
    made_by(skewdisk, [apple_path, join(dir, 'example.rbf'), '-o']);
    const rbf_path = join(dir, 'example.rbf');
    write('flux.woz', made_by(join(tools, 'make_flux_woz'), [apple_path]));
    made_by(skewdisk, ['--to', 'po', rbf_path, join(dir, 'prodos.po'), '-a']);
    made_by(skewdisk, ['--to', 'nib', rbf_path, join(dir, 'worn.nib'), '-a']);
    const nib = readFileSync(join(dir, 'worn.nib'));
    spoil_nib(nib, 0, 10);
    spoil_nib(nib, 1, 11);
    spoil_nib(nib, 20, 3); // free: harmless
    write('worn.nib', nib);
    // LSN 17 holds /CMDS/ed: its flux and its bits read two ways.
    write('doubtful.woz', made_by(join(tools, 'make_doubtful_woz'), [apple_path, '17']));
    write('notes.txt', 'Not a disk: a few words.\n');
    write('letter.txt', 'Dear reader, this is no disk image at all. '.repeat(3334).slice(0, 143360));
    const ALL = ['rbf', 'dsk', 'po', '2mg', 'nib', 'woz'];
    return [
        { name: 'example.dsk', what: 'a sound Apple-order volume', targets: ALL },
        { name: 'example.rbf', what: 'an RBF-order volume', targets: ALL },
        { name: 'flux.woz', what: 'a WOZ with flux tracks', targets: ['rbf', 'dsk', 'woz'] },
        { name: 'worn.nib', what: 'a damaged .nib', targets: ['rbf', 'dsk'], salvage: ['rbf', 'woz'] },
        { name: 'doubtful.woz', what: 'a WOZ with a sector read two ways', targets: ['rbf'], salvage: ['rbf'] },
        { name: 'prodos.po', what: 'a ProDOS-order image', targets: ALL },
        { name: 'notes.txt', what: 'a short file that is no disk', targets: ['rbf'] },
        { name: 'letter.txt', what: 'a 140 KB file that is no disk', targets: ['rbf', 'woz'] },
    ].map(fixture => ({ ...fixture, path: join(dir, fixture.name), bytes: readFileSync(join(dir, fixture.name)) }));
}

// What the native programs make of a fixture: skewdisk-identify's finding,
// its check and map, and its --json of them, and skewdisk-files' listing
// of the volume's files, each in a directory of its own that holds the
// image under its name, as the page's memory does.
export function native_identify(fixture, run) {
    const cwd = join(OUT, run, 'native', fixture.name);
    rmSync(cwd, { recursive: true, force: true });
    mkdirSync(cwd, { recursive: true });
    writeFileSync(join(cwd, fixture.name), fixture.bytes);
    const json = native('skewdisk-identify', ['--json', '--check', '--map', '--', fixture.name], cwd);
    const listed = native('skewdisk-files', ['list', '-r', '--json', '--', fixture.name], cwd);
    return {
        cwd,
        plain: native('skewdisk-identify', ['--', fixture.name], cwd),
        checked: native('skewdisk-identify', ['--check', '--map', '--', fixture.name], cwd),
        json: JSON.parse(json.stdout),
        listed: { ...listed, entries: listed.stdout.split('\n').filter(Boolean).map(line => JSON.parse(line)) },
    };
}

// The findings among the lines of `skewdisk-identify --check` of one image
// (each less the name before it) that its --json, object, gives as lines
// too: all but, where the volume was checked, the form's own line for each
// sector it could not read ("track T, sector S:" and its read fault),
// which the --json gives as the read_fault of the check's finding of that
// sector, with what it held (and the page in that sector's cell): each
// such line must be one.
export function check_findings(said, object) {
    const finding = /^(damage|harmless|warning): |^and \d+ more/;
    const form_line = /^(?:damage|harmless): track (\d+), sector (\d+): (.*)$/;
    return said.filter(line => {
        const sector = object.check !== null && line.match(form_line);
        if (!sector) {
            return finding.test(line);
        }
        const [, track, physical, fault] = sector;
        if (!object.findings.some(found => found.track === Number(track) && found.sector === Number(physical) &&
            found.read_fault === fault)) {
            throw new Error(`no finding of the JSON gives the read fault of "${line}"`);
        }
        return false;
    });
}

// skewdisk-files extract run natively with args, which name the folder
// to write under (-C), made empty first: what it printed, and the files
// it wrote there, each { path, bytes } by its path below it.
export function native_extract(cwd, args) {
    const folder = join(cwd, args[args.indexOf('-C') + 1]);
    rmSync(folder, { recursive: true, force: true });
    mkdirSync(folder);
    const run = native('skewdisk-files', args, cwd);
    const written = readdirSync(folder, { recursive: true, withFileTypes: true }).filter(entry => entry.isFile())
        .map(entry => {
            const at = join(entry.parentPath ?? entry.path, entry.name);
            return { path: relative(folder, at), bytes: readFileSync(at) };
        });
    return { ...run, written };
}

// skewdisk run natively with args, which name destination; what it printed
// and, when it wrote it, the destination's bytes.
export function native_convert(cwd, args, destination) {
    rmSync(join(cwd, destination), { force: true });
    const run = native('skewdisk', args, cwd);
    let written = null;
    try {
        written = readFileSync(join(cwd, destination));
    } catch {
        written = null;
    }
    return { ...run, written };
}
