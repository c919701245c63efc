#include "support/product_scene.h"

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "platform/codec.h"

namespace k58::test {

namespace {

// Whether (u, v) lies inside the convex quadrilateral a, b, c, d (in order round it).
bool inQuad(double u, double v, const std::array<std::array<double, 2>, 4>& q) {
    bool left = false, right = false;
    for (std::size_t i = 0; i < 4; ++i) {
        const auto& a = q[i];
        const auto& b = q[(i + 1) % 4];
        const double cross = (b[0] - a[0]) * (v - a[1]) - (b[1] - a[1]) * (u - a[0]);
        left = left || cross > 0;
        right = right || cross < 0;
    }
    return !(left && right);
}

// The tee's parts in its box (0…1 each way): the body, the left sleeve (the right one is its
// mirror) and the neck's scoop.
constexpr double teeBodyLeft = 0.27, teeBodyTop = 0.08, teeArmpitV = 0.42;
const std::array<std::array<double, 2>, 4> teeSleeve{{{0.36, 0.08}, {0.06, 0.44}, {0.17, 0.62}, {teeBodyLeft, teeArmpitV}}};

bool insideTee(double u, double v) {
    const double m = u > 0.5 ? 1 - u : u;  // the tee is symmetric
    const double neck = (m - 0.5) / 0.14, neckDepth = 0.09;
    if (v < teeBodyTop + neckDepth && neck * neck + ((v - teeBodyTop) / neckDepth) * ((v - teeBodyTop) / neckDepth) < 1 &&
        v >= teeBodyTop - 1e-9)
        return false;
    if (m >= teeBodyLeft && v >= teeBodyTop) return true;
    return inQuad(m, v, teeSleeve);
}

bool inside(const ProductScene& s, double px, double py) {
    const double u = (px - s.x) / s.w, v = (py - s.y) / s.h;  // 0…1 over the box
    if (u < 0 || u > 1 || v < 0 || v > 1) return false;
    switch (s.shape) {
    case ProductShape::tee: return insideTee(u, v);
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

// How much of the pixel at (x, y) a mark covers (0…1) and its colour; 0 for none.
double markCover(const ProductScene& s, int x, int y, std::array<float, 3>& colour) {
    double best = 0;
    const double cx = x + 0.5, cy = y + 0.5;
    for (const Speck& k : s.specks) {
        const double d = std::hypot(cx - k.x, cy - k.y);
        const double c = std::clamp(k.radius + 0.5 - d, 0.0, 1.0);
        if (c > best) best = c, colour = k.colour;
    }
    for (const Hair& h : s.hairs) {
        if (cx < std::min(h.x0, h.x1) - h.bend - 4 - h.width || cx > std::max(h.x0, h.x1) + std::abs(h.bend) + 4 + h.width ||
            cy < std::min(h.y0, h.y1) - std::abs(h.bend) - 4 - h.width || cy > std::max(h.y0, h.y1) + std::abs(h.bend) + 4 + h.width)
            continue;
        // The curve: a quadratic through the ends, bowed sideways at its middle.
        const double dx = h.x1 - h.x0, dy = h.y1 - h.y0, len = std::max(std::hypot(dx, dy), 1e-9);
        const double nx = -dy / len, ny = dx / len;
        double nearest = 1e9;
        for (int i = 0; i <= 64; ++i) {
            const double t = i / 64.0, bow = 4 * t * (1 - t) * h.bend;
            const double px = h.x0 + dx * t + nx * bow, py = h.y0 + dy * t + ny * bow;
            nearest = std::min(nearest, std::hypot(cx - px, cy - py));
        }
        const double c = std::clamp(h.width / 2 + 0.5 - nearest, 0.0, 1.0);
        if (c > best) best = c, colour = h.colour;
    }
    return best;
}

}  // namespace

ProductScene teeScene(std::array<float, 3> colour, int width, int height) {
    ProductScene s;
    s.width = width, s.height = height;
    const double k = width / 1600.0;
    s.shape = ProductShape::tee;
    s.x = 380 * k, s.y = 150 * k, s.w = 840 * k, s.h = 900 * k;
    s.paperTop = {0.80f, 0.79f, 0.77f};
    s.paperBottom = {0.70f, 0.69f, 0.675f};
    s.product = colour;
    s.shadowDepth = 0.35f;
    s.shadowLength = 45 * k;
    s.noise = 0.012f;
    return s;
}

std::array<double, 2> teeArmpit(const ProductScene& s) { return {s.x + teeBodyLeft * s.w, s.y + teeArmpitV * s.h}; }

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
            std::array<float, 3> mark{};
            const double marked = cover > 0 && !(s.hairs.empty() && s.specks.empty()) ? markCover(s, x, y, mark) * cover : 0;
            for (int c = 0; c < 3; ++c) {
                const float paper = s.paperTop[std::size_t(c)] + (s.paperBottom[std::size_t(c)] - s.paperTop[std::size_t(c)]) * t;
                const double product = s.product[std::size_t(c)] * (1 - marked) + mark[std::size_t(c)] * marked;
                const double v = paper * shade * (1 - cover) + product * cover;
                p[c] = float(v) * (s.noise > 0 ? jitter(random) : 1.0f);
            }
            p[3] = 1;
        }
    }
    return Image::fromPixels({s.width, s.height}, std::move(px));
}

void writeProductPhoto(const ProductScene& scene, const std::filesystem::path& file) {
    WriteOptions options;
    const std::string ext = file.extension().string();
    options.format = ext == ".png" ? ImageFormat::png : ext == ".tif" || ext == ".tiff" ? ImageFormat::tiff : ImageFormat::jpeg;
    options.quality = 0.95;
    std::filesystem::create_directories(file.parent_path());
    writeImage(productPhoto(scene), file, options);
}

}  // namespace k58::test
