#pragma once
// The dials of a layered look: five built-in dials that scale what the whole stack does,
// and the user's own dials, each driving the amounts of the layers it links.
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "colour/color_space.h"
#include "platform/uuid.h"

namespace k58 {

struct LookDials {
    double amount = 100;
    double tone = 100;
    double colour = 100;
    double saturation = 0;
    double warmth = 0;

    bool isNeutral() const { return *this == LookDials{}; }

    // The final colour from the colour before the stack and the colour its layers made
    // (both encoded): lightness and colour change scaled, then saturation and warmth.
    // Clamps its inputs; the result is not clamped.
    Vec3 apply(const Vec3& before, const Vec3& after) const;

    friend bool operator==(const LookDials&, const LookDials&) = default;
};

struct DialLink {
    Uuid layer;
    double from = 0;
    double to = 100;
    friend bool operator==(const DialLink&, const DialLink&) = default;
};

struct CustomDial {
    Uuid id = Uuid::random();
    std::string name;
    double value = 100;
    std::vector<DialLink> links;
    friend bool operator==(const CustomDial&, const CustomDial&) = default;
};

// Strict JSON: every key required; failures throw jsonread::JsonDecodeError.
nlohmann::json toJson(const LookDials&);
LookDials fromJson(const nlohmann::json&, LookDials*);
nlohmann::json toJson(const DialLink&);
DialLink fromJson(const nlohmann::json&, DialLink*);
nlohmann::json toJson(const CustomDial&);
CustomDial fromJson(const nlohmann::json&, CustomDial*);

}  // namespace k58
