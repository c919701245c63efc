// Tone's map of local brightness: the luminance of a picture, reduced, blurred and brought back
// to full size by an edge-preserving upsample.
#include "engine/tone.h"
#include "engine/tone_internal.h"
#include "engine/fast_math.h"
#include "engine/luma_row_lanes.h"
#include "engine/upsample_lanes.h"

#include "platform/cpu_dispatch.h"
#include "platform/filters.h"
#include "platform/lane_shuffle.h"
#include "platform/parallel.h"
#include "platform/pixel_maths.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

namespace k58 {

using namespace tone_parts;

namespace {

// fastmath::exp on eight lanes of x in [-80, 0] (or NaN), as the upsample's
// weights are: the same bits. There z lies in [-115.5, 0] with its sign set, so exp's clamps
// of z and of the rounded power change nothing and the half it adds is −0.5; they are left out.
template <typename V, typename I>
[[gnu::always_inline]] inline V expLanesOfWeight(V x) {
    const V z = x * 1.44269504f;
    const I whole = __builtin_convertvector(z - 0.5f, I);
    const V n = __builtin_convertvector(whole, V);
    const V f = (z - n) * 0.693147181f;
    const V p =
        1.0f + f * (1.0f + f * (0.5f + f * (0.166666667f + f * (0.0416666667f + f * (0.00833333333f + f * 0.00138888889f)))));
    return p * std::bit_cast<V>((whole + 127) << 23);
}

// The weight e^a of a live frame's map, a = x·log₂e the same power in powers of two (below 0,
// held at −115 or more): a cubic for the fraction's power, relative error below 1.1e-4,
// which moves the map by about that share of its local spread and a pixel's gain by far less
// than an 8-bit step. Half the work of expLanesOfWeight.
template <typename V, typename I>
[[gnu::always_inline]] inline V quickExpLanesOfWeight(V z) {
    const I whole = __builtin_convertvector(z - 0.5f, I);
    const V f = z - __builtin_convertvector(whole, V);
    const V p = 1.0f + f * (0.693283013f + f * (0.24221113f + f * 0.0550085248f));
    return p * std::bit_cast<V>((whole + 127) << 23);
}

// The luminance weight of one tap from the squared difference dd: the settled frame's exact
// one, or (quick) the live frame's cheaper one, whose scale k is invL·log₂e folded together.
template <bool quick, typename V, typename I>
[[gnu::always_inline]] inline V lumaWeight(V dl, float invL, float k) {
    if constexpr (quick) {
        V z = dl * dl * -k;
        z = z < splat<V>(-115.0f) ? splat<V>(-115.0f) : z;
        return quickExpLanesOfWeight<V, I>(z);
    } else {
        V a = -dl * dl * invL;
        a = a < splat<V>(-80.0f) ? splat<V>(-80.0f) : a;
        return expLanesOfWeight<V, I>(a);
    }
}

constexpr int kRadius = 2, kTaps = 2 * kRadius, kTaps2 = kTaps * kTaps;

// What one row of the upsample reads: the small rows its taps fall on and their distance
// weights down, and per full column the distance weights across, one plane per tap.
struct UpsampleRow {
    const float* smallRow[kTaps];
    const float* guideRow[kTaps];
    float rowWeight[kTaps];
    const float* nearest;        // the small row nearest to this one
    const float* guide;          // the full guide row (luminance, one float a pixel)
    const float* colWeight[kTaps];  // [tap][x], padded by a lane group
    const int* colAt;            // [x][tap]: the small pixel's float offset
    const int* colCell;          // [x]: the small column left of the full one, padded as colWeight
    int width, smallWidth;
    float invL;
    float invL2;  // invL·log₂e, for the quick weights
};

// One row of the upsample where no vector kernel runs (upsample_lanes.h has the others, by the
// same sums). Neighbouring full pixels read the same small ones, so the row goes in runs of
// pixels of one small column, eight of them at a time; each lane works its pixel exactly as a
// scalar loop would.
template <bool quick>
void upsampleRowPlain(const UpsampleRow& r, float* dst) {
    float G[kTaps2], S[kTaps2];
    int x = 0;
    while (x < r.width) {
        const int cell = r.colCell[x];
        int end = x + 1;
        while (end < r.width && r.colCell[end] == cell) ++end;
        const int* at = r.colAt + std::size_t(x) * kTaps;
        for (int ty = 0; ty < kTaps; ++ty)
            for (int tx = 0; tx < kTaps; ++tx) {
                G[ty * kTaps + tx] = r.guideRow[ty][at[tx]];
                S[ty * kTaps + tx] = r.smallRow[ty][at[tx]];
            }
        const float fallback = r.nearest[std::size_t(std::clamp(cell, 0, r.smallWidth - 1)) * 4];
        for (int m = 0; x < end; x += m) {
            m = std::min(8, end - x);
            Lanes8 gl{};
            for (int i = 0; i < m; ++i) gl[i] = r.guide[x + i];
            Lanes8 cw[kTaps];
            for (int tx = 0; tx < kTaps; ++tx) std::memcpy(&cw[tx], r.colWeight[tx] + x, sizeof(Lanes8));
            Lanes8 wgt[kTaps2];
            for (int t = 0; t < kTaps2; ++t) {
                const Lanes8 dl = G[t] - gl;
                wgt[t] = r.rowWeight[t / kTaps] * cw[t % kTaps] * lumaWeight<quick, Lanes8, Ints8>(dl, r.invL, r.invL2);
            }
            Lanes8 sum{}, weight{};
            for (int t = 0; t < kTaps2; ++t) {
                sum += wgt[t] * S[t];
                weight += wgt[t];
            }
            const Lanes8 v = weight > splat(1e-12f) ? sum / weight : splat(fallback);
            for (int i = 0; i < m; ++i) dst[x + i] = v[i];
        }
    }
}

// The small pixels each tap of a row reads, laid out along the row once, one value a small
// column: [tap][column] of the guide, then of the map, then [column] of the nearest map row.
// Rows whose taps fall on the same small rows share it. Holds upsampleTableFloats(r).
std::size_t upsampleTableStride(const UpsampleRow& r) { return std::size_t(r.colCell[r.width - 1] - r.colCell[0] + 1) + 16; }
std::size_t upsampleTableFloats(const UpsampleRow& r) { return (2 * kTaps2 + 1) * upsampleTableStride(r); }

void fillUpsampleTable(const UpsampleRow& r, float* table) {
    const int c0 = r.colCell[0];
    const std::size_t stride = upsampleTableStride(r);
    float* G = table;
    float* S = table + kTaps2 * stride;
    float* fallback = table + 2 * kTaps2 * stride;
    for (std::size_t c = 0; c + 16 < stride; ++c) {
        const int cell = c0 + int(c);
        for (int ty = 0; ty < kTaps; ++ty)
            for (int tx = 0; tx < kTaps; ++tx) {
                const int at = std::clamp(cell + tx - kRadius + 1, 0, r.smallWidth - 1) * 4;
                G[std::size_t(ty * kTaps + tx) * stride + c] = r.guideRow[ty][at];
                S[std::size_t(ty * kTaps + tx) * stride + c] = r.smallRow[ty][at];
            }
        fallback[c] = r.nearest[std::size_t(std::clamp(cell, 0, r.smallWidth - 1)) * 4];
    }
}

// Brings the small blurred map back to full size, each full pixel weighing the small
// neighbours by distance (sigma in small pixels) and by how far their luminance lies from
// its own (the guide), so edges of the full image stay sharp in the map.
// The guide and the map hold one float a pixel. `quick`: a live frame's cheaper weights.
std::unique_ptr<float[]> edgePreservingUpsample(const Image& small, const Image& smallGuide, const Plane& guide,
                                          double spatialSigma, double lumaSigma, bool quick) {
    const Image s = small.flattened(), sg = smallGuide.flattened();
    const int sw = s.width(), sh = s.height(), w = guide.width(), h = guide.height();
    auto out = std::make_unique_for_overwrite<float[]>(guide.extent().pixelCount());  // every pixel is written below
    float* dst = out.get();
    const float* sp = s.data();
    const float* sgp = sg.data();
    const double scaleX = double(sw) / w, scaleY = double(sh) / h;
    const float invS = float(1 / (2 * spatialSigma * spatialSigma));
    const float invL = float(1 / (2 * lumaSigma * lumaSigma));
    // The distance weight is a product of one across and one down, each the same for a whole
    // column or row: worked out once, so only the luminance weight is left per tap.
    const std::size_t padded = std::size_t(w) + 16;
    std::vector<int> colAt(std::size_t(w) * kTaps), colCell(padded, 0);
    std::vector<float> colWeight(padded * kTaps, 0.0f);
    for (int x = 0; x < w; ++x) {
        const double fx = (x + 0.5) * scaleX - 0.5;
        const int cx = int(std::floor(fx));
        colCell[std::size_t(x)] = cx;
        for (int t = 0; t < kTaps; ++t) {
            const int dx = t - kRadius + 1;
            const float d = float(cx + dx - fx);
            colAt[std::size_t(x) * kTaps + std::size_t(t)] = std::clamp(cx + dx, 0, sw - 1) * 4;
            colWeight[std::size_t(t) * padded + std::size_t(x)] = std::exp(-d * d * invS);
        }
    }
    std::fill(colCell.begin() + w, colCell.end(), colCell[std::size_t(w) - 1]);
    const detail::UpsampleRowLanes lanes = detail::upsampleRowLanes(quick);
    // Runs of rows whose taps fall on the same small rows, worked by one core each.
    auto cellOf = [&](int y) { return int(std::floor((y + 0.5) * scaleY - 0.5)); };
    std::vector<int> runStart{0};
    for (int y = 1; y < h; ++y)
        if (cellOf(y) != cellOf(y - 1)) runStart.push_back(y);
    runStart.push_back(h);
    parallelFor(runStart.size() - 1, [&](std::size_t run) {
        std::vector<float> table;
        for (int y = runStart[run]; y < runStart[run + 1]; ++y) {
            const double fy = (y + 0.5) * scaleY - 0.5;
            const int cy = int(std::floor(fy));
            UpsampleRow r;
            for (int t = 0; t < kTaps; ++t) {
                const int dy = t - kRadius + 1;
                const std::size_t at = std::size_t(std::clamp(cy + dy, 0, sh - 1)) * std::size_t(sw) * 4;
                r.smallRow[t] = sp + at;
                r.guideRow[t] = sgp + at;
                const float d = float(cy + dy - fy);
                r.rowWeight[t] = std::exp(-d * d * invS);
                r.colWeight[t] = colWeight.data() + std::size_t(t) * padded;
            }
            r.nearest = sp + std::size_t(std::clamp(cy, 0, sh - 1)) * std::size_t(sw) * 4;
            r.guide = guide.row(y);
            r.colAt = colAt.data();
            r.colCell = colCell.data();
            r.width = w;
            r.smallWidth = sw;
            r.invL = invL;
            r.invL2 = invL * 1.44269504f;
            if (!lanes) {
                (quick ? upsampleRowPlain<true> : upsampleRowPlain<false>)(r, dst + std::size_t(y) * std::size_t(w));
                continue;
            }
            if (table.empty()) {
                table.resize(upsampleTableFloats(r));
                fillUpsampleTable(r, table.data());
            }
            detail::UpsampleLanesRow row{
                table.data(), upsampleTableStride(r), r.guide, {}, r.colCell, {}, w, invL, r.invL2};
            for (int t = 0; t < kTaps; ++t) row.colWeight[t] = r.colWeight[t], row.rowWeight[t] = r.rowWeight[t];
            lanes(row, dst + std::size_t(y) * std::size_t(w));
        }
    });
    return out;
}

// A plane's values as a grey picture (the same value in every channel, alpha 1), for the
// filters that work on pictures: each channel of those is worked alike and apart.
Image greyOf(const Plane& plane) {
    Image out = Image::uninitialised(plane.extent());
    float* px = out.mutableData();
    const std::size_t n = plane.extent().pixelCount();
    const float* v = plane.data();
    for (std::size_t i = 0; i < n; ++i, px += 4) px[0] = px[1] = px[2] = v[i], px[3] = 1;
    return out;
}

}  // namespace

// The map of a luminance plane as one float a pixel, which is all tone reads of it. The
// luminance is reduced on its own, not as a grey picture: the same values at a quarter of
// the reading.
std::unique_ptr<float[]> tone_parts::planeOfLuminance(const Plane& lum, double unit, bool quick) {
    const Extent small{std::max(int(std::floor(lum.width() * 0.125)), 1),
                       std::max(int(std::floor(lum.height() * 0.125)), 1)};
    const Image smallLum = greyOf(resampleLanczos(lum, small));
    const Image blurred = gaussianBlur(smallLum, unit * 1.6, EdgeMode::clamp);
    return edgePreservingUpsample(blurred, smallLum, lum, 3, 0.15, quick);
}

namespace {

constexpr int kLumaRows = 8;  // rows a band of the luminance pass

// The luminance of one row of n flattened pixels into `out`, the same sum in the same order
// for every pixel: a vector of pixels at a time where the processor has the lanes (the
// kernel from detail::lumaRowLanes), one by one for the rest.
void lumaOfRow(detail::LumaRowLanes lanes, const float* px, float* out, int n) {
    std::size_t i = lanes ? lanes(px, out, std::size_t(n)) : 0;
    for (; i < std::size_t(n); ++i) out[i] = luma(px[4 * i], px[4 * i + 1], px[4 * i + 2]);
}

// The luminance of rows [y0, y1) of flattened pixels `px` (width w) into the plane's rows.
void luminanceRows(const float* px, int y0, int y1, int w, Plane& lum) {
    const detail::LumaRowLanes lanes = detail::lumaRowLanes();
    for (int y = y0; y < y1; ++y) lumaOfRow(lanes, px + std::size_t(y - y0) * std::size_t(w) * 4, lum.row(y), w);
}

// Whether the luminance is taken from rows worked out in scratch, the picture's pending work
// left to run again with tone's own kernel where it is next flattened: when others share its
// pixels, flattening it now would fill a second full-size buffer only for tone's kernel to read
// and write it all again.
bool luminanceFromScratch(const Image& image) { return image.hasPendingKernels() && !image.ownsBuffer(); }

std::unique_ptr<float[]> brightnessPlane(const Image& image, double unit, bool quick = false) {
    Plane lum;
    (void)withLuminance(image, lum, nullptr);
    return planeOfLuminance(lum, unit, quick);
}

// A digest of `words` 64-bit words (two floats each) of one band, seeded by the band.
std::uint64_t digestOfBand(const float* data, std::size_t words, std::size_t band) {
    std::uint64_t h = 0x9E3779B97F4A7C15ull ^ band, g = 0xC2B2AE3D27D4EB4Full;
    for (std::size_t i = 0; i < words; ++i) {
        std::uint64_t w;
        std::memcpy(&w, data + 2 * i, sizeof w);
        h = (h ^ w) * 0x100000001B3ull;
        g = (g + w) * 0xFF51AFD7ED558CCDull;
        g ^= g >> 29;
    }
    return h ^ (g * 0x9E3779B97F4A7C15ull);
}

}  // namespace

Image tone_parts::withLuminance(Image image, Plane& lum, std::vector<std::uint64_t>* parts) {
    const int w = image.width(), h = image.height();
    lum = Plane::uninitialised(image.extent());
    const std::size_t bands = std::size_t((h + kLumaRows - 1) / kLumaRows);
    if (parts) parts->assign(bands, 0);
    const auto band = [&](int y0, int y1, const float* px) {
        luminanceRows(px, y0, y1, w, lum);
        if (!parts) return;
        // Whole 64-bit words, the odd float of an odd count in the last one.
        const std::size_t floats = std::size_t(y1 - y0) * std::size_t(w), index = std::size_t(y0 / kLumaRows);
        std::uint64_t d = digestOfBand(lum.row(y0), floats / 2, index);
        if (floats % 2) {
            std::uint32_t last;
            std::memcpy(&last, lum.row(y0) + floats - 1, sizeof last);
            d = (d ^ last) * 0x100000001B3ull;
        }
        (*parts)[index] = d;
    };
    if (!luminanceFromScratch(image)) return std::move(image).flattenedInBands(kLumaRows, band);
    parallelFor(bands, [&](std::size_t b) {
        thread_local std::vector<float> rows;
        rows.resize(std::size_t(kLumaRows) * std::size_t(w) * 4);
        const int y0 = int(b) * kLumaRows, y1 = std::min(h, y0 + kLumaRows);
        image.flattenRows(y0, y1, rows.data());
        band(y0, y1, rows.data());
    });
    return image;
}

std::vector<float> tone_parts::logLuminanceOf(const Plane& lum, int step) {
    const std::size_t w = std::size_t(lum.width()), sampled = std::size_t((lum.height() + step - 1) / step);
    std::vector<float> out(sampled * w);
    parallelFor(sampled, [&](std::size_t i) {
        const float* row = lum.row(int(i) * step);
        float* o = out.data() + i * w;
        for (std::size_t x = 0; x < w; ++x) o[x] = fastmath::log(std::max(row[x], 1e-6f)) * 1.44269504f;
    });
    return out;
}

tone_parts::BlockMoves tone_parts::movesOf(const Image& image, const float* before, int block, int step) {
    const int w = image.width(), h = image.height(), columns = (w + block - 1) / block, rows = (h + block - 1) / block;
    const std::size_t blocks = std::size_t(columns) * std::size_t(rows);
    BlockMoves out{std::vector<float>(blocks), std::vector<float>(blocks), std::vector<float>(blocks)};
    const float* flat = image.hasPendingKernels() ? nullptr : image.data();
    const detail::LumaRowLanes lanes = detail::lumaRowLanes();
    parallelFor(std::size_t(rows), [&](std::size_t by) {
        thread_local std::vector<float> px, lum;
        const int y0 = int(by) * block, y1 = std::min(h, y0 + block);
        px.resize(4 * std::size_t(w));
        lum.resize(std::size_t(w));
        const std::size_t cs = std::size_t(columns);
        std::vector<double> count(cs, 0.0), s0(cs, 0.0), sd(cs, 0.0), s00(cs, 0.0), s0d(cs, 0.0);
        // The sampled rows of this band of blocks.
        for (int y = (y0 + step - 1) / step * step; y < y1; y += step) {
            const float* row4 = flat ? flat + std::size_t(y) * std::size_t(w) * 4 : nullptr;
            if (!row4) {
                image.flattenRows(y, y + 1, px.data());
                row4 = px.data();
            }
            lumaOfRow(lanes, row4, lum.data(), w);
            const float* l0 = before + std::size_t(y / step) * std::size_t(w);
            for (int bx = 0; bx < columns; ++bx) {
                const std::size_t b = std::size_t(bx);
                for (int x = bx * block, x1 = std::min(w, x + block); x < x1; ++x) {
                    const double a = l0[x], d = double(fastmath::log(std::max(lum[std::size_t(x)], 1e-6f)) * 1.44269504f) - a;
                    s0[b] += a, sd[b] += d, s00[b] += a * a, s0d[b] += a * d, count[b] += 1;
                }
            }
        }
        for (int bx = 0; bx < columns; ++bx) {
            const std::size_t b = std::size_t(bx), at = by * std::size_t(columns) + b;
            const double n = std::max(count[b], 1.0);
            const double m0 = s0[b] / n, md = sd[b] / n, var = s00[b] / n - m0 * m0, cov = s0d[b] / n - m0 * md;
            out.shift[at] = float(md);
            // A block of one brightness throughout moves as a whole.
            out.slope[at] = var > 0.01 ? float(std::clamp(cov / var, -1.0, 1.0)) : 0.0f;
            out.mean[at] = float(m0);
        }
    });
    return out;
}

Image detail::brightnessMap(const Image& image, double unit, bool quick) {
    if (image.empty()) return Image();
    const std::unique_ptr<float[]> plane = brightnessPlane(image, unit, quick);
    std::vector<float> grey(image.extent().pixelCount() * 4);
    for (std::size_t i = 0; i < image.extent().pixelCount(); ++i) {
        grey[i * 4] = grey[i * 4 + 1] = grey[i * 4 + 2] = plane[i];
        grey[i * 4 + 3] = 1;
    }
    return Image::fromPixels(image.extent(), std::move(grey));
}

Image Tone::brightnessMap(const Image& image, double unit) { return detail::brightnessMap(image, unit, false); }

}  // namespace k58
