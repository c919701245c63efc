#pragma once
// Registering one picture onto another, as the merges of several photos need it: the
// translation, or the projective map, that lays a moving picture over a reference. Both
// work on small 8-bit grey pictures of equal scale (pixel coordinates, origin at the top
// left, y downwards) and are backed by OpenCV: feature matches with a robust consensus,
// phase correlation for a translation and ECC for a projective map. Synchronous and
// without shared state; call them off the main thread.
#include <cstdint>
#include <optional>
#include <vector>

#include "platform/filters.h"

namespace k58 {

// An 8-bit grey picture, rows from the top, one byte a pixel.
struct GreyPicture {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> px;
    bool empty() const { return width <= 0 || height <= 0; }
    bool operator==(const GreyPicture&) const = default;
};

// The translation (pixels) that moves `moving` over `reference`: the moving picture's
// content at p lies at p + t in the reference. None when no consistent one is found.
std::optional<PointF> translationalRegistration(const GreyPicture& moving, const GreyPicture& reference);

// The projective map that takes the moving picture's pixel coordinates onto the reference's.
// None when none is found, or when the one found would fold or fling the picture away.
std::optional<Homography> homographicRegistration(const GreyPicture& moving, const GreyPicture& reference);

}  // namespace k58
