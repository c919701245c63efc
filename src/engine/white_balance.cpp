#include "engine/white_balance.h"

#include "colour/color_space.h"
#include "edit/edit_keys.h"
#include "edit/edit_settings.h"
#include "engine/source_info.h"

#include <cmath>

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
        e = (s.exposure - d.exposure) * 0.64;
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

}  // namespace k58
