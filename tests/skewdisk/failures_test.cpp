// End-to-end tests of the failures a user can act on: each keeps its fixed
// line on standard output, and with --verbose adds on standard error the
// file and the system's reason, as Unix tools say it; nothing is written.
#include "image_conversion/disk_geometry.h"
#include "messages.h"
#include "tool_harness.h"

#include <grp.h>
#include <unistd.h>

namespace {

// What the failure must say: its fixed line, and with --verbose the file
// and the reason.
struct failure {
    const char *name;
    std::vector<std::string> args;
    std::string out;
    std::string reason; // the second line, on standard error
};

class Failures : public ScratchDirectory {
  protected:
    void SetUp() override
    {
        ScratchDirectory::SetUp();
        write_file(at("in.dsk"), random_bytes(TOTAL_BYTES, 61));
        write_file(at("short.dsk"), random_bytes(1000, 62));
        write_file(at("x.rbf"), "old");
        fs::create_directory(at("indir"));
        fs::create_directory(at("outdir"));
    }

    // Runs the case without --verbose, then with -v and --verbose: the
    // same status and standard output each time, the reason only with them,
    // and not a file changed.
    void expect_told(const failure &c, const run_options &options = {}) const
    {
        SCOPED_TRACE(c.name);
        const auto before = listing();
        const bytes old = read_file(at("x.rbf"));
        for (const char *verbose : {"", "-v", "--verbose"}) {
            SCOPED_TRACE(verbose);
            std::vector<std::string> args = c.args;
            if (verbose[0] != '\0') {
                args.insert(args.begin(), verbose);
            }
            const outcome result = run_program(skewdisk_program(), args, options);
            EXPECT_EQ(result.status, 1);
            EXPECT_EQ(result.out, printed(c.out));
            EXPECT_EQ(result.err, verbose[0] != '\0' ? printed("skewdisk: " + c.reason + "\n") : "");
            EXPECT_EQ(listing(), before);
            EXPECT_EQ(read_file(at("x.rbf")), old);
            EXPECT_TRUE(fs::is_empty(at("outdir")));
        }
    }
};

TEST_F(Failures, EachSaysWhyWithVerbose)
{
    const std::vector<failure> cases = {
        {"missing source", {"nosuch.dsk", "out.rbf", "-o"}, NO_SOURCE, "nosuch.dsk: No such file or directory"},
        // Windows will not open a directory as a file at all; POSIX opens
        // it, and refuses to read it.
        {"source a directory",
         {"indir", "out.rbf", "-a"},
         windows_build() ? NO_SOURCE : NO_READ,
         "indir: Is a directory"},
        {"source too short",
         {"short.dsk", "out.rbf", "-o"},
         NO_READ,
         "short.dsk: it holds 1,000 bytes, and a disk image 143,360"},
        {"missing folder for the destination",
         {"in.dsk", "nowhere/out.rbf", "-o"},
         NO_DESTINATION,
         "nowhere/out.rbf: No such file or directory"},
        {"destination a directory", {"in.dsk", "outdir", "-o"}, NO_DESTINATION, "outdir: Is a directory"},
    };
    for (const failure &c : cases) {
        expect_told(c);
    }
    // Windows has no file names with controls of ASCII in them.
    if (!windows_build()) {
        expect_told({"a name of controls",
                     {"no\x1b[2J\xc2\x9b\x9b\xc4\x80.dsk", "out.rbf", "-o"},
                     NO_SOURCE,
                     "no?[2J??\xc4\x80.dsk: No such file or directory"});
    }
}

TEST_F(Failures, AWriteThatFailsSaysWhy)
{
    if (!native() || !fs::exists("/dev/full")) {
        GTEST_SKIP() << "needs /dev/full";
    }
    expect_told({"a full disk", {"in.dsk", "/dev/full", "-o"}, NO_WRITE, "/dev/full: No space left on device"});
    run_options limited;
    limited.file_size_limit = 65536;
    expect_told({"a file size limit", {"in.dsk", "x.rbf", "-o"}, NO_WRITE, "x.rbf: File too large"}, limited);
}

// The ordinary user that a child drops to when the tests run as root, as
// CI does: root may write any file.
constexpr uid_t ORDINARY_USER = 65534; // nobody
constexpr gid_t ORDINARY_GROUP = 65534;
constexpr int COULD_NOT_DROP = 125;

void become_ordinary_user()
{
    if (geteuid() == 0 && (setgroups(0, nullptr) != 0 || setgid(ORDINARY_GROUP) != 0 || setuid(ORDINARY_USER) != 0)) {
        _exit(COULD_NOT_DROP);
    }
}

TEST_F(Failures, PermissionDeniedSaysWhy)
{
    run_options ordinary;
    if (native()) {
        // The user must reach the scratch directory, and may write nothing in it.
        fs::permissions(base_, fs::perms(0755));
        fs::permissions(dir_, fs::perms(0755));
        ordinary.in_child = become_ordinary_user;
        const outcome probe = run_program(skewdisk_program(), {}, ordinary);
        if (probe.status == COULD_NOT_DROP || probe.status == 127) {
            GTEST_SKIP() << "cannot run skewdisk as an ordinary user here (status " << probe.status << ")";
        }
    }
    // Read-only, which Windows, under Wine too, holds as the file's
    // read-only attribute.
    fs::permissions(at("x.rbf"), fs::perms(0444));
    expect_told({"destination read-only", {"in.dsk", "x.rbf", "-o"}, NO_DESTINATION, "x.rbf: Permission denied"},
                ordinary);
    if (native()) {
        fs::permissions(at("in.dsk"), fs::perms(0));
        expect_told({"source unreadable", {"in.dsk", "out.rbf", "-o"}, NO_SOURCE, "in.dsk: Permission denied"},
                    ordinary);
        fs::permissions(at("in.dsk"), fs::perms(0644));
        // A file that anyone may write, in a directory that this user may
        // not: what refused is the directory, which is named, whole.
        // A link names the directory of the file it leads to.
        write_file(at("open.rbf"), "old");
        fs::permissions(at("open.rbf"), fs::perms(0666));
        fs::create_directory(at("other"));
        write_file(at("other/open.rbf"), "old");
        fs::permissions(at("other/open.rbf"), fs::perms(0666));
        fs::create_symlink("other/open.rbf", at("link.rbf"));
        const std::string directory = fs::canonical(dir_).string();
        const std::vector<failure> refused = {
            {"destination in a directory that may not be written",
             {"in.dsk", "open.rbf", "-o"},
             NO_DESTINATION,
             "open.rbf: cannot be replaced in its directory, " + directory + ": Permission denied"},
            {"destination reached through a link",
             {"in.dsk", "link.rbf", "-o"},
             NO_DESTINATION,
             "link.rbf: cannot be replaced in its directory, " + directory + "/other: Permission denied"},
            {"new destination",
             {"in.dsk", "new.rbf", "-o"},
             NO_DESTINATION,
             "new.rbf: cannot be created in its directory, " + directory + ": Permission denied"},
        };
        // The directories refuse their owner too, where the tests run as an
        // ordinary user and there is no one to drop to.
        fs::permissions(at("other"), fs::perms(0555));
        fs::permissions(dir_, fs::perms(0555));
        for (const failure &c : refused) {
            expect_told(c, ordinary);
        }
        fs::permissions(dir_, fs::perms(0755));
        fs::permissions(at("other"), fs::perms(0755));
        EXPECT_EQ(read_file(at("open.rbf")), "old");
        EXPECT_EQ(read_file(at("other/open.rbf")), "old");
    }
}

} // namespace
