#include "identify/identify_walk.h"

#include "forms/forms.h"
#include "identify/identify_archive.h"
#include "identify/identify_status.h"
#include "platform/folder_names.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <string>
#include <vector>

namespace {

// Static for the same reason as in skewdisk: no stack or heap for images.
// One byte more than any form may hold tells a file that is too large.
unsigned char file_bytes[MOST_SOURCE_BYTES + 1];

// One walk of a folder given: where it truly is, so that a link found in
// it can be told to lead inside it or out, and the folders already read.
struct folder_walk {
    std::string root;
    std::vector<host_identity> read;
    const walk_hooks *hooks;
};

int trouble(const walk_hooks &hooks, const char *path, trouble_kind kind, int error = 0)
{
    const report_name name{path, nullptr, nullptr, nullptr};
    return hooks.trouble(name, walk_trouble{kind, error, nullptr, 0});
}

int read_file(const char *path, const walk_hooks &hooks)
{
    std::FILE *file = std::fopen(path, "rb");
    if (file == nullptr) {
        return trouble(hooks, path, trouble_unreadable, errno);
    }
    const std::size_t got = std::fread(file_bytes, 1, sizeof file_bytes, file);
    const int read_error = std::ferror(file) != 0 ? errno : 0;
    const bool whole = std::feof(file) != 0;
    (void)std::fclose(file);
    if (read_error != 0) {
        return trouble(hooks, path, trouble_unreadable, read_error);
    }
    const std::span<const unsigned char> held{file_bytes, got};
    const report_name name{path, nullptr, nullptr, nullptr};
#if SKEWDISK_ARCHIVES
    if (is_archive(held)) {
        return read_archive(name, held, whole, hooks);
    }
#endif
    return hooks.image(name, held, whole);
}

// True when whole, a path made whole, is root or lies below it.
bool inside(const std::string &root, const std::string &whole)
{
    if (whole.compare(0, root.size(), root) != 0) {
        return false;
    }
    return whole.size() == root.size() || is_separator(whole[root.size()]) ||
           (!root.empty() && is_separator(root.back()));
}

int walk_folder(const std::string &path, std::size_t depth, folder_walk &walk)
{
    std::vector<std::string> names;
    if (!folder_names(path.c_str(), names)) {
        return trouble(*walk.hooks, path.c_str(), trouble_unreadable, errno);
    }
    // By their bytes, whatever the locale: the same order every run.
    std::sort(names.begin(), names.end());
    const bool separated = !path.empty() && is_separator(path.back());
    int status = STATUS_CONVERTIBLE;
    std::string child;
    for (const std::string &name : names) {
        child = path;
        if (!separated) {
            child.push_back(folder_separator());
        }
        child += name;
        const host_name_facts facts = look_at_name(child.c_str());
        if (facts.kind == host_absent) {
            status = graver(status, trouble(*walk.hooks, child.c_str(), trouble_unreadable, facts.error));
            continue;
        }
        std::string target;
        if (facts.link && (!final_path(child.c_str(), target) || !inside(walk.root, target))) {
            continue; // out of the folder: only a link the user names is followed there
        }
        if (facts.kind == host_file) {
            status = graver(status, read_file(child.c_str(), *walk.hooks));
        } else if (facts.kind == host_folder &&
                   std::find(walk.read.begin(), walk.read.end(), facts.identity) == walk.read.end()) {
            walk.read.push_back(facts.identity);
            status = graver(status, depth == MOST_FOLDER_DEPTH
                                        ? trouble(*walk.hooks, child.c_str(), trouble_folders_too_deep)
                                        : walk_folder(child, depth + 1, walk));
        }
    }
    return status;
}

} // namespace

int walk_given(const char *given, bool recursive, const walk_hooks &hooks)
{
    const host_name_facts facts = look_at_name(given);
    if (facts.kind != host_folder) {
        return read_file(given, hooks);
    }
    if (!recursive) {
        return trouble(hooks, given, trouble_folder);
    }
    folder_walk walk{{}, {facts.identity}, &hooks};
    if (!final_path(given, walk.root)) {
        return trouble(hooks, given, trouble_unreadable, errno);
    }
    return walk_folder(given, 0, walk);
}
