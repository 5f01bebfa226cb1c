// What the page reads of skewdisk-identify's --json, and the conversions
// it offers, checked against the programs without a browser: what it
// makes of the object is what the text says, the one it offers first is
// the command skewdisk-identify prints, its own table of commands gives
// that command too, and each it offers makes what it says it makes, as
// skewdisk-identify finds the result.
import assert from 'node:assert/strict';
import { existsSync, mkdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { before, describe, it } from 'node:test';

import { TARGETS, conversion, result_name } from '../src/conversion.js';
import { read_finding } from '../src/findings.js';
import { NATIVE, OUT, check_findings, make_fixtures, native, skip_because } from './support.mjs';

const built = existsSync(join(NATIVE, 'skewdisk'));
const skip = built ? false : skip_because(`${NATIVE} holds no skewdisk: cmake --workflow --preset test makes it`);

function finding_of(cwd, name) {
    const run = native('skewdisk-identify', ['--', name], cwd);
    const told = native('skewdisk-identify', ['--json', '--check', '--map', '--', name], cwd);
    return read_finding((run.stdout || run.stderr).split('\n')[0], JSON.parse(told.stdout));
}

// What the text of `--check --map` says of name after its first line,
// less the name before each line: its findings, its verdict, and its map's
// line or why there is none.
function check_text(cwd, name) {
    const object = JSON.parse(native('skewdisk-identify', ['--json', '--check', '--map', '--', name], cwd).stdout);
    const said = native('skewdisk-identify', ['--check', '--map', '--', name], cwd).stdout.split('\n')
        .filter(line => line.startsWith(`${name}: `)).map(line => line.slice(name.length + 2)).slice(1);
    return {
        findings: check_findings(said, object),
        verdict: said.find(line => line.startsWith('volume ')) ?? null,
        map_line: said.find(line => line.startsWith('map, ')) ?? null,
        no_map: said.find(line => line.startsWith('no map: '))?.slice('no map: '.length) ?? null,
    };
}

// The images of the browsers' table, and others that only the command
// line makes: converted once too often either way, RBF-order sectors in a
// WOZ, and a 2MG.
function images() {
    const fixtures = make_fixtures('commands');
    const dir = join(OUT, 'commands', 'more');
    rmSync(dir, { recursive: true, force: true });
    mkdirSync(dir, { recursive: true });
    for (const fixture of fixtures) {
        writeFileSync(join(dir, fixture.name), fixture.bytes);
    }
    const more = [
        ['--force', 'example.rbf', 'twice.rbf', '-o'],
        ['--force', 'example.dsk', 'twice.dsk', '-a'],
        ['--force', '--from', 'dsk', '--to', 'woz', 'example.rbf', 'rbf-sectors.woz', '-a'],
        ['--to', '2mg', 'example.rbf', 'example.2mg', '-a'],
        ['--salvage', 'worn.nib', 'salvaged.rbf', '-o'],
    ];
    for (const args of more) {
        assert.equal(native('skewdisk', args, dir).status, args.includes('--salvage') ? 2 : 0, args.join(' '));
    }
    // A volume larger than its image: its identification sector claims 640 sectors.
    const larger = readFileSync(join(dir, 'example.rbf'));
    larger.writeUIntBE(640, 0, 3);
    writeFileSync(join(dir, 'larger.rbf'), larger);
    return { dir, names: [...fixtures.map(fixture => fixture.name), ...more.map(args => args.at(-2)), 'larger.rbf'] };
}

// The options, the output's extension and the direction of the command at
// the end of a finding's line, or null where it ends with none.
function printed_command(line) {
    const command = / with: skewdisk (.*?)'[^']*' OUT\.(\w+) (-[ao])$/.exec(line);
    return command && { options: command[1].split(' ').filter(Boolean), target: command[2], direction: command[3] };
}

