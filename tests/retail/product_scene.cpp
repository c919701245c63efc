#include "retail/product_scene.h"

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

namespace k58::test {

namespace {

bool inside(const ProductScene& s, double px, double py) {
    const double u = (px - s.x) / s.w, v = (py - s.y) / s.h;  // 0…1 over the box
    if (u < 0 || u > 1 || v < 0 || v > 1) return false;
    switch (s.shape) {
    case ProductShape::rectangle: return true;
    case ProductShape::bottle: {
        // A neck half as wide over the top quarter, sloping shoulders, a flat base.
        if (v < 0.25) return std::abs(u - 0.5) <= 0.25;
        if (v < 0.4) return std::abs(u - 0.5) <= 0.25 + (v - 0.25) / 0.15 * 0.25;
        return true;
    }
    case ProductShape::shoe:
        // A boot's shaft over its heel (the left 35 %), the foot running right over the lower 45 %,
        // its toe rounded off above the sole.
        if (u <= 0.35) return true;
        if (v < 0.55) return false;
        if (u > 0.85) {
            const double du = (u - 0.85) / 0.15, dv = (0.62 - v) / 0.07;
            return v >= 0.62 || du * du + dv * dv <= 1;
        }
        return true;
    }
    return false;
}

}  // namespace

double productCover(const ProductScene& s, double x, double y) {
    int hits = 0;
    for (int j = 0; j < 4; ++j)
        for (int i = 0; i < 4; ++i) hits += inside(s, x + (i + 0.5) / 4, y + (j + 0.5) / 4);
    return hits / 16.0;
}

Image productPhoto(const ProductScene& s) {
    std::vector<float> px(std::size_t(s.width) * s.height * 4);
    std::mt19937 random(s.seed);
    std::uniform_real_distribution<float> jitter(1 - s.noise, 1 + s.noise);
    const double foot = s.y + s.h;
    for (int y = 0; y < s.height; ++y) {
        const float t = float(y) / float(std::max(1, s.height - 1));
        for (int x = 0; x < s.width; ++x) {
            float* p = &px[(std::size_t(y) * s.width + x) * 4];
            // The shadow: strongest at the product's foot, fading below it and towards its sides.
            double shade = 1;
            const double below = y + 0.5 - foot;
            if (below > -4 && s.shadowDepth > 0) {
                const double along = std::max(0.0, std::abs(x + 0.5 - (s.x + s.w / 2)) - s.w * 0.45) / (s.w * 0.15);
                const double fall = below < 0 ? 1 : std::exp(-(below / s.shadowLength) * (below / s.shadowLength));
                shade = 1 - s.shadowDepth * fall * std::exp(-along * along);
            }
            const double cover = productCover(s, x, y);
            for (int c = 0; c < 3; ++c) {
                const float paper = s.paperTop[std::size_t(c)] + (s.paperBottom[std::size_t(c)] - s.paperTop[std::size_t(c)]) * t;
                const double v = paper * shade * (1 - cover) + s.product[std::size_t(c)] * cover;
                p[c] = float(v) * (s.noise > 0 ? jitter(random) : 1.0f);
            }
            p[3] = 1;
        }
    }
    return Image::fromPixels({s.width, s.height}, std::move(px));
}

}  // namespace k58::test
