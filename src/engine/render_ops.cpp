#include "colour/color_space.h"
#include "engine/engine.h"
#include "engine/display_lanes.h"
#include "engine/fast_math.h"
#include "engine/histogram.h"
#include "engine/render_ops.h"
#include "platform/error.h"
#include "platform/filters.h"
#include "platform/parallel.h"
#include "platform/pixel_maths.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstring>
#include <limits>
#include <mutex>
#include <vector>

#include <emmintrin.h>
#include <xmmintrin.h>

#include <QColorSpace>
#include <QImage>

namespace k58 {

namespace {

double adobeEncode(double v) { return std::copysign(std::pow(std::fabs(v), 1 / 2.19921875), v); }

// 0…1 to 0…255, halves rounded up as std::lround does (the part above the whole number is
// exact in floats); anything not a number gives 0.
inline std::uint8_t displayByte(float v) {
    const float x = clamp01(v) * 255.0f;
    const int whole = int(x);
    return std::uint8_t(whole + (x - float(whole) >= 0.5f ? 1 : 0));
}

// The sRGB curve and the rounding to 0…255 in one step, for opaque linear values: the byte
// of a value is the number of thresholds at or below it, the threshold of byte k being the
// least float whose exact curve value reaches k − ½ (255ths). A coarse table gives the byte
// at the start of the value's step; a step is narrower than a byte even where the curve is
// steepest (the linear part near black), so one comparison finishes it.
struct DisplayCurve {
    static constexpr int kSteps = 4096;
    std::array<float, 257> threshold{};  // [k]: where byte k starts; [256] past every value
    std::array<std::uint8_t, kSteps + 1> start{};
    std::array<detail::DisplayStep, kSteps + 1> steps{};  // each with its next threshold

    DisplayCurve() {
        threshold[0] = 0;
        for (int k = 1; k <= 255; ++k) {
            const double t = CS::toLinear((k - 0.5) / 255);
            float f = float(t);
            if (double(f) < t) f = std::nextafter(f, 2.0f);
            threshold[std::size_t(k)] = f;
        }
        threshold[256] = std::numeric_limits<float>::infinity();
        int k = 0;
        for (int i = 0; i <= kSteps; ++i) {
            const float v = float(i) / kSteps;
            while (k < 255 && threshold[std::size_t(k) + 1] <= v) ++k;
            start[std::size_t(i)] = std::uint8_t(k);
            steps[std::size_t(i)] = {k, threshold[std::size_t(k) + 1]};
        }
    }

    // Without branches: the values of a photo would mispredict them.
    std::uint32_t byte(float v) const {
        const float x = clamp01(v);
        const std::uint32_t k = start[std::size_t(x * kSteps)];
        return k + (x >= threshold[k + 1] ? 1u : 0u);
    }

