#include "identify/identify_walk.h"

#include "forms/forms.h"
#include "identify/identify_archive.h"
#include "identify/identify_status.h"
#include "platform/folder_names.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <string>
#include <utility>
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
    if (!whole.starts_with(root)) {
        return false;
    }
    return whole.size() == root.size() || is_separator(whole[root.size()]) ||
           (!root.empty() && is_separator(root.back()));
}

// A folder being read: its path, and its names, sorted, from the next.
struct open_folder {
    std::string path;
    std::vector<std::string> names;
    std::size_t next;
};

// Reads the names of the folder at path, sorted by their bytes, whatever
// the locale: the same order every run.
int enter_folder(const std::string &path, const folder_walk &walk, std::vector<open_folder> &open)
{
    open_folder folder{path, {}, 0};
    if (!folder_names(path.c_str(), folder.names)) {
        return trouble(*walk.hooks, path.c_str(), trouble_unreadable, errno);
    }
    std::sort(folder.names.begin(), folder.names.end());
    open.push_back(std::move(folder));
    return STATUS_CONVERTIBLE;
}

// Reads the file or enters the folder that child names, as it is met.
int take_name(const std::string &child, folder_walk &walk, std::vector<open_folder> &open)
{
    const host_name_facts facts = look_at_name(child.c_str());
    if (facts.kind == host_absent) {
        return trouble(*walk.hooks, child.c_str(), trouble_unreadable, facts.error);
    }
    std::string target;
    if (facts.link && (!final_path(child.c_str(), target) || !inside(walk.root, target))) {
        return STATUS_CONVERTIBLE; // out of the folder: only a link the user names is followed there
    }
    if (facts.kind == host_file) {
        return read_file(child.c_str(), *walk.hooks);
    }
    const auto same = [&facts](const host_identity &seen) {
        return seen.device == facts.identity.device && seen.node == facts.identity.node;
    };
    if (facts.kind != host_folder || std::any_of(walk.read.begin(), walk.read.end(), same)) {
        return STATUS_CONVERTIBLE;
    }
    walk.read.push_back(facts.identity);
    if (open.size() > MOST_FOLDER_DEPTH) {
        return trouble(*walk.hooks, child.c_str(), trouble_folders_too_deep);
    }
    return enter_folder(child, walk, open);
}

// Every name below the folder given, depth first, each folder's files
// and folders in the order of their names, as find(1) meets them.
int walk_folder(const std::string &path, folder_walk &walk)
{
    std::vector<open_folder> open;
    int status = enter_folder(path, walk, open);
    while (!open.empty()) {
        open_folder &folder = open.back();
        if (folder.next == folder.names.size()) {
            open.pop_back();
            continue;
        }
        std::string child = folder.path;
        if (child.empty() || !is_separator(child.back())) {
            child.push_back(folder_separator());
        }
        child += folder.names[folder.next++];
        status = graver(status, take_name(child, walk, open)); // may leave folder behind a new one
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
    return walk_folder(given, walk);
}
