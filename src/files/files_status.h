// skewdisk-files' exit status, as skewdisk's: what a run did.
#ifndef SKEWDISK_FILES_FILES_STATUS_H
#define SKEWDISK_FILES_FILES_STATUS_H

constexpr int FILES_DONE = 0;
constexpr int FILES_REFUSED = 1; // unreadable, not an OS-9 volume, a wrong command line, or refused
constexpr int FILES_LOST = 2;    // done, but something was lost: a file skipped or salvaged for a lost sector

// The graver of two: a refusal, then a loss.
constexpr int graver(int a, int b)
{
    return a == FILES_REFUSED || b == FILES_REFUSED ? FILES_REFUSED : a > b ? a : b;
}

#endif
