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
