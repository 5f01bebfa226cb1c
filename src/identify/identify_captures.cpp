/*
 * Folds further captures of a disk into an image's sectors and prints what came of it. The image
 * is read into work.sectors first, the captures are folded over it in the order given, and only
 * then is the volume looked for, in the merged sectors. The first capture refused ends the merge,
 * and what refused says is for report_refusal to print. The buffers are file-wide and written over
 * by the next capture, so two merges cannot run at once.
 */
#include "identify/identify_captures.h"

#include "forms/salvage_read.h"
#include "identify/fault_words.h"
#include "identify/identify_report.h"
#include "identify/shown_text.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

// Static for the same reason as in skewdisk: no stack or heap for images.
// The image's own bytes are read already when the first capture is.
unsigned char capture_bytes[MOST_SOURCE_BYTES + 1];
form_report capture_read;
taken_line taken[TOTAL_SECTORS_40];
fault_line lines[2 + 1];

// NAME cannot be read, and why: false, as fold_captures returns.
// NOLINTNEXTLINE(bugprone-easily-swappable-parameters): the name, then why
bool cannot_read(const char *name, const char *reason, capture_refusal &refused)
{
    // The name is kept as a pointer, so the caller's names must outlive refused. The reason is
    // copied, and cut to fit, because the text of strerror and of lines may be written over later.
    refused.capture = name;
    refused.other_disk = false;
    (void)std::snprintf(refused.reason, sizeof refused.reason, "%s", reason);
    return false;
}

// Needs work.sectors to hold the image's sectors already. On false, the captures before the
// refused one stay folded in, so work and facts then hold a partial merge.
bool fold_captures(const capture_names &captures, identify_work &work, image_facts &facts, merge_record &record,
                   capture_refusal &refused)
{
    begin_merge(facts.read, record);
    for (std::size_t i = 0; i < captures.count; ++i) {
        const char *name = captures.names[i];
        std::FILE *in = std::fopen(name, "rb");
        if (in == nullptr) {
            return cannot_read(name, std::strerror(errno), refused);
        }
        // One byte more than the largest source is asked for: a file of just MOST_SOURCE_BYTES
        // comes up short and sets end of file, while a longer one fills the buffer and leaves
        // whole false.
        const std::size_t got = std::fread(capture_bytes, 1, sizeof capture_bytes, in);
        // errno is kept before fclose, which may change it.
        const int error = std::ferror(in) != 0 ? errno : 0;
        const bool whole = std::feof(in) != 0;
        (void)std::fclose(in);
        if (error != 0) {
            return cannot_read(name, std::strerror(error), refused);
        }
        const std::span<const unsigned char> bytes{capture_bytes, got};
        // work.converted is free as scratch until find_merged_volume runs. The sectors must be
        // folded in before the next turn of the loop, which reuses the buffers they may lie in.
        const track_data *sectors =
            read_form_marked(recognise_form(bytes, whole), bytes, whole, read_plain, work.converted, capture_read);
        if (sectors == nullptr) {
            return cannot_read(name, describe_form_fault(capture_read, 0, lines) > 0 ? lines[0] : "not a disk image",
                               refused);
        }
        const capture_verdict verdict = fold_capture(work.sectors, facts.read, sectors, capture_read, record);
        if (verdict.match != capture_same) {
            refused.capture = name;
            refused.other_disk = true;
            if (verdict.match == capture_other_lsn0) {
                (void)std::snprintf(refused.reason, sizeof refused.reason, "its identification sector, LSN 0, differs");
            } else {
                (void)std::snprintf(refused.reason, sizeof refused.reason, "%zu of the %zu sectors both read differ",
                                    verdict.differing, verdict.compared);
            }
            return false;
        }
    }
    return true;
}

} // namespace

bool identify_merged(std::span<const unsigned char> image, bool whole, const capture_names &captures,
                     identify_work &work, image_facts &facts, merge_record &record, capture_refusal &refused)
{
    record = merge_record{};
    // An image that cannot be read is no refusal: the answer is true, the record stays empty and
    // facts tell why.
    if (!read_image_sectors(image, whole, work, facts)) {
        return true;
    }
    if (!fold_captures(captures, work, facts, record, refused)) {
        return false;
    }
    find_merged_volume(work, facts);
    return true;
}

void report_refusal(const char *image_name, const capture_refusal &refused)
{
    if (!refused.other_disk) {
        print_cannot_read(refused.capture, refused.reason);
        return;
    }
    (void)std::fflush(stdout);
    print_shown(stderr, refused.capture);
    (void)std::fputs(": not a capture of the same disk as ", stderr);
    print_shown(stderr, image_name);
    (void)std::fprintf(stderr, ": %s\n", refused.reason);
}

void report_taken(const char *image_name, const capture_names &captures, const image_facts &facts,
                  const merge_record &record)
{
    const std::size_t count = describe_taken(record, facts.read, taken);
    for (std::size_t i = 0; i < count; ++i) {
        print_shown(stdout, image_name);
        (void)std::printf(": %s: read from ", taken[i].where);
        // The capture numbers in taken count from 1, so 1 is names[0]; captures must be the list
        // that the merge was given.
        print_shown(stdout, captures.names[taken[i].capture - 1]);
        (void)std::putchar('\n');
    }
}
