// A page has no programs beside it and no PATH: the commands that
// skewdisk-identify prints name skewdisk by its bare name, for whoever
// copies them into a shell where it is installed.
#include "platform/program_path.h"

bool program_beside(const char * /*argv0*/, const char * /*name*/, program_path & /*path*/)
{
    return false;
}

bool program_on_path(const char * /*name*/)
{
    return false;
}

// Whoever copies a command out of the page pastes it into the shell of
// their own machine: sh is what the commands are written for everywhere
// but the Windows build.
command_shell users_shell()
{
    return shell_sh;
}
