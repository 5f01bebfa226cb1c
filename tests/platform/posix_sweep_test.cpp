// Each system call of a conversion, in turn, is where the run is killed
// (kill -9), is sent a fatal signal, has that call fail with EIO, or meets
// another writer of the same name. Whatever happens there, the destination
// is its old state or the whole new image: a run ended by a signal has
// changed nothing, a failed run has left no file, and a new name never has
// a hidden file beside it.
#include "image_conversion/image_conversion.h"
#include "syscall_tracer.h"
#include "test_image.h"
#include "tool_harness.h"

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <map>

#include <sys/stat.h>
#include <sys/syscall.h>

namespace {

// A tail after the image: 41 tracks, as a 40-track image is converted whole.
constexpr std::size_t LONGER_IMAGE = 41 * 16 * 256;
constexpr char HIDDEN_PREFIX[] = ".skewdisk.";
constexpr int SIGNALS[] = {SIGTERM, SIGINT, SIGHUP};
constexpr std::size_t MOST_REPORTED = 5; // violations shown for each way

enum destination_case { new_name, existing_file, dangling_link, in_place_with_tail };
enum stop_way { by_kill, by_signal, by_eio, by_rival };
const char *const WAY_NAMES[] = {"kill -9", "signal", "EIO", "another writer"};

struct sweep_case {
    const char *name;
    destination_case kind;
    const char *source;
    const char *destination; // as the tool is given it
    const char *written;     // the file that gets the image
    mode_t mode;             // the written file's mode afterwards
};

const sweep_case CASES[] = {
    {"NewName", new_name, "in.dsk", "out.rbf", "out.rbf", 0644},
    {"ExistingFile", existing_file, "in.dsk", "out.rbf", "out.rbf", 0640},
    {"DanglingLink", dangling_link, "in.dsk", "link.rbf", "target.rbf", 0644},
    {"InPlaceWithATail", in_place_with_tail, "disk.dsk", "disk.dsk", "disk.dsk", 0600},
};

// Named in the test's name already.
void PrintTo(const sweep_case &c, std::ostream *out)
{
    *out << c.name;
}

// A directory as the sweep compares it: each name with what it is.
using state = std::map<std::string, std::string>;

std::string file_state(mode_t mode, const bytes &contents)
{
    return "mode " + std::to_string(mode) + ": " + contents;
}

// Read whole at once: a run's state is read hundreds of times.
bytes contents(const fs::path &path)
{
    std::ifstream in(path, std::ios::binary);
    bytes result(fs::file_size(path), '\0');
    in.read(result.data(), static_cast<std::streamsize>(result.size()));
    return result;
}

state snapshot(const fs::path &dir)
{
    state names;
    for (const auto &entry : fs::directory_iterator(dir)) {
        const fs::path &path = entry.path();
        struct stat file = {};
        if (lstat(path.c_str(), &file) != 0) {
            names[path.filename()] = "gone";
        } else if (S_ISLNK(file.st_mode)) {
            names[path.filename()] = "link to " + fs::read_symlink(path).string();
        } else {
            names[path.filename()] = file_state(file.st_mode & 07777, contents(path));
        }
    }
    return names;
}

// Names and sizes, not the bytes.
std::string describe(const state &names)
{
    std::string text;
    for (const auto &[name, what] : names) {
        text +=
            " " + name + (what.rfind("mode ", 0) == 0 ? " (" + std::to_string(what.size()) + ")" : " (" + what + ")");
    }
    return text;
}

bool is_rename(long call)
{
#if defined(SYS_rename)
    if (call == SYS_rename) {
        return true;
    }
#endif
    return call == SYS_renameat || call == SYS_renameat2;
}

// Calls that cannot answer EIO at all: those that manage memory, not files
// (a sanitizer's own allocator, whose calls these mostly are in a sanitized
// build, aborts when one fails, which says nothing of the destination), and
// the process's end, which never returns.
bool never_fails_with_eio(long call)
{
    if (call == SYS_exit_group || call == SYS_exit) {
        return true;
    }
#if defined(SYS_mmap2)
    if (call == SYS_mmap2) {
        return true;
    }
#endif
    return call == SYS_mmap || call == SYS_munmap || call == SYS_mprotect || call == SYS_mremap ||
           call == SYS_madvise || call == SYS_brk;
}

class PosixSweep : public ScratchDirectory, public testing::WithParamInterface<sweep_case> {
  protected:
    void SetUp() override
    {
#if !defined(__linux__)
        GTEST_SKIP() << "this is not Linux, whose ptrace(2) and seccomp filters stop the program at its system calls";
#endif
        if (!native()) {
            GTEST_SKIP() << through_runner() << ", whose system calls are not the program's own";
        }
        ScratchDirectory::SetUp();
    }

