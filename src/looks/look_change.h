#pragma once
// One changelog entry of a user look, and the version numbering of replaced looks.
#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

namespace k58 {

using LookDate = std::chrono::sys_seconds;

struct LookChange {
    std::string version;
    LookDate date{};
    std::string note;

    // The version after `version`: its first two whole numbers as major.(minor + 1);
    // "1.1" when it does not hold two ("1.0" → "1.1", "2.9" → "2.10", "beta" → "1.1").
    static std::string next(std::string_view version);

    friend bool operator==(const LookChange&, const LookChange&) = default;
};

// ISO 8601 in UTC without fractions ("2025-03-01T09:30:00Z"); the reader also takes a
// numeric offset ("+01:00") and gives none for anything else.
std::string isoDate(LookDate date);
std::optional<LookDate> parseIsoDate(std::string_view text);
LookDate lookDateNow();

// How a stored record keeps a date: its ISO 8601 text; a text that is no date throws
// jsonread::JsonDecodeError.
struct IsoDateCodec {
    nlohmann::json write(LookDate date) const;
    LookDate read(const nlohmann::json& value) const;
};

// Strict: all three keys.
nlohmann::json toJson(const LookChange&);
LookChange fromJson(const nlohmann::json&, LookChange*);

}  // namespace k58
