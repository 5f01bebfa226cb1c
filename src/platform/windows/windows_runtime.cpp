// Start-up settings of the MinGW-w64 C runtime for both programs.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <cstdio>
#include <cstdlib>

// Unquoted wildcard arguments are expanded by the runtime before main, in
// ascending order, as Windows users expect of a console program; MinGW-w64
// leaves this off unless the program asks for it here.
extern "C" {
int _dowildcard = -1; // NOLINT: the runtime's own name
}

// A console shows bytes in its own code page, 437 or 850 in much of the
// world, where the UTF-8 that these programs write (volume names, paths)
// would be garbled. So a console is switched to UTF-8 for the run, and put
// back at exit; output that is redirected is bytes, and stays UTF-8.
namespace {

UINT console_page = 0;

// What the streams still hold goes out in UTF-8 first: the exit handlers
// run before the streams are flushed.
void restore_console_page()
{
    (void)std::fflush(nullptr);
    (void)SetConsoleOutputCP(console_page);
}

[[gnu::constructor]] void use_utf8_console()
{
    DWORD mode = 0;
    if (GetConsoleMode(GetStdHandle(STD_OUTPUT_HANDLE), &mode) == 0) {
        return;
    }
    console_page = GetConsoleOutputCP();
    if (console_page != CP_UTF8 && SetConsoleOutputCP(CP_UTF8) != 0) {
        (void)std::atexit(restore_console_page);
    }
}

} // namespace
