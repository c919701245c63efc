// Highlights, shadows and the soft roll-off of raw and HDR sources, in scene-linear light,
// judged against an edge-preserving map of local brightness.
#include "engine/engine.h"
#include "engine/tone.h"
#include "engine/fast_math.h"

#include "edit/edit_settings.h"
#include "platform/filters.h"
#include "platform/parallel.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace k58 {

namespace {

float smoothstep(float a, float b, float x) {
    float t = std::clamp((x - a) / (b - a), 0.0f, 1.0f);
    return t * t * (3 - 2 * t);
}

float qfTanh(float x) {
    x = std::clamp(x, -8.0f, 8.0f);
    float e = std::exp(2 * x);
    return (e - 1) / (e + 1);
}

Image luminance(const Image& image) {
    return image.applied([](float* px, std::size_t n) {
        for (std::size_t i = 0; i < n; ++i, px += 4) {
            float y = 0.2126f * px[0] + 0.7152f * px[1] + 0.0722f * px[2];
            px[0] = px[1] = px[2] = y;
        }
    });
}

// Brings the small blurred map back to full size, each full pixel weighing the small
// neighbours by distance (sigma in small pixels) and by how far their luminance lies from
// its own (the guide), so edges of the full image stay sharp in the map.
Image edgePreservingUpsample(const Image& small, const Image& smallGuide, const Image& guide, double spatialSigma,
                             double lumaSigma) {
    const Image s = small.flattened(), sg = smallGuide.flattened(), g = guide.flattened();
    const int sw = s.width(), sh = s.height(), w = g.width(), h = g.height();
    Image out = Image::uninitialised(g.extent());  // every pixel is written below
    float* dst = out.mutableData();
    const float* sp = s.data();
    const float* sgp = sg.data();
    const float* gp = g.data();
    const int radius = 2, taps = 2 * radius;
    const double scaleX = double(sw) / w, scaleY = double(sh) / h;
    const float invS = float(1 / (2 * spatialSigma * spatialSigma));
    const float invL = float(1 / (2 * lumaSigma * lumaSigma));
    // The distance weight is a product of one across and one down, each the same for a whole
    // column or row: worked out once, so only the luminance weight is left per tap.
    constexpr int kTaps2 = taps * taps;
    std::vector<int> colAt(std::size_t(w) * taps), colCell(std::size_t(w), 0);
    std::vector<float> colWeight(std::size_t(w) * taps);
    for (int x = 0; x < w; ++x) {
        const double fx = (x + 0.5) * scaleX - 0.5;
        const int cx = int(std::floor(fx));
        colCell[std::size_t(x)] = cx;
        for (int t = 0; t < taps; ++t) {
            const int dx = t - radius + 1;
            const float d = float(cx + dx - fx);
            colAt[std::size_t(x) * taps + std::size_t(t)] = std::clamp(cx + dx, 0, sw - 1) * 4;
            colWeight[std::size_t(x) * taps + std::size_t(t)] = std::exp(-d * d * invS);
        }
    }
    parallelFor(std::size_t(h), [&](std::size_t row) {
        const int y = int(row);
        const double fy = (y + 0.5) * scaleY - 0.5;
        const int cy = int(std::floor(fy));
        const float* smallRow[taps];
        const float* guideRow[taps];
        float rowWeight[taps];
        for (int t = 0; t < taps; ++t) {
            const int dy = t - radius + 1;
            const std::size_t at = std::size_t(std::clamp(cy + dy, 0, sh - 1)) * std::size_t(sw) * 4;
            smallRow[t] = sp + at;
            guideRow[t] = sgp + at;
            const float d = float(cy + dy - fy);
            rowWeight[t] = std::exp(-d * d * invS);
        }
        const float* nearest = sp + std::size_t(std::clamp(cy, 0, sh - 1)) * std::size_t(sw) * 4;
        // Neighbouring full pixels read the same small ones: their values are gathered once
        // for each small column.
        float G[kTaps2], S[kTaps2], wgt[kTaps2];
        int gathered = std::numeric_limits<int>::min();
        for (int x = 0; x < w; ++x) {
            const int* at = colAt.data() + std::size_t(x) * taps;
            if (colCell[std::size_t(x)] != gathered) {
                gathered = colCell[std::size_t(x)];
                for (int ty = 0; ty < taps; ++ty)
                    for (int tx = 0; tx < taps; ++tx) {
                        G[ty * taps + tx] = guideRow[ty][at[tx]];
                        S[ty * taps + tx] = smallRow[ty][at[tx]];
                    }
            }
            const float gl = gp[(std::size_t(y) * w + x) * 4];
            const float* cw = colWeight.data() + std::size_t(x) * taps;
            for (int t = 0; t < kTaps2; ++t) {
                const float dl = G[t] - gl;
                wgt[t] = rowWeight[t / taps] * cw[t % taps] * fastmath::exp(std::max(-dl * dl * invL, -80.0f));
            }
            float sum = 0, weight = 0;
            for (int t = 0; t < kTaps2; ++t) {
                sum += wgt[t] * S[t];
                weight += wgt[t];
            }
            const float v =
                weight > 1e-12f ? sum / weight : nearest[std::size_t(std::clamp(colCell[std::size_t(x)], 0, sw - 1)) * 4];
            float* d = dst + (std::size_t(y) * w + x) * 4;
            d[0] = d[1] = d[2] = v;
            d[3] = 1;
        }
    });
    return out;
}

}  // namespace

