// The skewdisk command line for each conversion the page offers: the one
// that skewdisk-identify's --json gives in its convert array for the call
// that fits, and for every other target the one made from the form and
// order it found, as a user at a shell would write it; the name of the
// result; and skewdisk's exit status in words.

// What the page converts to: RBF order, or any form on the Apple side. Each
// name is the form's, as --to takes it, and the result's extension.
export const TARGETS = [
    { name: 'rbf', words: 'RBF order, for OS-9 and RBF tools (.rbf)' },
    { name: 'dsk', words: 'a bare image in DOS order, "The Mill" order (.dsk)' },
    { name: 'po', words: 'a bare image in ProDOS order (.po)' },
    { name: '2mg', words: 'a 2MG file (.2mg)' },
    { name: 'nib', words: 'a .nib nibble image (.nib)' },
    { name: 'woz', words: 'a WOZ 2 file (.woz)' },
];

// The forms that hold a bare image, and no more.
const BARE = new Set(['dsk', 'po']);

// The options and the direction that make target from an image of form
// and order, or the reason the page offers no such command. skewdisk
// refuses a volume of another geometry, or larger than its image, but for
// --force, which converts it as asked all the same.
function plan({ form, order, status }, target, force) {
    const to_apple = target !== 'rbf';
    if (status === 3 && !force) {
        return { refused: 'skewdisk refuses this disk, as the line above says; with --force it converts it as asked' };
    }
    switch (order) {
    case 'dos':
    case 'prodos':
        return to_apple ? { options: ['--from', form, '--to', target], direction: '-a' }
            : { options: form === 'po' ? ['--from', 'po'] : [], direction: '-o' };
    case 'rbf':
        if (!BARE.has(form)) {
            // Taken out as they are, its sectors are a bare RBF-order image.
            return to_apple ? { refused: 'its sectors are in RBF order: convert it to RBF order, then that to this form' }
                : { options: ['--from', form, '--to', 'dsk'], direction: '-a' };
        }
        return to_apple ? { options: target === 'dsk' ? [] : ['--to', target], direction: '-a' }
            : { options: [], direction: '-o' };
    case 'rbf_converted_twice':
        // -a undoes -o, and gives the RBF-order image back.
        return to_apple ? { refused: 'it was converted once too often: convert it to RBF order first, which undoes that' }
            : { options: [], direction: '-a' };
    case 'dos_converted_twice':
        // -o undoes -a, and gives the bare Apple-order image back.
        return target === 'dsk' ? { options: [], direction: '-o' }
            : { refused: 'it was converted once too often: convert it to dsk first, which undoes that' };
    default:
        // No volume was found: skewdisk reads the file as it reads any.
        return to_apple ? { options: ['--to', target], direction: '-a' } : { options: [], direction: '-o' };
    }
}

// The target, options and direction of the convert array of a finding:
// ["skewdisk", option..., file, "OUT.target", direction]; null for none.
export function fitting_call(convert) {
    if (!convert) {
        return null;
    }
    const out = convert.at(-2);
    return { target: out.slice(out.lastIndexOf('.') + 1), options: convert.slice(1, -3), direction: convert.at(-1) };
}

// The words after "skewdisk" that convert the image at source, as finding
// (findings.js, read_finding) tells of it, to target, written to
// destination: { args }, or { refused } with the reason there is none.
export function conversion(finding, target, { salvage, force }, source, destination) {
    const fits = fitting_call(finding.convert);
    const made = fits?.target === target ? fits : plan(finding, target, force);
    if (made.refused) {
        return made;
    }
    const switches = [...(force ? ['--force'] : []), ...(salvage ? ['--salvage'] : [])];
    return { args: [...switches, ...made.options, '--', source, destination, made.direction] };
}

// The result's path: the source's, with the target's extension in place of
// its own, and "-salvaged" before it when salvaged; never the source's.
export function result_name(source, target, salvaged) {
    const dot = source.lastIndexOf('.');
    const stem = dot > source.lastIndexOf('/') + 1 ? source.slice(0, dot) : source;
    const name = `${stem}${salvaged ? '-salvaged' : ''}.${target}`;
    return name === source ? `${stem}-converted.${target}` : name;
}

// The exit statuses, in the words of skewdisk(1).
export function skewdisk_status_words(status) {
    switch (status) {
    case 0:
        return 'converted whole';
    case 1:
        return 'not converted: nothing was written';
    case 2:
        return 'salvaged, and incomplete: every sector that could be read is exact, and each one that could not is marked UNREADABLE';
    default:
        return `ended with status ${status}, which skewdisk never gives`;
    }
}

// A command line as a shell would take it, each word quoted where it needs it.
export function shell_words(program, args) {
    const quoted = args.map(word => (/^[\w@%+=:,./-]+$/.test(word) ? word : `'${word.replaceAll("'", "'\\''")}'`));
    return [program, ...quoted].join(' ');
}
