// Where programs are, as a shell finds them: the running program's own
// directory, and the directories of PATH, and which shell runs them.
// skewdisk-identify asks, so that the command it prints names a skewdisk
// that is there, in the words of the shell that will run it.
#ifndef SKEWDISK_PLATFORM_PROGRAM_PATH_H
#define SKEWDISK_PLATFORM_PROGRAM_PATH_H

#include <cstddef>

constexpr std::size_t PROGRAM_PATH_BYTES = 4096;
using program_path = char[PROGRAM_PATH_BYTES];

// The whole path of the program called name (".exe" added on Windows) in
// the directory of the program that is running, if one is there; false
// when there is none or the running program's own path cannot be told.
// argv0 is main's argv[0], asked only where the system itself cannot say.
bool program_beside(const char *argv0, const char *name, program_path &path);

// True when a search of PATH, as sh makes it, finds a program called name.
// An empty or missing PATH finds nothing.
bool program_on_path(const char *name);

// The shell that a command line printed for the user to run is written
// for: sh, or on Windows cmd.exe, the shell of its Command Prompt.
enum command_shell { shell_sh, shell_cmd };
command_shell users_shell();

#endif
