#pragma once
// A statistical colour transfer learnt from two clouds of OKLab colours: the first (the
// source, such as one's own photos) made to look like the second (the reference, such as
// photos of a style one wants). Lightness is matched by mean and spread; the a/b plane by
// the linear map between the two covariance ellipses that moves colours least, refined by
// one shift each for shadows, midtones and highlights. Immutable once made; apply() may be
// called from many threads.
#include <array>
#include <vector>

#include "colour/color_space.h"

namespace k58 {

struct ColorMatch {
    using AB = std::array<double, 2>;
    using Mat2 = std::array<AB, 2>;  // rows

    // Statistics of one cloud.
    struct Stats {
        double meanL = 0;
        double spreadL = 0;  // population standard deviation of L
        AB meanAB{0, 0};
        Mat2 covariance{};  // population covariance of (a, b), 0.00001 added on the diagonal
        std::array<AB, 3> bandMeans{};  // weighted mean (a, b) of shadows, midtones, highlights
        friend bool operator==(const Stats&, const Stats&) = default;
    };

    Stats source;
    Stats reference;
    Mat2 transform{};  // the a/b map: symmetric, eigenvalues within 0.55…1.8
    double lightGain = 1;  // lightness spread ratio, within 0.75…1.35
    std::array<AB, 3> shifts{};  // extra (a, b) per band
    bool keepBrightness = false;  // keep the source's mean lightness

    // Learns the transfer. Never fails: an empty cloud has neutral statistics. With
    // QUILLFERN_DEBUG set, prints both clouds' statistics and the transfer.
    ColorMatch(const std::vector<Vec3>& sourceColours, const std::vector<Vec3>& referenceColours,
               bool keepBrightness);

    static Stats stats(const std::vector<Vec3>& colours);
    // Weights of shadows, midtones and highlights at a lightness; they sum to 1.
    static std::array<double, 3> bandWeights(double lightness);
    // The symmetric matrix with the principal axes of m (its symmetric part) and its
    // eigenvalues limited to lo…hi.
    static Mat2 clampStretch(const Mat2& m, double lo, double hi);

    // The transferred colour; nothing is clamped.
    Vec3 apply(const Vec3& lab) const;
    // A cube of n points a side in the sRGB domain with apply() baked in, values within 0…1.
    std::vector<float> cube(int n) const;

    friend bool operator==(const ColorMatch&, const ColorMatch&) = default;
};

}  // namespace k58
