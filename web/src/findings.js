// What skewdisk-identify says of an image, read from its --json: the one
// place in the page that reads what it found, every decision taken from
// the object's values (docs/json.md), never from its words, so that no
// name or title on a disk can pass for a finding.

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

// Each severity as the text names it.
const SEVERITY_WORDS = { damage: 'damage', harmless: 'harmless', note: 'warning' };

// Why there is no map, as the text says it, by what was found.
const NO_MAP = {
    ambiguous: 'a volume was found in more than one order',
    other_geometry: "the volume is of another geometry than an Apple disk's",
    too_large: 'the volume is larger than the image holds',
};

const plural = (count, one, many) => `${count} ${count === 1 ? one : many}`;

// The check's verdict in the text's words, from its counts.
function verdict_of(check) {
    if (check.damage > 0) {
        return `volume damaged, ${plural(check.damage, 'finding', 'findings')} of damage`;
    }
    const but_for = [...(check.notes > 0 ? ['its lost clusters'] : []), ...(check.harmless > 0 ? ['harmless damage'] : [])];
    return `volume sound${but_for.length > 0 ? ` but for ${but_for.join(' and ')}` : ''}, ` +
        `${plural(check.directories, 'directory', 'directories')} and ${plural(check.files, 'file', 'files')}`;
}

// For each LSN, the paths of the files and directories that hold it, from
// map_files' ranges; empty where there are none, or no map_files.
function holders_of(map_files) {
    const holders = new Map();
    for (const { path, sectors } of map_files ?? []) {
        for (const [first, last] of sectors) {
            for (let lsn = first; lsn <= last; ++lsn) {
                holders.set(lsn, [...(holders.get(lsn) ?? []), path]);
            }
        }
    }
    return holders;
}

// What the check says of each sector that could not be read, or was read
// two ways that differ, by LSN, and why the form could not read it.
function lost_of(findings) {
    const lost = new Map();
    for (const found of findings) {
        if ((found.kind === 'unreadable_sector' || found.kind === 'doubtful_sector') && found.first_lsn !== null) {
            const said = found.read_fault ? `${found.text}; its read fault: ${found.read_fault}` : found.text;
            for (let lsn = found.first_lsn; lsn <= found.last_lsn; ++lsn) {
                lost.set(lsn, said);
            }
        }
    }
    return lost;
}

// The finding of `skewdisk-identify --json --check --map -- path`, the
// object as printed, with line, the text line of `skewdisk-identify --
// path` as printed, which the page shows as it stands: { line, status,
// words, found (as the object says), form ('dsk', 'po', '2mg', 'nib' or 'woz'; a bare image in
// ProDOS order is 'po', as --from names it), order (as the object names
// it, or null), convert (its array, or null), verdict, findings (each as
// its line says it), map (null, with no_map saying why, or { caption,
// rows, lost, holders }) }.
export function read_finding(line, object) {
    const status = object.status;
    const form = object.form === 'dsk' && object.order === 'prodos' ? 'po' : object.form;
    const check = object.check;
    // Of a file that could not be read, its one finding is the line itself.
    const findings = object.found === null ? []
        : object.findings.map(found => `${SEVERITY_WORDS[found.severity]}: ${found.text}`);
    if (check !== null && check.findings_not_kept > 0) {
        findings.push(`and ${plural(check.findings_not_kept, 'more finding', 'more findings')}`);
    }
    const per_cluster = object.volume?.cluster_sectors ?? 1;
    const map = object.map && {
        caption: `LSN = 16 * track + column, ${plural(per_cluster, 'sector', 'sectors')} to a cluster`,
        rows: object.map,
        lost: lost_of(object.findings),
        holders: holders_of(object.map_files),
    };
    return {
        line, status, words: identify_status_words(status), found: object.found, form, order: object.order,
        convert: object.convert,
        verdict: check && verdict_of(check), findings, map,
        no_map: map ? null : object.found === null ? null : NO_MAP[object.found] ?? 'no OS-9 volume was found to map',
    };
}