describe('the conversions the page offers', { skip }, () => {
    let dir;
    let names;
    before(() => ({ dir, names } = images()));

    it('reads from the --json what the text says: the findings, the verdict, the caption and why there is no map', () => {
        for (const name of names) {
            const finding = finding_of(dir, name);
            const text = check_text(dir, name);
            assert.deepEqual(finding.findings, text.findings, name);
            assert.equal(finding.verdict, text.verdict, name);
            assert.equal(finding.map && `map, ${finding.map.caption}`, text.map_line && text.map_line.split(': ')[0], name);
            assert.equal(finding.no_map, text.no_map, name);
        }
    });

    it("offers first the command that skewdisk-identify's line ends with, which its own table gives too", () => {
        let compared = 0;
        for (const name of names) {
            const finding = finding_of(dir, name);
            const printed = printed_command(finding.line);
            if (!printed) {
                continue;
            }
            const made = conversion(finding, printed.target, { salvage: false, force: false }, name, 'OUT');
            assert.deepEqual(made.args, [...printed.options, '--', name, 'OUT', printed.direction], finding.line);
            const planned = conversion({ ...finding, convert: null }, printed.target, { salvage: false, force: false },
                name, 'OUT');
            assert.deepEqual(planned.args, made.args, `the page's own command for ${finding.line}`);
            ++compared;
        }
        assert.ok(compared >= 6, `only ${compared} lines end with a command`);
    });

    it('offers a disk that skewdisk refuses, of status 3, only with --force, which converts it', () => {
        let refused = 0;
        for (const name of names) {
            const finding = finding_of(dir, name);
            if (finding.status !== 3) {
                continue;
            }
            for (const { name: target } of TARGETS) {
                const destination = result_name(name, target, false);
                assert.ok(conversion(finding, target, { salvage: false, force: false }, name, destination).refused, name);
                const made = conversion(finding, target, { salvage: false, force: true }, name, destination);
                rmSync(join(dir, destination), { force: true });
                const run = native('skewdisk', made.args, dir);
                assert.equal(run.status, 0, `${name} to ${target}: skewdisk ${made.args.join(' ')}: ${run.stdout}`);
                assert.equal(native('skewdisk', made.args.filter(arg => arg !== '--force'), dir).status, 1,
                    `${name} to ${target} without --force`);
            }
            ++refused;
        }
        assert.ok(refused > 0, 'no image of status 3');
    });

    it('makes what it says: each result found by skewdisk-identify in the form and order of its target', () => {
        // A 2MG may hold either Apple order, and names it in its header.
        const EXPECTED = { rbf: ['dsk', 'rbf'], dsk: ['dsk', 'dos'], po: ['po', 'prodos'], '2mg': ['2mg', 'dos|prodos'],
            nib: ['nib', 'dos'], woz: ['woz', 'dos'] };
        const is = ({ form, order }, target) => form === EXPECTED[target][0] &&
            EXPECTED[target][1].split('|').includes(order);
        for (const name of names) {
            const finding = finding_of(dir, name);
            if (finding.status !== 0) {
                continue;
            }
            const volume = /OS-9 volume "[^"]*"/.exec(finding.line)[0];
            for (const { name: target } of TARGETS) {
                const made = conversion(finding, target, { salvage: false, force: false }, name,
                    result_name(name, target, false));
                if (made.refused) {
                    continue;
                }
                const destination = made.args.at(-2);
                rmSync(join(dir, destination), { force: true });
                const run = native('skewdisk', made.args, dir);
                const what = `${name} to ${target}: skewdisk ${made.args.join(' ')}`;
                if (run.status !== 0) {
                    // Only the order or the form the image is in already.
                    assert.ok(is(finding, target), `${what}: ${run.stdout}`);
                    continue;
                }
                const result = finding_of(dir, destination);
                assert.ok(is(result, target), `${what}: ${result.line}`);
                assert.ok(result.line.includes(volume), `${what}: ${result.line}`);
                assert.ok(readFileSync(join(dir, destination)).length > 0);
            }
        }
    });
});
