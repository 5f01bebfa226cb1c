/*
 * Runs a program in a child process and gathers its standard output through a pipe, its standard
 * error through a file named after the child's pid, and the way it ended. start_program hands back
 * the pid and the pipe's read end, and finish_program uses both to collect the outcome, so it is
 * called once for each start; run_program does the two in turn. The choice of executable and
 * runner comes from the environment and is kept from the first request on. The rest prepares files
 * and expected text to compare with what a run leaves.
 */
#include "tool_harness.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <random>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// A variable that is set wins over the built path. The one runner variable serves every program,
// and an empty runner means a direct start.
program_under_test from_environment(const char *exe_variable, const char *built)
{
    program_under_test result;
    const char *exe = std::getenv(exe_variable);
    const char *runner = std::getenv("SKEWDISK_TEST_RUNNER");
    result.exe = exe != nullptr ? exe : built;
    result.runner = runner != nullptr ? runner : "";
    return result;
}

} // namespace

const program_under_test &skewdisk_program()
{
    // Read at the first call only: a later change to the environment has no effect.
    static const program_under_test program = from_environment("SKEWDISK_TEST_EXE", SKEWDISK_EXE);
    return program;
}

const program_under_test &identify_program()
{
    static const program_under_test program = from_environment("SKEWDISK_TEST_IDENTIFY_EXE", IDENTIFY_EXE);
    return program;
}

#ifdef FILES_EXE
const program_under_test &files_program()
{
    static const program_under_test program = from_environment("SKEWDISK_TEST_FILES_EXE", FILES_EXE);
    return program;
}
#endif

bool native()
{
    return skewdisk_program().runner.empty();
}

std::string through_runner()
{
    return "the programs run through " + skewdisk_program().runner + " (SKEWDISK_TEST_RUNNER)";
}

bool windows_build()
{
    const std::string &exe = skewdisk_program().exe;
    // The length test keeps the subtraction from wrapping round on a short name.
    return exe.size() > 4 && exe.substr(exe.size() - 4) == ".exe";
}

std::vector<std::string> skewdisk_on_path()
{
    // Made absolute because the child changes its working directory before it searches PATH.
    const std::string directory = fs::absolute(skewdisk_program().exe).parent_path().string();
    const char *path = std::getenv("PATH");
    // Wine shows the root directory as drive Z: by default, so /b/out becomes Z:\b\out.
    std::string windows = "Z:" + directory;
    std::replace(windows.begin(), windows.end(), '/', '\\');
    return {"PATH=" + directory + ":" + (path != nullptr ? path : "/usr/bin:/bin"), "WINEPATH=" + windows};
}

std::string quoted_name(const std::string &name)
{
    const char *quote = windows_build() ? "\"" : "'";
    return quote + name + quote;
}

std::string printed(const std::string &text)
{
    const std::string eol = windows_build() ? "\r\n" : "\n";
    std::string result;
    for (const char c : text) {
        if (c == '\n') {
            result += eol;
        } else {
            result += c;
        }
    }
    return result;
}

bytes read_file(const fs::path &path)
{
    std::ifstream in(path, std::ios::binary);
    // A file that can't be opened reads as empty, just like an empty one.
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void write_file(const fs::path &path, const bytes &contents)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(contents.data(), static_cast<std::streamsize>(contents.size()));
    ASSERT_TRUE(out.good()) << path;
}

bytes random_bytes(std::size_t size, unsigned seed)
{
    std::mt19937 generator(seed);
    std::uniform_int_distribution<int> byte(0, 255);
    bytes result(size, '\0');
    for (char &c : result) {
        c = static_cast<char>(byte(generator));
    }
    return result;
}

void ScratchDirectory::SetUp()
{
    // mkdtemp writes the unique name over the X's in place, so it needs a string it may change.
    std::string base = (fs::temp_directory_path() / "skewdisk-test-XXXXXX").string();
    ASSERT_NE(mkdtemp(base.data()), nullptr);
    base_ = base;
    // The programs work one level down, so the stderr files in base_ never show in listing().
    dir_ = base_ / "work";
    fs::create_directory(dir_);
}