    // byte() of the first three lanes, the clamp and the table index worked out side by side
    // (the same values: a NaN lane gives 0 there too).
    void bytes3(__m128 v, std::uint32_t& r, std::uint32_t& g, std::uint32_t& b) const {
        const __m128 x = _mm_min_ps(_mm_max_ps(v, _mm_setzero_ps()), _mm_set1_ps(1.0f));
        alignas(16) float xs[4];
        alignas(16) std::int32_t at[4];
        _mm_store_ps(xs, x);
        _mm_store_si128(reinterpret_cast<__m128i*>(at), _mm_cvttps_epi32(_mm_mul_ps(x, _mm_set1_ps(float(kSteps)))));
        const std::uint32_t kr = start[std::size_t(at[0])], kg = start[std::size_t(at[1])], kb = start[std::size_t(at[2])];
        r = kr + (xs[0] >= threshold[kr + 1] ? 1u : 0u);
        g = kg + (xs[1] >= threshold[kg + 1] ? 1u : 0u);
        b = kb + (xs[2] >= threshold[kb + 1] ? 1u : 0u);
    }
};

const DisplayCurve& displayCurve() {
    static const DisplayCurve curve;
    return curve;
}

// The sRGB curve, sign-keeping, through the fast logarithm and exponential (within about
// 1e-6 of the exact curve), for pixels that are not opaque: a photo's alpha can sit a hair
// below 1 everywhere, and a library power a channel would cost more than the rest of the draw.
inline float encodedFast(float v) {
    if (std::isnan(v)) return v;  // stays NaN (which gives byte 0), never a recursion without end
    if (!(v > 0.0031308f)) return v > -0.0031308f ? 12.92f * v : -encodedFast(-v);
    return 1.055f * fastmath::exp(fastmath::log(v) * (1 / 2.4f)) - 0.055f;
}

Mat3 matrixFor(PixelSpace space) {
    switch (space) {
    case PixelSpace::displayP3: return CS::srgbToP3;
    case PixelSpace::adobeRGB: return CS::srgbToAdobe;
    default: return Mat3::identity();
    }
}

}  // namespace

Image Offscreen::bake(const Image& image) {
    if (image.empty()) throw QuillfernError("Couldn't prepare a preview of this photo.");
    return image.flattened();
}

std::optional<QImage> Offscreen::render(const Image& image) {
    if (image.empty()) return std::nullopt;
    QImage bitmap(image.width(), image.height(), QImage::Format_RGBA8888_Premultiplied);
    if (bitmap.isNull()) return std::nullopt;
    displayBytes(image, bitmap.bits(), image.width(), image.height(), std::size_t(bitmap.bytesPerLine()), false);
    bitmap.setColorSpace(QColorSpace(QColorSpace::DisplayP3));
    return bitmap;
}

namespace {

// What displayBytes draws, set up once for a picture: rows of it drawn by band() on the
// calling thread.
class DisplayDraw {
public:
    DisplayDraw(const Image& image, int width, bool bgra, PixelSpace space)
        : DisplayDraw(&image, image.width(), width, bgra, space) {}
    // For rows of `imageWidth` pixels handed over by the caller (bandOf).
    DisplayDraw(int imageWidth, bool bgra, PixelSpace space) : DisplayDraw(nullptr, imageWidth, imageWidth, bgra, space) {}
    DisplayDraw(const Image* image, int imageWidth, int width, bool bgra, PixelSpace space)
        : image_(image), curve_(displayCurve()), w_(std::min(width, imageWidth)),
          rowFloats_(std::size_t(imageWidth) * 4),
          // A picture with no pending work is read where it lies.
          flat_(!image || image->hasPendingKernels() ? nullptr : image->data()),
          // Each pixel is written as one 32-bit word, so the stores of bytes (which may alias
          // anything) do not make the compiler reload the tables every channel.
          rs_(bgra ? 16 : 0), bs_(bgra ? 0 : 16),
          lanes_(detail::displayLanes16() ? 16 : detail::displayLanes8() ? 8 : 0),
          opaqueRun_(lanes_ == 16 ? detail::displayOpaque16 : detail::displayOpaque8) {
        // Display P3 and sRGB share the curve; only the primaries differ.
        const Mat3 m = space == PixelSpace::sRGB ? Mat3::identity() : CS::srgbToP3;
        for (int r = 0; r < 3; ++r)  // by rows, as inSpace has them
            for (int c = 0; c < 3; ++c) f_[r * 3 + c] = float(m(r, c));
        // The matrix by columns, one lane a channel: lane c of r · m0 + g · m1 + b · m2 is
        // f[3c] · r + f[3c + 1] · g + f[3c + 2] · b, the same products summed in the same order.
        m0_ = _mm_setr_ps(f_[0], f_[3], f_[6], 0);
        m1_ = _mm_setr_ps(f_[1], f_[4], f_[7], 0);
        m2_ = _mm_setr_ps(f_[2], f_[5], f_[8], 0);
        tables_ = detail::DisplayTables{f_, DisplayCurve::kSteps, rs_, bs_, curve_.steps.data(), m == Mat3::identity()};
    }
    int width() const { return w_; }

    // Rows [y0, y1) into `out` (row y0 first, rows `stride` bytes apart); with `byteCounts`
    // (256 × 4 × 2, zeroed), their bytes counted as displayBytes counts them. Returns whether
    // every alpha drawn is 255.
    bool band(int y0, int y1, std::uint8_t* out0, std::size_t stride, std::uint32_t* byteCounts) const {
        const float* source = flat_ ? flat_ + std::size_t(y0) * rowFloats_ : nullptr;
        if (!source) {
            // Each thread keeps its band's floats from one band to the next: a full-size picture's
            // bands are large enough that fresh memory for each would cost page faults.
            thread_local std::vector<float> rows;
            rows.resize(std::max(rows.size(), rowFloats_ * std::size_t(y1 - y0)));
            image_->flattenRows(y0, y1, rows.data());
            source = rows.data();
        }
        return bandOf(source, y1 - y0, out0, stride, byteCounts);
    }

