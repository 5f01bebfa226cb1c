// What skewdisk-files says on standard error, a line at a time, each
// beginning "skewdisk-files: " and naming the image, and the path on the
// volume where it is of one: every name from the command line or the
// volume shown with each control as '?'.
#ifndef SKEWDISK_FILES_FILES_MESSAGES_H
#define SKEWDISK_FILES_FILES_MESSAGES_H

#include "rbf/volume_files.h"

#include <cstddef>
#include <cstdio>
#include <span>

// A path on the volume, "/CMDS/ed"; "/" for the root, whose path is empty.
void print_volume_path(std::FILE *out, std::span<const char> path);

// "skewdisk-files: IMAGE: " and what follows, a format of printf's and its
// values, checked as printf's are; no %zu, which MinGW's checks do not know.
// NOLINTNEXTLINE(cert-dcl50-cpp): a parameter pack would lose printf's checks
[[gnu::format(printf, 2, 3)]] void say_of_image(const char *image, const char *format, ...);

// "skewdisk-files: IMAGE: /PATH: " and what follows, as say_of_image.
// NOLINTNEXTLINE(cert-dcl50-cpp): a parameter pack would lose printf's checks
[[gnu::format(printf, 3, 4)]] void say_of_path(const char *image, std::span<const char> path, const char *format, ...);

// "LSN 13, 18" of the count sectors in lost, the first MOST_LSNS_SAID of
// them and the rest counted, into text.
constexpr std::size_t MOST_LSNS_SAID = 16;
constexpr std::size_t LSN_LIST_BYTES = 160;
void write_lsn_list(const sector_set &lost, std::uint32_t count, char (&text)[LSN_LIST_BYTES]);

#endif
