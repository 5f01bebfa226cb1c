#include "rbf_volume.h"

#include "rbf_fields.h"

namespace {

// Copies the name up to its marked last character; false if none is marked.
bool read_name(const unsigned char *field, char *name)
{
    for (std::size_t i = 0; i < VOLUME_NAME_BYTES; ++i) {
        name[i] = static_cast<char>(field[i] & ~LAST_CHARACTER);
        if ((field[i] & LAST_CHARACTER) != 0) {
            name[i + 1] = '\0';
            return true;
        }
    }
    return false;
}

// The root directory really is one: its descriptor's first segment lies on
// the disk and begins with the entries ".." and ".".
bool root_directory_found(const track_data *image, const unsigned char *fd, std::uint32_t total)
{
    const std::uint32_t start = big_endian(fd + FD_SEG, 3);
    const std::uint32_t count = big_endian(fd + FD_SEG + 3, 2);
    if (start == 0 || count == 0 || start >= total || count > total - start) {
        return false;
    }
    const unsigned char *entries = logical_sector(image, start);
    return entries[0] == DOT && entries[1] == (DOT | LAST_CHARACTER) && entries[ENTRY_BYTES] == (DOT | LAST_CHARACTER);
}

} // namespace

bool find_volume(const track_data *rbf_image, rbf_volume *volume)
{
    const unsigned char *id = logical_sector(rbf_image, 0);
    const std::uint32_t total = big_endian(id + DD_TOT, 3);
    const std::uint32_t map_bytes = big_endian(id + DD_MAP, 2);
    const std::uint32_t cluster = big_endian(id + DD_BIT, 2);
    const std::uint32_t root = big_endian(id + DD_DIR, 3);
    if (total == 0 || total > TOTAL_SECTORS || id[DD_TKS] != SECTORS || cluster == 0 ||
        map_bytes * BITS_PER_BYTE < (total + cluster - 1) / cluster || root == 0 || root >= total) {
        return false;
    }
    if (!read_name(id + DD_NAM, volume->name)) {
        return false;
    }
    volume->total_sectors = total;
    return root_directory_found(rbf_image, logical_sector(rbf_image, root), total);
}