void ScratchDirectory::TearDown()
{
    std::error_code ignored;
    // A test may have taken write permission from dir_, without which its contents could not be
    // removed.
    fs::permissions(dir_, fs::perms::owner_all, fs::perm_options::add, ignored);
    fs::remove_all(base_, ignored);
}

std::vector<std::string> ScratchDirectory::listing() const
{
    std::vector<std::string> names;
    for (const auto &entry : fs::directory_iterator(dir_)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

outcome ScratchDirectory::run_program(const program_under_test &program, const std::vector<std::string> &args,
                                      const run_options &options) const
{
    outcome result = finish_program(start_program(program, args, options));
    // Neither program ever ends with status 1 without a word: each such
    // end prints why. Under Wine, now and then (seen once in some thousands
    // of runs, on a busy machine) a run ends so all the same, its files
    // untouched: such a run is made again, twice at the most.
    for (int again = 0;
         again < 2 && !program.runner.empty() && result.status == 1 && result.out.empty() && result.err.empty();
         ++again) {
        result = finish_program(start_program(program, args, options));
    }
    return result;
}

running ScratchDirectory::start_program(const program_under_test &program, const std::vector<std::string> &args,
                                        const run_options &options) const
{
    // argv points into these strings, so words must be complete before the first pointer is taken.
    // With a runner the order is runner, exe, arguments.
    std::vector<std::string> words;
    if (!program.runner.empty()) {
        words.push_back(program.runner);
    }
    words.push_back(program.exe);
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char *> argv;
    for (auto &word : words) {
        argv.push_back(word.data());
    }
    argv.push_back(nullptr);

    int out_pipe[2];
    if (pipe(out_pipe) != 0) {
        ADD_FAILURE() << "pipe";
        return {};
    }
    const pid_t pid = fork();
    if (pid == 0) {
        // A file of its own, as programs may run side by side.
        const fs::path err_path = base_ / ("stderr-" + std::to_string(getpid()));
        // The child's getpid() is the pid fork gives the parent, which is how finish_program finds
        // this file.
        const int err_fd = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const rlimit limit{options.file_size_limit, options.file_size_limit};
        const rlimit no_core{0, 0};
        if (err_fd < 0 || chdir(dir_.c_str()) != 0 || dup2(out_pipe[1], 1) < 0 || dup2(err_fd, 2) < 0 ||
            setrlimit(RLIMIT_FSIZE, &limit) != 0 || setrlimit(RLIMIT_CORE, &no_core) != 0) {
            // A failed setup shows as status 126 and a failed exec as 127. _exit keeps the child
            // from flushing the test's own buffers.
            _exit(126);
        }
        close(out_pipe[0]);
        umask(options.mask);
        for (const std::string &setting : options.environment) {
            // Split at the first equals sign, so A=b=c sets A to b=c.
            const auto equals = setting.find('=');
            setenv(setting.substr(0, equals).c_str(), setting.substr(equals + 1).c_str(), 1);
        }
        if (options.in_child != nullptr) {
            options.in_child();
        }
        execvp(argv[0], argv.data());
        _exit(127);
    }
    // While the parent held this end open, the read in finish_program would never come to an end
    // of file.
    close(out_pipe[1]);
    return {pid, out_pipe[0]};
}

outcome ScratchDirectory::finish_program(const running &started) const
{
    outcome result;
    char chunk[65536];
    ssize_t got = 0;
    // Drained before the wait: a program that fills the pipe blocks until someone reads, and would
    // never exit.
    while ((got = read(started.out_fd, chunk, sizeof chunk)) > 0) {
        result.out.append(chunk, static_cast<std::size_t>(got));
    }
    close(started.out_fd);
    int wait_status = 0;
    waitpid(started.pid, &wait_status, 0);
    // An exit with 3 gives status 3 and signal 0; a death by SIGKILL gives status -1 and signal 9.
    result.status = WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : -1;
    result.signal = WIFSIGNALED(wait_status) ? WTERMSIG(wait_status) : 0;
    const fs::path err_path = base_ / ("stderr-" + std::to_string(started.pid));
    result.err = read_file(err_path);
    fs::remove(err_path);
    return result;
}

bool wait_for_file(const fs::path &path)
{
    for (int tries = 0; tries < 1000; ++tries) {
        // True says only that the name exists; its contents may still be on their way.
        if (fs::exists(path)) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}
