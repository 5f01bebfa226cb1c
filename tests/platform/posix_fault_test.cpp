// Faults that real systems show and that this machine cannot be made to
// show on demand, injected into a dynamically linked skewdisk by a
// preloaded shim (fault_shim.cpp).
#include "image_conversion/image_conversion.h"
#include "messages.h"
#include "tool_harness.h"

#include <csignal>
#include <cstdlib>

#include <unistd.h>

namespace {

// Runs the shared build of the program with the faults named in SKEWDISK_SHIM, then checks its
// status, its message and what is left in the scratch directory. Most tests go through run(),
// which waits for the program to end; the signal test starts and finishes it in two steps, because
// it must act while the program is held inside its flush. The shim's mark file lies in base_,
// outside the directory that listing() reports, so it does not disturb the expected names.
class PosixFault : public ScratchDirectory {
  protected:
    void SetUp() override
    {
#if !defined(__linux__)
        // The skip returns from SetUp, so no scratch directory is made and the test body does not
        // run.
        GTEST_SKIP() << "this is not Linux, whose dynamic loader preloads the fault shim with LD_PRELOAD";
#endif
        if (!native()) {
            GTEST_SKIP() << through_runner() << ", and the fault shim is preloaded into the native program only";
        }
        ScratchDirectory::SetUp();
        write_file(at("in.dsk"), random_bytes(TOTAL_BYTES, 61));
    }

    // Several faults are joined by commas, as in "pause-fsync,notmpfile". The mark's path is
    // passed on every run, whichever faults are asked for.
    run_options with_shim(const std::string &faults) const
    {
        run_options options;
        // The sanitizers' runtime need not come first for these runs.
        options.environment = {"LD_PRELOAD=" FAULT_SHIM, "SKEWDISK_SHIM=" + faults,
                               "SKEWDISK_SHIM_MARK=" + (base_ / "mark").string(),
                               "ASAN_OPTIONS=verify_asan_link_order=0"};
        return options;
    }

    outcome run(const std::vector<std::string> &args, const std::string &faults) const
    {
        return run_program(shared_program(), args, with_shim(faults));
    }

    // SKEWDISK_TEST_SHARED_EXE lets the same cases run against another build.
    static const program_under_test &shared_program()
    {
        // Both statics are set on the first call, so a later change of the environment has no
        // effect within this process.
        static const char *other = std::getenv("SKEWDISK_TEST_SHARED_EXE");
        static const program_under_test program{"", other != nullptr ? other : SKEWDISK_SHARED_EXE};
        return program;
    }
};

TEST_F(PosixFault, AWriteOfNothingIsAFailedWrite)
{
    write_file(at("old.rbf"), "old");
    for (const char *destination : {"old.rbf", "new.rbf"}) {
        SCOPED_TRACE(destination);
        // A write that returns 0 reports no error, so a loop that simply tried again would never
        // end.
        const outcome result = run({"in.dsk", destination, "-o"}, "write0");
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(result.out, NO_WRITE);
        EXPECT_EQ(read_file(at("old.rbf")), "old");
        EXPECT_EQ(listing(), (std::vector<std::string>{"in.dsk", "old.rbf"}));
    }
}

TEST_F(PosixFault, ErrorsAreNotTakenForAbsence)
{
    for (const char *fault : {"eio-open", "eio-readlink", "eio-stat"}) {
        for (const char *destination : {"old.rbf", "link.rbf"}) {
            SCOPED_TRACE(std::string(fault) + " on " + destination);
            // Emptied for each pair of fault and destination, which also removes the in.dsk from
            // SetUp; it is written again below.
            fs::remove_all(dir_);
            fs::create_directory(dir_);
            write_file(at("in.dsk"), random_bytes(TOTAL_BYTES, 62));
            write_file(at("old.rbf"), "old");
            // A mode unlike the usual 0644, so that a file put in its place with default
            // permissions would show.
            fs::permissions(at("old.rbf"), fs::perms(0600));
            fs::create_symlink("old.rbf", at("link.rbf"));

            const outcome result = run({"in.dsk", destination, "-o"}, fault);
            EXPECT_EQ(result.status, 1);
            EXPECT_EQ(result.out, NO_DESTINATION);
            EXPECT_EQ(read_file(at("old.rbf")), "old");
            EXPECT_EQ(fs::status(at("old.rbf")).permissions(), fs::perms(0600));
            EXPECT_TRUE(fs::is_symlink(at("link.rbf")));
            EXPECT_EQ(listing(), (std::vector<std::string>{"in.dsk", "link.rbf", "old.rbf"}));
        }
    }
}

TEST_F(PosixFault, ModesNeedNoChangeAfterCreation)
{
    // None of these modes has a write bit for group or others, so a umask of 022 takes nothing
    // from them at creation: 0640 & ~022 is still 0640.
    for (const int mode : {0644, 0640, 0604}) {
        // The trace shows the mode in decimal: 0644 appears as 420.
        SCOPED_TRACE(mode);
        write_file(at("old.rbf"), "old");
        fs::permissions(at("old.rbf"), fs::perms(mode));
        EXPECT_EQ(run({"in.dsk", "old.rbf", "-o"}, "nochmod").status, 0);
        EXPECT_EQ(fs::status(at("old.rbf")).permissions(), fs::perms(mode));
        fs::remove(at("old.rbf"));
    }
    EXPECT_EQ(run({"in.dsk", "new.rbf", "-o"}, "nochmod").status, 0);
    // This expects a umask of 022: 0666 & ~022 is 0644.
    EXPECT_EQ(fs::status(at("new.rbf")).permissions(), fs::perms(0644));
}

TEST_F(PosixFault, AFatalSignalLeavesNoFileBehind)
{
    const bytes old = random_bytes(TOTAL_BYTES, 63);
    // Written once for all 16 runs, since none of them may change it.
    write_file(at("old.rbf"), old);
    const struct {
        const char *faults;
        bool named; // whether the new file has a name while it is flushed
    } kinds[] = {{"pause-fsync", false}, {"pause-fsync,notmpfile", true}};
    for (const auto &kind : kinds) {
        for (const int signal_number : {SIGHUP, SIGINT, SIGQUIT, SIGTERM}) {
            for (const char *destination : {"old.rbf", "new.rbf"}) {
                SCOPED_TRACE(std::string(kind.faults) + " " + strsignal(signal_number) + " " + destination);
                // A mark left by the run before would end the wait at once, and the signal could
                // arrive before the flush.
                fs::remove(base_ / "mark");
                const running started =
                    start_program(shared_program(), {"in.dsk", destination, "-o"}, with_shim(kind.faults));
                ASSERT_TRUE(wait_for_file(base_ / "mark")); // inside its flush
                // Two names are in.dsk and old.rbf; the third is the new file's own while it is
                // being written.
                EXPECT_EQ(listing().size(), kind.named ? 3U : 2U);
                kill(started.pid, signal_number);
                const outcome result = finish_program(started);
                // The program must die of the signal itself, so that its parent sees that, and not
                // exit with a status after cleaning up.
                EXPECT_EQ(result.signal, signal_number);
                EXPECT_EQ(read_file(at("old.rbf")), old);
                EXPECT_EQ(listing(), (std::vector<std::string>{"in.dsk", "old.rbf"}));
            }
        }
    }
}

} // namespace
