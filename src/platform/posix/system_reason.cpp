/*
 * Gives back the error number it was passed, unchanged, whatever the path.
 */
#include "platform/system_reason.h"

int open_reason(const char * /*path*/, int error)
{
    return error;
}
