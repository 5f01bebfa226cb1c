// End-to-end tests of how the destination is resolved and written on a
// POSIX system: magic links, pipes, in-place images with more after them,
// the kernel's limits on names, and faults injected by a preloaded shim.
#include "image_conversion.h"
#include "test_image.h"
#include "tool_harness.h"

#include <chrono>
#include <csignal>
#include <cstring>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const std::string NO_DESTINATION = "\nERROR! Unable to Open Destination File.\n";
const std::string NO_WRITE = "\nERROR! Unable to Write Destination File Write.\n";
constexpr std::size_t FORTY_TRACKS = 40 * 16 * 256;

class Posix : public ScratchDirectory {
  protected:
    void SetUp() override
    {
        if (!native()) {
            GTEST_SKIP() << "POSIX names, descriptors and signals";
        }
        ScratchDirectory::SetUp();
    }

    outcome run(const std::vector<std::string> &args, const run_options &options = {}) const
    {
        return run_program(skewdisk_program(), args, options);
    }

    // A shell script, with the program under test as $1.
    outcome shell(const std::string &script) const
    {
        return run_program({"", "/bin/sh"}, {"-c", script, "sh", skewdisk_program().exe});
    }
};

TEST_F(Posix, MagicLinksAreWrittenThroughAsCpWritesThem)
{
    const bytes a = random_bytes(TOTAL_BYTES, 51);
    const bytes b = random_bytes(TOTAL_BYTES, 52);
    write_file(at("a.dsk"), a);
    write_file(at("b.dsk"), b);
    // Two conversions into one open file: the second replaces the first in
    // that very file, and no other file appears.
    for (const char *script : {
             R"({ "$1" a.dsk /dev/stdout -o; "$1" b.dsk /dev/stdout -o; } > both.bin)",
             R"({ "$1" a.dsk /dev/fd/3 -o; "$1" b.dsk /dev/fd/3 -o; } 3> both.bin)",
             R"({ "$1" a.dsk /proc/self/fd/3 -o; "$1" b.dsk /proc/self/fd/3 -o; } 3> both.bin)",
         }) {
        SCOPED_TRACE(script);
        const outcome result = shell(script);
        EXPECT_EQ(result.status, 0);
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(read_file(at("both.bin")), converted(b, true));
        EXPECT_EQ(listing(), (std::vector<std::string>{"a.dsk", "b.dsk", "both.bin"}));
        fs::remove(at("both.bin"));
    }
}

TEST_F(Posix, AReaderThatStopsEarlyIsAFailedWrite)
{
    write_file(at("in.dsk"), random_bytes(TOTAL_BYTES, 53));
    const struct {
        const char *name;
        const char *script;
        std::string out;
    } cases[] = {
        {"pipe", R"({ "$1" in.dsk /dev/stdout -o; echo $? > status; } | head -c 10 > /dev/null)", ""},
        {"FIFO", R"(mkfifo f && { head -c 10 f > /dev/null & "$1" in.dsk f -o; echo $? > status; wait; rm f; })",
         NO_WRITE},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const outcome result = shell(c.script);
        EXPECT_EQ(result.status, 0);
        EXPECT_EQ(result.out, c.out);
        EXPECT_EQ(read_file(at("status")), "1\n");
        fs::remove(at("status"));
        EXPECT_EQ(listing(), std::vector<std::string>{"in.dsk"});
    }
}

TEST_F(Posix, InPlaceALongerImageKeepsEveryByte)
{
    const bytes original = random_bytes(FORTY_TRACKS, 54);
    const struct {
        const char *source;
        const char *destination;
    } cases[] = {
        {"disk.dsk", "disk.dsk"},  {"disk.dsk", "./disk.dsk"}, {"disk.dsk", "alias.dsk"}, // a symbolic link to it
        {"alias.dsk", "disk.dsk"}, {"disk.dsk", "hard.dsk"}, // another name of the same file
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.source) + " to " + c.destination);
        fs::remove_all(dir_);
        fs::create_directory(dir_);
        write_file(at("disk.dsk"), original);
        fs::create_symlink("disk.dsk", at("alias.dsk"));
        fs::create_hard_link(at("disk.dsk"), at("hard.dsk"));

        EXPECT_EQ(run({c.source, c.destination, "-o"}).status, 0);
        const bytes result = read_file(at(c.destination));
        ASSERT_EQ(result.size(), FORTY_TRACKS);
        EXPECT_EQ(result.substr(0, TOTAL_BYTES), converted(original, true));
        EXPECT_EQ(result.substr(TOTAL_BYTES), original.substr(TOTAL_BYTES));
        EXPECT_EQ(run({c.destination, c.destination, "-a"}).status, 0);
        EXPECT_EQ(read_file(at(c.destination)), original);
        EXPECT_TRUE(fs::is_symlink(at("alias.dsk")));
        EXPECT_EQ(listing(), (std::vector<std::string>{"alias.dsk", "disk.dsk", "hard.dsk"}));
    }
    // Another file still gets the image alone.
    EXPECT_EQ(run({"disk.dsk", "other.rbf", "-o"}).status, 0);
    EXPECT_EQ(fs::file_size(at("other.rbf")), TOTAL_BYTES);
}

