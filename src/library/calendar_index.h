#pragma once
// The library by the day photos were taken: calendar keys "yyyy-MM-dd" (day), "yyyy-MM"
// (month) and "yyyy" (year), all from the capture date in the computer's time zone; the
// count of photos per year, month and day; and the titles that name keys for the user.
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "library/date.h"
#include "library/known_photo.h"

namespace k58 {

struct CalendarIndex {
    // year key → month key → day key → photos taken that day (each at least 1).
    using Index = std::map<std::string, std::map<std::string, std::map<std::string, int>>>;

    // The day key of a date: "yyyy-MM-dd" of its local calendar day.
    static std::string dayKey(Date date);
    // The start of the local day a day key names; none when it names no day.
    static std::optional<Date> parseDayKey(std::string_view key);

    // Counts the photos with a capture date; photos without one are in no period.
    template <class Map>
    static Index build(const Map& known) {
        Index index;
        for (const auto& [key, photo] : known) add(index, photo);
        return index;
    }
    static void add(Index& index, const KnownPhoto& photo);

    // The name of a key in the user's locale: a day as its long date without the weekday
    // (14 March 2024, March 14, 2024), a month as its month and year (March 2024); a year,
    // or a key that names no day or month, as its own text.
    static std::string title(std::string_view key);
};

}  // namespace k58