    // `count` rows of finished floats at `source` (rows of the image's width) drawn as band() draws them.
    bool bandOf(const float* source, int count, std::uint8_t* out0, std::size_t stride, std::uint32_t* byteCounts) const {
        const DisplayCurve& curve = curve_;
        const float* f = f_;
        const int w = w_, rs = rs_, bs = bs_;
        // The words of the pixels drawn one by one, and-ed (the vector runs draw opaque ones only).
        std::uint32_t alone = 0xFF000000u;
        for (int y = 0; y < count; ++y) {
            const float* in = source + std::size_t(y) * rowFloats_;
            std::uint8_t* out = out0 + std::size_t(y) * stride;
            // Runs of opaque pixels sixteen or eight at a time where the processor can; a group
            // that is not wholly opaque, and what is left, pixel by pixel.
            std::size_t fast = 0, unit = 0;
            for (int x = 0; x < w; ++x, in += 4, out += 4) {
                if (lanes_ && unit == 0 && x + lanes_ <= w) {
                    fast = opaqueRun_(in, out, std::size_t(w - x), tables_, byteCounts);
                    x += int(fast), in += fast * 4, out += fast * 4;
                    if (x >= w) break;
                    unit = std::size_t(lanes_);
                }
                if (unit > 0) --unit;
                const float a = in[3];
                std::uint32_t word, r8, g8, b8;
                // Opaque, nearly every pixel of a photo; alpha a few units in the last place
                // off 1 (what a blur of an opaque alpha leaves) changes no byte but at a half.
                if (std::abs(a - 1) <= 1e-6f) {
                    const __m128 p = _mm_loadu_ps(in);
                    const __m128 c = _mm_add_ps(_mm_add_ps(_mm_mul_ps(m0_, _mm_shuffle_ps(p, p, 0x00)),
                                                           _mm_mul_ps(m1_, _mm_shuffle_ps(p, p, 0x55))),
                                                _mm_mul_ps(m2_, _mm_shuffle_ps(p, p, 0xAA)));
                    curve.bytes3(c, r8, g8, b8);
                    word = r8 << rs | g8 << 8 | b8 << bs | 0xFF000000u;
                } else {
                    // As inSpace treats them: a transparent pixel's values are encoded as
                    // they stand; others taken out of their alpha, converted, encoded and
                    // put back.
                    float c[3] = {in[0], in[1], in[2]};
                    if (a > 0) {
                        const float r = c[0] / a, g = c[1] / a, b = c[2] / a;
                        c[0] = f[0] * r + f[1] * g + f[2] * b;
                        c[1] = f[3] * r + f[4] * g + f[5] * b;
                        c[2] = f[6] * r + f[7] * g + f[8] * b;
                    }
                    for (float& v : c) v = encodedFast(v) * (a > 0 ? a : 1);
                    r8 = displayByte(c[0]), g8 = displayByte(c[1]), b8 = displayByte(c[2]);
                    word = r8 << rs | g8 << 8 | b8 << bs | std::uint32_t(displayByte(a)) << 24;
                }
                std::memcpy(out, &word, 4);  // little-endian: the first channel in the low byte
                alone &= word;
                if (byteCounts) {
                    ++byteCounts[r8];
                    ++byteCounts[256 + g8];
                    ++byteCounts[512 + b8];
                    ++byteCounts[768 + std::max({r8, g8, b8})];
                }
            }
        }
        return (alone & 0xFF000000u) == 0xFF000000u;
    }

private:
    const Image* image_;
    const DisplayCurve& curve_;
    int w_;
    std::size_t rowFloats_;
    const float* flat_;
    int rs_, bs_;
    int lanes_;  // pixels a vector draws, or 0
    std::size_t (*opaqueRun_)(const float*, std::uint8_t*, std::size_t, const detail::DisplayTables&, std::uint32_t*);
    float f_[9];
    __m128 m0_, m1_, m2_;
    detail::DisplayTables tables_;
};

}  // namespace

void Offscreen::displayBytes(const Image& image, std::uint8_t* pixels, int width, int height, std::size_t stride,
                          bool bgra, HistogramCounts* histogram, PixelSpace space, bool* opaque) {
    const int w = std::min(width, image.width()), h = std::min(height, image.height());
    if (opaque) *opaque = true;
    if (w <= 0 || h <= 0) return;
    std::atomic<bool> allOpaque{true};
    const DisplayDraw draw(image, width, bgra, space);
    // A few rows at a time: their floats stay in the core's cache between the picture's own
    // pending work and the bytes.
    constexpr int kRows = 4;
    std::mutex merging;
    parallelFor(std::size_t((h + kRows - 1) / kRows), [&](std::size_t band) {
        const int y0 = int(band) * kRows, y1 = std::min(h, y0 + kRows);
        // Byte counts of the band, turned into the histogram's bins once at its end.
        // A second set for half of each vector's pixels: neighbours of one colour then count into
        // different words, not each waiting on the last (the sums are the same).
        std::array<std::uint32_t, 256 * 4 * 2> byteCounts;
        if (histogram) byteCounts.fill(0);
        if (!draw.band(y0, y1, pixels + std::size_t(y0) * stride, stride, histogram ? byteCounts.data() : nullptr))
            allOpaque.store(false, std::memory_order_relaxed);
        if (histogram) {
            HistogramCounts counts;
            for (std::size_t i = 0; i < 256 * 4; ++i) byteCounts[i] += byteCounts[256 * 4 + i];
            counts.addBytes(byteCounts.data(), byteCounts.data() + 256, byteCounts.data() + 512, byteCounts.data() + 768);
            const std::lock_guard lock(merging);
            histogram->merge(counts);
        }
    });
    if (opaque) *opaque = allOpaque.load();
}

void Offscreen::displayRows(const Image& image, int y0, int y1, std::uint8_t* pixels, std::size_t stride, bool bgra,
                            PixelSpace space) {
    y1 = std::min(y1, image.height());
    if (y0 < 0 || y1 <= y0 || image.width() <= 0) return;
    DisplayDraw(image, image.width(), bgra, space).band(y0, y1, pixels, stride, nullptr);
}

Offscreen::RowDraw::RowDraw(int width, bool bgra, PixelSpace space)
    : draw_(std::make_shared<const DisplayDraw>(width, bgra, space)) {}

bool Offscreen::RowDraw::draw(const float* rgba, int rows, std::uint8_t* pixels, std::size_t stride) const {
    const auto* d = static_cast<const DisplayDraw*>(draw_.get());
    if (rows <= 0 || d->width() <= 0) return true;
    return d->bandOf(rgba, rows, pixels, stride, nullptr);
}

Image Offscreen::inSpace(const Image& image, PixelSpace space) {
    if (space == PixelSpace::linear) return image;
    const Mat3 m = matrixFor(space);
    if (space == PixelSpace::adobeRGB)
        return image.applied([m](float* px, std::size_t n) {
            for (std::size_t i = 0; i < n; ++i, px += 4) {
                const float a = px[3];
                if (a <= 0) continue;
                const Vec3 c = m * Vec3{px[0] / a, px[1] / a, px[2] / a};
                for (int k = 0; k < 3; ++k) px[k] = float(adobeEncode(c[size_t(k)]) * a);
            }
        });
    // The sRGB curve through the filters' table (a per-pixel pow costs more than the rest of
    // a preview's last pass), between taking the alpha out and putting it back.
    const bool convert = space != PixelSpace::sRGB;
    float f[9];  // by rows
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) f[r * 3 + c] = float(m(r, c));
    const std::array<float, 9> rows = std::to_array(f);
    const Image straight = image.applied([rows, convert](float* px, std::size_t n) {
        for (std::size_t i = 0; i < n; ++i, px += 4) {
            const float a = px[3];
            if (a <= 0) continue;
            const float r = px[0] / a, g = px[1] / a, b = px[2] / a;
            if (!convert) {
                px[0] = r, px[1] = g, px[2] = b;
                continue;
            }
            px[0] = rows[0] * r + rows[1] * g + rows[2] * b;
            px[1] = rows[3] * r + rows[4] * g + rows[5] * b;
            px[2] = rows[6] * r + rows[7] * g + rows[8] * b;
        }
    });
    return linearToSRGBCurve(straight).applied([](float* px, std::size_t n) {
        for (std::size_t i = 0; i < n; ++i, px += 4) {
            const float a = px[3];
            if (a <= 0 || a == 1) continue;
            px[0] *= a, px[1] *= a, px[2] *= a;
        }
    });
}

