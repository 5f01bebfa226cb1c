// Makes the page's one script: the programs' JavaScript as Emscripten wrote
// it, their WebAssembly in base64, and the page's own modules, each in a
// scope of its own, all in one classic script. A browser runs no module
// script of a file:// page, nor fetches WebAssembly for one, and the page
// must open from a file as from any web server.
// usage: node bundle.mjs OUTPUT PROGRAMS.js PROGRAMS.wasm MODULE.js...
// The modules come in an order in which each imports only from those
// before it; each imports and exports in the plain forms below, one to a
// line, and anything else is refused rather than passed on half done.
import { readFileSync, writeFileSync } from 'node:fs';
import { basename } from 'node:path';

const IMPORT = /^import \{ ([\w, ]+) \} from '\.\/(\w+)\.js';$/;
const EXPORT = /^export ((?:async )?function|const|class) (\w+)/;
const ANY_IMPORT_OR_EXPORT = /^\s*(import|export)\b/;

const [output, programs, wasm, ...modules] = process.argv.slice(2);
if (!output || !programs || !wasm || modules.length === 0) {
    throw new Error('usage: node bundle.mjs OUTPUT PROGRAMS.js PROGRAMS.wasm MODULE.js...');
}

const wrapped = new Set();

function wrap(file) {
    const name = basename(file, '.js');
    const exported = [];
    const lines = readFileSync(file, 'utf8').split('\n').map((line, index) => {
        const where = `${file}:${index + 1}`;
        const imported = IMPORT.exec(line);
        if (imported) {
            if (!wrapped.has(imported[2])) {
                throw new Error(`${where}: ${imported[2]}.js must come before ${name}.js`);
            }
            return `const { ${imported[1]} } = modules.${imported[2]};`;
        }
        const exporting = EXPORT.exec(line);
        if (exporting) {
            exported.push(exporting[2]);
            return line.slice('export '.length);
        }
        if (ANY_IMPORT_OR_EXPORT.test(line)) {
            throw new Error(`${where}: only "import { a, b } from './m.js';" and "export function|const|class" are bundled`);
        }
        return line;
    });
    wrapped.add(name);
    return `modules.${name} = (function () {\n'use strict';\n${lines.join('\n')}\nreturn { ${exported.join(', ')} };\n})();\n`;
}

const parts = [
    '// skewdisk in a web page: made by web/bundle.mjs from the sources in web/ and src/.',
    '(function () {',
    readFileSync(programs, 'utf8'),
    `const PROGRAMS_WASM = '${readFileSync(wasm).toString('base64')}';`,
    'const modules = {};',
    ...modules.map(wrap),
    '})();',
    '',
];
writeFileSync(output, parts.join('\n'));
