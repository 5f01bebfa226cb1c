// Making a replacement file look like the one it replaces.
#ifndef SKEWDISK_PLATFORM_POSIX_ATTRIBUTES_H
#define SKEWDISK_PLATFORM_POSIX_ATTRIBUTES_H

#include <sys/stat.h>

// The mode to create a replacement with: the old file's, but with no group
// access while its access list is still to be copied, so that access is
// never wider than before, even for a moment.
mode_t replacement_mode(int old_fd, const struct stat &old);

// Gives the new file the owner, group, extended attributes and access list
// of the old one, as far as this process may. Best effort throughout.
void copy_attributes(int old_fd, const struct stat &old, int fd);

#endif
