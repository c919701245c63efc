// One pass per layer over flat buffers: every colour is projected once (in parallel chunks),
// then horizontal bands of the picture are filled in parallel, each walking the colours in
// their order, so the result is the same as one sequential pass.
#include "colour/volume_renderer.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

#include "platform/parallel.h"

namespace k58 {

namespace {

constexpr std::int32_t offImage = std::numeric_limits<std::int32_t>::min();
constexpr std::size_t projectChunks = 16;

struct Spot {
    std::int32_t x = offImage;  // left column of its block or dot
    std::int32_t y = 0;         // top row
    float depth = 0;
    std::uint32_t colour = 0;
    std::int32_t size = 0;
};

// The truncated screen point, or none when it is not a usable number.
bool screen(const Projected& p, std::int32_t& x, std::int32_t& y) {
    if (!(std::fabs(p.x) < 1e7) || !(std::fabs(p.y) < 1e7) || !std::isfinite(p.depth)) return false;
    x = std::int32_t(p.x);
    y = std::int32_t(p.y);
    return true;
}

// A 2 × 2 block with its top-left pixel at the truncated point, wholly inside.
template <class Colour>
std::vector<Spot> blocks(std::size_t count, std::size_t stride, const VolumeProjection& proj, int width, int height,
                         const std::vector<Vec3>& labs, const Colour& colourOf) {
    std::vector<Spot> out((count + stride - 1) / stride);
    parallelFor(projectChunks, [&](std::size_t chunk) {
        const std::size_t per = (out.size() + projectChunks - 1) / projectChunks;
        for (std::size_t k = chunk * per; k < std::min(out.size(), (chunk + 1) * per); ++k) {
            const std::size_t i = k * stride;
            if (!finiteLab(labs[i])) continue;
            const Projected p = proj.project(labs[i]);
            std::int32_t x, y;
            if (!proj.keeps(p) || !screen(p, x, y) || x < 0 || x >= width - 1 || y < 0 || y >= height - 1) continue;
            out[k] = {x, y, 0, colourOf(i), 2};
        }
    });
    return out;
}

// The columns of each row of a round dot of side s that lie inside its circle.
struct Sprite {
    std::array<std::array<std::int32_t, 2>, 16> rows{};
};
Sprite sprite(int s) {
    Sprite sp;
    const double r = s / 2.0;
    for (int j = 0; j < s && j < 16; ++j) {
        int a = s, b = 0;
        for (int i = 0; i < s; ++i) {
            const double dx = i + 0.5 - r, dy = j + 0.5 - r;
            if (dx * dx + dy * dy <= r * r) a = std::min(a, i), b = std::max(b, i + 1);
        }
        sp.rows[std::size_t(j)] = {a, std::max(a, b)};
    }
    return sp;
}

std::uint32_t channel(std::uint32_t word, int shift) { return (word >> shift) & 0xFF; }

}  // namespace

int VolumeRenderer::dotSize(int width, int height, double zoom) {
    const double d = std::round(std::min(width, height) / 600.0 * 2.2 * std::sqrt(std::max(zoom, 0.0)));
    return std::clamp(int(std::isfinite(d) ? d : 2), 2, 15);
}

std::optional<VolumePicture> VolumeRenderer::render(const ColorCloud& cloud, const VolumeCamera& camera,
                                                    bool showBefore, int width, int height,
                                                    const ReferenceCloud* reference, const GamutHull* hull) {
    if (width <= 4 || height <= 4 || cloud.after.empty()) return std::nullopt;
    const VolumeProjection proj(camera, Size{double(width), double(height)});
    const int d = dotSize(width, height, camera.zoom);
    const int flaggedSize = std::min(d + 2, 16);

    std::vector<Spot> ghost;
    if (showBefore && cloud.before.size() == cloud.after.size())
        ghost = blocks(cloud.before.size(), 2, proj, width, height, cloud.before, [](std::size_t) { return 0u; });
    std::vector<Spot> amber;
    if (reference) {
        const auto tint = [reference](std::size_t i) {
            const std::uint32_t c = i < reference->rgb.size() ? reference->rgb[i] : 0xFFFFFFFFu;
            const std::uint32_t t[3] = {255, 170, 40};
            std::uint32_t word = 150u << 24;
            for (int k = 0; k < 3; ++k) {
                const std::uint32_t v = (6 * channel(c, 8 * k) + 4 * t[k]) / 10;
                word |= (v * 150 / 255) << (8 * k);
            }
            return word;
        };
        amber = blocks(reference->labs.size(), 1, proj, width, height, reference->labs, tint);
    }

    std::vector<Spot> dots(cloud.after.size());
    parallelFor(projectChunks, [&](std::size_t chunk) {
        const std::size_t per = (dots.size() + projectChunks - 1) / projectChunks;
        for (std::size_t i = chunk * per; i < std::min(dots.size(), (chunk + 1) * per); ++i) {
            if (!finiteLab(cloud.after[i])) continue;
            const Projected p = proj.project(cloud.after[i]);
            std::int32_t x, y;
            if (!proj.keeps(p) || !screen(p, x, y)) continue;
            const bool outside = hull && hull->isOutside(cloud.after[i]);
            const int s = outside ? flaggedSize : d;
            const std::int32_t left = x - s / 2, top = y - s / 2;
            if (left < 0 || left + s >= width || top < 0 || top + s >= height) continue;
            const double t = (p.depth + 1.4) / 2.8;
            const std::uint32_t shade = t <= 0 ? 255u : std::uint32_t(255 * (1 - 0.32 * std::min(t, 1.0)));
            const std::uint32_t c = i < cloud.afterRGB.size() ? cloud.afterRGB[i] : 0xFFFFFFFFu;
            std::uint32_t word = 0xFF000000u;
            for (int k = 0; k < 3; ++k) {
                std::uint32_t v = channel(c, 8 * k) * shade / 255;
                if (outside) {
                    const std::uint32_t red[3] = {255, 31, 46};
                    v = (3 * v + 7 * red[k]) / 10;
                }
                word |= v << (8 * k);
            }
            dots[i] = {left, top, float(p.depth), word, s};
        }
    });

    VolumePicture pic;
    pic.width = width;
    pic.height = height;
    pic.pixels.assign(std::size_t(width) * std::size_t(height), 0);
    std::vector<float> depth(pic.pixels.size(), std::numeric_limits<float>::infinity());
    const Sprite round = sprite(d), roundFlagged = sprite(flaggedSize);

    // Each band walks only the spots that reach into it, still in their order (a walk of every
    // colour by every band cost most of a frame), so the picture is the one a single pass draws.
    const std::size_t bands = std::size_t(std::min(height, 32));
    std::vector<std::uint32_t> bandOfRow(static_cast<std::size_t>(height));
    for (std::size_t band = 0; band < bands; ++band)
        for (std::size_t y = std::size_t(height) * band / bands; y < std::size_t(height) * (band + 1) / bands; ++y)
            bandOfRow[y] = std::uint32_t(band);
    // Per layer and chunk of spots, each band's spot numbers in order.
    using Lists = std::vector<std::vector<std::uint32_t>>;
    auto sorted = [&](const std::vector<Spot>& spots, bool ownSize) {
        std::vector<Lists> chunks(projectChunks, Lists(bands));
        parallelFor(projectChunks, [&](std::size_t chunk) {
            const std::size_t per = (spots.size() + projectChunks - 1) / projectChunks;
            Lists& lists = chunks[chunk];
            for (std::size_t k = chunk * per; k < std::min(spots.size(), (chunk + 1) * per); ++k) {
                const Spot& s = spots[k];
                if (s.x == offImage) continue;
                const std::int32_t last = std::min(s.y + (ownSize ? s.size : 2), std::int32_t(height)) - 1;
                if (last < 0 || s.y >= height) continue;
                const std::uint32_t from = bandOfRow[std::size_t(std::max(s.y, 0))], to = bandOfRow[std::size_t(last)];
                for (std::uint32_t b = from; b <= to; ++b) lists[b].push_back(std::uint32_t(k));
            }
        });
        return chunks;
    };
    const std::vector<Lists> ghostIn = sorted(ghost, false), amberIn = sorted(amber, false), dotsIn = sorted(dots, true);

    parallelFor(bands, [&](std::size_t band) {
        const std::int32_t y0 = std::int32_t(std::size_t(height) * band / bands);
        const std::int32_t y1 = std::int32_t(std::size_t(height) * (band + 1) / bands);
        std::uint32_t* px = pic.pixels.data();
        // Each two-by-two spot of `spots` listed for this band, pixel by pixel within the band.
        const auto eachSpotPixel = [&](const std::vector<Lists>& lists, const std::vector<Spot>& spots, auto&& paint) {
            for (const Lists& chunk : lists)
                for (std::uint32_t k : chunk[band]) {
                    const Spot& spot = spots[k];
                    for (std::int32_t y = std::max(spot.y, y0); y <= spot.y + 1 && y < y1; ++y)
                        for (std::int32_t x = spot.x; x <= spot.x + 1; ++x)
                            paint(px[std::size_t(y) * std::size_t(width) + std::size_t(x)], spot);
                }
        };
        eachSpotPixel(ghostIn, ghost, [](std::uint32_t& w, const Spot&) {
            const std::uint32_t a = w >> 24;
            if (a >= 60) return;
            const std::uint32_t na = a + 10, grey = std::uint32_t(0.8 * na);
            w = (na << 24) | (grey << 16) | (grey << 8) | grey;
        });
        eachSpotPixel(amberIn, amber, [](std::uint32_t& w, const Spot& r) {
            if ((w >> 24) < 150) w = r.colour;
        });
        for (const Lists& chunk : dotsIn)
            for (std::uint32_t k : chunk[band]) {
                const Spot& s = dots[k];
                const Sprite& sp = s.size == d ? round : roundFlagged;
                for (std::int32_t y = std::max(s.y, y0); y < s.y + s.size && y < y1; ++y) {
                    const auto& span = sp.rows[std::size_t(y - s.y)];
                    const std::size_t row = std::size_t(y) * std::size_t(width) + std::size_t(s.x);
                    for (std::int32_t i = span[0]; i < span[1]; ++i)
                        if (s.depth < depth[row + std::size_t(i)]) {
                            depth[row + std::size_t(i)] = s.depth;
                            px[row + std::size_t(i)] = s.colour;
                        }
                }
            }
    });
    return pic;
}

DisplayColour VolumeRenderer::color(const std::array<double, 3>& lch, double opacity) {
    const Vec3 rgb = CS::fromOKLab(volumeLab(lch));
    DisplayColour out;
    const auto enc = [](double x) { return std::isfinite(x) ? std::clamp(CS::toEncoded(x), 0.0, 1.0) : 0.0; };
    out.red = enc(rgb[0]);
    out.green = enc(rgb[1]);
    out.blue = enc(rgb[2]);
    out.opacity = opacity;
    return out;
}

}  // namespace k58
