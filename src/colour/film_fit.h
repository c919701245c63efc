#pragma once
// The fitting half of film calibration: from pairs of corresponding colours (a digital
// photo's, a film scan's) a global colour model (a 3 × 3 matrix with an offset, then one
// tone curve per channel), a smooth local correction of what the model misses, the film
// look's cube, and the error measure that scores it. Colours are sRGB-encoded triples in
// sRGB primaries, nominally 0…1. Pure functions of values; the image half (lining a scan
// up and sampling it) is engine/film_calibration.h.
#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "colour/color_space.h"
#include "colour/curve_1d.h"

namespace k58::FilmCalibration {

// The digital colour and the film colour at one scene point.
struct ColourPair {
    Vec3 digital{};
    Vec3 film{};
    friend bool operator==(const ColourPair&, const ColourPair&) = default;
};

struct GlobalModel {
    Mat3 matrix = Mat3::identity();  // row c: output channel c from the digital R, G, B
    Vec3 offset{0, 0, 0};
    std::array<std::optional<Curve1D>, 3> curves;  // per output channel; none = straight

    // Least squares with a small ridge per channel (a singular channel passes through),
    // then a monotone tone curve per channel from the medians of 24 bins.
    static GlobalModel fit(const std::vector<ColourPair>& pairs);
    // matrix · d + offset, each channel with a curve read through it (input clamped to
    // 0…1); a channel without one keeps its value, even outside 0…1.
    Vec3 apply(const Vec3& digital) const;

    // Gauss–Jordan elimination with partial pivoting; none when a pivot is not above 1e-12.
    static std::optional<std::array<double, 4>> solve4(const std::array<std::array<double, 4>, 4>& matrix,
                                                       const std::array<double, 4>& rhs);
    // Weighted pool-adjacent-violators: the non-decreasing sequence nearest the values,
    // as long as the input.
    static std::vector<double> isotonic(const std::vector<double>& values, const std::vector<double>& weights);

    friend bool operator==(const GlobalModel&, const GlobalModel&) = default;
};

// The local correction: a 17-point lattice in the cube order (red fastest), R, G, B the
// correction to add, alpha 0.
struct Residual {
    static constexpr std::int64_t size = 17;
    std::vector<float> grid;
    std::int64_t n = size;

    // Trilinear lookup of the correction at a colour (clamped to 0…1).
    Vec3 sample(const Vec3& colour) const;
    friend bool operator==(const Residual&, const Residual&) = default;
};

// The pairs' residuals after the model, spread over the lattice by a Gaussian of 0.09 in
// digital RGB (cut at three sigmas) and pulled toward 0 where few pairs are near.
Residual residualGrid(const std::vector<ColourPair>& pairs, const GlobalModel& model);

// The film look: a 33-point cube in the sRGB domain of model + residual, clamped to 0…1.
std::vector<float> lookCube(const GlobalModel& model, const Residual& residual);

// The error measure: the mean over the pairs of the OKLab distance between the predicted
// colour and the film colour (both decoded to linear sRGB, sign kept), × 100. `predicted`
// holds one colour per pair; 0 for no pairs.
double colourError(const std::vector<ColourPair>& pairs, const std::vector<Vec3>& predicted);

// The median luma (sRGB weights) of decoded colours: the element at count / 2 of the
// ascending sort; 0 for none.
double medianLuma(const std::vector<Vec3>& encoded);

// An encoded colour's light multiplied by gain, encoded again and clamped to 0…1.
Vec3 exposed(const Vec3& encoded, double gain);

// The fit of a camera match. A match is applied to every photo of its camera, so it must
// carry over to colours the pair of photos did not hold: each global component (the matrix
// with its offset, the tone curves) is kept only to the degree it carries over between the
// hue ranges of the pairs themselves. The pairs are split into 30° hue sectors and the
// greys; the model is fitted without one of them and scored on it; of the strengths tried
// (the matrix 0, ¼, ½, ¾ or all the way from the identity, the curves 0, ½ or all the way
// from straight) the one with the lowest held-out error is kept among those that leave no
// held-out range worse than the local correction alone. With fewer than two hue sectors
// there is nothing to check against, and only the local correction remains. What the global
// part misses is corrected near the learnt colours only (localResidual), so a correction
// learnt on some hues fades instead of reaching hues the pair lacked.
struct CameraFit {
    GlobalModel model;
    Residual residual;
    double matrixShare = 0;  // of the fitted matrix and offset, from the identity
    double curveShare = 0;   // of the fitted tone curves, from straight
};
CameraFit fitCamera(const std::vector<ColourPair>& pairs);

// The local correction of a camera match: residualGrid's correction with its kernel in OKLab
// (sigma 0.08 in lightness, 0.02 across hue and chroma, cut at three sigmas), so that it
// stays among the hues it was learnt on.
Residual localResidual(const std::vector<ColourPair>& pairs, const GlobalModel& model);

}  // namespace k58::FilmCalibration
