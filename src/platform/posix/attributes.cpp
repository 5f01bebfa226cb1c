#include "platform/posix/attributes.h"

#include <cstring>

#include <unistd.h>

// Apple's SDK has the header; the headers of a cross-compiler may not.
#if defined(__linux__) || (defined(__APPLE__) && __has_include(<sys/xattr.h>))
#define SKEWDISK_XATTRS 1 // NOLINT(cppcoreguidelines-macro-usage): for #if alone
#include <sys/xattr.h>
#endif

namespace {

constexpr mode_t PERMISSION_BITS = 07777; // with set-id and sticky bits
constexpr mode_t SET_ID_BITS = S_ISUID | S_ISGID;

#if defined(SKEWDISK_XATTRS)
constexpr std::size_t MOST_ATTRIBUTE_BYTES = 65536; // Linux's limit for a list and for a value

// Static: too large for a stack frame worth having, and never from the heap.
char names[MOST_ATTRIBUTE_BYTES];
unsigned char value[MOST_ATTRIBUTE_BYTES];
#endif

#if defined(__linux__)
constexpr char ACCESS_LIST[] = "system.posix_acl_access";

bool has_access_list(int fd)
{
    return fgetxattr(fd, ACCESS_LIST, nullptr, 0) >= 0;
}

ssize_t list_attributes(int fd)
{
    return flistxattr(fd, names, sizeof names);
}

ssize_t get_attribute(int fd, const char *name)
{
    return fgetxattr(fd, name, value, sizeof value);
}

void set_attribute(int fd, const char *name, std::size_t size)
{
    (void)fsetxattr(fd, name, value, size, 0);
}
#elif defined(__APPLE__) && defined(SKEWDISK_XATTRS)
// Access lists are not extended attributes here, and are left as the
// directory gives them.
bool has_access_list(int /*fd*/)
{
    return false;
}

ssize_t list_attributes(int fd)
{
    return flistxattr(fd, names, sizeof names, 0);
}

ssize_t get_attribute(int fd, const char *name)
{
    return fgetxattr(fd, name, value, sizeof value, 0, 0);
}

void set_attribute(int fd, const char *name, std::size_t size)
{
    (void)fsetxattr(fd, name, value, size, 0, 0);
}
#else
bool has_access_list(int /*fd*/)
{
    return false;
}

// No extended attributes to copy: the loop below never starts.
char names[1];

ssize_t list_attributes(int /*fd*/)
{
    return 0;
}

ssize_t get_attribute(int /*fd*/, const char * /*name*/)
{
    return -1;
}

void set_attribute(int /*fd*/, const char * /*name*/, std::size_t /*size*/) {}
#endif

// Only root may give a file away, and its owner only to one of their own
// groups; where neither works, the new file stays this process's own.
bool take_owner(int fd, const struct stat &old)
{
    return fchown(fd, old.st_uid, old.st_gid) == 0 || fchown(fd, static_cast<uid_t>(-1), old.st_gid) == 0;
}

} // namespace

mode_t replacement_mode(int old_fd, const struct stat &old)
{
    const mode_t mode = old.st_mode & PERMISSION_BITS;
    return has_access_list(old_fd) ? mode & ~static_cast<mode_t>(S_IRWXG) : mode;
}

void copy_attributes(int old_fd, const struct stat &old, int fd)
{
    // A change of owner or group clears the set-id bits, which come back.
    if ((old.st_uid != geteuid() || old.st_gid != getegid()) && take_owner(fd, old) &&
        (old.st_mode & SET_ID_BITS) != 0) {
        (void)fchmod(fd, replacement_mode(old_fd, old));
    }
    // Every attribute this process may read and write, the access list
    // among them: setting that also sets the group bits of the mode.
    const ssize_t listed = list_attributes(old_fd);
    for (ssize_t at = 0; at < listed; at += static_cast<ssize_t>(std::strlen(&names[at])) + 1) {
        const ssize_t size = get_attribute(old_fd, &names[at]);
        // cppcheck-suppress knownConditionTrueFalse ; the system's headers decide what get_attribute can return
        if (size >= 0) {
            set_attribute(fd, &names[at], static_cast<std::size_t>(size));
        }
    }
}