    // The directory as each run finds it.
    void prepare() const
    {
        static const bytes source = random_bytes(TOTAL_BYTES, 71);
        static const bytes rival = random_bytes(TOTAL_BYTES, 72);
        static const bytes old = random_bytes(1000, 73);
        static const bytes disk = random_bytes(LONGER_IMAGE, 74);
        fs::remove_all(dir_);
        fs::create_directory(dir_);
        write_file(at("in.dsk"), source);
        write_file(at("rival.dsk"), rival);
        switch (GetParam().kind) {
        case new_name:
            break;
        case existing_file:
            write_file(at("out.rbf"), old);
            fs::permissions(at("out.rbf"), fs::perms(0640));
            break;
        case dangling_link:
            fs::create_symlink("target.rbf", at("link.rbf"));
            break;
        case in_place_with_tail:
            write_file(at("disk.dsk"), disk);
            fs::permissions(at("disk.dsk"), fs::perms(0600));
            break;
        }
    }

    // The old state with the written file holding source converted, and
    // the rest of the source after it in place.
    state converted_state(const state &old, const std::string &source) const
    {
        const sweep_case &c = GetParam();
        const bytes from = read_file(at(source));
        const bytes rest = c.kind == in_place_with_tail ? from.substr(TOTAL_BYTES) : "";
        state result = old;
        result[c.written] = file_state(c.mode, converted(from, true) + rest);
        return result;
    }

    static run_options traced()
    {
        run_options options;
        options.in_child = become_traced;
        // LeakSanitizer cannot run under a tracer.
        const char *asan = std::getenv("ASAN_OPTIONS");
        options.environment = {"ASAN_OPTIONS=" + std::string(asan != nullptr ? asan : "") + ":detect_leaks=0"};
        return options;
    }

    std::vector<std::string> arguments() const
    {
        const auto &sweep = GetParam();
        return {sweep.source, sweep.destination, "-o"};
    }

    // The reference run: each call it makes once it has opened its source,
    // before which nothing is touched. False, with why, when the program
    // cannot be traced here; a run traced that fails is a failure.
    bool record_calls(std::vector<long> &calls, std::string &untraceable) const
    {
        const running started = start_program(skewdisk_program(), arguments(), traced());
        if (!trace_start(started.pid)) {
            // become_traced ends the child with 125 when it cannot be traced.
            const outcome result = finish_program(started);
            untraceable = result.status == 125
                              ? "the program cannot ask to be traced here: prctl(PR_SET_NO_NEW_PRIVS) or "
                                "ptrace(PTRACE_TRACEME) is refused, or the tracer knows no seccomp architecture for "
                                "this processor"
                              : "ptrace(PTRACE_SETOPTIONS) is refused here";
            return false;
        }
        const bool opened = run_to_open(started.pid, GetParam().source);
        for (long call = 0; opened && (call = next_call(started.pid)) >= 0;) {
            calls.push_back(call);
        }
        const outcome result = finish_program(started);
        EXPECT_EQ(result.status, 0) << result.out;
        EXPECT_TRUE(opened);
        return true;
    }

