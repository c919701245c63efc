/*
 * Sums each sample's hue direction, chroma and band weight into eight families in one pass, then
 * turns the sums into means and shares.
 */
#include "colour/palette.h"

#include "colour/color_bands.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace k58 {

Palette Palette::analyse(const std::vector<Vec3>& samples) {
    constexpr double degrees = 180.0 / std::numbers::pi;
    std::array<double, 8> x{}, y{}, c{}, w{};
    for (const Vec3& s : samples) {
        const double chroma = std::sqrt(s[1] * s[1] + s[2] * s[2]);
        // A NaN chroma fails this test as well, so it cannot spread into the sums.
        if (!(chroma > 0.03)) continue;
        double h = std::fmod(std::atan2(s[2], s[1]) * degrees, 360.0);
        if (h < 0) h += 360.0;
        const BandWeights e = bandWeights(h);
        const double rad = h / degrees;
        for (int j = 0; j < 8; ++j) {
            if (!(e[j] > 0.5)) continue;
            x[j] += std::cos(rad) * chroma * e[j];
            y[j] += std::sin(rad) * chroma * e[j];
            c[j] += chroma * e[j];
            w[j] += e[j];
        }
    }
    Palette p;
    const double total = std::max(static_cast<double>(samples.size()), 1.0);
    for (int j = 0; j < 8; ++j) {
        if (!(w[j] > 0)) continue;
        // The angle comes from the summed vectors because plain degrees do not average across the
        // wrap: 350 and 10 must give 0, not 180.
        double h = std::atan2(y[j], x[j]) * degrees;
        if (h < 0) h += 360.0;
        p.hue[j] = h;
        p.chroma[j] = c[j] / w[j];
        p.weight[j] = w[j] / total;
    }
    return p;
}

}  // namespace k58
