// Highlights, shadows and the soft roll-off of raw and HDR sources, in scene-linear light,
// judged against an edge-preserving map of local brightness.
#include "engine/engine.h"
#include "engine/tone.h"

#include "edit/edit_settings.h"
#include "platform/filters.h"
#include "platform/parallel.h"

#include <algorithm>
#include <cmath>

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
    const int radius = 2;
    const double scaleX = double(sw) / w, scaleY = double(sh) / h;
    const float invS = float(1 / (2 * spatialSigma * spatialSigma));
    const float invL = float(1 / (2 * lumaSigma * lumaSigma));
    parallelFor(std::size_t(h), [&](std::size_t row) {
        const int y = int(row);
        const double fy = (y + 0.5) * scaleY - 0.5;
        const int cy = int(std::floor(fy));
        for (int x = 0; x < w; ++x) {
            const double fx = (x + 0.5) * scaleX - 0.5;
            const int cx = int(std::floor(fx));
            const float gl = gp[(std::size_t(y) * w + x) * 4];
            float sum = 0, weight = 0;
            for (int dy = -radius + 1; dy <= radius; ++dy) {
                const int yy = std::clamp(cy + dy, 0, sh - 1);
                for (int dx = -radius + 1; dx <= radius; ++dx) {
                    const int xx = std::clamp(cx + dx, 0, sw - 1);
                    const float ddx = float(cx + dx - fx), ddy = float(cy + dy - fy);
                    const std::size_t k = (std::size_t(yy) * sw + xx) * 4;
                    const float dl = sgp[k] - gl;
                    const float wgt = std::exp(-(ddx * ddx + ddy * ddy) * invS - dl * dl * invL);
                    sum += wgt * sp[k];
                    weight += wgt;
                }
            }
            const float v = weight > 1e-12f ? sum / weight : sp[(std::size_t(std::clamp(cy, 0, sh - 1)) * sw +
                                                                std::size_t(std::clamp(cx, 0, sw - 1))) * 4];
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