// Makes a chain of count links, link1 to link<count>, ending at target.
void make_chain(const fs::path &dir, int count)
{
    for (int i = 1; i <= count; ++i) {
        const std::string next = i == count ? "target.rbf" : "link" + std::to_string(i + 1);
        fs::create_symlink(next, dir / ("link" + std::to_string(i)));
    }
}

TEST_F(Posix, NamesFollowTheKernelsLimits)
{
    const bytes source = random_bytes(TOTAL_BYTES, 55);
    write_file(at("in.dsk"), source);
    // The kernel follows 40 links and no more.
    for (const int count : {40, 41}) {
        SCOPED_TRACE(count);
        const fs::path chain = at("chain" + std::to_string(count));
        fs::create_directory(chain);
        write_file(chain / "target.rbf", "old");
        make_chain(chain, count);
        const outcome result = run({"in.dsk", "chain" + std::to_string(count) + "/link1", "-o"});
        EXPECT_EQ(result.status, count == 40 ? 0 : 1);
        EXPECT_EQ(result.out, count == 40 ? "" : NO_DESTINATION);
        EXPECT_EQ(read_file(chain / "target.rbf"), count == 40 ? converted(source, true) : "old");
        EXPECT_TRUE(fs::is_symlink(chain / "link1"));
    }

    // A name too long for the file system is refused before anything is made.
    const auto before = listing();
    const outcome long_name = run({"in.dsk", std::string(256, 'n'), "-o"});
    EXPECT_EQ(long_name.out, NO_DESTINATION);
    EXPECT_EQ(listing(), before);
}

TEST_F(Posix, APathNearTheLongestAllowedWorks)
{
    write_file(at("in.dsk"), random_bytes(TOTAL_BYTES, 56));
    // Made one level at a time, as the whole path from / would be too long.
    const std::string level(200, 'd');
    const std::string name = "out.rbf";
    std::vector<int> levels{open(dir_.c_str(), O_RDONLY | O_DIRECTORY)};
    std::string relative;
    while (PATH_MAX - 1 - relative.size() - name.size() - 1 > NAME_MAX) {
        ASSERT_EQ(mkdirat(levels.back(), level.c_str(), 0755), 0);
        levels.push_back(openat(levels.back(), level.c_str(), O_RDONLY | O_DIRECTORY));
        relative += level + "/";
    }
    const std::string last(PATH_MAX - 1 - relative.size() - name.size() - 1, 'e');
    ASSERT_EQ(mkdirat(levels.back(), last.c_str(), 0755), 0);
    levels.push_back(openat(levels.back(), last.c_str(), O_RDONLY | O_DIRECTORY));
    relative += last + "/" + name;
    ASSERT_EQ(relative.size(), static_cast<std::size_t>(PATH_MAX - 1));

    const outcome result = run({"in.dsk", relative, "-o"});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, "");
    struct stat made {};
    EXPECT_EQ(fstatat(levels.back(), name.c_str(), &made, 0), 0);
    EXPECT_EQ(made.st_size, static_cast<off_t>(TOTAL_BYTES));

    // Taken down as it was made: too deep for the scratch directory's removal.
    (void)unlinkat(levels.back(), name.c_str(), 0);
    for (std::size_t i = levels.size() - 1; i > 0; --i) {
        close(levels[i]);
        (void)unlinkat(levels[i - 1], i == levels.size() - 1 ? last.c_str() : level.c_str(), AT_REMOVEDIR);
    }
    close(levels[0]);
}

} // namespace
