#pragma once
// Which hue families a photo holds, measured before the grade; feeds colour unity and is part
// of the render cubes' cache key.
#include "colour/color_space.h"

#include <array>
#include <vector>

namespace k58 {

struct Palette {
    // One entry per band hue (bandHues()), in band order; 0 for an empty family.
    std::array<double, 8> hue{};     // chroma-weighted circular mean hue, degrees 0…360
    std::array<double, 8> chroma{};  // mean OKLab chroma
    std::array<double, 8> weight{};  // share of all samples, neutral ones included

    // Summarises OKLab samples; near-neutral ones (chroma ≤ 0.03) count only in the total.
    // A sample joins the nearer of its two families only, and none when exactly half-way.
    static Palette analyse(const std::vector<Vec3>& samples);

    friend bool operator==(const Palette&, const Palette&) = default;
};

}  // namespace k58
