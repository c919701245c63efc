/*
 * Turns text into a 64-bit signed integer digit by digit, refusing before a step that would
 * overflow.
 */
#include "platform/text_number.h"

#include <limits>

namespace k58 {

std::optional<std::int64_t> parseDecimalInteger(std::string_view text) {
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    if (text.empty()) return std::nullopt;
    // Accumulate toward the negative end, which holds one value more than the positive.
    constexpr std::int64_t min = std::numeric_limits<std::int64_t>::min();
    std::int64_t value = 0;
    for (char ch : text) {
        if (ch < '0' || ch > '9') return std::nullopt;
        const int digit = ch - '0';
        // The division rounds toward zero, giving the lowest `value` that can still take this
        // digit: -922337203685477580 takes an 8 but not a 9.
        if (value < (min + digit) / 10) return std::nullopt;
        value = value * 10 - digit;
    }
    if (!negative) {
        // Negating min would overflow.
        if (value == min) return std::nullopt;
        value = -value;
    }
    return value;
}

}  // namespace k58
