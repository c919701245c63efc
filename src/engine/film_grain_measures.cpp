// What film grain measures of a picture: its tone range, settled and live, and its sharpness map.
#include "engine/film_grain.h"
#include "engine/film_grain_internal.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/film_lanes.h"
#include "engine/film_maths.h"
#include "engine/grain_noise.h"
#include "platform/filters.h"

namespace k58 {

using film::smoothstep;
using grain_parts::encode;
using grain_parts::liveToneStep;
using grain_parts::toneRangeLiveOf;
using grain_parts::toneRangeOf;

namespace {

// Writes the luma of the encoded channels to red, green and blue alike and sets alpha to 1. The
// vector kernel reports how many leading pixels it did, and the scalar loop goes on from there.
Image displayLuma(const Image& image) {
    return image.applied([](float* px, std::size_t n) {
        const lanes::Kernels* wide = lanes::kernelsFor();
        const std::size_t done = wide ? wide->displayLuma(px, n) : 0;
        px += done * 4;
        for (std::size_t i = done; i < n; ++i, px += 4) {
            const float y = film::luma(encode(px[0]), encode(px[1]), encode(px[2]));
            px[0] = px[1] = px[2] = y;
            px[3] = 1;
        }
    });
}

Image scaledDown(const Image& image, double longEdge) {
    // A picture already within the limit comes back as it is, so this never enlarges.
    if (image.extent().longEdge() <= longEdge) return image;
    return resampleLanczos(image, fitLongEdge(image.extent(), longEdge));
}

}  // namespace

// The picture is reduced while still in light and encoded afterwards; the blur then keeps a lone
// bright or dark pixel from setting an end of the range. The picture must not be empty, since the
// first pixel seeds both ends.
ToneRange grain_parts::toneRangeOf(const Image& image) {
    const Image v = gaussianBlur(displayLuma(scaledDown(image, 200)), 2, EdgeMode::clamp);
    const float* px = v.data();
    ToneRange r{px[0], px[0]};
    for (std::size_t i = 0; i < v.extent().pixelCount(); ++i) {
        r.lo = std::min(r.lo, px[i * 4]);
        r.hi = std::max(r.hi, px[i * 4]);
    }
    return r;
}

ToneRange toneRange(const Image& image) {
    if (image.empty()) return {};
    return toneRangeOf(image);
}

int grain_parts::liveToneStep(Extent e) {
    // A long edge of 4000 gives a step of 10; 799 gives 1, which becomes 0 as it would skip no
    // rows.
    const int k = e.longEdge() / 400;
    return k < 2 ? 0 : k;
}

ToneRange toneRangeLive(const Image& image) {
    if (image.empty()) return {};
    const Extent e = image.extent();
    const int k = liveToneStep(e);
    if (k == 0) return toneRange(image);
    // Held in a local because the row reader hands out pointers into its pixels.
    const Image flat = image.flattened();
    return toneRangeLiveOf(e, k, [&](int y, float*) { return flat.data() + std::size_t(y) * std::size_t(e.width) * 4; });
}

Image sharpnessMapSmall(const Image& image) {
    if (image.empty()) return {};
    const Image small = scaledDown(image, 900).flattened();
    const Image blurred = gaussianBlur(small, 1.2, EdgeMode::clamp);
    const Image detail = small.combined(blurred, [](float* px, const float* b, std::size_t n) {
        for (std::size_t i = 0; i < n; ++i, px += 4, b += 4) {
            const float d = film::luma(std::fabs(encode(px[0]) - encode(b[0])), std::fabs(encode(px[1]) - encode(b[1])),
                                       std::fabs(encode(px[2]) - encode(b[2])));
            px[0] = px[1] = px[2] = d;
            px[3] = 1;
        }
    });
    const Image v = gaussianBlur(detail, 5, EdgeMode::clamp);
    // The peak is read from a tiny copy, so a broad sharp area sets the scale rather than one
    // strong edge.
    const Image tiny = scaledDown(v, 24).flattened();
    float top = 0;
    for (std::size_t i = 0; i < tiny.extent().pixelCount(); ++i) top = std::max(top, tiny.data()[i * 4]);
    // The floor keeps the two thresholds apart in a flat picture and stops faint noise from
    // counting as sharp. A peak of 0.02 gives thresholds 0.0024 and 0.012, so detail of 0.0072
    // maps to 0.5.
    const float M = std::max(top, 0.003f);
    const float lo = 0.12f * M, hi = 0.6f * M;
    return v.applied([lo, hi](float* px, std::size_t n) {
                for (std::size_t i = 0; i < n; ++i, px += 4) px[0] = px[1] = px[2] = smoothstep(lo, hi, px[0]);
            })
        .flattened();
}

Image sharpnessMap(const Image& image) {
    return stretchedRows(sharpnessMapSmall(image), image.extent(), 0, image.height());
}

}  // namespace k58
