#pragma once
// Finding near-square quadrilaterals in a picture (the patches of a colour chart).
#include <cstdint>
#include <vector>

namespace k58 {

// A found rectangle's bounding box as fractions of the picture, origin at the bottom left.
struct DetectedRect {
    double x = 0, y = 0, w = 0, h = 0;
    double confidence = 1;
    bool operator==(const DetectedRect&) const = default;
};

struct RectangleLimits {
    double minimumAspect = 0.6;   // shorter side over longer side
    double maximumAspect = 1.0;
    double minimumSize = 0.012;   // longer side as a fraction of the picture's shorter one
    double quadratureTolerance = 25;  // degrees a corner may differ from a right angle
    double minimumConfidence = 0.2;
};

// The rectangles of an 8-bit RGBA picture (rows from the top, width × 4 bytes a row).
std::vector<DetectedRect> detectRectangles(const std::uint8_t* rgba, int width, int height,
                                           const RectangleLimits& limits = {});

}  // namespace k58
