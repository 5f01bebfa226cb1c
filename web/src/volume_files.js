// The files of a volume, as skewdisk-files lists them with `list -r
// --json` (docs/json.md), each one written by its `extract` in the
// module's memory to be downloaded: the command lines, the listing's
// entries as the page shows them, and skewdisk-files' exit status in words.

// The folder each extraction writes under, empty before it.
export const EXTRACTED = 'extracted';

export function listing_args(image) {
    return ['list', '-r', '--json', '--', image];
}

// What the listing printed on standard output, an object a line.
export function read_listing(stdout) {
    return stdout.split('\n').filter(Boolean).map(line => JSON.parse(line));
}

// The words after "skewdisk-files" that write the file at path on the
// volume of image, or { refused } with the reason there are none: a name
// that is not UTF-8 has no words that a command line in the page can hold.
export function extract_args(image, entry, salvage) {
    if (entry.path_bytes !== undefined) {
        return { refused: 'its name on the volume is not UTF-8, which the page cannot hand to skewdisk-files' };
    }
    return { args: ['extract', ...(salvage ? ['--salvage'] : []), '-C', EXTRACTED, '--', image, entry.path] };
}

// The download's name: the file's name as extract wrote it on the host,
// "-salvaged" before its extension when salvaged.
export function extracted_name(written, salvaged) {
    const name = written.slice(written.lastIndexOf('/') + 1);
    if (!salvaged) {
        return name;
    }
    const dot = name.lastIndexOf('.');
    return dot > 0 ? `${name.slice(0, dot)}-salvaged${name.slice(dot)}` : `${name}-salvaged`;
}

// An entry's cells as the listing's table shows them, from its fields:
// its path, size, modified date and time, creation date, attributes and
// owner (group.user), and its lost sectors (empty where none); '?' where
// its descriptor could not be read.
export function entry_cells(entry) {
    const known = value => (value === null ? '?' : String(value));
    return {
        path: entry.path,
        size: known(entry.size),
        modified: entry.modified === null ? '?' : entry.modified.replace('T', ' '),
        created: known(entry.created),
        attributes: known(entry.attributes),
        owner: entry.owner === null ? '?' : `${entry.owner >> 8}.${entry.owner & 0xff}`,
        lost: entry.lost.length > 0 ? `LSN ${entry.lost.join(', ')}` : '',
    };
}

// The exit statuses of list and of extract, in the words of skewdisk-files(1).
export function files_status_words(status, command) {
    switch (status) {
    case 0:
        return command === 'list' ? 'listed whole' : 'written whole';
    case 1:
        return command === 'list' ? 'not listed: the image could not be read, or holds no volume that skewdisk-files reads'
            : 'not written';
    case 2:
        return command === 'list' ? 'listed, but an entry is hit by a sector that could not be read, or by a fault of the volume'
            : 'hit by a sector that could not be read: not written, or with --salvage written incomplete, each lost sector marked UNREADABLE';
    default:
        return `ended with status ${status}, which skewdisk-files never gives`;
    }
}
