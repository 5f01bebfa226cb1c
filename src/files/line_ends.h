// Text as OS-9 keeps it, each line ended by a carriage return, and as the
// host keeps it: --text turns one into the other, for extract and add.
#ifndef SKEWDISK_FILES_LINE_ENDS_H
#define SKEWDISK_FILES_LINE_ENDS_H

#include <cstddef>
#include <span>

// The host's line end: CR LF on Windows, LF elsewhere.
#if defined(_WIN32)
constexpr bool HOST_CRLF = true;
#else
constexpr bool HOST_CRLF = false;
#endif

// OS-9's text into the host's: each carriage return as a line end, LF or
// CR LF as crlf says. out has room for twice in; returns its length.
std::size_t text_to_host(std::span<const unsigned char> in, bool crlf, unsigned char *out);

// The host's text into OS-9's: CR LF, and a line feed alone, each as one
// carriage return. out has room for in; returns its length.
std::size_t text_from_host(std::span<const unsigned char> in, unsigned char *out);

#endif