    // A run stopped at call index past the source's opening, as way says.
    outcome stopped_run(stop_way way, std::size_t index, int signal_number, outcome &rival) const
    {
        const running started = start_program(skewdisk_program(), arguments(), traced());
        bool reached = trace_start(started.pid) && run_to_open(started.pid, GetParam().source);
        for (std::size_t call = 0; reached && call <= index; ++call) {
            reached = next_call(started.pid) >= 0;
        }
        if (reached) {
            switch (way) {
            case by_kill:
                kill(started.pid, SIGKILL);
                break;
            case by_signal:
                kill(started.pid, signal_number);
                run_on(started.pid);
                break;
            case by_eio:
                EXPECT_TRUE(fail_call(started.pid, EIO));
                run_on(started.pid);
                break;
            case by_rival:
                rival = run_program(skewdisk_program(), {"rival.dsk", GetParam().destination, "-o"});
                run_on(started.pid);
                break;
            }
        }
        return finish_program(started);
    }
};

// Only a replacement, and only between linking its new file under a hidden
// name and renaming that over the old file, can leave the hidden file.
bool hidden_file_allowed(const state &now, const state &old, const state &whole, const sweep_case &c, long call)
{
    state rest;
    std::size_t hidden = 0;
    for (const auto &[name, what] : now) {
        if (name.rfind(HIDDEN_PREFIX, 0) == 0 && what == whole.at(c.written)) {
            ++hidden;
        } else {
            rest[name] = what;
        }
    }
    return c.kind != new_name && c.kind != dangling_link && is_rename(call) && hidden == 1 && rest == old;
}

TEST_P(PosixSweep, EverySystemCallIsASafePlaceToStop)
{
    const sweep_case &c = GetParam();
    prepare();
    const state old = snapshot(dir_);
    const state whole = converted_state(old, c.source);
    const state rivals = converted_state(old, "rival.dsk");
    std::vector<long> calls;
    std::string untraceable;
    if (!record_calls(calls, untraceable)) {
        GTEST_SKIP() << untraceable;
    }
    if (HasFailure()) {
        return; // the reference run failed
    }
    ASSERT_EQ(snapshot(dir_), whole) << "the reference run left" << describe(snapshot(dir_));
    // The sweep reaches the calls that put the image in place.
    ASSERT_TRUE(
        std::any_of(calls.begin(), calls.end(), [](long call) { return is_rename(call) || call == SYS_linkat; }));

    for (const stop_way way : {by_kill, by_signal, by_eio, by_rival}) {
        if ((way == by_eio && !can_fail_calls()) || (way == by_rival && c.kind == in_place_with_tail)) {
            continue; // another writer converting the same file in place is a different test
        }
        std::vector<std::string> violations;
        for (std::size_t index = 0; index < calls.size(); ++index) {
            if (way == by_eio && never_fails_with_eio(calls[index])) {
                continue;
            }
            prepare();
            const int signal_number = SIGNALS[index % std::size(SIGNALS)];
            outcome rival;
            const outcome result = stopped_run(way, index, signal_number, rival);
            const state now = snapshot(dir_);
            bool kept = false;
            switch (way) {
            case by_kill:
                kept = now == old || now == whole || hidden_file_allowed(now, old, whole, c, calls[index]);
                break;
            case by_signal:
                kept = (result.signal == signal_number && now == old) || (result.status == 0 && now == whole);
                break;
            case by_eio:
                kept = (result.status == 1 && now == old) || (result.status == 0 && now == whole);
                break;
            case by_rival:
                kept = result.status == 0 && rival.status == 0 && (now == whole || now == rivals);
                break;
            }
            if (!kept && violations.size() < MOST_REPORTED) {
                violations.push_back(
                    "at call " + std::to_string(index) + " (system call " + std::to_string(calls[index]) +
                    "): status " + std::to_string(result.status) + ", signal " + std::to_string(result.signal) +
                    ", printed \"" + result.out + "\"" +
                    (way == by_rival ? ", other writer's status " + std::to_string(rival.status) : "") + ", " +
                    (now == old     ? "old state"
                     : now == whole ? "new image"
                                    : "left") +
                    describe(now));
            }
        }
        for (const std::string &violation : violations) {
            ADD_FAILURE() << WAY_NAMES[way] << " " << violation;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Destinations, PosixSweep, testing::ValuesIn(CASES),
                         [](const testing::TestParamInfo<sweep_case> &param) { return param.param.name; });

} // namespace
