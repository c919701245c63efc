#pragma once
// The photo's main colour families: a deterministic k-means over its OKLab colour cloud, so the
// same colours always give the same palette and the palette bar does not flicker.
#include "colour/color_space.h"

#include <cstdint>
#include <vector>

namespace k58 {

struct PaletteColor {
    std::int64_t id = 0;  // position in the extracted list
    Vec3 lab{};           // centre in OKLab: the mean of the members
    Vec3 lch{};           // the centre in OKLCh, 0 ≤ h < 360
    double share = 0;     // members / sampled colours
    Vec3 spread{};        // RMS deviation in lightness, chroma and chroma-weighted hue (degrees)
    friend bool operator==(const PaletteColor&, const PaletteColor&) = default;
};

namespace PaletteExtractor {

// At most k families of the OKLab colours, largest share first, those under 1.5 % left out.
// Fewer than 4k colours give none.
std::vector<PaletteColor> extract(const std::vector<Vec3>& colours, int k = 6);

}  // namespace PaletteExtractor
}  // namespace k58
