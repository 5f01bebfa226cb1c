// Holds a file open as an emulator or a virus scanner does: for reading and
// writing, sharing neither its deletion nor its replacement, for a given
// time. Creates MARK once it holds the file, so that a test knows when.
// usage: hold_file FILE MILLISECONDS MARK        (a Windows program)
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <cstdlib>

int main(int argc, char *argv[])
{
    if (argc != 4) {
        return 2;
    }
    HANDLE held = CreateFileA(argv[1], GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (held == INVALID_HANDLE_VALUE) {
        return 1;
    }
    HANDLE mark = CreateFileA(argv[3], GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (mark == INVALID_HANDLE_VALUE) {
        return 1;
    }
    (void)CloseHandle(mark);
    Sleep(static_cast<DWORD>(std::strtoul(argv[2], nullptr, 10)));
    (void)CloseHandle(held);
    return 0;
}
