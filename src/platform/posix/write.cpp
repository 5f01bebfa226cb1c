#include "platform/posix/write.h"

#include <cerrno>

#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr std::size_t COPY_CHUNK = 65536;

unsigned char copy_buffer[COPY_CHUNK]; // static: never from the heap

bool write_all_at(int fd, std::span<const unsigned char> data, off_t at)
{
    while (!data.empty()) {
        const ssize_t written = pwrite(fd, data.data(), data.size(), at);
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            return false;
        }
        data = data.subspan(static_cast<std::size_t>(written));
        at += written;
    }
    return true;
}

// A stretch of data and the hole that follows it.
struct extent {
    off_t data = 0;
    off_t hole = 0;
};

// Where the next data at or past at begins and where it ends, within end.
// Where holes cannot be told, the whole rest is data.
bool next_data(int fd, off_t at, off_t end, extent &next)
{
    next.data = at;
    next.hole = end;
#if defined(SEEK_DATA) && defined(SEEK_HOLE)
    const off_t found = lseek(fd, at, SEEK_DATA);
    if (found < 0) {
        if (errno == ENXIO) { // a hole runs to the end
            next.data = end;
            return true;
        }
        return errno == EINVAL;
    }
    const off_t gap = lseek(fd, found, SEEK_HOLE);
    if (gap < 0) {
        return false;
    }
    next.data = found < end ? found : end;
    next.hole = gap < end ? gap : end;
#else
    (void)fd;
#endif
    return true;
}

// Copies the data of stretch. A file that ends sooner (cut meanwhile) ends
// the copy there, and end with it.
bool copy_data(int from, const extent &stretch, int to, off_t &end)
{
    for (off_t at = stretch.data; at < stretch.hole;) {
        const auto left = static_cast<std::size_t>(stretch.hole - at);
        const ssize_t got = pread(from, copy_buffer, left < COPY_CHUNK ? left : COPY_CHUNK, at);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got == 0) {
            end = at;
            return true;
        }
        if (got < 0 || !write_all_at(to, {copy_buffer, static_cast<std::size_t>(got)}, at)) {
            return false;
        }
        at += got;
    }
    return true;
}

} // namespace

bool write_all(int fd, std::span<const unsigned char> data)
{
    while (!data.empty()) {
        const ssize_t written = write(fd, data.data(), data.size());
        if (written < 0 && errno == EINTR) {
            continue;
        }
        // Nothing written and no error is no progress either: a failure.
        if (written <= 0) {
            return false;
        }
        data = data.subspan(static_cast<std::size_t>(written));
    }
    return true;
}

bool copy_rest(int from, off_t at, int to)
{
    struct stat source = {};
    if (fstat(from, &source) != 0) {
        return false;
    }
    off_t end = source.st_size;
    while (at < end) {
        extent next;
        // Each step moves on, or the copy fails: it always ends.
        // cppcheck-suppress knownConditionTrueFalse ; the system's headers decide what next_data can return
        if (!next_data(from, at, end, next) || next.hole <= at || !copy_data(from, next, to, end)) {
            return false;
        }
        at = next.hole;
    }
    // A hole at the end is only a length. A source cut meanwhile has been
    // copied as far as it went, and the image is never cut.
    return at != end || set_length(to, end);
}

bool set_length(int fd, off_t length)
{
    struct stat file = {};
    if (fstat(fd, &file) != 0) {
        return false;
    }
    return file.st_size == length || ftruncate(fd, length) == 0;
}
