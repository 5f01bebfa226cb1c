// In the page every file lives in the module's memory for the length of
// one run, and no other program sees it or writes it: there is nothing to
// flush, no link, device or second writer to allow for. The destination is
// still written whole under a name of its own beside it and only then
// renamed into place, so that a failure leaves it as it was.
#include "platform/replace_file.h"

#include <cerrno>
#include <cstdio>

#include <sys/stat.h>

namespace {

constexpr std::size_t NEW_NAME_BYTES = 4096;
constexpr char NEW_SUFFIX[] = ".skewdisk-new";

// What follows the image in a source converted in place, a piece at a time.
constexpr std::size_t REST_PIECE_BYTES = std::size_t{64} * 1024;
unsigned char rest_piece[REST_PIECE_BYTES];

// Whether path is the source's file; false when that cannot be told.
bool is_source(std::FILE *source, const char *path, bool &same)
{
    struct stat read_from = {};
    struct stat file = {};
    if (fstat(fileno(source), &read_from) != 0) {
        return false;
    }
    same = stat(path, &file) == 0 && read_from.st_dev == file.st_dev && read_from.st_ino == file.st_ino;
    return true;
}

// Copies what the source holds past its first from bytes to the end of to.
bool copy_rest(std::FILE *source, std::size_t from, std::FILE *to)
{
    if (std::fseek(source, static_cast<long>(from), SEEK_SET) != 0) {
        return false;
    }
    std::size_t got = 0;
    while ((got = std::fread(rest_piece, 1, sizeof rest_piece, source)) > 0) {
        if (std::fwrite(rest_piece, 1, got, to) != got) {
            return false;
        }
    }
    return std::ferror(source) == 0;
}

replace_status write_new_file(const char *path, std::span<const unsigned char> data, std::FILE *rest_of)
{
    char new_name[NEW_NAME_BYTES];
    const int length = std::snprintf(new_name, sizeof new_name, "%s%s", path, NEW_SUFFIX);
    if (length < 0 || static_cast<std::size_t>(length) >= sizeof new_name) {
        errno = ENAMETOOLONG;
        return replace_no_open;
    }
    std::FILE *out = std::fopen(new_name, "wbx");
    if (out == nullptr) {
        return replace_no_open;
    }
    bool written = std::fwrite(data.data(), 1, data.size(), out) == data.size() &&
                   (rest_of == nullptr || copy_rest(rest_of, data.size(), out));
    written = std::fclose(out) == 0 && written;
    if (written && std::rename(new_name, path) == 0) {
        return replace_done;
    }
    const int reason = errno;
    (void)std::remove(new_name);
    errno = reason;
    return replace_no_write;
}

} // namespace

// Nothing in the page's memory refuses a directory: refusal stays empty.
replace_status replace_file(const char *path, std::span<const unsigned char> data, std::FILE *source, bool keep_rest,
                            replace_refusal &refusal)
{
    refusal = replace_refusal{};
    replace_status status = replace_no_write;
    struct stat existing = {};
    bool in_place = false;
    if (stat(path, &existing) == 0 && S_ISDIR(existing.st_mode)) {
        errno = EISDIR;
        status = replace_no_open;
    } else if (!keep_rest || is_source(source, path, in_place)) {
        status = write_new_file(path, data, in_place ? source : nullptr);
    }
    const int reason = errno; // the failed call's, which closing the source must not hide
    (void)std::fclose(source);
    errno = reason;
    return status;
}
