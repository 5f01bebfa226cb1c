// What every pass of the check shares: the walk's state, the claims on
// sectors with the cross-links they meet, and the names findings give.
#include "rbf/volume_walk.h"

#include "rbf/printable.h"

#include <cstdio>

walk_state walk; // static: never on the stack or the heap
path_text first_path;
path_text second_path;

char *report(finding_kind kind)
{
    check_result &result = *walk.result;
    ++(kind == finding_damage ? result.damage : result.warnings);
    if (result.kept == MOST_FINDINGS) {
        return nullptr;
    }
    finding &found = result.findings[result.kept++];
    found.kind = kind;
    return found.text;
}

void put_name(const file_name &name, char *at)
{
    for (std::size_t i = 0; i < name.length; ++i) {
        at[i] = printable(name.bytes[i]);
    }
}

const char *name_of(std::int16_t who, path_text &path)
{
    if (walk.owners[who].place != nullptr) {
        return walk.owners[who].place;
    }
    std::size_t length = 0;
    for (std::int16_t at = who; walk.owners[at].parent != NOBODY; at = walk.owners[at].parent) {
        length += 1 + walk.owners[at].name.length;
    }
    if (length == 0) {
        path[length++] = '/';
    }
    path[length] = '\0';
    for (std::int16_t at = who; walk.owners[at].parent != NOBODY; at = walk.owners[at].parent) {
        const file_name &name = walk.owners[at].name;
        length -= name.length;
        put_name(name, path + length);
        path[--length] = '/';
    }
    return &path[0];
}

void name_sectors(char (&text)[SECTORS_TEXT_BYTES], std::uint32_t first, std::uint32_t last)
{
    if (first == last) {
        (void)std::snprintf(text, sizeof text, "sector %u", static_cast<unsigned>(first));
    } else {
        (void)std::snprintf(text, sizeof text, "sectors %u to %u", static_cast<unsigned>(first),
                            static_cast<unsigned>(last));
    }
}

void damage_at(std::uint32_t lsn)
{
    if (lsn < MOST_SECTORS) {
        walk.damaged[lsn] = true;
    }
}

std::uint32_t sector_of(const unsigned char *at)
{
    return static_cast<std::uint32_t>(static_cast<std::size_t>(at - &walk.image[0][0][0]) / SECTOR_BYTES);
}

namespace {

constexpr unsigned FIRST_BIT = 0x80;

std::uint32_t map_sector(std::uint32_t cluster)
{
    return MAP_FIRST_SECTOR + cluster / BITS_PER_BYTE / SECTOR_BYTES;
}

} // namespace

bool in_map(std::uint32_t cluster)
{
    const std::uint32_t byte = cluster / BITS_PER_BYTE;
    const std::uint32_t sector = map_sector(cluster);
    return sector < walk.total &&
           (logical_sector(walk.image, sector)[byte % SECTOR_BYTES] & (FIRST_BIT >> (cluster % BITS_PER_BYTE))) != 0;
}

bool map_bit_unknown(std::uint32_t cluster)
{
    const std::uint32_t sector = map_sector(cluster);
    return sector < walk.total && walk.unreadable[sector];
}

void claim(const segment &run, std::int16_t who)
{
    const std::uint32_t first = run.start;
    const std::uint32_t end = first + run.count < walk.total ? first + run.count : walk.total;
    std::uint32_t shared_from = 0;
    std::int16_t shared_with = NOBODY;
    for (std::uint32_t lsn = first; lsn <= end; ++lsn) {
        const std::int16_t other = lsn < end ? walk.claimed_by[lsn] : NOBODY;
        if (shared_with != NOBODY && other != shared_with) {
            for (std::uint32_t shared = shared_from; shared < lsn; ++shared) {
                damage_at(shared);
            }
            if (char *text = report(finding_damage)) {
                char sectors[SECTORS_TEXT_BYTES];
                name_sectors(sectors, shared_from, lsn - 1);
                (void)std::snprintf(text, FINDING_TEXT_BYTES, "%s used by both %s and %s", sectors,
                                    name_of(shared_with, first_path), name_of(who, second_path));
            }
            shared_with = NOBODY;
        }
        if (lsn == end) {
            break;
        }
        if (other == NOBODY) {
            walk.claimed_by[lsn] = who;
        } else if (shared_with == NOBODY) {
            shared_from = lsn;
            shared_with = other;
        }
    }
}
