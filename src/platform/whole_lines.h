// Standard output and standard error written a whole line at a time, so
// that the lines of programs run side by side on one pipe or file, as
// xargs -P runs them, are never cut into each other.
#ifndef SKEWDISK_PLATFORM_WHOLE_LINES_H
#define SKEWDISK_PLATFORM_WHOLE_LINES_H

// Gives both streams a buffer of their own, written out as each line ends,
// one write for the line. Called before anything is printed.
//
// Windows' C runtime buffers a stream asked to be buffered by the line as
// it buffers any other, so there a program flushes both streams where what
// it printed must go out, between one image's lines and the next; the last
// are flushed before the console's code page is put back.
void write_whole_lines();

#endif
