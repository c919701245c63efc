/*
 * Splits the hue circle into eight overlapping bands and scores colours for skin likeness, with
 * conversions between encoded colour and OKLCh for its callers. The band hues are worked out once,
 * the gaps between them are derived from those, and bandWeights reads both tables.
 */
#include "colour/color_bands.h"

#include <cmath>

namespace k58 {

namespace {

double positiveModulo360(double x) {
    const double r = CS::fmod360(x);
    return r < 0 ? r + 360.0 : r;
}

}  // namespace

const std::array<double, 8>& bandHues() {
    static const std::array<double, 8> hues = [] {
        const Vec3 colours[8] = {{1, 0, 0}, {1, 0.5, 0}, {1, 1, 0},   {0, 1, 0},
                                 {0, 1, 1}, {0, 0, 1},   {0.5, 0, 1}, {1, 0, 1}};
        std::array<double, 8> out{};
        // Exact curves here: these are constants, worked out once.
        for (int i = 0; i < 8; ++i) out[i] = CS::labToLCh(CS::toOKLab(CS::toLinear(colours[i])))[2];
        return out;
    }();
    return hues;
}

namespace {

// Each band's distance in hue to the band before it and to the one after it.
struct BandGaps {
    std::array<double, 8> before{}, after{};
};

const BandGaps& bandGaps() {
    static const BandGaps gaps = [] {
        const auto& b = bandHues();
        BandGaps out;
        for (int i = 0; i < 8; ++i) {
            // The indices wrap round the circle, and so does the difference: from magenta near
            // 328° to red near 29° is −299°, which becomes 61°.
            out.before[i] = positiveModulo360(b[i] - b[(i + 7) % 8]);
            out.after[i] = positiveModulo360(b[(i + 1) % 8] - b[i]);
        }
        return out;
    }();
    return gaps;
}

}  // namespace

BandWeights bandWeights(double hue) {
    const auto& b = bandHues();
    const BandGaps& gaps = bandGaps();
    BandWeights w{};
    for (int i = 0; i < 8; ++i) {
        // Signed distance the short way round, from −180 up to but not including 180.
        const double d = positiveModulo360(hue - b[i] + 180) - 180;
        // Neighbours share one gap, so their weights add to 1: a quarter of the way across, they
        // are 0.84375 and 0.15625.
        w[i] = d < 0 ? smoothstep(d / gaps.before[i] + 1) : 1 - smoothstep(d / gaps.after[i]);
    }
    return w;
}

double skinLikeness(const Vec3& lch) {
    const double l = lch[0], c = lch[1];
    // At 20° from the centre hue the last factor has fallen to 1/e, about 0.37.
    const double dh = wrapHue(lch[2] - 58) / 20;
    return smoothstep((l - 0.25) / 0.2) * (1 - smoothstep((c - 0.16) / (0.24 - 0.16))) *
           smoothstep((c - 0.015) / 0.035) * std::exp(-dh * dh);
}

Vec3 encodedToLCh(const Vec3& encoded, const Mat3& toSRGB) {
    return CS::labToLCh(CS::toOKLabFast(toSRGB * CS::toLinearFast(encoded)));
}

Vec3 lchToEncoded(const Vec3& lch, const Mat3& fromSRGB) {
    return CS::toEncodedFast(fromSRGB * CS::fromOKLab(CS::lchToLab(lch)));
}

}  // namespace k58
