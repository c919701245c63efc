#pragma once
// Dates of the camera-match and lens-profile stores: seconds since 2001-01-01 00:00:00 UTC.
#include <chrono>

namespace k58 {

double secondsSince2001(std::chrono::system_clock::time_point t);
std::chrono::system_clock::time_point fromSecondsSince2001(double value);

}  // namespace k58
