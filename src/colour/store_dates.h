#pragma once
// Dates of the camera-match and lens-profile stores: seconds since 2001-01-01 00:00:00 UTC.
#include <chrono>
#include <optional>

namespace k58 {

double secondsSince2001(std::chrono::system_clock::time_point t);
std::chrono::system_clock::time_point fromSecondsSince2001(double value);
// A date read from a store: none when the number is not finite or lies outside the clock's
// reach (its nanoseconds hold about 292 years either side of 1970).
std::optional<std::chrono::system_clock::time_point> storedDate(double value);

}  // namespace k58
