// The replace on a FAT file system, the kind on the SD cards and USB sticks
// that disk images are carried on: no unnamed files, no links, no owners,
// modes or extended attributes, and through FUSE no change of a file's
// length at all, not even to the one it has. A FAT image is mounted over
// the scratch directory: through the kernel where a loop device may be
// mounted, or else through fusefat, where no mount is allowed.
#include "image_conversion/image_conversion.h"
#include "messages.h"
#include "test_image.h"
#include "tool_harness.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <thread>

#include <linux/magic.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/vfs.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// A tail after the image: 41 tracks, as a 40-track image is converted whole.
constexpr std::size_t LONGER_IMAGE = 41 * 16 * 256;
constexpr std::uintmax_t FAT_BYTES = 40U << 20U; // sparse: it costs little disk
constexpr int MOUNT_WAITS = 1000;                // of 10 ms each, for fusefat to mount

// fusefat serves the mount for as long as it runs, and must not outlive the
// test, whatever ends it: it unmounts when its parent is gone.
void die_with_parent()
{
    (void)prctl(PR_SET_PDEATHSIG, SIGTERM);
}

bool has_ended(pid_t pid)
{
    siginfo_t info{};
    return waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid != 0;
}

bool file_system_is(const fs::path &path, long type)
{
    struct statfs system = {};
    return statfs(path.c_str(), &system) == 0 && static_cast<long>(system.f_type) == type;
}

