// The programs, skewdisk, skewdisk-identify and skewdisk-files, compiled
// once and started afresh for every run. Each keeps its state in static
// storage, as a process does, so every run begins where a process begins:
// a new instance of the module, its files in the instance's memory, and
// the command line handed to main. The page cannot disagree with the programs: it runs them.
//
// skewdisk_programs, Emscripten's factory of instances, and PROGRAMS_WASM,
// the WebAssembly in base64, stand before the page's modules in the one
// script that web/bundle.mjs makes.

let compiled = null;

function wasm_bytes() {
    const text = atob(PROGRAMS_WASM);
    const bytes = new Uint8Array(text.length);
    for (let i = 0; i < text.length; ++i) {
        bytes[i] = text.charCodeAt(i);
    }
    return bytes;
}

// Compiles the WebAssembly, the first time it is asked for.
export function load_programs() {
    if (compiled === null) {
        const started = performance.now();
        compiled = WebAssembly.compile(wasm_bytes());
        compiled.then(() => performance.measure('compile', { start: started }), () => {});
    }
    return compiled;
}

// The directory that a run's files lie in, and the programs start in: they
// are named to the programs by their paths from it, and printed as given.
const WORK = '/work';

function new_instance(program, printed) {
    return load_programs().then(module => new Promise((resolve, reject) => {
        skewdisk_programs({
            thisProgram: program,
            print: line => printed.push({ stream: 'stdout', line }),
            printErr: line => printed.push({ stream: 'stderr', line }),
            instantiateWasm(imports, done) {
                WebAssembly.instantiate(module, imports).then(done, reject);
                return {};
            },
            onAbort: reject,
        }).then(resolve, reject);
    }));
}

// The files below the directory at path in fs, each { path, bytes } by
// its path from there, in the order the directory lists them.
function files_below(fs, path) {
    const found = [];
    const walk = (directory, prefix) => {
        for (const name of fs.readdir(directory)) {
            if (name === '.' || name === '..') {
                continue;
            }
            const at = `${directory}/${name}`;
            if (fs.isDir(fs.lstat(at).mode)) {
                walk(at, `${prefix}${name}/`);
            } else if (fs.isFile(fs.lstat(at).mode)) {
                found.push({ path: `${prefix}${name}`, bytes: fs.readFile(at) });
            }
        }
    };
    if (fs.analyzePath(path).exists) {
        walk(path, '');
    }
    return found;
}

// Runs program ('skewdisk', 'skewdisk-identify' or 'skewdisk-files') with
// the words args, over files, each { path, bytes }, and empty folders
// made first, each a path. Resolves to its exit status, what it printed
// (each line with its stream, in the order printed, as a terminal shows
// it), read(path): the bytes of a file the run left, or null, and
// below(path): the files the run left below the folder at path.
// A run that the WebAssembly itself stops (a trap) rejects, with the reason.
export async function run_program(program, args, files, folders = []) {
    const printed = [];
    await load_programs();
    const started = performance.now();
    const instance = await new_instance(program, printed);
    performance.measure(`start ${program}`, { start: started });
    const fs = instance.FS;
    fs.mkdir(WORK);
    fs.chdir(WORK);
    for (const file of files) {
        const slash = file.path.lastIndexOf('/');
        if (slash > 0) {
            fs.mkdirTree(`${WORK}/${file.path.slice(0, slash)}`);
        }
        fs.writeFile(file.path, file.bytes);
    }
    for (const folder of folders) {
        fs.mkdirTree(`${WORK}/${folder}`);
    }
    const running = performance.now();
    const status = instance.callMain(args);
    performance.measure(`run ${program}`, { start: running });
    const read = path => {
        try {
            return fs.readFile(path);
        } catch {
            return null;
        }
    };
    return { status, printed, read, below: path => files_below(fs, `${WORK}/${path}`) };
}

// What a run printed on one stream, or on both, as the bytes of text it wrote.
export function printed_text(printed, stream) {
    return printed.filter(entry => stream === undefined || entry.stream === stream)
        .map(entry => `${entry.line}\n`).join('');
}
