// End-to-end tests of how the destination is resolved and written on a
// POSIX system: magic links, pipes, in-place images with more after them
// and holes in them, writers at once, dangling links, bind mounts, and the
// kernel's limits on names.
#include "image_conversion/image_conversion.h"
#include "messages.h"
#include "test_image.h"
#include "tool_harness.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fstream>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// A tail after the image: 41 tracks, as a 40-track image is converted whole.
constexpr std::size_t LONGER_IMAGE = 41 * 16 * 256;

class Posix : public ScratchDirectory {
  protected:
    void SetUp() override
    {
        if (!native()) {
            GTEST_SKIP() << through_runner() << ", not as the POSIX processes these tests send signals to";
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
    for (const std::string script : {
             R"({ "$1" a.dsk /dev/stdout -o; "$1" b.dsk /dev/stdout -o; } > both.bin)",
             R"({ "$1" a.dsk /dev/fd/3 -o; "$1" b.dsk /dev/fd/3 -o; } 3> both.bin)",
             R"({ "$1" a.dsk /proc/self/fd/3 -o; "$1" b.dsk /proc/self/fd/3 -o; } 3> both.bin)",
         }) {
        SCOPED_TRACE(script);
        if (script.find("/proc") != std::string::npos && !fs::exists("/proc/self/fd")) {
            continue; // Linux has these links, macOS and the BSDs have none
        }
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
    const bytes original = random_bytes(LONGER_IMAGE, 54);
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
        ASSERT_EQ(result.size(), LONGER_IMAGE);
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

TEST_F(Posix, FilesOverTwoGigabytesAreFilesToo)
{
    // Sparse, so that they cost no disk: 32-bit programs built without
    // large-file support cannot even ask after them.
    constexpr std::uintmax_t BIG = 3ULL << 30U;
    const bytes image = random_bytes(TOTAL_BYTES, 57);
    write_file(at("big.dsk"), image);
    fs::resize_file(at("big.dsk"), BIG);
    write_file(at("big.rbf"), "old");
    fs::resize_file(at("big.rbf"), BIG);
    fs::permissions(at("big.rbf"), fs::perms(0640));

    EXPECT_EQ(run({"big.dsk", "big.rbf", "-o"}).status, 0);
    EXPECT_EQ(read_file(at("big.rbf")), converted(image, true));
    EXPECT_EQ(fs::status(at("big.rbf")).permissions(), fs::perms(0640));
}

TEST_F(Posix, InPlaceTheHolesOfASparseImageStayHoles)
{
    // Sparse, as a large disk image made with truncate(1) is: 256 MiB that
    // cost no disk, with data only at its start and at its end.
    constexpr off_t BIG = off_t{256} << 20U;
    const bytes start = random_bytes(LONGER_IMAGE, 58);
    const bytes end = random_bytes(4096, 59);
    write_file(at("disk.dsk"), start);
    fs::resize_file(at("disk.dsk"), BIG - 4096);
    {
        std::ofstream out(at("disk.dsk"), std::ios::binary | std::ios::app);
        out.write(end.data(), static_cast<std::streamsize>(end.size()));
    }
    const auto allocated = [this] {
        struct stat file = {};
        return stat(at("disk.dsk").c_str(), &file) == 0 ? static_cast<off_t>(file.st_blocks) * 512 : -1;
    };
    if (allocated() > BIG / 2) {
        GTEST_SKIP() << "the file system of " << dir_.string()
                     << " keeps no holes: a 256 MiB file of 164 KiB of data has " << allocated() << " bytes allocated";
    }

    EXPECT_EQ(run({"disk.dsk", "disk.dsk", "-o"}).status, 0);
    EXPECT_EQ(fs::file_size(at("disk.dsk")), static_cast<std::uintmax_t>(BIG));
    EXPECT_LT(allocated(), BIG / 2);
    std::ifstream in(at("disk.dsk"), std::ios::binary);
    bytes head(LONGER_IMAGE, '\0');
    bytes tail(end.size(), '\0');
    in.read(head.data(), static_cast<std::streamsize>(head.size()));
    in.seekg(BIG - static_cast<off_t>(end.size()));
    in.read(tail.data(), static_cast<std::streamsize>(tail.size()));
    EXPECT_EQ(head.substr(0, TOTAL_BYTES), converted(start, true));
    EXPECT_EQ(head.substr(TOTAL_BYTES), start.substr(TOTAL_BYTES));
    EXPECT_EQ(tail, end);
}

TEST_F(Posix, WritersAtOnceAllSucceedAndTheLastWinsWhole)
{
    for (const int count : {8, 32}) {
        for (const bool existing : {false, true}) {
            SCOPED_TRACE(std::to_string(count) +
                         (existing ? " writers to an existing file" : " writers to a new name"));
            fs::remove_all(dir_);
            fs::create_directory(dir_);
            std::vector<std::string> names;
            std::vector<bytes> images;
            for (int i = 0; i < count; ++i) {
                names.push_back("s" + std::to_string(i) + ".dsk");
                const bytes source = random_bytes(TOTAL_BYTES, 100 + static_cast<unsigned>(i));
                write_file(at(names.back()), source);
                images.push_back(converted(source, true));
            }
            if (existing) {
                write_file(at("same.rbf"), "old");
            }
            std::vector<running> writers;
            for (const std::string &name : names) {
                writers.push_back(start_program(skewdisk_program(), {name, "same.rbf", "-o"}));
            }
            for (const running &writer : writers) {
                const outcome result = finish_program(writer);
                EXPECT_EQ(result.status, 0);
                EXPECT_EQ(result.out, "");
            }
            const bytes result = read_file(at("same.rbf"));
            EXPECT_NE(std::find(images.begin(), images.end(), result), images.end()) << "not one writer's whole image";
            names.emplace_back("same.rbf");
            std::sort(names.begin(), names.end());
            EXPECT_EQ(listing(), names);
        }
    }
}

// Makes a chain of count links, link1 to link<count>, ending at target.
void make_chain(const fs::path &dir, int count)
{
    for (int i = 1; i <= count; ++i) {
        const std::string next = i == count ? "target.rbf" : "link" + std::to_string(i + 1);
        fs::create_symlink(next, dir / ("link" + std::to_string(i)));
    }
}

// Whether the process has ended, without reaping it: finish_program does.
bool has_ended(const running &started)
{
    siginfo_t info{};
    return waitid(P_PID, static_cast<id_t>(started.pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid != 0;
}

// An open file read from its start as a reader reads it, a little at a
// time, so that it is held open across many reads.
bool read_slowly(int fd, bytes &contents)
{
    contents.clear();
    char chunk[4096];
    ssize_t got = 0;
    while ((got = pread(fd, chunk, sizeof chunk, static_cast<off_t>(contents.size()))) > 0) {
        contents.append(chunk, static_cast<std::size_t>(got));
    }
    return got == 0;
}

// Each file that a reader has found under the name, held open with what
// it read there first.
struct held_file {
    int fd = -1;
    ino_t inode = 0;
    bytes contents;
};

struct reader_counts {
    int reads = 0;
    int unreadable = 0;
    int not_an_image = 0;
    int changed = 0; // files that read otherwise later
};

// One read of the file under path. A file seen there before must read as
// it did; one not seen yet is held open, to be read again at the end.
void read_name(const fs::path &path, const std::vector<bytes> &images, std::vector<held_file> &held,
               reader_counts &counts)
{
    held_file now;
    struct stat file = {};
    ++counts.reads;
    now.fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (now.fd < 0 || fstat(now.fd, &file) != 0 || !read_slowly(now.fd, now.contents)) {
        ++counts.unreadable;
        if (now.fd >= 0) {
            close(now.fd);
        }
        return;
    }
    if (std::find(images.begin(), images.end(), now.contents) == images.end()) {
        ++counts.not_an_image;
    }
    now.inode = file.st_ino;
    const auto seen =
        std::find_if(held.begin(), held.end(), [&now](const held_file &other) { return other.inode == now.inode; });
    if (seen == held.end()) {
        held.push_back(now);
        return;
    }
    if (seen->contents != now.contents) {
        ++counts.changed;
    }
    close(now.fd);
}

// Every held file read again, and closed.
void read_held_again(std::vector<held_file> &held, reader_counts &counts)
{
    for (const held_file &file : held) {
        bytes again;
        if (!read_slowly(file.fd, again) || again != file.contents) {
            ++counts.changed;
        }
        close(file.fd);
    }
    held.clear();
}

TEST_F(Posix, AReaderAmongWritersAtOnceSeesOnlyWholeImages)
{
    // A writer that opens the old file just before another puts its own in
    // place holds a file that no longer has the name: writing through that
    // would change what a reader holds open, and report a success that no
    // one can see. Each round starts with one writer's image in place, so
    // that every writer finds a file there, and the name is never missing.
    // The reader holds that file from before any writer starts, and every
    // file it finds after it, to the end of the round. Half the writers
    // name the destination through a chain of links, which is followed
    // after the opening: another writer's file most often comes in there.
    constexpr int WRITERS = 16;
    constexpr int ROUNDS = 8;
    constexpr int LINKS = 20;
    std::vector<std::string> names;
    std::vector<bytes> images;
    for (int i = 0; i < WRITERS; ++i) {
        names.push_back("s" + std::to_string(i) + ".dsk");
        const bytes source = random_bytes(TOTAL_BYTES, 200 + static_cast<unsigned>(i));
        write_file(at(names.back()), source);
        images.push_back(converted(source, true));
    }
    make_chain(dir_, LINKS);
    for (int round = 0; round < ROUNDS; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        write_file(at("target.rbf"), images[static_cast<std::size_t>(round % WRITERS)]);
        std::vector<held_file> held;
        reader_counts counts;
        read_name(at("target.rbf"), images, held, counts);
        std::vector<running> writers;
        for (std::size_t i = 0; i < names.size(); ++i) {
            writers.push_back(start_program(skewdisk_program(), {names[i], i % 2 == 0 ? "target.rbf" : "link1", "-o"}));
        }
        // Read on until every writer has ended, and once more after that.
        for (bool all_ended = false; !all_ended;) {
            all_ended = std::all_of(writers.begin(), writers.end(), has_ended);
            read_name(at("target.rbf"), images, held, counts);
        }
        read_held_again(held, counts);
        EXPECT_EQ(counts.unreadable, 0) << "of " << counts.reads << " reads";
        EXPECT_EQ(counts.not_an_image, 0) << "of " << counts.reads << " reads, not one writer's whole image";
        EXPECT_EQ(counts.changed, 0) << "files held open, changed under the reader";
        for (const running &writer : writers) {
            const outcome result = finish_program(writer);
            EXPECT_EQ(result.status, 0);
            EXPECT_EQ(result.out, "");
        }
        const bytes last = read_file(at("target.rbf"));
        EXPECT_NE(std::find(images.begin(), images.end(), last), images.end()) << "not one writer's whole image";
        std::vector<std::string> expected = names;
        expected.emplace_back("target.rbf");
        for (int link = 1; link <= LINKS; ++link) {
            expected.push_back("link" + std::to_string(link));
        }
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(listing(), expected);
    }
}

TEST_F(Posix, ADanglingLinkGetsItsFileOnlyWhole)
{
    // With few descriptors to spare the run fails somewhere on its way,
    // and must have made nothing by then.
    const bytes source = random_bytes(TOTAL_BYTES, 64);
    for (int limit = 4; limit <= 12; ++limit) {
        SCOPED_TRACE("ulimit -n " + std::to_string(limit));
        fs::remove_all(dir_);
        fs::create_directory(dir_);
        write_file(at("in.dsk"), source);
        fs::create_symlink("target.rbf", at("link.rbf"));
        const outcome result = shell("ulimit -n " + std::to_string(limit) + R"( && exec "$1" in.dsk link.rbf -o)");
        if (result.status == 0) {
            EXPECT_EQ(read_file(at("target.rbf")), converted(source, true));
            EXPECT_EQ(listing(), (std::vector<std::string>{"in.dsk", "link.rbf", "target.rbf"}));
        } else {
            // A dynamically linked build may not even start (status 127).
            EXPECT_EQ(listing(), (std::vector<std::string>{"in.dsk", "link.rbf"}));
        }
        EXPECT_TRUE(fs::is_symlink(at("link.rbf")));
    }
}

TEST_F(Posix, AFileMountedOverAnotherIsWrittenThrough)
{
    if (geteuid() != 0) {
        GTEST_SKIP() << "a bind mount needs root, and this test runs as user " << geteuid();
    }
    const bytes source = random_bytes(TOTAL_BYTES, 65);
    write_file(at("in.dsk"), source);
    write_file(at("shown.rbf"), "the file that is mounted");
    write_file(at("covered.rbf"), "the file underneath");
    // In a mount namespace of its own, gone when the script ends. Where no
    // such namespace, or no bind mount, may be made (a container), the
    // test is skipped; the tool's own status is in the file status.
    const outcome result = shell(R"(unshare -m sh -c '
        mount --bind shown.rbf covered.rbf || exit 78
        "$1" in.dsk covered.rbf -o
        echo $? > status' sh "$1")");
    if (result.status == 78) {
        GTEST_SKIP() << "mount --bind is refused here: " << result.out << result.err;
    }
    if (result.status != 0 && !fs::exists(at("status"))) {
        GTEST_SKIP() << "unshare -m cannot make a mount namespace here: " << result.out << result.err;
    }
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(read_file(at("status")), "0\n");
    EXPECT_EQ(read_file(at("shown.rbf")), converted(source, true));
    EXPECT_EQ(read_file(at("covered.rbf")), "the file underneath");
    EXPECT_EQ(listing(), (std::vector<std::string>{"covered.rbf", "in.dsk", "shown.rbf", "status"}));
}

TEST_F(Posix, NamesFollowTheKernelsLimits)
{
    const bytes source = random_bytes(TOTAL_BYTES, 55);
    write_file(at("in.dsk"), source);
    // Linux follows 40 links and no more (macOS 32).
#if defined(__linux__)
    constexpr int MAX_LINKS = 40;
#else
    constexpr int MAX_LINKS = 32;
#endif
    for (const int count : {MAX_LINKS, MAX_LINKS + 1}) {
        SCOPED_TRACE(count);
        const fs::path chain = at("chain" + std::to_string(count));
        fs::create_directory(chain);
        write_file(chain / "target.rbf", "old");
        make_chain(chain, count);
        const outcome result = run({"in.dsk", "chain" + std::to_string(count) + "/link1", "-o"});
        EXPECT_EQ(result.status, count == MAX_LINKS ? 0 : 1);
        EXPECT_EQ(result.out, count == MAX_LINKS ? "" : NO_DESTINATION);
        EXPECT_EQ(read_file(chain / "target.rbf"), count == MAX_LINKS ? converted(source, true) : "old");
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
    struct stat made = {};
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
