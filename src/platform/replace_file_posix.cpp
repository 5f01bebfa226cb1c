// The destination is opened as the kernel allows, and only then is it
// decided how to write it: a regular file is replaced whole through a new
// file beside it, anything else is written through what was opened.
#include "replace_file.h"

#include "attributes_posix.h"
#include "destination_posix.h"
#include "new_file_posix.h"

#include <cerrno>
#include <csignal>

#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr std::size_t COPY_CHUNK = 65536;

unsigned char copy_buffer[COPY_CHUNK]; // static: never from the heap

bool write_all(int fd, const unsigned char *data, std::size_t size)
{
    while (size > 0) {
        const ssize_t written = write(fd, data, size);
        if (written < 0 && errno == EINTR) {
            continue;
        }
        // Nothing written and no error is no progress either: a failure.
        if (written <= 0) {
            return false;
        }
        data += written;
        size -= static_cast<std::size_t>(written);
    }
    return true;
}

// The rest of the source, from offset from to its end: the reader may have
// looked further ahead than the image it took.
bool copy_rest(std::FILE *source, std::size_t from, int fd)
{
    if (std::fseek(source, static_cast<long>(from), SEEK_SET) != 0) {
        return false;
    }
    std::size_t got = 0;
    while ((got = std::fread(copy_buffer, 1, sizeof copy_buffer, source)) > 0) {
        if (!write_all(fd, copy_buffer, got)) {
            return false;
        }
    }
    return std::ferror(source) == 0;
}

bool same_file(std::FILE *source, const struct stat &file)
{
    struct stat read_from {};
    return fstat(fileno(source), &read_from) == 0 && read_from.st_dev == file.st_dev && read_from.st_ino == file.st_ino;
}

// The answers of a file that cannot be flushed at all.
bool cannot_be_flushed(int error)
{
#if EOPNOTSUPP != ENOTSUP
    if (error == EOPNOTSUPP) {
        return true;
    }
#endif
    return error == EINVAL || error == ENOTSUP || error == EROFS;
}

// Pipes, terminals and most character devices cannot be flushed, and say
// so; any other failure to flush is a failed write.
bool flush_stream(const destination &found)
{
    if (flush_file(found.fd)) {
        return true;
    }
    return !S_ISREG(found.file.st_mode) && !S_ISBLK(found.file.st_mode) && cannot_be_flushed(errno);
}

// As cp(1) writes: into the open file, cut to the image's length, unless
// that file is the source, whose rest stays where it is.
replace_status write_through(destination &found, const unsigned char *data, std::size_t size, bool in_place)
{
    bool written = write_all(found.fd, data, size);
    if (written && S_ISREG(found.file.st_mode) && !in_place) {
        written = ftruncate(found.fd, static_cast<off_t>(size)) == 0;
    }
    written = written && flush_stream(found);
    // A device may report a failed write as late as this.
    const bool closed = close(found.fd) == 0;
    found.fd = -1;
    return written && closed ? replace_done : replace_no_write;
}

// A new file in the destination's directory, put in its place once whole.
replace_status write_new_file(const destination &found, const unsigned char *data, std::size_t size, std::FILE *rest)
{
    const bool replace = found.kind == destination_entry;
    new_file file;
    if (!(replace ? create_new_file(found.directory, replacement_mode(found.fd, found.file), true, file)
                  : create_new_file(found.directory, NEW_FILE_MODE, false, file))) {
        return replace_no_open;
    }
    if (replace) {
        copy_attributes(found.fd, found.file, file.fd);
    }
    if (!write_all(file.fd, data, size) || (rest != nullptr && !copy_rest(rest, size, file.fd)) || !flush_file(file.fd)) {
        discard_new_file(file);
        return replace_no_write;
    }
    if (!commit_new_file(file, found.name, replace)) {
        return replace_no_write;
    }
    sync_directory(found.directory, found.name);
    return replace_done;
}

} // namespace

replace_status replace_file(const char *path, const unsigned char *data, std::size_t size, std::FILE *source,
                            bool keep_rest)
{
    // A file size limit, or a reader that has gone, must end in a failed
    // write that is reported and cleaned up, not in a silent death.
    (void)std::signal(SIGXFSZ, SIG_IGN);
    (void)std::signal(SIGPIPE, SIG_IGN);

    destination found;
    replace_status status = replace_no_open;
    if (find_destination(path, found)) {
        const bool in_place = keep_rest && found.kind != destination_absent && same_file(source, found.file);
        if (found.kind == destination_stream) {
            status = write_through(found, data, size, in_place);
        } else {
            status = write_new_file(found, data, size, in_place ? source : nullptr);
        }
        // A file that the open made through a dangling link goes again.
        if (status != replace_done && found.created && found.kind == destination_entry) {
            (void)unlinkat(found.directory, found.name, 0);
        }
    }
    release_destination(found);
    (void)std::fclose(source);
    return status;
}
