#pragma once
// The Lab's pictures are 8-bit sRGB bitmaps, and every cube it bakes maps sRGB-encoded
// values; only its 100 % view works in floats and shows Display P3. These are the few picture
// operations it needs, safe on any thread.
#include <array>
#include <vector>

#include <QImage>

namespace k58 {

// 64 bins a channel of a picture read at a long edge of at most 320, each count divided by
// the largest of the 192, with the shares of pixels whose largest channel is above 0.996
// (clipped high) or below 0.004 (clipped low).
struct LabHistogram {
    std::array<std::array<double, 64>, 3> bins{};
    double clipHigh = 0;
    double clipLow = 0;
    friend bool operator==(const LabHistogram&, const LabHistogram&) = default;
};

namespace LabPictures {

// The picture as 8-bit sRGB RGBA (converted from its own colour space when it names one).
QImage inSRGB(const QImage& picture);
// The picture as sRGB-encoded floats (RGBA32FPx4), values outside 0…1 kept: converted from
// the colour space it names, otherwise taken as sRGB.
QImage inFloatSRGB(const QImage& picture);
// The picture with an n-point RGBA cube (red fastest) applied to its encoded values,
// trilinearly; unchanged when the cube does not hold n³ entries. A picture in floats stays
// in floats, its values clamped to the cube's 0…1 before the look-up.
QImage applyCube(const QImage& picture, const std::vector<float>& cube, int n);
// An sRGB-encoded picture (8-bit, or floats with values outside 0…1 for colours beyond sRGB)
// as 8-bit Display P3 RGBA, so wide colours reach the screen conversion unclipped.
QImage inDisplayP3(const QImage& picture);
// Scaled down so its long edge is at most `longEdge`; never enlarged.
QImage scaledDown(const QImage& picture, int longEdge);
LabHistogram histogram(const QImage& picture);

}  // namespace LabPictures
}  // namespace k58
