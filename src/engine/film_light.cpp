#include "engine/film_light.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include "edit/edit_settings.h"
#include "engine/film_maths.h"
#include "engine/film_sampling.h"
#include "engine/stage_context.h"
#include "platform/filters.h"

namespace k58 {

using film::addLight;
using film::clamp01;
using film::kMaxSpan;
using film::luma;
using film::mix;
using film::smoothstep;
using film::Stretched;

namespace {

// Block means of a picture, kept so that wider blurs can reduce further from them.
struct Blocks {
    Image means;
    int factor = 1;
};

// A Gaussian blur with the edges extended, read back over the picture by the kernel that
// uses it. Up to sigma 6 it is the exact blur at full size; beyond, the picture is reduced to
// the means of f × f blocks (f about sigma / 3; a multiple of the factor of `base` when it is
// given, so the reduction starts from it) and blurred there by what is left of the variance
// once the block mean's (f² − 1) / 12 and the bilinear read-back's f² / 6 are taken off.
// A reduced blur reads a pending picture band by band and never holds it whole.
struct Blurred {
    Image image;
    int factor = 0;  // the block size it was reduced by; 0 for the exact blur at full size
};

Blurred blurredSmall(const Image& image, double sigma, const Blocks* base, Blocks* made) {
    const Extent e = image.extent();
    int f = int(sigma / 3.0);
    if (sigma <= 6 || f < 2 || e.width < 2 * f || e.height < 2 * f) return {gaussianBlur(image, sigma, EdgeMode::clamp)};
    Image means;
    if (base && base->factor > 1 && f >= base->factor) {
        f = f / base->factor * base->factor;
        means = film::blockMeans(base->means, f / base->factor);
    } else {
        means = film::blockMeans(image, f);
    }
    if (made) *made = {means, f};
    const double rest = std::max(sigma * sigma - (double(f) * f - 1) / 12.0 - double(f) * f / 6.0, 0.0);
    return {gaussianBlur(means, std::sqrt(rest) / f, EdgeMode::clamp), f};
}

std::shared_ptr<const Stretched> blurredView(const Image& image, double sigma, const Blocks* base = nullptr,
                                             Blocks* made = nullptr) {
    Blurred b = blurredSmall(image, sigma, base, made);
    if (b.factor == 0) return std::make_shared<const Stretched>(b.image, image.extent());
    return std::make_shared<const Stretched>(b.image, image.extent(), b.factor);
}

// The first channel of a blur, read back over the picture as Stretched reads it: for light
// that is grey, a quarter of the memory of the four-channel blur.
class GreyView {
public:
    GreyView(const Blurred& blurred, Extent target) {
        const Image flat = blurred.image.flattened();
        const Extent e = flat.extent();
        width_ = e.width;
        values_.resize(e.pixelCount());
        const float* px = flat.data();
        tbb::parallel_for(tbb::blocked_range<std::size_t>(0, values_.size(), 1 << 16),
                          [&](const tbb::blocked_range<std::size_t>& r) {
                              for (std::size_t i = r.begin(); i != r.end(); ++i) values_[i] = px[i * 4];
                          });
        same_ = (blurred.factor <= 1) && e == target;
        if (!same_ && !e.empty()) {
            const double rx = blurred.factor ? 1.0 / blurred.factor : double(e.width) / target.width;
            const double ry = blurred.factor ? 1.0 / blurred.factor : double(e.height) / target.height;
            cols_ = film::bilinearTaps(0, target.width, rx, e.width);
            rows_ = film::bilinearTaps(0, target.height, ry, e.height);
        }
    }

