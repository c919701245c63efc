#pragma once
// Eight takes around an edit, each the same edit nudged one way (warmer, punchier, ...), for
// the variations sheet. Pure: the same edit and step always give the same takes.
#include <array>
#include <string>
#include <vector>

#include "edit/edit_settings.h"

namespace k58 {

// One take, or the sheet's middle ("Current"); the name is also its identity.
struct LookVariation {
    std::string name;
    EditSettings settings;
    const std::string& id() const { return name; }
    friend bool operator==(const LookVariation&, const LookVariation&) = default;
};

// The step sizes the sheet offers, with their labels.
struct VariationStep {
    const char* label;
    double step;
};
inline constexpr std::array<VariationStep, 3> variationSteps{{{"Subtle", 0.5}, {"Medium", 1.0}, {"Bold", 1.8}}};

namespace Variations {

// The name of the middle item of the sheet's grid.
inline constexpr const char* centreName = "Current";

// The eight takes in their fixed order ("Warmer", "Punchier", "Cooler", "Softer", "More film",
// "Cleaner", "Richer", "Faded"); every change is scaled by `step`, then warmth, contrast,
// vibrance and saturation are clamped to −100…100 and fade, grain, halation and density to
// 0…100 in every take.
std::vector<LookVariation> around(const EditSettings& base, double step);

// The sheet's nine grid items: the first four takes, the middle, the rest (the middle alone
// while there are no takes).
std::vector<LookVariation> gridItems(const std::vector<LookVariation>& takes, const EditSettings& centre);

}  // namespace Variations
}  // namespace k58
