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

void claim(const segment &run, std::int16_t who)
{
    const std::uint32_t first = run.start;
    const std::uint32_t end = first + run.count < walk.total ? first + run.count : walk.total;
    std::uint32_t shared_from = 0;
    std::int16_t shared_with = NOBODY;
    for (std::uint32_t lsn = first; lsn <= end; ++lsn) {
        const std::int16_t other = lsn < end ? walk.claimed_by[lsn] : NOBODY;
        if (shared_with != NOBODY && other != shared_with) {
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
