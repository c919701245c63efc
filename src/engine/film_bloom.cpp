#include "engine/film_light.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <memory>
#include <utility>
#include <vector>

#include <xmmintrin.h>

#include "edit/edit_settings.h"
#include "engine/film_blur_views.h"
#include "engine/film_light_lanes.h"
#include "engine/film_maths.h"
#include "engine/film_sampling.h"
#include "engine/stage_context.h"
#include "platform/blur_plan.h"
#include "platform/filters.h"

namespace k58 {

using film::kMaxSpan;
using film::luma;
using film::smoothstep;
using namespace film_light;

namespace {

// Bloom's bright pass of each pixel of `src` (`stride` floats a pixel: 4, or 3 for packed red,
// green and blue with a float to spare after the last) into `dst` of four floats a pixel (which
// may be `src` when that has four): luma from 0.3 to 1 fades the light in, colour kept (each
// channel at most 4), alpha 1. Four pixels at a time, each lane worked as the loop at the end
// works a pixel (a NaN passing as there).
void brightPass(const float* src, float* dst, std::size_t n, std::size_t stride = 4) {
    const __m128 zero = _mm_setzero_ps(), one = _mm_set1_ps(1), four = _mm_set1_ps(4.0f);
    const __m128 lo = _mm_set1_ps(0.3f), span = _mm_set1_ps(1.0f - 0.3f), three = _mm_set1_ps(3), two = _mm_set1_ps(2);
    const __m128 wr = _mm_set1_ps(lumaWeightsF[0]), wg = _mm_set1_ps(lumaWeightsF[1]), wb = _mm_set1_ps(lumaWeightsF[2]);
    std::size_t i = 0;
    for (; i + 4 <= n; i += 4, src += 4 * stride, dst += 16) {
        __m128 r = _mm_loadu_ps(src), g = _mm_loadu_ps(src + stride), b = _mm_loadu_ps(src + 2 * stride),
               a = _mm_loadu_ps(src + 3 * stride);
        _MM_TRANSPOSE4_PS(r, g, b, a);
        const __m128 y = _mm_add_ps(_mm_add_ps(_mm_mul_ps(wr, r), _mm_mul_ps(wg, g)), _mm_mul_ps(wb, b));
        const __m128 t = _mm_min_ps(_mm_max_ps(_mm_div_ps(_mm_sub_ps(y, lo), span), zero), one);
        const __m128 k = _mm_mul_ps(_mm_mul_ps(t, t), _mm_sub_ps(three, _mm_mul_ps(two, t)));
        // std::min(v, 4) keeps a NaN, as _mm_min_ps(4, v) does.
        r = _mm_mul_ps(_mm_min_ps(four, r), k), g = _mm_mul_ps(_mm_min_ps(four, g), k),
        b = _mm_mul_ps(_mm_min_ps(four, b), k), a = one;
        _MM_TRANSPOSE4_PS(r, g, b, a);
        _mm_storeu_ps(dst, r), _mm_storeu_ps(dst + 4, g), _mm_storeu_ps(dst + 8, b), _mm_storeu_ps(dst + 12, a);
    }
    for (; i < n; ++i, src += stride, dst += 4) {
        const float k = smoothstep(0.3f, 1.0f, luma(src[0], src[1], src[2]));
        float out[3];
        for (int c = 0; c < 3; ++c) out[c] = std::min(src[c], 4.0f) * k;
        dst[0] = out[0], dst[1] = out[1], dst[2] = out[2], dst[3] = 1;
    }
}

void brightPassInPlace(float* px, std::size_t n) { brightPass(px, px, n); }

// film::blockMeans of the bright pass of a flattened picture, the pass made a row at a time
// as the sums are taken instead of into a band first.
Image brightBlockMeans(const Image& flat, int f) {
    const int w = flat.width(), h = flat.height();
    Image out = Image::uninitialised({(w + f - 1) / f, (h + f - 1) / f});
    const std::size_t rowFloats = std::size_t(w) * 4;
    film::blockMeansOfRows(
        w, h, 4, f, rowFloats,
        [&](int y, float* scratch) -> const float* {
            brightPass(flat.data() + std::size_t(y) * rowFloats, scratch, std::size_t(w));
            return scratch;
        },
        out.mutableData(), std::size_t(out.width()) * 4);
    return out;
}

}  // namespace

namespace {

// The glow added to a softened picture, where there is room below 1.
Image withBloomGlow(const Image& softened, std::shared_ptr<const StretchedRows> glow, float gain) {
    return softened.applied(PlacedKernel([glow = std::move(glow), gain](float* rgba, std::size_t count, SpanStart start) {
        const float *lo, *hi;
        float t;
        if (glow->blendOf(start.y, start.x, lo, hi, t)) {
            // The glow's two stretched rows blended as they are read: blendRows' sums, pixel by pixel.
            const detail::FilmLightLanes* lanes = lightLanes();
            const std::size_t done = lanes ? lanes->bloomGlow(rgba, nullptr, lo, hi, t, gain, 0, count) : 0;
            const __m128 g = _mm_set1_ps(gain), tv = _mm_set1_ps(t);
            float* px = rgba + done * 4;
            for (std::size_t i = done; i < count; ++i, px += 4) {
                const __m128 a = _mm_loadu_ps(lo + i * 4);
                const __m128 glowed = _mm_add_ps(a, _mm_mul_ps(_mm_sub_ps(_mm_loadu_ps(hi + i * 4), a), tv));
                storeRgb(px, addLight4(_mm_loadu_ps(px), _mm_mul_ps(glowed, g), false));
            }
            return;
        }
        inPieces(rgba, count, start, [&](float* px, std::size_t n, SpanStart at) {
            float s[kMaxSpan * 4];
            const float* pg = glow->row(at.y, at.x, n, s);
            const __m128 g = _mm_set1_ps(gain);
            for (std::size_t i = 0; i < n; ++i, px += 4)
                storeRgb(px, addLight4(_mm_loadu_ps(px), _mm_mul_ps(_mm_loadu_ps(pg + i * 4), g), false));
        });
    }));
}

// The softened picture with the glow added: `flat` mixed `blend` of the way to `soft`, the
// glow where there is room below 1; both blurs read back as the kernel runs (`quick`: as a
// live frame may, rowBlendedFirst and four pixels a vector).
Image withSoftenedGlow(const Image& flat, std::shared_ptr<const StretchedRows> soft,
                       std::shared_ptr<const StretchedRows> glow, float gain, float blend, bool quick = false) {
    return flat.applied(PlacedKernel([glow = std::move(glow), soft = std::move(soft), gain, blend, quick](
                                         float* rgba, std::size_t count, SpanStart start) {
        inPieces(rgba, count, start, [&](float* px, std::size_t n, SpanStart at) {
            float s0[kMaxSpan * 4], s1[kMaxSpan * 4];
            const float* ps = quick ? soft->rowBlendedFirst(at.y, at.x, n, s0) : soft->row(at.y, at.x, n, s0);
            std::size_t i = 0;
            const float *lo, *hi;
            float tg;
            const detail::FilmLightLanes* lanes = lightLanes();
            if (quick && lanes && glow->blendOf(at.y, at.x, lo, hi, tg)) {
                i = lanes->softenedGlow(px, ps, lo, hi, tg, gain, blend, n);
                px += i * 4;
            }
            const float* pg = i == n ? nullptr : glow->row(at.y, at.x, n, s1);
            const __m128 g = _mm_set1_ps(gain), t = _mm_set1_ps(blend);
            for (; i < n; ++i, px += 4) {
                const __m128 a = _mm_loadu_ps(px);
                const __m128 softened = _mm_add_ps(a, _mm_mul_ps(_mm_sub_ps(_mm_loadu_ps(ps + i * 4), a), t));
                storeRgb(px, addLight4(softened, _mm_mul_ps(_mm_loadu_ps(pg + i * 4), g), false));
            }
        });
    }));
}

std::shared_ptr<const StretchedRows> stretchedBlur(const Image& means, double sigma, int f, Extent target,
                                                   bool ahead = true) {
    const Image b = gaussianBlur(means, reducedBlurSigma(sigma, f), EdgeMode::clamp);
    return std::make_shared<const StretchedRows>(b, b.data(), b.extent(), std::size_t(b.width()) * 4, 4, f, target,
                                                 ahead);
}

// The means of 2 × 2 blocks of two rows of `w` pixels (`bottom` null past the last row; a
// block cut by the right edge averages what it holds), in floats: a live frame's softening
// needs no more.
void halfMeans(const float* top, const float* bottom, int w, float* out) {
    const __m128 quarter = _mm_set1_ps(0.25f), half = _mm_set1_ps(0.5f);
    const detail::FilmLightLanes* lanes = lightLanes();
    int x = lanes ? lanes->halfMeans(top, bottom, w, out) : 0;
    out += x * 2;
    for (; x + 2 <= w; x += 2, out += 4) {
        __m128 s = _mm_add_ps(_mm_loadu_ps(top + x * 4), _mm_loadu_ps(top + x * 4 + 4));
        if (bottom) s = _mm_add_ps(s, _mm_add_ps(_mm_loadu_ps(bottom + x * 4), _mm_loadu_ps(bottom + x * 4 + 4)));
        _mm_storeu_ps(out, _mm_mul_ps(s, bottom ? quarter : half));
    }
    if (x < w) {
        __m128 s = _mm_loadu_ps(top + x * 4);
        if (bottom) s = _mm_mul_ps(_mm_add_ps(s, _mm_loadu_ps(bottom + x * 4)), half);
        _mm_storeu_ps(out, s);
    }
}

// Bloom of a live frame while a control is held: the softening's blur from block means
// summed in the one pass that runs the picture's pending work, and the glow's from the bright
// pass of those means (a glow block a whole number of them: its blur, tens of pixels wide,
// evens out the difference), the exact softening's full-size blur skipped. Empty, `image`
// untouched, where the picture is too small for such blocks.
Image quickBloom(Image& image, float gain, float blend, double unit) {
    const Extent E = image.extent();
    const int fs = quickReduction(E, unit * 2.5), fq = quickReduction(E, unit * 28);
    if (fs == 0 || fq < fs) return Image();
    const int fg = reducedFrom(fq, fs, true), w = E.width;
    if (E.width < 2 * fg || E.height < 2 * fg) return Image();
    const std::size_t rowFloats = std::size_t(w) * 4;
    Image softMeans = Image::uninitialised({(w + fs - 1) / fs, (E.height + fs - 1) / fs});
    float* softOut = softMeans.mutableData();
    const std::size_t softStride = std::size_t(softMeans.width()) * 4;
    const Image flat = std::move(image).flattenedInBands(fs * 8, [&](int y0, int y1, const float* px) {
        thread_local std::vector<double> sums;
        for (int b0 = y0; b0 < y1; b0 += fs) {
            float* out = softOut + std::size_t(b0 / fs) * softStride;
            const float* top = px + std::size_t(b0 - y0) * rowFloats;
            if (fs == 2) {
                halfMeans(top, b0 + 1 < y1 ? top + rowFloats : nullptr, w, out);
                continue;
            }
            film::blockMeansOfBand(
                w, b0, std::min(y1, b0 + fs), 4, fs,
                [&](int y, float*) -> const float* { return px + std::size_t(y - y0) * rowFloats; }, nullptr, sums,
                out);
        }
    });
    const Image glowMeans = film::blockMeans(softMeans.applied(brightPassInPlace), fg / fs);
    return withSoftenedGlow(flat, stretchedBlur(softMeans, unit * 2.5, fs, E, false),
                            stretchedBlur(glowMeans, unit * 28, fg, E), gain, blend, true);
}

}  // namespace

Image bloom(Image image, double amount, double unit, bool quick) {
    if (image.empty() || !(amount > 0) || !std::isfinite(unit)) return image;
    amount = std::min(amount, 10.0);
    const float gain = float(amount * 0.7), blend = float(amount * 0.35);
    if (quick)
        if (Image out = quickBloom(image, gain, blend, unit); !out.empty()) return out;
    const int f = blurReduction(image.extent(), unit * 28);
    const int w = image.width();
    const std::size_t rowFloats = std::size_t(w) * 4;
    if (f > 0 && exactAtFullSize(image.extent(), unit * 2.5)) {
        // A reduced glow over an exact softening: the pending work, the bright pass's block
        // means and the softening (an unsharp mask of negative amount, the same sums as the
        // mix) in one pass over the picture's own buffer, the means taken from each band of
        // whole blocks before the softening overwrites it.
        Image means = Image::uninitialised({(w + f - 1) / f, (image.height() + f - 1) / f});
        float* meansOut = means.mutableData();
        const std::size_t meansStride = std::size_t(means.width()) * 4;
        const bool observed = unsharpMaskedObserved(
            image, unit * 2.5, -blend, EdgeMode::clamp, f, [&](int y0, int y1, const float* rgb) {
                thread_local std::vector<float> scratch;
                thread_local std::vector<double> sums;
                scratch.resize(rowFloats * 2);
                for (int b0 = y0; b0 < y1; b0 += f)
                    film::blockMeansOfBand(
                        w, b0, std::min(y1, b0 + f), 4, f,
                        [&](int y, float* row) -> const float* {
                            brightPass(rgb + std::size_t(y - y0) * std::size_t(w) * 3, row, std::size_t(w), 3);
                            return row;
                        },
                        scratch.data(), sums, meansOut + std::size_t(b0 / f) * meansStride);
            });
        if (observed) {
            // Out of the argument, which may outlive the call, so the result alone holds it.
            const Image softened = std::move(image);
            auto glow = blurredView(softened, unit * 28, nullptr, nullptr, [&](int) { return means; });
            return withBloomGlow(softened, std::move(glow), gain);
        }
    }
    // A reduced glow's block means of the bright pass are summed as the picture's pending
    // work is run, band by band, so the flattened picture is not read again for them.
    Image means;
    Image flat;
    if (f > 0) {
        means = Image::uninitialised({(w + f - 1) / f, (image.height() + f - 1) / f});
        float* meansOut = means.mutableData();
        const std::size_t meansStride = std::size_t(means.width()) * 4;
        flat = std::move(image).flattenedInBands(f, [&](int y0, int y1, const float* px) {
            thread_local std::vector<float> scratch;
            thread_local std::vector<double> sums;
            scratch.resize(rowFloats);
            film::blockMeansOfBand(
                w, y0, y1, 4, f,
                [&](int y, float* row) -> const float* {
                    brightPass(px + std::size_t(y - y0) * rowFloats, row, std::size_t(w));
                    return row;
                },
                scratch.data(), sums, meansOut + std::size_t(y0 / f) * meansStride);
        });
    } else {
        flat = std::move(image).flattened();
    }
    // 1. Bright pass, colour kept: luma from 0.3 to 1 fades the light in.
    Image bright = flat.applied(brightPassInPlace);
    // 2–4. The wide glow and the slight softening, read back in one kernel.
    auto glow = blurredView(bright, unit * 28, nullptr, nullptr, [&](int g) { return g == f ? means : brightBlockMeans(flat, g); });
    if (exactAtFullSize(flat.extent(), unit * 2.5)) {
        // An exact softening is an unsharp mask of negative amount (the same sums as the mix),
        // made band by band in the picture's buffer once the glow has read it.
        bright = Image();
        const Image softened = unsharpMasked(std::move(flat), unit * 2.5, -blend, EdgeMode::clamp);
        return withBloomGlow(softened, std::move(glow), gain);
    }
    return withSoftenedGlow(flat, blurredView(flat, unit * 2.5), std::move(glow), gain, blend);
}

bool bloomActive(const EditSettings& s) { return s.bloom > 0; }

Image bloomStage(Image image, const EditSettings& s, const StageContext& context) {
    return bloom(std::move(image), s.bloom / 100, context.unit, context.interactive);
}

}  // namespace k58
