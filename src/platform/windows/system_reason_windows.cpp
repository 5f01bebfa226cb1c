#include "platform/system_reason.h"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include "platform/windows/windows_path.h"

#include <cerrno>

namespace {

wide_path wide; // static: 64 KB is too much for a stack frame worth having

} // namespace

int open_reason(const char *path, int error)
{
    if (error == EACCES && widen(path, wide)) {
        const DWORD attributes = GetFileAttributesW(wide);
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
            return EISDIR;
        }
    }
    return error;
}
