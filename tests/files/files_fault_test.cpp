// The replace of a changed image under faults: a write that makes no
// progress, an open refused, and, through the tracer, every system call
// of an add in turn made to fail with EIO, or where the run is killed or
// sent a fatal signal. The image is the old one or the whole new one,
// never a mix, and no other file is left beside it.
#include "files_cli.h"
#include "syscall_tracer.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>

#include <sys/syscall.h>

namespace {

class FilesFault : public ScratchDirectory {
  protected:
    void SetUp() override
    {
#if !defined(__linux__)
        GTEST_SKIP() << "this is not Linux, whose dynamic loader preloads the fault shim and whose ptrace(2) stops "
                        "the program at its system calls";
#endif
        if (!native()) {
            GTEST_SKIP() << through_runner() << ", whose system calls are not the program's own";
        }
        ScratchDirectory::SetUp();
        old_ = image_of(tree_volume(), IMAGE_KINDS[8]); // a WOZ
        prepare();
        run_options dated;
        dated.environment = {FIXED_DATE};
        ASSERT_EQ(run_program(files_program(), args(), dated).status, 0);
        new_ = read_file(at("disk.woz"));
        ASSERT_FALSE(new_ == old_);
        prepare();
    }

    void prepare() const
    {
        fs::remove_all(dir_);
        fs::create_directory(dir_);
        write_file(at("disk.woz"), old_);
        write_file(at("x"), "a file to add");
    }

    static std::vector<std::string> args()
    {
        std::vector<std::string> words = {"add", "disk.woz", "x", "--into", "CMDS"};
        return words;
    }

    // The file added is dated alike in every run, so that the new image is
    // one, though a minute turns between the runs.
    static constexpr const char *FIXED_DATE = "SOURCE_DATE_EPOCH=1700000000";

    // The image is old or new, and nothing is beside it but the file added.
    bool kept(bool may_be_new) const
    {
        const bytes now = read_file(at("disk.woz"));
        return listing() == std::vector<std::string>{"disk.woz", "x"} && (now == old_ || (may_be_new && now == new_));
    }

    static const program_under_test &shared_program()
    {
        static const char *other = std::getenv("SKEWDISK_TEST_FILES_SHARED_EXE");
        static const program_under_test program{"", other != nullptr ? other : FILES_SHARED_EXE};
        return program;
    }

    std::string old_;
    std::string new_;
};

TEST_F(FilesFault, AFailedWriteLeavesTheOldImageWhole)
{
    for (const char *fault : {"write0", "eio-open", "write0,notmpfile"}) {
        SCOPED_TRACE(fault);
        prepare();
        run_options options;
        options.environment = {"LD_PRELOAD=" FAULT_SHIM, std::string("SKEWDISK_SHIM=") + fault,
                               "ASAN_OPTIONS=verify_asan_link_order=0"};
        const outcome result = run_program(shared_program(), args(), options);
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(result.err.rfind("skewdisk-files: disk.woz: cannot be written, and is as it was: ", 0), 0U)
            << result.err;
        EXPECT_TRUE(kept(false));
    }
}

TEST_F(FilesFault, EverySystemCallOfAnAddIsASafePlaceToStop)
{
    run_options traced;
    traced.in_child = become_traced;
    const char *asan = std::getenv("ASAN_OPTIONS");
    traced.environment = {"ASAN_OPTIONS=" + std::string(asan != nullptr ? asan : "") + ":detect_leaks=0", FIXED_DATE};
    // The reference run: each call after the image is opened.
    std::vector<long> calls;
    {
        const running started = start_program(files_program(), args(), traced);
        if (!trace_start(started.pid)) {
            (void)finish_program(started);
            GTEST_SKIP() << "the program cannot be traced here (ptrace or seccomp is refused)";
        }
        const bool opened = run_to_open(started.pid, "disk.woz");
        for (long call = 0; opened && (call = next_call(started.pid)) >= 0;) {
            calls.push_back(call);
        }
        ASSERT_EQ(finish_program(started).status, 0);
        ASSERT_TRUE(opened);
    }
    std::size_t violations = 0;
    for (const int way : {0, 1, 2}) { // EIO, kill -9, a fatal signal
        if (way == 0 && !can_fail_calls()) {
            continue;
        }
        for (std::size_t index = 0; index < calls.size(); ++index) {
            if (calls[index] == SYS_exit_group || calls[index] == SYS_exit ||
                (way == 0 && (calls[index] == SYS_mmap || calls[index] == SYS_munmap || calls[index] == SYS_brk))) {
                continue;
            }
            prepare();
            const running started = start_program(files_program(), args(), traced);
            bool reached = trace_start(started.pid) && run_to_open(started.pid, "disk.woz");
            for (std::size_t call = 0; reached && call <= index; ++call) {
                reached = next_call(started.pid) >= 0;
            }
            if (reached && way == 0) {
                EXPECT_TRUE(fail_call(started.pid, EIO));
                run_on(started.pid);
            } else if (reached && way == 1) {
                kill(started.pid, SIGKILL);
            } else if (reached) {
                kill(started.pid, SIGTERM);
                run_on(started.pid);
            }
            const outcome result = finish_program(started);
            // Killed at the rename, a replacement may leave its hidden file.
            const bool whole = kept(true) || (way == 1 && read_file(at("disk.woz")) == old_);
            const bool said = way != 0 || result.status == 0 || result.status == 1;
            if ((!whole || !said) && ++violations <= 5) {
                ADD_FAILURE() << "way " << way << ", call " << index << " (system call " << calls[index] << "): status "
                              << result.status << ", signal " << result.signal << ", " << result.err;
            }
        }
    }
}

} // namespace
