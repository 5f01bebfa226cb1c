// The page: images dropped or chosen, each told of by skewdisk-identify,
// checked and mapped, and converted by skewdisk, every result as the
// programs give it. Nothing leaves the page: the files are read here and
// the results handed back as downloads.
import { load_programs, run_program, printed_text } from './programs.js';
import { read_finding, read_check } from './findings.js';
import { TARGETS, conversion, result_name, skewdisk_status_words, shell_words } from './conversion.js';
import { element } from './dom.js';
import { map_view } from './map_view.js';

// Neither program reads more than 4 MB of a file (MOST_SOURCE_BYTES, in
// src/forms/forms.h), and what lies past that changes nothing they do:
// a larger file is handed over as this much of it, not whole.
const READ_AT_MOST = 16 << 20;

const state = document.getElementById('state');
const images = document.getElementById('images');
let cards = 0;

function say(text) {
    state.textContent = text;
}

function status_line(status, words) {
    return element('p', { class: 'status', 'data-status': status }, `Status ${status}: ${words}.`);
}

// What a program printed, as a terminal shows it: standard error's lines
// marked, in the order printed.
function output_block(printed, label) {
    return element('pre', { class: 'output', 'aria-label': label }, ...printed.map(({ stream, line }) =>
        (stream === 'stderr' ? element('span', { class: 'stderr' }, `${line}\n`) : `${line}\n`)));
}

function identify_section(path, plain) {
    const finding = read_finding(path, plain.status, printed_text(plain.printed, 'stdout'),
        printed_text(plain.printed, 'stderr'));
    const section = element('section', { class: 'finding' }, element('h3', {}, 'skewdisk-identify'),
        element('pre', { class: 'output', 'aria-label': 'What skewdisk-identify says' }, finding.line),
        status_line(finding.status, finding.words));
    return { finding, section };
}

function check_section(path, checked) {
    const check = read_check(path, checked.status, printed_text(checked.printed, 'stdout'));
    const section = element('section', { class: 'check' }, element('h3', {}, 'Check'));
    if (check.verdict) {
        section.append(element('p', { class: 'verdict' }, check.verdict));
    }
    if (check.findings.length > 0) {
        section.append(element('ul', { class: 'findings' }, ...check.findings.map(text => element('li', {}, text))));
    }
    section.append(status_line(check.status, check.words));
    // A map is hundreds of cells: drawn when first opened, and open from
    // the start where the check found damage, so that a folder of sound
    // images is not thousands of cells to lay out before it can be read.
    const map = element('details', { class: 'sector-map' }, element('summary', {}, element('h3', {}, 'Map')));
    if (check.map) {
        const draw = () => {
            if (map.open && !map.querySelector('figure')) {
                map.append(map_view(check.map, check.lost));
            }
        };
        map.addEventListener('toggle', draw);
        map.open = check.status === 4;
        draw();
    } else {
        map.append(element('p', {}, check.no_map ? `No map: ${check.no_map}.` : 'No map.'));
        map.open = true;
    }
    return [section, map];
}

function download_link(bytes, name) {
    const url = URL.createObjectURL(new Blob([bytes], { type: 'application/octet-stream' }));
    return element('a', { class: 'download', href: url, download: name },
        `Download ${name} (${bytes.length.toLocaleString('en')} bytes)`);
}

// The form that converts: a target, the two options that matter to a
// user, the command it runs, and what skewdisk said and wrote.
function convert_section(path, bytes, finding, index) {
    const form = element('form', { class: 'convert' });
    const targets = element('fieldset', {}, element('legend', {}, 'Convert to'));
    // The other order first, as skewdisk-identify's command converts it,
    // where the page offers it; else the first it offers.
    const offered = TARGETS.map(target => target.name)
        .filter(target => !conversion(finding, target, {}, path, path).refused);
    const other = finding.order === 'rbf' && (finding.form === 'dsk' || finding.form === 'po') ? 'dsk' : 'rbf';
    const first = offered.includes(other) ? other : offered[0] ?? other;
    for (const target of TARGETS) {
        const radio = element('input', { type: 'radio', name: `target-${index}`, value: target.name });
        radio.checked = target.name === first;
        targets.append(element('label', {}, radio, ` ${target.words}`));
    }
    const salvage = element('input', { type: 'checkbox', name: 'salvage' });
    const force = element('input', { type: 'checkbox', name: 'force' });
    const command = element('p', { class: 'command', 'aria-live': 'polite' });
    const button = element('button', { type: 'submit' }, 'Convert');
    const result = element('div', { class: 'result', 'aria-live': 'polite' });
    form.append(targets,
        element('label', {}, salvage, ' --salvage: write what can be read of a damaged disk, each lost sector marked UNREADABLE'),
        element('label', {}, force, ' --force: convert as asked, whatever order, form or geometry the volume is found in'),
        command, button, result);

    const chosen = () => {
        const target = form.querySelector('input[type=radio]:checked').value;
        const destination = result_name(path, target, false);
        const made = conversion(finding, target, { salvage: salvage.checked, force: force.checked }, path, destination);
        return { target, destination, ...made };
    };
    const show_command = () => {
        const made = chosen();
        command.textContent = made.args ? shell_words('skewdisk', made.args) : `Not offered: ${made.refused}.`;
        button.disabled = !made.args;
    };
    form.addEventListener('change', show_command);
    show_command();

    form.addEventListener('submit', async event => {
        event.preventDefault();
        const made = chosen();
        button.disabled = true;
        for (const link of result.querySelectorAll('a.download')) {
            URL.revokeObjectURL(link.href);
        }
        result.replaceChildren(element('p', {}, 'Converting…'));
        try {
            const started = performance.now();
            const run = await run_program('skewdisk', made.args, [{ path, bytes }]);
            performance.measure(`convert ${path}`, { start: started });
            const shown = [...(run.printed.length > 0 ? [output_block(run.printed, 'What skewdisk says')] : []),
                status_line(run.status, skewdisk_status_words(run.status))];
            const written = run.status === 0 || run.status === 2 ? run.read(made.destination) : null;
            if (written) {
                const name = result_name(path, made.target, run.status === 2);
                shown.push(download_link(written, name.slice(name.lastIndexOf('/') + 1)));
            }
            result.replaceChildren(...shown);
        } catch (error) {
            result.replaceChildren(element('p', { class: 'failure' }, `skewdisk stopped: ${error}`));
        }
        button.disabled = false;
    });
    return element('section', { class: 'conversion' }, element('h3', {}, 'Convert'), form);
}

