#include "identify/identify_captures.h"

#include "forms/salvage_read.h"
#include "identify/fault_words.h"
#include "identify/identify_report.h"
#include "identify/shown_text.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

form_report capture_read;
taken_line taken[TOTAL_SECTORS_40];
fault_line lines[2 + 1];

// NAME cannot be read, and why: false, as fold_captures returns.
// NOLINTNEXTLINE(bugprone-easily-swappable-parameters): the name, then why
bool cannot_read(const char *name, const char *reason)
{
    print_cannot_read(name, reason);
    return false;
}

} // namespace

bool fold_captures(const char *image_name, const capture_names &captures, std::span<unsigned char> file,
                   identify_work &work, image_facts &facts, merge_record &record)
{
    begin_merge(facts.read, record);
    for (std::size_t i = 0; i < captures.count; ++i) {
        const char *name = captures.names[i];
        std::FILE *in = std::fopen(name, "rb");
        if (in == nullptr) {
            return cannot_read(name, std::strerror(errno));
        }
        const std::size_t got = std::fread(file.data(), 1, file.size(), in);
        const int error = std::ferror(in) != 0 ? errno : 0;
        const bool whole = std::feof(in) != 0;
        (void)std::fclose(in);
        if (error != 0) {
            return cannot_read(name, std::strerror(error));
        }
        const std::span<const unsigned char> bytes = file.first(got);
        const track_data *sectors =
            read_form_marked(recognise_form(bytes, whole), bytes, whole, read_plain, work.converted, capture_read);
        if (sectors == nullptr) {
            return cannot_read(name, describe_form_fault(capture_read, 0, lines) > 0 ? lines[0] : "not a disk image");
        }
        const capture_verdict verdict = fold_capture(work.sectors, facts.read, sectors, capture_read, record);
        if (verdict.match != capture_same) {
            (void)std::fflush(stdout);
            print_shown(stderr, name);
            (void)std::fputs(": not a capture of the same disk as ", stderr);
            print_shown(stderr, image_name);
            if (verdict.match == capture_other_lsn0) {
                (void)std::fputs(": its identification sector, LSN 0, differs\n", stderr);
            } else {
                (void)std::fprintf(stderr, ": %zu of the %zu sectors both read differ\n", verdict.differing,
                                   verdict.compared);
            }
            return false;
        }
    }
    return true;
}

bool identify_merged(const char *image_name, const capture_names &captures, std::span<unsigned char> file,
                     std::size_t got, bool whole, identify_work &work, image_facts &facts, merge_record &record)
{
    record = merge_record{};
    if (!read_image_sectors(file.first(got), whole, work, facts)) {
        return true;
    }
    if (!fold_captures(image_name, captures, file, work, facts, record)) {
        return false;
    }
    find_merged_volume(work, facts);
    return true;
}

void report_taken(const char *image_name, const capture_names &captures, const image_facts &facts,
                  const merge_record &record)
{
    const std::size_t count = describe_taken(record, facts.read, taken);
    for (std::size_t i = 0; i < count; ++i) {
        print_shown(stdout, image_name);
        (void)std::printf(": %s: read from ", taken[i].where);
        print_shown(stdout, captures.names[taken[i].capture - 1]);
        (void)std::putchar('\n');
    }
}
