#include "colour/store_dates.h"

#include <cmath>
#include <cstdint>

namespace k58 {

namespace {
constexpr std::chrono::seconds referenceEpoch{978307200};  // 2001-01-01 00:00:00 UTC as a Unix time
}

// Whole seconds and the fraction kept apart, so dates near now survive the trip through a
// double to the nanosecond the double can hold.
double secondsSince2001(std::chrono::system_clock::time_point t) {
    using namespace std::chrono;
    auto since = duration_cast<nanoseconds>(t.time_since_epoch()) - referenceEpoch;
    auto whole = floor<seconds>(since);
    return double(whole.count()) + double((since - whole).count()) / 1e9;
}

std::chrono::system_clock::time_point fromSecondsSince2001(double value) {
    using namespace std::chrono;
    double whole = std::floor(value);
    auto fraction = nanoseconds(std::llround((value - whole) * 1e9));
    auto since = seconds(std::int64_t(whole)) + fraction;
    return system_clock::time_point(duration_cast<system_clock::duration>(since + referenceEpoch));
}

std::optional<std::chrono::system_clock::time_point> storedDate(double value) {
    using namespace std::chrono;
    const double reach = double(floor<seconds>(system_clock::duration::max()).count()) - 1;
    const double unix = value + double(referenceEpoch.count());
    // Both counts must fit: from 1970 (the clock's) and from 2001 (the store's, on the way back).
    if (!std::isfinite(value) || std::abs(value) > reach || std::abs(unix) > reach) return std::nullopt;
    return fromSecondsSince2001(value);
}

}  // namespace k58
