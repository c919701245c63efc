#pragma once
// The colour volume drawn on the CPU: the photo's colours as depth-tested round dots (those
// outside a gamut wall in red), the colours before the Colour tab as a faint haze and a
// reference photo's colours in amber, into premultiplied Display P3 pixels.
#include <cstdint>
#include <optional>
#include <vector>

#include "colour/color_cloud.h"
#include "colour/gamut_hull.h"
#include "colour/reference_match.h"
#include "colour/volume_projection.h"

namespace k58 {

struct VolumePicture {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> pixels;  // row-major words: red in the lowest byte, alpha in the highest
    std::uint32_t at(int x, int y) const { return pixels[std::size_t(y) * std::size_t(width) + std::size_t(x)]; }
};

struct DisplayColour {
    double red = 0, green = 0, blue = 0, opacity = 1;  // sRGB, encoded, 0 … 1
};

namespace VolumeRenderer {

// None when either side is 4 pixels or less or the cloud has no colours. With a hull the
// colours outside it are drawn red and a little larger.
std::optional<VolumePicture> render(const ColorCloud& cloud, const VolumeCamera& camera, bool showBefore, int width,
                                    int height, const ReferenceCloud* reference, const GamutHull* hull = nullptr);

// The dot's side in pixels for a picture size and zoom.
int dotSize(int width, int height, double zoom);

// The display colour of an OKLCh colour (hue in degrees).
DisplayColour color(const std::array<double, 3>& lch, double opacity);

}  // namespace VolumeRenderer

}  // namespace k58