Image Engine::brightnessMap(const Image& image, double unit) {
    const Image lum = luminance(image).flattened();
    const Extent small{std::max(int(std::floor(image.width() * 0.125)), 1),
                       std::max(int(std::floor(image.height() * 0.125)), 1)};
    const Image smallLum = resampleLanczos(lum, small);
    const Image blurred = gaussianBlur(smallLum, unit * 1.6, EdgeMode::clamp);
    return edgePreservingUpsample(blurred, smallLum, lum, 3, 0.15);
}

Image Engine::tone(const Image& image, double highlights, double shadows, bool rolloff, double unit) {
    const bool local = highlights != 0 || shadows != 0;
    const float hi = float(highlights), sh = float(shadows), roll = rolloff ? 1.0f : 0.0f;
    auto toneSpan = [hi, sh, roll](float* c, const float* b, std::size_t n) {
        for (std::size_t i = 0; i < n; ++i, c += 4, b += 4) {
            const float e = std::log2(std::max(b[0], 0.00001f) / 0.18f);
            float e2 = e + sh * 1.3f * (1 - smoothstep(-5.0f, 0.3f, e));
            const float a = std::max(-hi, 0.0f);
            if (a > 0) {
                const float soft = 1.65f / std::max(a, 0.001f);
                const float over = std::max(e - 0.8f, 0.0f);
                const float shoulder = std::min(e, 0.8f) + soft * qfTanh(over / soft);
                e2 += shoulder - e;
            }
            e2 += std::max(hi, 0.0f) * 0.9f * smoothstep(-0.5f, 1.2f, e) * (1 - smoothstep(2.2f, 3.4f, e));
            const float gain = std::exp2(e2 - e);
            for (int k = 0; k < 3; ++k) {
                float v = c[k] * gain;
                // Roll-off is on or off, so the mix with the rolled value is a choice.
                if (roll > 0) {
                    const float o = std::max(v - 0.85f, 0.0f);
                    v = std::min(v, 0.85f) + 0.15f * (1 - std::exp(-o / 0.15f));
                }
                c[k] = v;
            }
        }
    };
    if (local) return image.combined(brightnessMap(image, unit), toneSpan);
    // The image is its own map: only the roll-off can change anything.
    if (!rolloff) return image;
    return image.applied([toneSpan](float* px, std::size_t n) { toneSpan(px, px, n); });
}

bool toneActive(const EditSettings& s, const SourceInfo& info) {
    return s.highlights != 0 || s.shadows != 0 || info.isRAW || info.isHDR;
}

}  // namespace k58