    // Values of target pixels x0 … x0 + n − 1 of row y, one a pixel.
    const float* row(int y, int x0, std::size_t n, float* scratch) const {
        const std::size_t w = std::size_t(width_);
        if (same_) return values_.data() + std::size_t(y) * w + std::size_t(x0);
        const film::Tap t = rows_[std::size_t(y)];
        const float* top = values_.data() + std::size_t(t.lo) * w;
        const float* bottom = values_.data() + std::size_t(t.hi) * w;
        for (std::size_t i = 0; i < n; ++i) {
            const film::Tap c = cols_[std::size_t(x0) + i];
            const float a = top[c.lo] + (top[c.hi] - top[c.lo]) * c.f;
            const float b = bottom[c.lo] + (bottom[c.hi] - bottom[c.lo]) * c.f;
            scratch[i] = a + (b - a) * t.f;
        }
        return scratch;
    }

private:
    std::vector<float> values_;
    int width_ = 0;
    bool same_ = true;
    std::vector<film::Tap> cols_, rows_;
};

// Runs `fn(px, count, at)` over pieces of a span no longer than the samplers' scratch.
template <typename Fn>
void inPieces(float* px, std::size_t n, SpanStart at, Fn fn) {
    for (std::size_t done = 0; done < n; done += kMaxSpan)
        fn(px + done * 4, std::min(kMaxSpan, n - done), SpanStart{at.x + int(done), at.y});
}

}  // namespace

double halationThreshold(double range, bool noBacking) {
    const double r = std::clamp(range, 0.0, 1.0);
    const double t = std::exp2((0.5 - r) * 1.6) * 0.55;
    return noBacking ? t * 0.6 : t;
}

struct HalationGlow {
    Extent extent;
    std::shared_ptr<const GreyView> tight, mid, wide;
    struct Weights {
        float r[3], g[3], b[3];  // each plane's share of the added red, green and blue
    } weights;
};

std::shared_ptr<const HalationGlow> halationGlow(const Image& scene, double amount, double size, double hue,
                                                 double range, double falloff, bool noBacking, double formatScale,
                                                 double unit, const Image* protect) {
    const Extent E = scene.extent();
    if (E.empty() || !std::isfinite(unit) || !std::isfinite(formatScale)) return nullptr;
    size = film::slider(size, 0, 1);  // a hand-edited recipe may hold any number
    amount = film::slider(amount, 0, 10);
    // 1. Threshold and knee.
    const float t = float(halationThreshold(std::isnan(range) ? 0 : range, noBacking));
    const float knee = t * 0.25f / 0.55f;

    // 2–3. The glowing light: luma above the threshold with a soft knee, more where light clips.
    Image source = scene.applied([t, knee](float* px, std::size_t n) {
        for (std::size_t i = 0; i < n; ++i, px += 4) {
            const float r = std::max(px[0], 0.0f), g = std::max(px[1], 0.0f), b = std::max(px[2], 0.0f);
            const float y = luma(r, g, b);
            const float over = std::max(0.0f, y - t + knee);
            float v = std::min(std::max(over * over / (4 * knee + 0.00001f), y - t), 6.0f);
            const float lo = std::min({r, g, b});
            v *= 1 + 1.5f * smoothstep(0.97f, 1.0f, lo) + 2.5f * smoothstep(1.0f, 1.8f, lo);
            px[0] = px[1] = px[2] = v;
            px[3] = 1;
        }
    });
    if (protect && !protect->empty())
        source = source.combined(*protect, [](float* px, const float* m, std::size_t n) {
            for (std::size_t i = 0; i < n; ++i, px += 4, m += 4) {
                const float keep = 1 - 0.9f * clamp01(m[0]);
                px[0] *= keep, px[1] *= keep, px[2] *= keep;
            }
        });

    // 4. How the glow divides among the tight, mid and wide radius.
    const double fo = std::isnan(falloff) ? 0 : std::clamp(falloff, 0.0, 1.0);
    double Ft, Fm, Fw;
    if (fo < 0.5) {
        const double x = 2 * fo;
        Ft = 0.75 - 0.3 * x, Fm = 0.3 + 0.1 * x, Fw = 0.08 + 0.22 * x;
    } else {
        const double x = 2 * (fo - 0.5);
        Ft = 0.45 - 0.2 * x, Fm = 0.4 - 0.02 * x, Fw = 0.3 + 0.25 * x;
    }
    double a = amount;
    if (noBacking) Ft *= 0.8, Fw *= 1.5, a *= 1.7;
    // 5. Hue: 0 an orange glow, 1 a redder one.
    const double h = std::isnan(hue) ? 0 : std::clamp(hue, 0.0, 1.0);
    const double G = (1.5 - 1.15 * h) * a, B = (1.6 - 1.3 * h) * a;

    // 6. Three planes, blurred from the light with its edges extended.
    const double r = (size * 1.5 + 0.45) * unit * formatScale;
    const double k[3] = {noBacking ? 4.0 : 3.0, noBacking ? 14.0 : 9.0, noBacking ? 40.0 : 24.0};
    // The light is run once: whole when the tight plane is an exact blur, otherwise only into
    // the block means the wider planes then reduce further, so a full-size scene leaves
    // nothing full-size behind.
    if (r * k[0] <= 6) source = std::move(source).flattened();
    auto glow = std::make_shared<HalationGlow>();
    glow->extent = E;
    Blocks blocks;
    glow->tight = std::make_shared<const GreyView>(blurredSmall(source, r * k[0], nullptr, &blocks), E);
    Blocks* base = blocks.factor > 1 ? &blocks : nullptr;
    Blocks midBlocks;
    glow->mid = std::make_shared<const GreyView>(blurredSmall(source, r * k[1], base, base ? nullptr : &midBlocks), E);
    if (!base && midBlocks.factor > 1) base = &midBlocks;
    glow->wide = std::make_shared<const GreyView>(blurredSmall(source, r * k[2], base, nullptr), E);

    // 7. The planes mixed to colour.
    const double wr[3] = {Ft * a, Fm * a, Fw * a};
    const double wg[3] = {Ft / 0.45 * G * 0.13, Fm / 0.4 * G * 0.075, Fw / 0.3 * G * 0.03};
    const double wb[3] = {Ft / 0.45 * B * 0.05, Fm / 0.4 * B * 0.015, 0.0};
    HalationGlow::Weights& w = glow->weights;
    for (int i = 0; i < 3; ++i) w.r[i] = float(wr[i]), w.g[i] = float(wg[i]), w.b[i] = float(wb[i]);
    return glow;
}

Image withHalation(Image image, const HalationGlow* glow) {
    // A glow of another frame has nothing to add here.
    if (!glow || image.extent() != glow->extent) return image;
    // 8. The glow added where there is room below 1.
    return image.applied(PlacedKernel([tight = glow->tight, mid = glow->mid, wide = glow->wide,
                                       w = glow->weights](float* rgba, std::size_t count, SpanStart start) {
        inPieces(rgba, count, start, [&](float* px, std::size_t n, SpanStart at) {
            float s0[kMaxSpan], s1[kMaxSpan], s2[kMaxSpan];
            const float* pt = tight->row(at.y, at.x, n, s0);
            const float* pm = mid->row(at.y, at.x, n, s1);
            const float* pw = wide->row(at.y, at.x, n, s2);
            for (std::size_t i = 0; i < n; ++i, px += 4) {
                const float v0 = pt[i], v1 = pm[i], v2 = pw[i];
                px[0] = addLight(px[0], v0 * w.r[0] + v1 * w.r[1] + v2 * w.r[2], 2);
                px[1] = addLight(px[1], v0 * w.g[0] + v1 * w.g[1] + v2 * w.g[2], 2);
                px[2] = addLight(px[2], v0 * w.b[0] + v1 * w.b[1] + v2 * w.b[2], 2);
            }
        });
    }));
}

Image halation(const Image& image, const Image* scene, double amount, double size, double hue, double range,
               double falloff, bool noBacking, double formatScale, double unit, const Image* protect) {
    const Extent E = image.extent();
    if (E.empty()) return image;
    const Image light = scene && !scene->empty() ? crop(*scene, RectI{0, 0, E.width, E.height}) : image;
    const auto glow = halationGlow(light, amount, size, hue, range, falloff, noBacking, formatScale, unit, protect);
    return withHalation(image, glow.get());
}

Image bloom(Image image, double amount, double unit) {
    if (image.empty() || !(amount > 0) || !std::isfinite(unit)) return image;
    amount = std::min(amount, 10.0);
    const Image flat = std::move(image).flattened();
    // 1. Bright pass, colour kept: luma from 0.3 to 1 fades the light in.
    const Image bright = flat.applied([](float* px, std::size_t n) {
        for (std::size_t i = 0; i < n; ++i, px += 4) {
            const float k = smoothstep(0.3f, 1.0f, luma(px[0], px[1], px[2]));
            for (int c = 0; c < 3; ++c) px[c] = std::min(px[c], 4.0f) * k;
            px[3] = 1;
        }
    });
    // 2–4. The wide glow and the slight softening, read back in one kernel.
    auto glow = blurredView(bright, unit * 28);
    auto soft = blurredView(flat, unit * 2.5);
    const float gain = float(amount * 0.7), blend = float(amount * 0.35);
    return flat.applied(PlacedKernel([glow, soft, gain, blend](float* rgba, std::size_t count, SpanStart start) {
        inPieces(rgba, count, start, [&](float* px, std::size_t n, SpanStart at) {
            float s0[kMaxSpan * 4], s1[kMaxSpan * 4];
            const float* ps = soft->row(at.y, at.x, n, s0);
            const float* pg = glow->row(at.y, at.x, n, s1);
            for (std::size_t i = 0; i < n; ++i, px += 4)
                for (int c = 0; c < 3; ++c) {
                    const float softened = mix(px[c], ps[i * 4 + c], blend);
                    px[c] = addLight(softened, pg[i * 4 + c] * gain, 1);
                }
        });
    }));
}

Image edgeEffect(Image image, double amount, double unit, double formatScale) {
    if (image.empty() || !std::isfinite(unit) || !std::isfinite(formatScale)) return image;
    const float a = float(film::slider(amount, 0, 1));
    if (a == 0) return image;
    // 1. A slight softening: the image mixed a × 0.85 of the way to its blur, made band by
    // band (an unsharp mask of negative amount) so the blur is never held whole.
    const Image softened = unsharpMasked(std::move(image), std::max(unit * 0.34 * formatScale, 0.3), -a * 0.85f,
                                         EdgeMode::clamp);
    // 2–3. Log luminance and its neighbourhood mean.
    auto logLuma = [](const float* px) {
        return std::log(luma(std::max(px[0], 0.0f), std::max(px[1], 0.0f), std::max(px[2], 0.0f)) + 0.003f);
    };
    const Image l = softened.applied([logLuma](float* px, std::size_t n) {
        for (std::size_t i = 0; i < n; ++i, px += 4) {
            px[0] = px[1] = px[2] = logLuma(px);
            px[3] = 1;
        }
    });
    auto mean = blurredView(l, unit * 2.6 * formatScale);
    // 4. The boost: stops of difference, only real edges, deep shadows untouched.
    const float k = a * 0.32f;
    return softened.applied(PlacedKernel([mean, k, logLuma](float* rgba, std::size_t count, SpanStart start) {
        inPieces(rgba, count, start, [&](float* px, std::size_t n, SpanStart at) {
            float s[kMaxSpan * 4];
            const float* pw = mean->row(at.y, at.x, n, s);
            for (std::size_t i = 0; i < n; ++i, px += 4) {
                const float l = logLuma(px);
                float d = std::clamp((l - pw[i * 4]) * 1.4427f, -1.0f, 1.0f);
                d *= smoothstep(0.1f, 0.35f, std::fabs(d));
                const float fade = smoothstep(-5.55f, -3.8f, l);
                const float g = std::exp2(k * d * fade);
                px[0] *= g, px[1] *= g, px[2] *= g;
            }
        });
    }));
}

Image filmVignette(const Image& image, double amount) {
    if (image.empty() || !std::isfinite(amount) || amount == 0) return image;
    const double W = image.width(), H = image.height();
    const float cx = float(W / 2), cy = float(H / 2);
    const float radius = float(0.3 * std::hypot(W, H));
    const float outer = radius * (1 + 2 * 0.65f);
    const float intensity = float(amount);
    return image.applied(PlacedKernel([=](float* px, std::size_t n, SpanStart at) {
        const float dy = float(at.y) + 0.5f - cy;
        for (std::size_t i = 0; i < n; ++i, px += 4) {
            const float dx = float(at.x) + float(i) + 0.5f - cx;
            const float d = std::sqrt(dx * dx + dy * dy);
            if (d <= radius) continue;
            const float g = std::max(1 - intensity * smoothstep(radius, outer, d), 0.0f);
            px[0] *= g, px[1] *= g, px[2] *= g;
        }
    }));
}

bool halationActive(const EditSettings& s) { return s.halation > 0; }
bool bloomActive(const EditSettings& s) { return s.bloom > 0; }
bool edgeEffectActive(const EditSettings& s) { return s.edgeEffect > 0; }
bool filmVignetteActive(const EditSettings& s) { return s.vignette > 0; }

std::shared_ptr<const HalationGlow> halationGlowStage(const Image& scene, const EditSettings& s,
                                                      const StageContext& context, const Image* subjectMask) {
    return halationGlow(scene, s.halation / 100, s.halationSize / 100, s.halationHue / 100, s.halationRange / 100,
                        s.halationFalloff / 100, s.halationNoBacking, grainScale(s.format), context.unit,
                        s.halationProtect ? subjectMask : nullptr);
}

Image halationStage(const Image& image, const EditSettings& s, const StageContext& context, const Image* scene,
                    const Image* subjectMask) {
    return halation(image, scene, s.halation / 100, s.halationSize / 100, s.halationHue / 100, s.halationRange / 100,
                    s.halationFalloff / 100, s.halationNoBacking, grainScale(s.format), context.unit,
                    s.halationProtect ? subjectMask : nullptr);
}

Image bloomStage(Image image, const EditSettings& s, const StageContext& context) {
    return bloom(std::move(image), s.bloom / 100, context.unit);
}

Image edgeEffectStage(Image image, const EditSettings& s, const StageContext& context) {
    return edgeEffect(std::move(image), s.edgeEffect / 100, context.unit, grainScale(s.format));
}

Image filmVignetteStage(const Image& image, const EditSettings& s, const StageContext&) {
    return filmVignette(image, s.vignette / 100);
}

}  // namespace k58
