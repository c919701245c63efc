#pragma once
// The 24-patch colour chart (the ColorChecker Classic layout: six columns by four rows, the
// bottom row white through four greys to black): its reference colours, reading it from a
// picture, finding it without help, and the colour-only calibration it gives a camera.
#include <array>
#include <optional>
#include <string>
#include <vector>

#include "colour/color_space.h"
#include "platform/filters.h"
#include "platform/image.h"

namespace k58 {

struct DetectedRect;

namespace ColorChecker {

// Pixels of a picture: RGBA floats, rows from the top, encoded sRGB.
struct Pixels {
    int w = 0;
    int h = 0;
    std::vector<float> px;
};

// Patch centres and clicked corners: fractions of the picture, x from the left, y from the
// bottom. Entry k of a reading is reference patch k (index row × 6 + column, the neutral
// row at the bottom), however the chart lies in the picture.
struct Reading {
    std::vector<PointF> centers;
    std::vector<Vec3> colours;  // encoded sRGB
    bool found = false;         // located automatically; false when read from clicked corners
};

struct Calibration {
    Mat3 matrix;        // linear sRGB; each row sums to 1
    double before = 0;  // mean ΔE (100 × OKLab distance) of the white-balanced reading
    double after = 0;
    std::vector<float> cube;  // 33³ RGBA, red fastest, encoded sRGB in and out
};

struct Candidate {
    std::string label;
    std::vector<PointF> centers;  // 24, in patch order
};

// The reference colours, encoded sRGB.
const std::array<Vec3, 24>& reference();

double decoded(double encoded);
double encoded(double linear);
Vec3 decoded(const Vec3& c);
Vec3 encoded(const Vec3& c);
// 100 × nothing: the OKLab distance of two linear colours on OKLab's own scale.
double oklabDifference(const Vec3& a, const Vec3& b);

// The mean colour of a (2·radius + 1)² window about each centre, cut at the edges.
std::vector<Vec3> sample(const Pixels& px, const std::vector<PointF>& centers, int radius);
// Per-channel least-squares gains bringing the four middle greys (19…22) onto the
// reference; `linear` holds at least 23 colours (fewer give gains of 1).
Vec3 gains(const std::vector<Vec3>& linear);
// The mean OKLab distance (over 24) of the white-balanced reading from the reference.
double orderError(const std::vector<Vec3>& encodedColours);
// The chart's placements on a 4 × 6 or 6 × 4 grid of centres (grid[row][column]).
std::vector<Candidate> orientations(const std::vector<std::vector<PointF>>& grid);
// The chart from the centres of its four corner patches, clicked in any order; none
// without exactly four.
std::optional<Reading> fromCorners(const std::vector<PointF>& corners, const Pixels& px);

// The chart found among the near-square rectangles detected in a picture of aspect ratio
// `aspect` (width / height), sampled from `px` (the same picture); none on any failure.
std::optional<Reading> findAmong(const std::vector<DetectedRect>& rects, double aspect, const Pixels& px);

// The colour-only correction of a reading's 24 colours.
Calibration calibrate(const Reading& reading);

// A picture's pixels, encoded sRGB (callers hand pictures of at most 1400 pixels).
Pixels pixels(const Image& image);
// The chart found in a photo as rendered, analysed at most 1400 pixels on the long edge;
// none on any failure. Synchronous: call it off the main thread.
std::optional<Reading> find(const Image& photo);

}  // namespace ColorChecker
}  // namespace k58
