#pragma once
#include <cstdint>
#include <optional>
#include <string_view>

namespace k58 {

// A whole decimal number: an optional "+" or "-" followed by ASCII digits only, the whole
// text, within the 64-bit signed range. None for anything else (spaces, other digits, "").
std::optional<std::int64_t> parseDecimalInteger(std::string_view text);

}  // namespace k58
