// What skewdisk-identify says of an image, read from what it prints: the
// one place in the page that reads its words, so that its --json, when
// it comes, changes this module alone. Each line of a report begins with
// the image's name as given, then ": ".

// The exit statuses, in the words of skewdisk-identify(1).
export const IDENTIFY_STATUS = new Map([
    [0, 'an OS-9 disk that skewdisk converts'],
    [1, 'could not be read'],
    [2, 'not recognised as an OS-9 disk, or ambiguous'],
    [3, 'an OS-9 disk in a form that skewdisk cannot convert'],
    [4, 'damaged: sectors cannot be read, the file or the volume is damaged, or the check found damage'],
]);

export function identify_status_words(status) {
    return IDENTIFY_STATUS.get(status) ?? `ended with status ${status}, which skewdisk-identify never gives`;
}

// The forms whose line begins with their name; any other is a bare image.
const FORM_OPENINGS = [
    [/^WOZ \d file/, 'woz'],
    [/^\.nib nibble image/, 'nib'],
    [/^2MG file/, '2mg'],
];

// The orders, as the line names them just before the volume.
const ORDER_NAMES = [
    ['RBF order', 'rbf'],
    ['Apple ][ "The Mill" order', 'dos'],
    ['ProDOS order', 'prodos'],
    ['converted once too often, an RBF-order image given -o', 'rbf-twice'],
    ['converted once too often, an Apple ][ "The Mill" order image given -a', 'dos-twice'],
];

const VOLUME = 'OS-9 volume "';

// The order named last before the volume: a 2MG's line names its header's
// order first, and the order the data is in just before the volume.
function order_of(said, form) {
    const volume = said.indexOf(VOLUME);
    if (volume < 0 || said.startsWith('not recognised')) {
        return null;
    }
    const before = said.slice(0, volume);
    let found = null;
    let end = -1;
    for (const [name, order] of ORDER_NAMES) {
        const at = before.lastIndexOf(name);
        if (at >= 0 && at + name.length > end) {
            found = order;
            end = at + name.length;
        }
    }
    // A nibble form names no order when its sectors are in DOS order.
    return found ?? (form === 'woz' || form === 'nib' || form === '2mg' ? 'dos' : null);
}

// The image's name as the programs print it: each control character as '?'.
function shown(path) {
    return path.replace(/[\u0000-\u001f\u007f]/g, '?');
}

// What each line of a report that speaks of the image named path says.
function said_of(path, text) {
    const prefix = `${shown(path)}: `;
    return text.split('\n').filter(line => line.startsWith(prefix)).map(line => line.slice(prefix.length));
}

// The finding of `skewdisk-identify -- path`: its line as printed, its
// status in words, and the form and order the line names (null where it
// names none): form 'dsk', 'po', '2mg', 'nib' or 'woz'; order 'rbf', 'dos',
// 'prodos', 'rbf-twice' or 'dos-twice'.
export function read_finding(path, status, stdout, stderr) {
    const line = (stdout || stderr).split('\n')[0];
    const said = said_of(path, line)[0] ?? '';
    const opening = FORM_OPENINGS.find(([pattern]) => pattern.test(said));
    let form = opening ? opening[1] : 'dsk';
    const order = status === 1 ? null : order_of(said, form);
    if (form === 'dsk' && order === 'prodos') {
        form = 'po';
    }
    return { line, status, words: identify_status_words(status), form, order };
}

// A lost sector's line, of damage, or harmless where it held nothing in use.
const LSN_LOST = /^(?:damage|harmless): (LSN (\d+) \(track \d+, sector \d+\) could not be read: .*)$/;

// The map of `--map`: the caption and the cells' words, as its first line
// gives them, and a row of cells for each track.
function read_map(said, rows) {
    const [caption, legend] = said.slice('map, '.length).split(': ');
    const cells = new Map(legend.split(', ').map(entry => [entry[0], entry.slice(2)]));
    return { caption, cells, rows };
}

// What `skewdisk-identify --check --map -- path` found: its status in
// words, the verdict, every finding, the map (null when none is drawn, with
// the line that says why), and for each LSN that could not be read, what
// the check says of it.
export function read_check(path, status, stdout) {
    const report = { status, words: identify_status_words(status), verdict: null, findings: [], map: null,
        no_map: null, lost: new Map() };
    // The rows of the map follow its line of column numbers.
    const lines = stdout.split('\n');
    const columns = lines.indexOf('track 0123456789ABCDEF');
    const rows = [];
    for (const row of columns < 0 ? [] : lines.slice(columns + 1)) {
        const cells = /^ *\d+ (\S{16})$/.exec(row);
        if (cells) {
            rows.push(cells[1]);
        }
    }
    let map_line = null;
    for (const said of said_of(path, stdout).slice(1)) {
        if (/^(damage|harmless|warning): |^and /.test(said)) {
            report.findings.push(said);
            const lost = LSN_LOST.exec(said);
            if (lost) {
                report.lost.set(Number(lost[2]), lost[1]);
            }
        } else if (said.startsWith('volume ')) {
            report.verdict = said;
        } else if (said.startsWith('map, ')) {
            map_line = said;
        } else if (said.startsWith('no map: ')) {
            report.no_map = said.slice('no map: '.length);
        }
    }
    if (map_line !== null) {
        report.map = read_map(map_line, rows);
    }
    return report;
}
