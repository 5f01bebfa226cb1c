// Runs a built program of this project as a user would: as a separate
// process, from a scratch directory of its own, capturing its standard
// output, standard error and exit status byte for byte.
#ifndef SKEWDISK_TESTS_TOOL_HARNESS_H
#define SKEWDISK_TESTS_TOOL_HARNESS_H

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include <sys/resource.h>
#include <sys/types.h>

namespace fs = std::filesystem;

using bytes = std::string;

// The program under test. SKEWDISK_TEST_EXE, SKEWDISK_TEST_IDENTIFY_EXE and
// SKEWDISK_TEST_RUNNER (such as "wine") let the same cases run against
// another build.
struct program_under_test {
    std::string runner;
    std::string exe;
};

const program_under_test &skewdisk_program();
const program_under_test &identify_program();
const program_under_test &files_program(); // where the test binary is built with FILES_EXE

// True when the programs run here directly, not through a runner.
bool native();

// Why a test of what only a native program does skips when !native():
// "the programs run through wine (SKEWDISK_TEST_RUNNER)".
std::string through_runner();

// True when the programs under test are Windows executables.
bool windows_build();

// The settings that put the directory of the skewdisk under test first on
// PATH, for the programs to find it there: under Wine, WINEPATH is the
// Windows one.
std::vector<std::string> skewdisk_on_path();

// Text as the programs print it: line feeds become the platform's line ends.
std::string printed(const std::string &text);

// A plain file name as skewdisk-identify's commands quote it for the shell
// of the system the programs are built for: 'name' for sh, "name" for
// cmd.exe.
std::string quoted_name(const std::string &name);

bytes read_file(const fs::path &path);
void write_file(const fs::path &path, const bytes &contents);
bytes random_bytes(std::size_t size, unsigned seed);

// Waits up to ten seconds for another process to make path.
bool wait_for_file(const fs::path &path);

struct run_options {
    rlim_t file_size_limit = RLIM_INFINITY;
    mode_t mask = 022;
    std::vector<std::string> environment; // NAME=value, added to the test's own
    void (*in_child)() = nullptr;         // run in the child just before the program starts
};

struct outcome {
    int status = -1; // the exit status; -1 when killed by a signal
    int signal = 0;  // the signal that ended it, if one did
    std::string out;
    std::string err;
};

// A program started and not yet waited for.
struct running {
    pid_t pid = -1;
    int out_fd = -1;
};

class ScratchDirectory : public testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;

    fs::path at(const std::string &name) const { return dir_ / name; }

    // The names in the scratch directory: a stray temporary file shows here.
    std::vector<std::string> listing() const;

    // Standard output comes through a pipe, so that /dev/stdout as a
    // destination is a pipe, as in a shell.
    outcome run_program(const program_under_test &program, const std::vector<std::string> &args,
                        const run_options &options = {}) const;
    running start_program(const program_under_test &program, const std::vector<std::string> &args,
                          const run_options &options = {}) const;
    outcome finish_program(const running &started) const;

    fs::path base_;
    fs::path dir_;
};

#endif
