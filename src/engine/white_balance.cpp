#include "engine/white_balance.h"

#include "colour/color_space.h"
#include "edit/edit_keys.h"
#include "edit/edit_settings.h"
#include "engine/source_info.h"
#include "platform/codec.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace k58 {

std::array<double, 3> whiteBalanceGains(const EditSettings& s, const SourceInfo& info,
                                        const std::optional<DecodeKey>& decoded) {
    Vec3 gains;
    double e;
    if (!info.isRAW) {
        gains = CS::whiteBalanceGains(5500, s.temp, s.tint);
        e = s.exposure;
    } else {
        const DecodeKey d = decoded.value_or(DecodeKey{0, true, 0, 0, 0, false});
        const double k = info.asShotKelvin * std::exp2(d.temp / 100);
        gains = CS::whiteBalanceGains(k, s.temp - d.temp, s.tint - d.tint);
        e = s.exposure - d.exposure;
    }
    const double ge = std::exp2(e);
    return {gains[0] * ge, gains[1] * ge, gains[2] * ge};
}

bool gainsActive(const std::array<double, 3>& g) { return !(g[0] == 1 && g[1] == 1 && g[2] == 1); }

Image gained(const Image& image, const std::array<double, 3>& g) {
    const float r = float(g[0]), gg = float(g[1]), b = float(g[2]);
    return image.applied([r, gg, b](float* px, std::size_t n) {
        for (std::size_t i = 0; i < n; ++i, px += 4) {
            px[0] *= r;
            px[1] *= gg;
            px[2] *= b;
        }
    });
}

bool underBaseContrast(const SourceInfo& info, const std::optional<DecodeKey>& decoded) {
    return info.isRAW && !(decoded && decoded->flat);
}

namespace {

// Samples of the gain beneath the curve over [0, 1], indexed by the square root of the
// value: even steps there are fine where the curve bends most (the shadows), and a
// square root costs far less a pixel than undoing the curve.
constexpr int kBeneathSteps = 1024;

struct BeneathTable {
    std::vector<float> value;  // kBeneathSteps + 1 samples
    float gain = 1;

    explicit BeneathTable(double g) : value(kBeneathSteps + 1), gain(float(g)) {
        for (int i = 0; i <= kBeneathSteps; ++i) {
            const double u = double(i) / kBeneathSteps;
            value[std::size_t(i)] = rawBaseContrast(float(rawBaseContrastInverse(u * u) * g));
        }
    }
    float operator()(float v) const {
        // The curve passes values at or below 0 and at or above 1 unchanged.
        if (!(v > 0) || v >= 1) return v * gain;
        const float at = std::sqrt(v) * kBeneathSteps;
        const int i = std::min(int(at), kBeneathSteps - 1);
        const float f = at - float(i);
        return value[std::size_t(i)] + f * (value[std::size_t(i) + 1] - value[std::size_t(i)]);
    }
};

}  // namespace

Image gainedBeneathBaseContrast(const Image& image, const std::array<double, 3>& g) {
    auto tables = std::make_shared<const std::array<BeneathTable, 3>>(
        std::array<BeneathTable, 3>{BeneathTable(g[0]), BeneathTable(g[1]), BeneathTable(g[2])});
    return image.applied([tables](float* px, std::size_t n) {
        const BeneathTable &r = (*tables)[0], &gg = (*tables)[1], &b = (*tables)[2];
        for (std::size_t i = 0; i < n; ++i, px += 4) {
            const float a = px[3];
            if (a == 1) {
                px[0] = r(px[0]);
                px[1] = gg(px[1]);
                px[2] = b(px[2]);
            } else if (a > 0) {  // the curve works on colours, not on premultiplied ones
                px[0] = r(px[0] / a) * a;
                px[1] = gg(px[1] / a) * a;
                px[2] = b(px[2] / a) * a;
            }
        }
    });
}

}  // namespace k58
