#pragma once
// Dates of the camera-match and lens-profile stores: seconds since 2001-01-01 00:00:00 UTC.
#include <chrono>
#include <optional>

namespace k58 {

double secondsSince2001(std::chrono::system_clock::time_point t);
std::chrono::system_clock::time_point fromSecondsSince2001(double value);
// A date read from a store: none when the number is not finite or lies more than about
// 3,000 years from 2001, where the clock's count would overflow.
std::optional<std::chrono::system_clock::time_point> storedDate(double value);

}  // namespace k58