std::optional<Pixels> Offscreen::pixels(const Image& image, double longEdge, PixelSpace space) {
    if (image.empty()) return std::nullopt;
    Extent size = image.extent();
    const double s = longEdge / std::max(size.longEdge(), 1);
    Image scaled = image;
    if (s < 1) {
        Extent target{int(std::floor(s * size.width)), int(std::floor(s * size.height))};
        if (target.empty()) return std::nullopt;
        scaled = resampleLanczos(image, target);
    }
    const Extent e = scaled.extent();
    if (e.empty()) return std::nullopt;
    if (std::size_t(e.width) > std::numeric_limits<std::size_t>::max() / 4 / std::size_t(e.height)) return std::nullopt;
    Pixels out;
    out.width = e.width;
    out.height = e.height;
    out.rgba = inSpace(scaled, space).readBack();
    return out;
}

std::vector<std::array<double, 3>> Offscreen::labSamples(const Image& image, int* width) {
    std::vector<std::array<double, 3>> out;
    if (width) *width = 0;
    auto px = pixels(image, 200, PixelSpace::sRGB);
    if (!px) return out;
    if (width) *width = px->width;
    const std::size_t n = std::size_t(px->width) * std::size_t(px->height);
    out.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
        const float* p = &px->rgba[4 * i];
        // A mostly clear pixel is no part of the picture (its colour is often black).
        if (!(p[3] >= 0.5f)) continue;
        const float a = std::min(p[3], 1.0f);
        Vec3 lin = CS::toLinear(Vec3{clamp01(p[0] / a), clamp01(p[1] / a), clamp01(p[2] / a)});
        out.push_back(CS::toOKLab(lin));
    }
    // Pixels left out: the samples no longer lie in rows.
    if (width && out.size() != n) *width = 0;
    return out;
}

}  // namespace k58
