// The page: images dropped or chosen, each told of by skewdisk-identify,
// checked and mapped, converted by skewdisk, and its volume's files listed
// and written by skewdisk-files, every result as the programs give it.
// Nothing leaves the page: the files are read here and the results handed
// back as downloads.
import { load_programs, run_program, printed_text } from './programs.js';
import { read_finding } from './findings.js';
import { TARGETS, conversion, fitting_call, result_name, skewdisk_status_words, shell_words } from './conversion.js';
import { EXTRACTED, entry_cells, extract_args, extracted_name, files_status_words, listing_args, read_listing } from './volume_files.js';
import { element } from './dom.js';
import { map_view } from './map_view.js';

// No program reads more than 4 MiB of a file (MOST_SOURCE_BYTES, in
// src/forms/forms.h), and every one refuses a larger one, saying so: a
// file larger than this is refused here, rather than handed over in part,
// which the programs would take for the whole of it.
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

function identify_section(finding) {
    return element('section', { class: 'finding' }, element('h3', {}, 'skewdisk-identify'),
        element('pre', { class: 'output', 'aria-label': 'What skewdisk-identify says' }, finding.line),
        status_line(finding.status, finding.words));
}

function check_section(finding) {
    const section = element('section', { class: 'check' }, element('h3', {}, 'Check'));
    if (finding.verdict) {
        section.append(element('p', { class: 'verdict' }, finding.verdict));
    }
    if (finding.findings.length > 0) {
        section.append(element('ul', { class: 'findings' }, ...finding.findings.map(text => element('li', {}, text))));
    }
    section.append(status_line(finding.status, finding.words));
    // A map is hundreds of cells: drawn when first opened, and open from
    // the start where the check found damage, so that a folder of sound
    // images is not thousands of cells to lay out before it can be read.
    const map = element('details', { class: 'sector-map' }, element('summary', {}, element('h3', {}, 'Map')));
    if (finding.map) {
        const draw = () => {
            if (map.open && !map.querySelector('figure')) {
                map.append(map_view(finding.map));
            }
        };
        map.addEventListener('toggle', draw);
        map.open = finding.status === 4;
        draw();
    } else {
        map.append(element('p', {}, finding.no_map ? `No map: ${finding.no_map}.` : 'No map.'));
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
    const other = fitting_call(finding.convert)?.target ??
        (finding.order === 'rbf' && (finding.form === 'dsk' || finding.form === 'po') ? 'dsk' : 'rbf');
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

// The row of the listing for one entry: its fields, its lost sectors
// flagged, and for a file a button that writes it to be downloaded.
function entry_row(entry, extract) {
    const cells = entry_cells(entry);
    const row = element('tr', { class: entry.lost.length > 0 || entry.fault ? 'hit' : '' });
    row.append(element('th', { scope: 'row', class: 'path' }, cells.path));
    for (const name of ['size', 'modified', 'created', 'attributes', 'owner']) {
        row.append(element('td', { class: name }, cells[name]));
    }
    row.append(element('td', { class: 'lost' }, cells.lost && `lost: ${cells.lost}`, entry.fault ? ` ${entry.fault}` : ''));
    const action = element('td', { class: 'action' });
    if (entry.type === 'file') {
        const button = element('button', { type: 'button', 'aria-label': `Extract ${entry.path}` }, 'Extract');
        button.addEventListener('click', () => extract(entry, button));
        action.append(button);
    }
    row.append(action);
    return row;
}

// The volume's files, as `skewdisk-files list -r --json` gives them, each
// file written by `skewdisk-files extract` on asking, for download; one
// hit by a lost sector only where --salvage is chosen, and said to be
// incomplete.
async function files_section(path, bytes) {
    const files = [{ path, bytes }];
    const section = element('section', { class: 'files' }, element('h3', {}, 'Files'));
    const listed = await run_program('skewdisk-files', listing_args(path), files);
    const errors = listed.printed.filter(({ stream }) => stream === 'stderr');
    if (errors.length > 0) {
        section.append(output_block(errors, 'What skewdisk-files says'));
    }
    section.append(status_line(listed.status, files_status_words(listed.status, 'list')));
    const entries = read_listing(printed_text(listed.printed, 'stdout'));
    if (entries.length === 0) {
        return section;
    }
    const salvage = element('input', { type: 'checkbox', name: 'files-salvage' });
    const result = element('div', { class: 'result', 'aria-live': 'polite' });
    const extract = async (entry, button) => {
        const made = extract_args(path, entry, salvage.checked);
        for (const link of result.querySelectorAll('a.download')) {
            URL.revokeObjectURL(link.href);
        }
        if (made.refused) {
            result.replaceChildren(element('p', { class: 'failure' }, `${entry.path} is not offered: ${made.refused}.`));
            return;
        }
        button.disabled = true;
        result.replaceChildren(element('p', {}, `Extracting ${entry.path}…`));
        try {
            const started = performance.now();
            const run = await run_program('skewdisk-files', made.args, files, [EXTRACTED]);
            performance.measure(`extract ${path} ${entry.path}`, { start: started });
            const [written] = run.below(EXTRACTED);
            const shown = [element('p', { class: 'command' }, shell_words('skewdisk-files', made.args)),
                ...(run.printed.length > 0 ? [output_block(run.printed, 'What skewdisk-files says')] : []),
                status_line(run.status, written && run.status === 2
                    ? 'salvaged, and incomplete: each sector that could not be read is marked UNREADABLE in it'
                    : files_status_words(run.status, 'extract'))];
            if (written) {
                shown.push(download_link(written.bytes, extracted_name(written.path, run.status === 2)));
            }
            result.replaceChildren(...shown);
        } catch (error) {
            result.replaceChildren(element('p', { class: 'failure' }, `skewdisk-files stopped: ${error}`));
        }
        // Counted, for whoever waits on the page for this run's result.
        result.dataset.runs = String(Number(result.dataset.runs ?? 0) + 1);
        button.disabled = false;
    };
    const head = element('tr');
    for (const name of ['Path', 'Bytes', 'Modified', 'Created', 'Attributes', 'Owner', 'Lost or fault', '']) {
        head.append(element('th', { scope: 'col' }, name));
    }
    const table = element('table', { class: 'listing', 'aria-label': `The files of ${path}` },
        element('thead', {}, head), element('tbody', {}, ...entries.map(entry => entry_row(entry, extract))));
    section.append(table,
        element('label', {}, salvage, ' --salvage: write a file hit by a sector that could not be read, each such sector marked UNREADABLE'),
        result);
    return section;
}

// A card for one image: what skewdisk-identify finds, the check and the
// map, the conversion, and the volume's files.
async function add_image(path, file) {
    const index = cards++;
    const card = element('article', { class: 'image', 'data-path': path, 'aria-labelledby': `image-${index}` },
        element('h2', { id: `image-${index}` }, path));
    images.append(card);
    if (file.size > READ_AT_MOST) {
        card.append(element('p', { class: 'failure' }, `Not read: it holds ${file.size.toLocaleString('en')} bytes, ` +
            'far more than any form of a 140 KB disk holds, and the programs read no more than 4 MiB of a file.'));
        card.dataset.done = 'true';
        return;
    }
    let bytes;
    try {
        bytes = new Uint8Array(await file.arrayBuffer());
    } catch (error) {
        card.append(element('p', { class: 'failure' }, `The browser could not read the file: ${error}`));
        card.dataset.done = 'true';
        return;
    }
    try {
        const files = [{ path, bytes }];
        const started = performance.now();
        const plain = await run_program('skewdisk-identify', ['--', path], files);
        const told = await run_program('skewdisk-identify', ['--json', '--check', '--map', '--', path], files);
        performance.measure(`identify ${path}`, { start: started });
        const line = (printed_text(plain.printed, 'stdout') || printed_text(plain.printed, 'stderr')).split('\n')[0];
        const finding = read_finding(line, JSON.parse(printed_text(told.printed, 'stdout')));
        card.append(identify_section(finding), ...check_section(finding), convert_section(path, bytes, finding, index));
        if (finding.found === 'volume') {
            const started_listing = performance.now();
            card.append(await files_section(path, bytes));
            performance.measure(`list ${path}`, { start: started_listing });
        }
    } catch (error) {
        card.append(element('p', { class: 'failure' }, `The programs stopped: ${error}`));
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
