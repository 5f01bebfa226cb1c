// The destination is opened as the kernel allows, and only then is it
// decided how to write it: a regular file is replaced whole through a new
// file beside it, anything else is written through what was opened.
#include "platform/replace_file.h"

#include "platform/posix/attributes.h"
#include "platform/posix/destination.h"
#include "platform/posix/new_file.h"
#include "platform/posix/write.h"

#include <cerrno>
#include <chrono>
#include <csignal>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// A name that another writer takes or replaces first is looked at again,
// as the file that is there now, for as long as this; a name that other
// writers keep changing meanwhile is then given up on, as a failed write.
// A time, not a count of looks: each of many writers at once may have to
// look again for every one that puts its file in place before it.
constexpr std::chrono::milliseconds LOOKING_TIME{1000};

// Whether the source is the destination's file, however each was named.
// False when that cannot be told: guessing "another file" would drop the
// rest of an in-place image without a word.
bool is_source(std::FILE *source, const struct stat &file, bool &same)
{
    struct stat read_from = {};
    if (fstat(fileno(source), &read_from) != 0) {
        return false;
    }
    same = read_from.st_dev == file.st_dev && read_from.st_ino == file.st_ino;
    return true;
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
replace_status write_through(destination &found, std::span<const unsigned char> data, bool in_place)
{
    bool written = write_all(found.fd, data);
    if (written && S_ISREG(found.file.st_mode) && !in_place) {
        written = set_length(found.fd, static_cast<off_t>(data.size()));
    }
    written = written && flush_stream(found);
    // A device may report a failed write as late as this.
    const bool closed = close(found.fd) == 0;
    found.fd = -1;
    return written && closed ? replace_done : replace_no_write;
}

// The destination's directory refused what was asked of it.
replace_status refused_by_directory(const destination &found, replace_status status, replace_refusal &refusal)
{
    refusal.by_directory = true;
    refusal.replacing = found.kind == destination_entry;
    name_directory(found, refusal.directory);
    return status;
}

// A new file in the destination's directory, put in its place once whole,
// followed by the rest of rest_fd when that is not -1. taken: the name was
// new, and another writer made a file there first.
replace_status write_new_file(const destination &found, std::span<const unsigned char> data, int rest_fd, bool &taken,
                              replace_refusal &refusal)
{
    const bool replace = found.kind == destination_entry;
    new_file file;
    if (!(replace ? create_new_file(found.directory, replacement_mode(found.fd, found.file), true, file)
                  : create_new_file(found.directory, NEW_FILE_MODE, false, file))) {
        return refused_by_directory(found, replace_no_open, refusal);
    }
    if (replace) {
        copy_attributes(found.fd, found.file, file.fd);
    }
    if (!write_all(file.fd, data) || (rest_fd >= 0 && !copy_rest(rest_fd, static_cast<off_t>(data.size()), file.fd)) ||
        !flush_file(file.fd)) {
        discard_new_file(file);
        return replace_no_write;
    }
    const commit_result committed = commit_new_file(file, found.name, replace);
    if (committed == commit_failed) {
        return refused_by_directory(found, replace_no_write, refusal);
    }
    if (committed != commit_done) {
        taken = committed == commit_taken;
        return replace_no_write;
    }
    sync_directory(found.directory, found.name);
    return replace_done;
}

// One look at path, and the write that it calls for. again: the name
// changed under this look, which wrote nothing.
replace_status write_destination(const char *path, std::span<const unsigned char> data, std::FILE *source,
                                 bool keep_rest, bool &again, replace_refusal &refusal)
{
    destination found;
    replace_status status = replace_no_open;
    bool in_place = false;
    const find_result looked = find_destination(path, found);
    if (looked == find_moved) {
        again = true;
        status = replace_no_write;
    } else if (looked == find_done &&
               (!keep_rest || found.kind == destination_absent || is_source(source, found.file, in_place))) {
        status = found.kind == destination_stream
                     ? write_through(found, data, in_place)
                     : write_new_file(found, data, in_place ? fileno(source) : -1, again, refusal);
    }
    release_destination(found);
    return status;
}

} // namespace

replace_status replace_file(const char *path, std::span<const unsigned char> data, std::FILE *source, bool keep_rest,
                            replace_refusal &refusal)
{
    // A file size limit, or a reader that has gone, must end in a failed
    // write that is reported and cleaned up, not in a silent death.
    (void)std::signal(SIGXFSZ, SIG_IGN);
    (void)std::signal(SIGPIPE, SIG_IGN);

    const auto started = std::chrono::steady_clock::now();
    replace_status status = replace_no_write;
    bool again = false;
    do {
        again = false;
        refusal.by_directory = false;
        status = write_destination(path, data, source, keep_rest, again, refusal);
    } while (again && std::chrono::steady_clock::now() - started < LOOKING_TIME);
    const int reason = errno; // the failed call's, which closing the source must not hide
    (void)std::fclose(source);
    errno = reason;
    return status;
}
