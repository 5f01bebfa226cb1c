#include "files/host_names.h"

#include <cstring>

namespace {

constexpr char REPLACEMENT = '_';
constexpr unsigned char FIRST_PRINTABLE = 0x20;

char lower(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool forbidden(unsigned char c, host_rules rules)
{
    if (c == '/' || c == '\0') {
        return true;
    }
    return rules == rules_windows && (c < FIRST_PRINTABLE || std::strchr("<>:\"\\|?*", c) != nullptr);
}

// CON, PRN, AUX, NUL, COM1 to COM9, LPT1 to LPT9: Windows opens the device
// for any of them, in any case, whatever extension follows, and with
// blanks before it.
bool device_name(const char *name)
{
    std::size_t base = std::strcspn(name, ".");
    while (base > 0 && name[base - 1] == ' ') {
        --base;
    }
    constexpr std::size_t SHORTEST = 3; // CON
    constexpr std::size_t LONGEST = 4;  // COM1
    char word[LONGEST + 1] = {};
    if (base < SHORTEST || base > LONGEST) {
        return false;
    }
    for (std::size_t i = 0; i < base; ++i) {
        word[i] = lower(name[i]);
    }
    if (base == SHORTEST) {
        return std::strcmp(word, "con") == 0 || std::strcmp(word, "prn") == 0 || std::strcmp(word, "aux") == 0 ||
               std::strcmp(word, "nul") == 0;
    }
    return (std::strncmp(word, "com", 3) == 0 || std::strncmp(word, "lpt", 3) == 0) && word[3] >= '1' && word[3] <= '9';
}

} // namespace

bool make_host_name(const file_name &name, host_rules rules, host_name &out)
{
    std::size_t length = 0;
    bool changed = false;
    for (std::size_t i = 0; i < name.length; ++i) {
        const unsigned char c = name.bytes[i];
        changed = changed || forbidden(c, rules);
        out[length++] = forbidden(c, rules) ? REPLACEMENT : static_cast<char>(c);
    }
    out[length] = '\0';
    if (std::strcmp(out, ".") == 0 || std::strcmp(out, "..") == 0) {
        std::memset(out, REPLACEMENT, length);
        return true;
    }
    if (rules != rules_windows) {
        return changed;
    }
    // Windows drops a trailing dot or blank, and the name would become another.
    for (std::size_t i = length; i > 0 && (out[i - 1] == '.' || out[i - 1] == ' '); --i) {
        out[i - 1] = REPLACEMENT;
        changed = true;
    }
    if (device_name(out)) {
        std::memmove(out + 1, out, length + 1);
        out[0] = REPLACEMENT;
        changed = true;
    }
    return changed;
}

bool same_host_name(const char *a, const char *b)
{
    for (; *a != '\0' && lower(*a) == lower(*b); ++a, ++b) {
    }
    return *a == '\0' && *b == '\0';
}
