/*
 * Turns a files_fault into one line of English in a buffer the caller owns. describe_files_fault
 * picks the sentence by the fault's kind and fills it through write_words, which cuts to the
 * buffer's size. The pointer it returns is that same buffer, overwritten by the next call that is
 * given it. The fault's numbers have no fixed meaning: the kind decides which of them are used and
 * what they count.
 */
#include "files/files_faults.h"

#include "rbf/rbf_fields.h"

#include <cstdarg>
#include <cstdio>

namespace {

// NOLINTNEXTLINE(cert-dcl50-cpp): a parameter pack would lose printf's checks
[[gnu::format(printf, 2, 3)]] void write_words(fault_words &words, const char *format, ...)
{
    std::va_list arguments;
    // words is a reference to the array, so sizeof gives its 200 bytes; through a plain pointer it
    // would give the pointer's size. Longer text is cut at 199 characters and still ends in a
    // null.
    va_start(arguments, format);
    (void)std::vsnprintf(words, sizeof words, format, arguments);
    va_end(arguments);
}

} // namespace

const char *describe_files_fault(const files_fault &fault, fault_words &words)
{
    // The casts match the %u and %02X of the formats, which read an unsigned int from the variable
    // arguments whatever type the fault keeps its numbers in.
    const auto lsn = static_cast<unsigned>(fault.lsn);
    const auto number = static_cast<unsigned>(fault.number);
    const auto last = static_cast<unsigned>(fault.last);
    const auto limit = static_cast<unsigned>(fault.limit);
    switch (fault.kind) {
    case files_ok:
        write_words(words, "%s", "nothing is wrong");
        break;
    case files_not_volume:
        write_words(words, "%s", "its identification sector, LSN 0, gives no volume that can be read");
        break;
    case files_not_found:
        write_words(words, "%s", "no such file or directory on the volume");
        break;
    case files_not_directory:
        write_words(words, "%s", "not a directory");
        break;
    case files_descriptor_outside:
        write_words(words, "its descriptor, LSN %u, lies outside the volume", lsn);
        break;
    case files_descriptor_unreadable:
        write_words(words, "its descriptor, LSN %u, could not be read", lsn);
        break;
    // limit counts the volume's sectors from LSN 0, so the last is one less: with 560 sectors the
    // line names 559.
    case files_segment_outside:
        write_words(words, "its descriptor, LSN %u, gives it sectors %u to %u, past the volume's last, %u", lsn, number,
                    last, limit - 1);
        break;
    case files_size_past_segments:
        write_words(words, "its descriptor, LSN %u, gives it %u bytes, but its segments hold %u", lsn, number, limit);
        break;
    case files_size_past_volume:
        write_words(words, "its descriptor, LSN %u, gives it %u bytes, more than the volume's %u", lsn, number, limit);
        break;
    case files_entries_unreadable:
        write_words(words, "LSN %u, which holds entries of the directory, could not be read", number);
        break;
    case files_no_name_mark:
        write_words(words, "entry %u of the directory has a name without its end mark", number);
        break;
    case files_leads_back:
        write_words(words, "it leads to LSN %u, a descriptor already met in the tree: not followed", lsn);
        break;
    case files_name_empty:
        write_words(words, "%s", "no name is given");
        break;
    case files_name_too_long:
        write_words(words, "the name is %u characters long, and an OS-9 name holds %u at the most", number, limit);
        break;
    case files_name_dots:
        write_words(words, "%s", R"("." and ".." name no file of their own)");
        break;
    // number is a position counted from 0, and the reader counts from 1: a bad first character,
    // number 0, is told as character 1.
    case files_name_byte:
        write_words(words, "character %u of the name is not one an OS-9 name holds: printable ASCII, and no '/'",
                    number + 1);
        break;
    case files_name_taken:
        write_words(words,
                    "the directory holds that name already (OS-9 names match in any case), its descriptor at LSN %u",
                    lsn);
        break;
    case files_disk_full:
        write_words(words, "the volume is full: this takes %u sectors, and %u are free", number, limit);
        break;
    case files_too_many_segments:
        write_words(words, "the free space lies in too many pieces: this takes %u segments, and a descriptor holds %u",
                    number, limit);
        break;
    // The ending is chosen so that 1 gives "1 entry" and 2 gives "2 entries".
    case files_not_empty:
        write_words(words, "the directory holds %u entr%s: -r deletes it with everything below it", number,
                    number == 1 ? "y" : "ies");
        break;
    case files_map_unreadable:
        write_words(words, "the allocation map's sector, LSN %u, could not be read", number);
        break;
    case files_bad_attributes:
        write_words(words, "attributes %02X would make the file a directory: mkdir makes one", number);
        break;
    case files_bad_date:
        write_words(words, "%s", "the date is not one a descriptor holds: years 1900 to 2155");
        break;
    }
    return &words[0];
}
