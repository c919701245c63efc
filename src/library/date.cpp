/*
 * Converts between the catalogue's seconds and the system clock or local calendar, going through
 * Unix time and leaving the zone rules to localtime_r and mktime.
 */
#include "library/date.h"

#include <chrono>
#include <cmath>

namespace k58 {

Date Date::now() {
    using namespace std::chrono;
    return fromUnixTime(duration<double>(system_clock::now().time_since_epoch()).count());
}

std::tm Date::local() const {
    // Rounded down, since a plain cast cuts towards zero: -0.5 belongs to second -1, just before
    // 1970, not to second 0.
    std::time_t t = std::time_t(std::floor(unixTime()));
    std::tm out{};
    localtime_r(&t, &out);
    return out;
}

std::optional<Date> Date::fromLocal(int year, int month, int day, int hour, int minute, int second) {
    static constexpr int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // The ranges are checked first because mktime would roll 31 April over to 1 May instead of
    // refusing it.
    if (month < 1 || month > 12 || day < 1) return std::nullopt;
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    if (day > days[month - 1] + (month == 2 && leap ? 1 : 0)) return std::nullopt;
    if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59) return std::nullopt;
    std::tm tm{};
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    tm.tm_hour = hour;
    tm.tm_min = minute;
    tm.tm_sec = second;
    tm.tm_isdst = -1;  // the zone's own rule for that day
    std::time_t t = std::mktime(&tm);
    if (t == std::time_t(-1) && !(tm.tm_year == 69 && tm.tm_mon == 11 && tm.tm_mday == 31)) return std::nullopt;
    return fromUnixTime(double(t));
}

}  // namespace k58