class PosixFat : public ScratchDirectory {
  protected:
    void SetUp() override
    {
        if (!native()) {
            GTEST_SKIP() << "a FAT file system mounted for a Linux process";
        }
        // Where a mount namespace may be made, the mount is made in one of
        // this process's own, and goes with it even if it dies.
        if (unshare(CLONE_NEWNS) == 0) {
            (void)mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr);
        }
        ScratchDirectory::SetUp();
        // FAT32, as SD cards and USB sticks are formatted.
        const fs::path image = base_ / "fat.img";
        {
            std::ofstream made(image, std::ios::binary);
        }
        fs::resize_file(image, FAT_BYTES);
        const outcome formatted = system_program({"mkfs.vfat", "-F", "32", image.string()});
        if (formatted.status != 0) {
            GTEST_SKIP() << "no FAT file system can be made here (mkfs.vfat, from dosfstools): " << formatted.err;
        }
        const outcome mounted = system_program({"mount", "-t", "vfat", "-o", "loop", image.string(), dir_.string()});
        if (mounted.status == 0) {
            how_ = "umount";
            ASSERT_TRUE(file_system_is(dir_, MSDOS_SUPER_MAGIC)) << "mounted, but not as FAT";
            return;
        }
        run_options options;
        options.in_child = die_with_parent;
        fusefat_ = start_program({"", "fusefat"}, {"-f", "-o", "rw+", image.string(), dir_.string()}, options);
        for (int wait = 0; wait < MOUNT_WAITS && !has_ended(fusefat_.pid); ++wait) {
            if (file_system_is(dir_, FUSE_SUPER_MAGIC)) {
                how_ = "fusermount";
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        const outcome fuse = stop_fusefat();
        GTEST_SKIP() << "FAT can be mounted neither through a loop device (" << mounted.err
                     << ") nor through fusefat (status " << fuse.status << ": " << fuse.err << ")";
    }

    void TearDown() override
    {
        if (how_ == "umount" && unmount({"umount"}).status != 0) {
            (void)unmount({"umount", "-l"});
        }
        if (how_ == "fusermount" && unmount({"fusermount", "-u"}).status != 0) {
            (void)unmount({"fusermount", "-u", "-z"});
        }
        (void)stop_fusefat();
        ScratchDirectory::TearDown();
    }

    // A program of the system's, found also where Debian keeps root's.
    outcome system_program(const std::vector<std::string> &words) const
    {
        run_options options;
        const char *path = std::getenv("PATH");
        options.environment = {"PATH=" + std::string(path != nullptr ? path : "/usr/bin:/bin") + ":/usr/sbin:/sbin"};
        return run_program({"", "/usr/bin/env"}, words, options);
    }

    outcome unmount(std::vector<std::string> words) const
    {
        words.push_back(dir_.string());
        return system_program(words);
    }

    // Ends fusefat, which unmounts what it still serves as it goes.
    outcome stop_fusefat()
    {
        outcome ended;
        if (fusefat_.pid > 0) {
            (void)kill(fusefat_.pid, SIGTERM);
            ended = finish_program(fusefat_);
            fusefat_ = {};
        }
        return ended;
    }

    // The FAT directory emptied: a file on FAT through FUSE cannot be cut,
    // so none is written over.
    void empty_directory() const
    {
        for (const auto &entry : fs::directory_iterator(dir_)) {
            fs::remove(entry.path());
        }
    }

    outcome shell(const std::string &script) const
    {
        return run_program({"", "/bin/sh"}, {"-c", script, "sh", skewdisk_program().exe});
    }

    std::string how_; // the command that unmounts it, once mounted
    running fusefat_;
};

TEST_F(PosixFat, EveryDestinationIsReplacedWhole)
{
    const struct {
        const char *name;
        const char *script; // run in the FAT directory, the program as $1
        const char *source;
        std::size_t source_size;
        const char *written;  // the file that gets the image
        bool old_destination; // written holds another file first
    } cases[] = {
        {"a new file", R"("$1" in.dsk new.rbf -o)", "in.dsk", TOTAL_BYTES, "new.rbf", false},
        {"over a longer file", R"("$1" in.dsk old.rbf -o)", "in.dsk", TOTAL_BYTES, "old.rbf", true},
        {"in place", R"("$1" disk.dsk disk.dsk -o)", "disk.dsk", TOTAL_BYTES, "disk.dsk", false},
        {"in place, with tracks past the 35th", R"("$1" long.dsk long.dsk -o)", "long.dsk", LONGER_IMAGE, "long.dsk",
         false},
        {"written through standard output", R"("$1" in.dsk /dev/stdout -o > out.rbf)", "in.dsk", TOTAL_BYTES, "out.rbf",
         false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        empty_directory();
        const bytes source = random_bytes(c.source_size, 81);
        write_file(at(c.source), source);
        std::vector<std::string> names{c.source};
        if (c.old_destination) {
            write_file(at(c.written), random_bytes(LONGER_IMAGE, 82));
            names.emplace_back(c.written);
        }
        const bool in_place = std::string(c.source) == c.written;
        if (!in_place && !c.old_destination) {
            names.emplace_back(c.written);
        }
        std::sort(names.begin(), names.end());

        const outcome result = shell(c.script);
        EXPECT_EQ(result.status, 0);
        EXPECT_EQ(result.out, "");
        const bytes rest = in_place ? source.substr(TOTAL_BYTES) : "";
        EXPECT_TRUE(read_file(at(c.written)) == converted(source, true) + rest) << "not the whole image";
        EXPECT_EQ(listing(), names);

        // And back, in place, to the very bytes it began as.
        const outcome back = shell(std::string(R"("$1" )") + c.written + " " + c.written + " -a");
        EXPECT_EQ(back.status, 0);
        EXPECT_EQ(back.out, "");
        EXPECT_TRUE(read_file(at(c.written)) == source) << "not the bytes it began as";
        EXPECT_EQ(listing(), names);
    }
}

TEST_F(PosixFat, AFailedWriteLeavesTheOldFileAndNoOther)
{
    // Here the new file has a name while it is written, and must go.
    const bytes source = random_bytes(LONGER_IMAGE, 83);
    const bytes old = random_bytes(1000, 84);
    for (const char *destination : {"new.rbf", "old.rbf", "disk.dsk"}) {
        SCOPED_TRACE(destination);
        empty_directory();
        write_file(at("disk.dsk"), source);
        write_file(at("old.rbf"), old);
        run_options options;
        options.file_size_limit = 4096;
        const outcome result = run_program(skewdisk_program(), {"disk.dsk", destination, "-o"}, options);
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(result.out, NO_WRITE);
        EXPECT_TRUE(read_file(at("disk.dsk")) == source) << "the source changed";
        EXPECT_TRUE(read_file(at("old.rbf")) == old) << "the old file changed";
        EXPECT_EQ(listing(), (std::vector<std::string>{"disk.dsk", "old.rbf"}));
    }
}

} // namespace
