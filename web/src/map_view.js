// The map that skewdisk-identify --map draws, as a picture: a cell for each
// sector, coloured by what it is and showing its symbol too, so that colour
// is never alone, with a legend in the program's own words; each cell names
// its place and what it is on hover and on keyboard focus, and the arrow
// keys move between the cells, a grid being one stop of the Tab key.
import { element } from './dom.js';

// Each symbol --map draws: its class, and so its colour, and its words,
// as the map's own line gives them, in the order it gives them; those that
// are only named where the map holds one, so marked.
const CELLS = new Map([
    ['#', { name: 'in-use', words: 'in use' }],
    ['.', { name: 'free', words: 'free' }],
    ['X', { name: 'unreadable', words: 'could not be read' }],
    ['~', { name: 'doubtful', words: 'read two ways that differ', where_drawn: true }],
    ['x', { name: 'harmless', words: 'could not be read but held nothing', where_drawn: true }],
    ['!', { name: 'damaged', words: 'damaged' }],
    ['?', { name: 'unknown', words: 'not known' }],
    ['-', { name: 'outside', words: 'outside the volume' }],
]);

const SECTORS = 16;

function cell_class(symbol) {
    return `cell ${CELLS.get(symbol)?.name ?? 'other'}`;
}

// What a cell says of its sector: where it is, what the map says it is,
// the files and directories that hold it, and what the check says of it
// where it says more.
function cell_words(map, track, sector) {
    const lsn = track * SECTORS + sector;
    const symbol = map.rows[track][sector];
    const what = CELLS.get(symbol)?.words ?? `"${symbol}"`;
    const holders = map.holders.get(lsn);
    const more = map.lost.get(lsn);
    return `track ${track}, sector ${sector}, LSN ${lsn}: ${what}${holders ? `; part of ${holders.join(' and of ')}` : ''}` +
        `${more ? `; ${more}` : ''}`;
}

function legend(map) {
    const list = element('ul', { class: 'legend' });
    for (const [symbol, { words, where_drawn }] of CELLS) {
        if (!where_drawn || map.rows.some(row => row.includes(symbol))) {
            const item = element('li');
            item.append(element('span', { class: cell_class(symbol), 'aria-hidden': 'true' }, symbol), ` ${words}`);
            list.append(item);
        }
    }
    return list;
}

function move_focus(grid, from, key) {
    const rows = grid.querySelectorAll('tbody tr');
    let track = Number(from.dataset.track);
    let sector = Number(from.dataset.sector);
    switch (key) {
    case 'ArrowLeft': sector = Math.max(0, sector - 1); break;
    case 'ArrowRight': sector = Math.min(SECTORS - 1, sector + 1); break;
    case 'ArrowUp': track = Math.max(0, track - 1); break;
    case 'ArrowDown': track = Math.min(rows.length - 1, track + 1); break;
    case 'Home': sector = 0; break;
    case 'End': sector = SECTORS - 1; break;
    default: return false;
    }
    const to = rows[track].querySelectorAll('td')[sector];
    from.tabIndex = -1;
    to.tabIndex = 0;
    to.focus();
    return true;
}

// The map's figure: its caption, the grid, the legend, and a line that
// names the cell under the pointer or the focus. map is read_finding's
// (findings.js).
export function map_view(map) {
    const figure = element('figure', { class: 'map' });
    const caption = `Sectors in RBF order, a row for each track: ${map.caption}`;
    const grid = element('table', { role: 'grid', 'aria-label': caption });
    const head = element('tr');
    head.append(element('th', { scope: 'col' }, 'track'));
    for (let sector = 0; sector < SECTORS; ++sector) {
        head.append(element('th', { scope: 'col' }, sector.toString(16).toUpperCase()));
    }
    grid.append(element('thead'));
    grid.tHead.append(head);
    const body = element('tbody');
    map.rows.forEach((row, track) => {
        const line = element('tr');
        line.append(element('th', { scope: 'row' }, String(track)));
        [...row].forEach((symbol, sector) => {
            const words = cell_words(map, track, sector);
            const cell = element('td', { class: cell_class(symbol), title: words, 'aria-label': words,
                tabindex: track === 0 && sector === 0 ? '0' : '-1', 'data-track': track, 'data-sector': sector },
            symbol);
            line.append(cell);
        });
        body.append(line);
    });
    grid.append(body);
    const told = element('p', { class: 'cell-told', 'aria-live': 'polite' }, 'Point at a cell, or move to it with the arrow keys, to see what it holds.');
    const tell = event => {
        const cell = event.target.closest('td');
        if (cell) {
            told.textContent = cell.getAttribute('aria-label');
        }
    };
    grid.addEventListener('mouseover', tell);
    grid.addEventListener('focusin', tell);
    grid.addEventListener('keydown', event => {
        const cell = event.target.closest('td');
        if (cell && move_focus(grid, cell, event.key)) {
            event.preventDefault();
        }
    });
    figure.append(element('figcaption', {}, caption), grid, legend(map), told);
    return figure;
}
