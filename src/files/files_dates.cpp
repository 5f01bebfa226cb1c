/*
 * Converts between a volume's date fields and the host's time through the C library: mktime turns
 * local fields into seconds, and localtime or gmtime splits a moment into fields. Both functions
 * bridge the same gap: struct tm counts years from 1900 and months from 0, file_date the full year
 * and months from 1.
 */
#include "files/files_dates.h"

#include "platform/host_files.h"

#include <cerrno>
#include <cstdlib>
#include <ctime>

namespace {

constexpr int YEAR_BASE = 1900;
constexpr unsigned MONTHS = 12;
constexpr unsigned DAYS = 31;
constexpr unsigned HOURS = 24;
constexpr unsigned MINUTES = 60;
constexpr int DECIMAL = 10;

} // namespace

std::int64_t host_time_of(const file_date &date)
{
    // mktime would carry a field out of range over into another date instead of failing, so such
    // fields are refused first.
    if (date.month < 1 || date.month > MONTHS || date.day < 1 || date.day > DAYS || date.hour >= HOURS ||
        date.minute >= MINUTES) {
        return NO_HOST_TIME;
    }
    std::tm local{};
    local.tm_year = static_cast<int>(date.year) - YEAR_BASE;
    local.tm_mon = static_cast<int>(date.month) - 1;
    local.tm_mday = static_cast<int>(date.day);
    local.tm_hour = static_cast<int>(date.hour);
    local.tm_min = static_cast<int>(date.minute);
    local.tm_isdst = -1; // as the zone's rules have it that day
    const std::time_t time = std::mktime(&local);
    return time == static_cast<std::time_t>(-1) ? NO_HOST_TIME : static_cast<std::int64_t>(time);
}

clock_verdict date_now(file_date &date)
{
    std::time_t now = 0;
    std::tm parts{};
    const char *epoch = std::getenv("SOURCE_DATE_EPOCH");
    if (epoch != nullptr) {
        char *end = nullptr;
        // strtoll leaves errno alone on success, so an older error would look like an overflow.
        errno = 0;
        const long long seconds = std::strtoll(epoch, &end, DECIMAL);
        // Empty text leaves end at epoch, and "12x" leaves it at the x.
        if (errno != 0 || end == epoch || *end != '\0' || seconds < 0) {
            return clock_bad_epoch;
        }
        now = static_cast<std::time_t>(seconds);
#if defined(_WIN32)
        const bool split = gmtime_s(&parts, &now) == 0;
#else
        const bool split = gmtime_r(&now, &parts) != nullptr;
#endif
        if (!split) {
            return clock_bad_epoch;
        }
    } else {
        now = std::time(nullptr);
#if defined(_WIN32)
        const bool split = now != static_cast<std::time_t>(-1) && localtime_s(&parts, &now) == 0;
#else
        const bool split = now != static_cast<std::time_t>(-1) && localtime_r(&now, &parts) != nullptr;
#endif
        if (!split) {
            return clock_unread;
        }
    }
    // A tm_year of 85 becomes 1985, and a tm_mon of 0 month 1.
    date = {static_cast<unsigned>(parts.tm_year + YEAR_BASE), static_cast<unsigned>(parts.tm_mon + 1),
            static_cast<unsigned>(parts.tm_mday), static_cast<unsigned>(parts.tm_hour),
            static_cast<unsigned>(parts.tm_min)};
    return clock_read;
}
