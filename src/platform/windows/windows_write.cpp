/*
 * Writes a span to a handle by calling WriteFile until nothing is left, dropping what each call
 * took from the front.
 */
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include "platform/windows/windows_write.h"

namespace {

constexpr DWORD MOST_PER_WRITE = 1U << 30;

} // namespace

bool write_all(HANDLE file, std::span<const unsigned char> data)
{
    while (!data.empty()) {
        const DWORD chunk = data.size() > MOST_PER_WRITE ? MOST_PER_WRITE : static_cast<DWORD>(data.size());
        DWORD written = 0;
        // Success with nothing written would otherwise repeat forever.
        if (WriteFile(file, data.data(), chunk, &written, nullptr) == 0 || written == 0) {
            return false;
        }
        data = data.subspan(written);
    }
    return true;
}
