/*
 * Two single-pass copies that keep nothing between calls: a CR LF pair split over two calls of
 * text_from_host comes out as two carriage returns.
 */
#include "files/line_ends.h"

namespace {

constexpr unsigned char CR = '\r';
constexpr unsigned char LF = '\n';

} // namespace

std::size_t text_to_host(std::span<const unsigned char> in, bool crlf, unsigned char *out)
{
    std::size_t length = 0;
    for (const unsigned char c : in) {
        if (c != CR) {
            out[length++] = c;
            continue;
        }
        if (crlf) {
            out[length++] = CR;
        }
        out[length++] = LF;
    }
    return length;
}

std::size_t text_from_host(std::span<const unsigned char> in, unsigned char *out)
{
    std::size_t length = 0;
    for (std::size_t i = 0; i < in.size(); ++i) {
        // A carriage return with no line feed after it is kept: CR CR LF becomes CR CR.
        if (in[i] == CR && i + 1 < in.size() && in[i + 1] == LF) {
            continue; // the line feed that follows makes the one carriage return
        }
        out[length++] = in[i] == LF ? CR : in[i];
    }
    return length;
}
