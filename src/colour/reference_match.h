#pragma once
// Matching the photo's colours to a reference photo: pins that move each colour family of
// the photo towards the nearest family of the reference, and a tone curve that moves its
// lightness towards the reference's; and the reference's own colours for the colour volume.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "colour/color_space.h"
#include "colour/color_stage.h"
#include "edit/color_edit.h"

namespace k58 {

struct ReferenceCloud {
    std::string name;                 // the reference file's name
    std::vector<Vec3> labs;           // OKLab samples
    std::vector<std::uint32_t> rgb;   // packed display colours, red in the lowest byte
    friend bool operator==(const ReferenceCloud&, const ReferenceCloud&) = default;
};

namespace ReferenceMatch {

struct Result {
    std::vector<ColorPin> pins;
    std::optional<std::vector<Point>> curve;
};

// `amount` 0 leaves the photo as it is, 1 goes all the way to the reference.
Result make(const std::vector<Vec3>& source, const std::vector<Vec3>& reference, const ColorStage* stage,
            double amount);

// The reference's colours thinned to fewer than 18,000, with their display colours.
ReferenceCloud cloud(const std::string& name, const std::vector<Vec3>& samples);

// Whether a pin belongs to an earlier match (and so is replaced by the next one).
bool isMatchPin(const ColorPin& pin);

}  // namespace ReferenceMatch

}  // namespace k58
