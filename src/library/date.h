#pragma once
// Dates of the catalogue: seconds since 1 January 2001 00:00:00 UTC, the form "Library.json"
// stores them in. Kept as that double, so a date read back from the file equals the one
// written, to the last bit.
#include <compare>
#include <ctime>
#include <optional>
#include <string_view>

namespace k58 {

struct Date {
    double sinceReference = 0;

    // Seconds from the Unix epoch to the reference date.
    static constexpr double referenceUnixTime = 978307200;

    static Date now();
    static Date fromUnixTime(double seconds) { return {seconds - referenceUnixTime}; }
    // Earlier than any real date: the order of photos without one.
    static constexpr Date distantPast() { return {-63114076800}; }
    double unixTime() const { return sinceReference + referenceUnixTime; }

    // The local calendar date and time of day (the computer's time zone).
    std::tm local() const;
    // A local date and time; none when a field is out of range (month 13, day 31 of April).
    static std::optional<Date> fromLocal(int year, int month, int day, int hour = 0, int minute = 0, int second = 0);

    friend auto operator<=>(const Date&, const Date&) = default;
};

}  // namespace k58
