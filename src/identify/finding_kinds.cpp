#include "identify/finding_kinds.h"

#include <cstddef>
#include <iterator>

namespace {

struct kind_name {
    finding_kind kind;
    const char *name;
};

// A row for each kind, in the order of finding_kind. A name, once given,
// is never changed: scripts match on it.
constexpr kind_name KIND_NAMES[] = {
    {finding_cross_link, "cross_link"},
    {finding_descriptor_outside, "descriptor_outside"},
    {finding_leads_back, "leads_back"},
    {finding_descriptor_shared, "descriptor_shared"},
    {finding_segment_outside, "segment_outside"},
    {finding_size_past_segments, "size_past_segments"},
    {finding_root_not_directory, "root_not_directory"},
    {finding_no_dot_entries, "no_dot_entries"},
    {finding_dot_elsewhere, "dot_leads_elsewhere"},
    {finding_no_name_mark, "no_name_mark"},
    {finding_same_name, "duplicate_name"},
    {finding_unmarked, "used_but_free"},
    {finding_lost_clusters, "lost_clusters"},
    {finding_unreadable_sector, "unreadable_sector"},
};

constexpr bool in_order()
{
    for (std::size_t i = 0; i < std::size(KIND_NAMES); ++i) {
        if (KIND_NAMES[i].kind != i) {
            return false;
        }
    }
    // cppcheck-suppress knownConditionTrueFalse ; true is what the static_assert asks of it
    return std::size(KIND_NAMES) == FINDING_KINDS;
}
static_assert(in_order(), "a row for each kind, in order");

} // namespace

const char *finding_kind_name(finding_kind kind)
{
    return kind < FINDING_KINDS ? KIND_NAMES[kind].name : "unknown";
}

const char *finding_severity_name(finding_severity severity)
{
    switch (severity) {
    case severity_damage:
        break;
    case severity_harmless:
        return "harmless";
    case severity_note:
        return "note";
    }
    return "damage";
}
