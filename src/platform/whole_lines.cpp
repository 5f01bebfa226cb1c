#include "platform/whole_lines.h"

#include <cstdio>

namespace {

// A pipe keeps a write of up to PIPE_BUF bytes whole (4,096 on Linux, 512
// at the least): a longer line, such as one that names a file by a path of
// thousands of bytes, may be cut by the pipe however it is written, and
// one longer than the buffer goes out in pieces of its size.
constexpr std::size_t LINE_BUFFER_BYTES = 65536;

char output_buffer[LINE_BUFFER_BYTES]; // static: the streams use them until the process ends
char error_buffer[LINE_BUFFER_BYTES];

} // namespace

void write_whole_lines()
{
    (void)std::setvbuf(stdout, output_buffer, _IOLBF, sizeof output_buffer);
    (void)std::setvbuf(stderr, error_buffer, _IOLBF, sizeof error_buffer);
}
