#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace k58 {

// A 128-bit identity, written as upper-case text "XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX".
struct Uuid {
    std::array<std::uint8_t, 16> bytes{};

    static Uuid random();                                    // version 4
    static std::optional<Uuid> parse(std::string_view text);  // either case; none when malformed
    std::string text() const;

    friend bool operator==(const Uuid&, const Uuid&) = default;
    friend auto operator<=>(const Uuid&, const Uuid&) = default;
};

}  // namespace k58
