/*
 * Prints one entry_view as one JSON object on standard output. print_entry_json builds the whole
 * line in the shared buffer line_text and writes it once at the end, so lines must be made one at
 * a time. Every object has the same keys in the same order: what is not known is null, not left
 * out.
 */
#include "files/files_json.h"

#include "files/files_faults.h"
#include "output/json_line.h"

#include <cstdio>
#include <initializer_list>

namespace {

// Room for the longest path, a name, every LSN of the volume, and the rest.
constexpr std::size_t LSN_BYTES = 4; // "639,"
constexpr std::size_t LOST_BYTES = std::size_t{FILES_MOST_SECTORS} * LSN_BYTES;
constexpr std::size_t LINE_BYTES = json_text_bytes(2 * TREE_PATH_BYTES) + json_text_bytes(ENTRY_NAME_BYTES) +
                                   LOST_BYTES + FAULT_WORDS_BYTES * 6 + 1024;

char line_text[LINE_BYTES];

// A date as ISO 8601 writes it, with its time or without, in the volume's
// own time, which names no zone.
void json_date(json_line &line, const char *key, const file_date &date, bool with_time)
{
    // A year is at most 1900 + 255 and each other part at most 255, so no date a descriptor can
    // hold is cut.
    char text[sizeof "2155-255-255T255:255"]; // the widest a descriptor holds
    if (with_time) {
        (void)std::snprintf(text, sizeof text, "%04u-%02u-%02uT%02u:%02u", date.year, date.month, date.day, date.hour,
                            date.minute);
    } else {
        (void)std::snprintf(text, sizeof text, "%04u-%02u-%02u", date.year, date.month, date.day);
    }
    json_string(line, key, text);
}

} // namespace

bool print_entry_json(const entry_view &view)
{
    json_line line;
    json_start(line, line_text, sizeof line_text);
    json_number(line, "schema", FILES_JSON_SCHEMA);
    constexpr unsigned char ROOT[] = {'/'};
    // NOLINTNEXTLINE(cppcoreguidelines-pro-type-reinterpret-cast): the same bytes, read unsigned
    const auto *path = reinterpret_cast<const unsigned char *>(view.path.data());
    // An empty path stands for the root and is written "/", as in the text listing.
    json_text(line, "path", !view.path.empty() ? path : ROOT, !view.path.empty() ? view.path.size() : 1);
    if (view.name != nullptr) {
        json_text(line, "name", view.name->bytes, view.name->length);
    } else {
        json_null(line, "name");
    }
    if (view.known) {
        const file_fields &f = view.fields;
        char letters[ATTRIBUTE_LETTERS + 1];
        attribute_letters(f.attributes, letters);
        json_string(line, "type", (f.attributes & DIRECTORY_ATTRIBUTE) != 0 ? "directory" : "file");
        json_string(line, "attributes", letters);
        json_number(line, "attribute_bits", f.attributes);
        json_number(line, "owner", f.owner);
        json_date(line, "modified", f.modified, true);
        json_date(line, "created", f.created, false);
        json_number(line, "links", f.links);
        json_number(line, "size", f.size);
    } else {
        // These keys must match those of the branch above, in name and in order.
        for (const char *key :
             {"type", "attributes", "attribute_bits", "owner", "modified", "created", "links", "size"}) {
            json_null(line, key);
        }
    }
    // Without a name there is no entry whose descriptor could be told; show_fault prints the
    // listed directory itself this way.
    if (view.name != nullptr) {
        json_number(line, "descriptor", view.descriptor);
    } else {
        json_null(line, "descriptor");
    }
    json_open_array(line, "lost");
    for (std::uint32_t lsn = 0; lsn < FILES_MOST_SECTORS; ++lsn) {
        if (holds_sector(view.lost, lsn)) {
            // A null key writes a bare number, as an array's elements need.
            json_number(line, nullptr, lsn);
        }
    }
    json_close(line);
    if (view.fault.kind != files_ok) {
        fault_words words;
        json_string(line, "fault", describe_files_fault(view.fault, words));
    } else {
        json_null(line, "fault");
    }
    return json_write(line, stdout);
}