// A card for one image: what skewdisk-identify finds, the check and the
// map, and the conversion.
async function add_image(path, file) {
    const index = cards++;
    const card = element('article', { class: 'image', 'data-path': path, 'aria-labelledby': `image-${index}` },
        element('h2', { id: `image-${index}` }, path));
    images.append(card);
    let bytes;
    try {
        bytes = new Uint8Array(await file.slice(0, READ_AT_MOST).arrayBuffer());
    } catch (error) {
        card.append(element('p', { class: 'failure' }, `The browser could not read the file: ${error}`));
        return;
    }
    try {
        const files = [{ path, bytes }];
        const started = performance.now();
        const plain = await run_program('skewdisk-identify', ['--', path], files);
        const checked = await run_program('skewdisk-identify', ['--check', '--map', '--', path], files);
        performance.measure(`identify ${path}`, { start: started });
        const { finding, section } = identify_section(path, plain);
        card.append(section, ...check_section(path, checked), convert_section(path, bytes, finding, index));
    } catch (error) {
        card.append(element('p', { class: 'failure' }, `skewdisk-identify stopped: ${error}`));
    }
    card.dataset.done = 'true';
}

// Dropped, or chosen, one after another in the order given.
let queue = Promise.resolve();

function take(files) {
    queue = queue.then(async () => {
        const count = files.length;
        say(`Reading ${count} file${count === 1 ? '' : 's'}…`);
        for (const { path, file } of files) {
            await add_image(path, file);
        }
        say(`Read ${count} file${count === 1 ? '' : 's'}: drop or choose more at any time.`);
    });
}

function file_of(entry) {
    return new Promise((resolve, reject) => entry.file(resolve, reject));
}

function entries_in(reader) {
    return new Promise((resolve, reject) => reader.readEntries(resolve, reject));
}

// The files of a dropped folder, and of its folders, by their paths.
async function files_in(entry, folder) {
    if (entry.isFile) {
        return [{ path: folder + entry.name, file: await file_of(entry) }];
    }
    const reader = entry.createReader();
    const found = [];
    for (let batch = await entries_in(reader); batch.length > 0; batch = await entries_in(reader)) {
        for (const inner of batch) {
            found.push(...await files_in(inner, `${folder}${entry.name}/`));
        }
    }
    return found;
}

async function dropped(transfer) {
    // Items are the browser's only for the length of the event.
    const items = [...transfer.items].filter(item => item.kind === 'file')
        .map(item => ({ entry: item.webkitGetAsEntry?.() ?? null, file: item.getAsFile() }));
    const files = [];
    for (const { entry, file } of items) {
        files.push(...(entry ? await files_in(entry, '') : [{ path: file.name, file }]));
    }
    take(files);
}

function chosen(input) {
    take([...input.files].map(file => ({ path: file.webkitRelativePath || file.name, file })));
    input.value = '';
}

const zone = document.getElementById('drop');
document.addEventListener('dragover', event => {
    event.preventDefault();
    zone.classList.add('dragging');
});
document.addEventListener('dragleave', () => zone.classList.remove('dragging'));
document.addEventListener('drop', event => {
    event.preventDefault();
    zone.classList.remove('dragging');
    dropped(event.dataTransfer).catch(error => say(`The browser could not read what was dropped: ${error}`));
});
for (const input of document.querySelectorAll('input[type=file]')) {
    input.addEventListener('change', () => chosen(input));
}

load_programs().then(() => say('Ready: drop disk images or folders here, or choose them.'),
    error => say(`skewdisk cannot run in this browser: ${error}`));
