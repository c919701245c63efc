#include "engine/film_light.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include <xmmintrin.h>

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include "edit/edit_settings.h"
#include "engine/film_blur_views.h"
#include "engine/film_light_lanes.h"
#include "engine/film_maths.h"
#include "engine/film_sampling.h"
#include "engine/stage_context.h"
#include "platform/blur_plan.h"

namespace k58 {

using film::clamp01;
using film::kMaxSpan;
using film::luma;
using film::smoothstep;
using namespace film_light;

namespace {

// The light halation spreads, made row by row from the scene (its pending work run a row at
// a time): luma above the threshold with a soft knee, more where light clips, and a tenth
// of it where the protection mask is full. Kept whole only when the tight plane is an exact
// blur; otherwise only its block means are made, so a full-size scene leaves nothing
// full-size behind.
class HaloLight {
public:
    HaloLight(const Image& scene, float t, float knee, const Image* protect)
        : scene_(scene), t_(t), knee_(knee) {
        if (!scene_.hasPendingKernels()) pixels_ = scene_.data();
        if (protect && !protect->empty()) protect_ = protect->flattened();
    }
    Extent extent() const { return scene_.extent(); }

    // Row y of the light into `out` (width floats); `scratch` holds width × 4.
    void row(int y, float* out, float* scratch) const {
        const int w = scene_.width();
        const float* px = pixels_ ? pixels_ + std::size_t(y) * std::size_t(w) * 4 : scratch;
        if (!pixels_) scene_.flattenRows(y, y + 1, scratch);
        lightOf(px, y, w, out);
    }

    // The light of row y from `px`, the scene's row y (w pixels) with its pending work run.
    void lightOf(const float* px, int y, int w, float* out) const {
        const detail::FilmLightLanes* lanes = lightLanes();
        int x = lanes ? lanes->light(px, w, t_, knee_, lumaWeightsF.data(), out) : 0;
        px += std::size_t(x) * 4;
        for (; x + 4 <= w; x += 4, px += 16) _mm_storeu_ps(out + x, light4(px));
        for (; x < w; ++x, px += 4) {
            const float r = std::max(px[0], 0.0f), g = std::max(px[1], 0.0f), b = std::max(px[2], 0.0f);
            const float l = luma(r, g, b);
            const float over = std::max(0.0f, l - t_ + knee_);
            float v = std::min(std::max(over * over / (4 * knee_ + 0.00001f), l - t_), 6.0f);
            const float lo = std::min({r, g, b});
            v *= 1 + 1.5f * smoothstep(0.97f, 1.0f, lo) + 2.5f * smoothstep(1.0f, 1.8f, lo);
            out[x] = v;
        }
        // Outside a smaller mask nothing is protected.
        if (protect_.empty() || y >= protect_.height()) return;
        const float* m = protect_.data() + std::size_t(y) * std::size_t(protect_.width()) * 4;
        for (int x = 0, n = std::min(w, protect_.width()); x < n; ++x) out[x] *= 1 - 0.9f * clamp01(m[x * 4]);
    }

    Plane whole() const {
        Plane plane(extent());
        tbb::parallel_for(tbb::blocked_range<int>(0, extent().height, 8), [&](const tbb::blocked_range<int>& r) {
            std::vector<float> scratch(pixels_ ? 0 : std::size_t(extent().width) * 4);
            for (int y = r.begin(); y != r.end(); ++y) row(y, plane.row(y), scratch.data());
        });
        return plane;
    }

    Plane blockMeans(int f) const {
        return planeBlockMeans(extent(), f, [this](int y, float* out, float* scratch) {
            row(y, out, scratch);
            return static_cast<const float*>(out);
        });
    }

    // The means of 2 × 2 blocks summed in floats (a block cut by an edge averages what it
    // holds): a live frame's tight plane needs no more.
    Plane halfMeans() const {
        const Extent e = extent();
        Plane out({(e.width + 1) / 2, (e.height + 1) / 2});
        const int w = e.width;
        tbb::parallel_for(tbb::blocked_range<int>(0, out.extent().height, 4), [&](const tbb::blocked_range<int>& r) {
            std::vector<float> rows(std::size_t(w) * 2 + 8), scratch(pixels_ ? 0 : std::size_t(w) * 4);
            float *top = rows.data(), *bottom = rows.data() + w + 4;
            for (int by = r.begin(); by != r.end(); ++by) {
                const bool two = 2 * by + 1 < e.height;
                row(2 * by, top, scratch.data());
                if (two) row(2 * by + 1, bottom, scratch.data());
                halfRow(top, bottom, two, w, out.row(by));
            }
        });
        return out;
    }

    // One row of halfMeans from the light of its two rows (`two` false: the last row alone).
    static void halfRow(const float* top, const float* bottom, bool two, int w, float* o) {
        const float k = two ? 0.25f : 0.5f;
        const detail::FilmLightLanes* lanes = lightLanes();
        int x = two && lanes ? lanes->greyHalfMeans(top, bottom, w, o) : 0;
        for (; x + 2 <= w; x += 2) o[x / 2] = (top[x] + top[x + 1] + (two ? bottom[x] + bottom[x + 1] : 0.0f)) * k;
        if (x < w) o[x / 2] = (top[x] + (two ? bottom[x] : 0.0f)) * (two ? 0.5f : 1.0f);
    }

private:
    // The light of four pixels side by side, each lane worked as the scalar loop works it
    // (the same operations, a NaN passing where it passes there).
    __m128 light4(const float* px) const {
        const __m128 zero = _mm_setzero_ps(), one = _mm_set1_ps(1);
        __m128 r = _mm_loadu_ps(px), g = _mm_loadu_ps(px + 4), b = _mm_loadu_ps(px + 8), a = _mm_loadu_ps(px + 12);
        _MM_TRANSPOSE4_PS(r, g, b, a);
        r = _mm_max_ps(zero, r), g = _mm_max_ps(zero, g), b = _mm_max_ps(zero, b);
        const __m128 l = _mm_add_ps(_mm_add_ps(_mm_mul_ps(_mm_set1_ps(lumaWeightsF[0]), r), _mm_mul_ps(_mm_set1_ps(lumaWeightsF[1]), g)),
                                    _mm_mul_ps(_mm_set1_ps(lumaWeightsF[2]), b));
        const __m128 above = _mm_sub_ps(l, _mm_set1_ps(t_));
        const __m128 over = _mm_max_ps(_mm_add_ps(above, _mm_set1_ps(knee_)), zero);
        const __m128 soft = _mm_div_ps(_mm_mul_ps(over, over), _mm_set1_ps(4 * knee_ + 0.00001f));
        __m128 v = _mm_min_ps(_mm_set1_ps(6.0f), _mm_max_ps(above, soft));
        const __m128 lo = _mm_min_ps(b, _mm_min_ps(g, r));
        auto step = [&](float e0, float e1) {
            const __m128 t = _mm_min_ps(one, _mm_max_ps(zero, _mm_div_ps(_mm_sub_ps(lo, _mm_set1_ps(e0)), _mm_set1_ps(e1 - e0))));
            return _mm_mul_ps(_mm_mul_ps(t, t), _mm_sub_ps(_mm_set1_ps(3), _mm_mul_ps(_mm_set1_ps(2), t)));
        };
        const __m128 boost = _mm_add_ps(_mm_add_ps(one, _mm_mul_ps(_mm_set1_ps(1.5f), step(0.97f, 1.0f))),
                                        _mm_mul_ps(_mm_set1_ps(2.5f), step(1.0f, 1.8f)));
        return _mm_mul_ps(v, boost);
    }

    Image scene_;
    const float* pixels_ = nullptr;
    Image protect_;
    float t_, knee_;
};

// Block means of the light, kept so that wider planes can reduce further from them.
struct GreyBlocks {
    Plane means;
    int factor = 1;
};

// What blurredSmall makes of the light's grey, on one channel (`whole`: the light at full
// size, when it was made).
GreyBlurred greyBlurred(const HaloLight& light, const Plane* whole, double sigma, const GreyBlocks* base,
                        GreyBlocks* made, bool quick, std::optional<Plane>* halfMade = nullptr) {
    int f = quick ? quickReduction(light.extent(), sigma) : blurReduction(light.extent(), sigma);
    if (f == 0) return {planeGaussian(whole ? *whole : light.whole(), sigma)};
    Plane means;
    if (base && base->factor > 1 && f >= base->factor) {
        f = reducedFrom(f, base->factor, quick);
        means = planeBlockMeans(base->means, f / base->factor);
    } else {
        means = whole                                    ? planeBlockMeans(*whole, f)
                : quick && f == 2 && halfMade && *halfMade ? std::move(**halfMade)
                : quick && f == 2                          ? light.halfMeans()
                                                           : light.blockMeans(f);
    }
    if (made) *made = {means, f};
    return {planeGaussian(means, reducedBlurSigma(sigma, f)), f};
}

}  // namespace

double halationThreshold(double range, bool noBacking) {
    const double r = std::clamp(range, 0.0, 1.0);
    const double t = std::exp2((0.5 - r) * 1.6) * 0.55;
    return noBacking ? t * 0.6 : t;
}

namespace {

// What a glow is made of besides the scene: the light's threshold and knee, the sigmas of the
// tight, mid and wide planes, and each plane's share of the added colour.
struct GlowTerms {
    float t = 0, knee = 0;
    double sigma[3] = {0, 0, 0};
    HalationGlow::Weights weights{};
};

GlowTerms glowTerms(double amount, double size, double hue, double range, double falloff, bool noBacking,
                    double formatScale, double unit) {
    GlowTerms terms;
    size = film::slider(size, 0, 1);  // a hand-edited recipe may hold any number
    amount = film::slider(amount, 0, 10);
    // 1. Threshold and knee.
    terms.t = float(halationThreshold(std::isnan(range) ? 0 : range, noBacking));
    terms.knee = terms.t * 0.25f / 0.55f;

    // 2–3. The glowing light (made from the scene as the planes need it).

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
    for (int i = 0; i < 3; ++i) terms.sigma[i] = r * k[i];

    // 7. The planes mixed to colour.
    const double wr[3] = {Ft * a, Fm * a, Fw * a};
    const double wg[3] = {Ft / 0.45 * G * 0.13, Fm / 0.4 * G * 0.075, Fw / 0.3 * G * 0.03};
    const double wb[3] = {Ft / 0.45 * B * 0.05, Fm / 0.4 * B * 0.015, 0.0};
    HalationGlow::Weights& w = terms.weights;
    for (int i = 0; i < 3; ++i) w.r[i] = float(wr[i]), w.g[i] = float(wg[i]), w.b[i] = float(wb[i]);
    return terms;
}

}  // namespace

namespace {

// halationGlow of a scene whose light's half means (HaloLight::halfMeans), when a quick tight
// plane reads them, or whose whole light, when the tight plane is exact, may be made already.
std::shared_ptr<const HalationGlow> glowOfScene(const Image& scene, const GlowTerms& terms, const Image* protect,
                                                bool quick, std::optional<Plane> halfMade = std::nullopt,
                                                std::optional<Plane> wholeMade = std::nullopt) {
    const Extent E = scene.extent();
    const HaloLight light(scene, terms.t, terms.knee, protect);
    const double* sigma = terms.sigma;
    // The light is made once: whole when the tight plane is an exact blur, otherwise only into
    // the block means the wider planes then reduce further.
    std::optional<Plane> whole = std::move(wholeMade);
    if (!whole && (quick ? quickReduction(E, sigma[0]) == 0 : exactAtFullSize(E, sigma[0]))) whole = light.whole();
    const Plane* full = whole ? &*whole : nullptr;
    auto glow = std::make_shared<HalationGlow>();
    glow->extent = E;
    GreyBlocks blocks;
    glow->tight = greyView(greyBlurred(light, full, sigma[0], nullptr, &blocks, quick, &halfMade), E);
    GreyBlocks* base = blocks.factor > 1 ? &blocks : nullptr;
    GreyBlocks midBlocks;
    glow->mid = greyView(greyBlurred(light, full, sigma[1], base, base ? nullptr : &midBlocks, quick), E);
    if (!base && midBlocks.factor > 1) base = &midBlocks;
    glow->wide = greyView(greyBlurred(light, full, sigma[2], base, nullptr, quick), E);
    glow->weights = terms.weights;
    return glow;
}

}  // namespace

std::shared_ptr<const HalationGlow> halationGlow(const Image& scene, double amount, double size, double hue,
                                                 double range, double falloff, bool noBacking, double formatScale,
                                                 double unit, const Image* protect, bool quick) {
    if (scene.empty() || !std::isfinite(unit) || !std::isfinite(formatScale)) return nullptr;
    return glowOfScene(scene, glowTerms(amount, size, hue, range, falloff, noBacking, formatScale, unit), protect, quick);
}

// How the whole frame's glow is made, plane by plane, as halationGlow makes it settled: each
// plane exact at full size (factor 0), reduced from block means of the light (from −1), or
// reduced further from the means of a narrower plane (from that plane).
struct BandedHalation::State {
    Extent frame;
    bool glows = false;
    bool bandable = true;
    GlowTerms terms;
    int factor[3] = {0, 0, 0};
    int from[3] = {-1, -1, -1};
    int gathered = -1;  // the plane whose means are gathered from the light
    Plane means;        // those means, filled band by band
    std::shared_ptr<const StretchedRows> planes[3];  // the reduced planes, once finished
};

BandedHalation::BandedHalation(const EditSettings& s, Extent frame, double unit) : state_(std::make_unique<State>()) {
    State& st = *state_;
    st.frame = frame;
    const double format = grainScale(s.format);
    st.glows = !frame.empty() && std::isfinite(unit) && std::isfinite(format);
    if (!st.glows) return;
    st.terms = glowTerms(s.halation / 100, s.halationSize / 100, s.halationHue / 100, s.halationRange / 100,
                         s.halationFalloff / 100, s.halationNoBacking, format, unit);
    // halationGlow's chain: the first reduced plane reduces the light, the wider ones reduce
    // its means further (or the light's, when they are finer than its blocks).
    int base = -1;
    for (int i = 0; i < 3; ++i) {
        int f = blurReduction(frame, st.terms.sigma[i]);
        if (f > 0 && base >= 0 && f >= st.factor[base]) {
            f = reducedFrom(f, st.factor[base], false);
            st.from[i] = base;
        } else if (f > 0) {
            if (st.gathered >= 0) st.bandable = false;  // a second reduction of the light itself
            st.gathered = i;
            if (base < 0 && f > 1) base = i;
        }
        st.factor[i] = f;
    }
}

BandedHalation::~BandedHalation() = default;

bool BandedHalation::bandable() const { return state_->bandable; }

int BandedHalation::reach() const {
    const State& st = *state_;
    int reach = 0;
    if (!st.glows) return reach;
    for (int i = 0; i < 3; ++i)
        if (st.factor[i] == 0) reach = std::max(reach, std::max(1, int(std::ceil(st.terms.sigma[i] * 3.0))));
    return reach;
}

int BandedHalation::gatherRows() const {
    const State& st = *state_;
    return st.glows && st.gathered >= 0 ? st.factor[st.gathered] : 0;
}

void BandedHalation::gather(const Image& scene, int top) {
    State& st = *state_;
    const int f = gatherRows();
    if (f == 0 || scene.empty() || scene.width() != st.frame.width) return;
    if (st.means.extent().empty()) st.means = Plane({(st.frame.width + f - 1) / f, (st.frame.height + f - 1) / f});
    const HaloLight light(scene, st.terms.t, st.terms.knee, nullptr);
    const int W = st.frame.width, end = std::min(st.frame.height, top + scene.height());
    // The blocks whose rows all lie in the band.
    const int first = (top + f - 1) / f, last = end == st.frame.height ? (end + f - 1) / f : end / f;
    tbb::parallel_for(tbb::blocked_range<int>(first, std::max(first, last)), [&](const tbb::blocked_range<int>& r) {
        std::vector<float> scratch(std::size_t(W) * 5);
        std::vector<double> sums;
        for (int by = r.begin(); by != r.end(); ++by) {
            const int y0 = by * f, y1 = std::min(st.frame.height, y0 + f);
            film::blockMeansOfBand(
                W, y0, y1, 1, f,
                [&](int y, float* rows) {
                    light.row(y - top, rows, rows + W);
                    return static_cast<const float*>(rows);
                },
                scratch.data(), sums, st.means.row(by));
        }
    });
}

void BandedHalation::finish() {
    State& st = *state_;
    if (!st.glows) return;
    Plane means[3];
    for (int i = 0; i < 3; ++i) {
        if (st.factor[i] == 0) continue;
        means[i] = st.from[i] < 0 ? st.means : planeBlockMeans(means[st.from[i]], st.factor[i] / st.factor[st.from[i]]);
        st.planes[i] = greyView({planeGaussian(means[i], reducedBlurSigma(st.terms.sigma[i], st.factor[i])), st.factor[i]},
                                st.frame);
    }
    st.means = Plane();
}

std::shared_ptr<const HalationGlow> BandedHalation::glowOfBand(const Image& scene, int top) const {
    const State& st = *state_;
    const Extent e = scene.extent();
    if (!st.glows || e.empty()) return nullptr;
    auto glow = std::make_shared<HalationGlow>();
    glow->extent = e;
    glow->weights = st.terms.weights;
    std::optional<Plane> whole;
    std::shared_ptr<const StretchedRows>* planes[3] = {&glow->tight, &glow->mid, &glow->wide};
    int* tops[3] = {&glow->tightTop, &glow->midTop, &glow->wideTop};
    for (int i = 0; i < 3; ++i) {
        if (st.factor[i] > 0) {
            *planes[i] = st.planes[i];
            *tops[i] = top;
            continue;
        }
        if (!whole) whole = HaloLight(scene, st.terms.t, st.terms.knee, nullptr).whole();
        *planes[i] = greyView({planeGaussian(*whole, st.terms.sigma[i])}, e);
    }
    return glow;
}

// withHalation's work on `count` pixels of a row from `start`.
void film_light::haloSpan(float* rgba, std::size_t count, SpanStart start, const HalationGlow& glow) {
    const StretchedRows &tightPlane = *glow.tight, &midPlane = *glow.mid, &widePlane = *glow.wide;
    const HalationGlow::Weights& w = glow.weights;
    const std::array<int, 3> tops{glow.tightTop, glow.midTop, glow.wideTop};
    inPieces(rgba, count, start, [&](float* px, std::size_t n, SpanStart at) {
        float s0[kMaxSpan], s1[kMaxSpan], s2[kMaxSpan];
        const auto placed = [&](int top) { return SpanStart{at.x, at.y + top}; };
        const PlaneRead pt(tightPlane, placed(tops[0]), n, s0), pm(midPlane, placed(tops[1]), n, s1),
            pw(widePlane, placed(tops[2]), n, s2);
        // Red, green and blue side by side: each v0 · w0 + v1 · w1 + v2 · w2 as written out.
        const __m128 w0 = _mm_setr_ps(w.r[0], w.g[0], w.b[0], 0), w1 = _mm_setr_ps(w.r[1], w.g[1], w.b[1], 0),
                     w2 = _mm_setr_ps(w.r[2], w.g[2], w.b[2], 0);
        // Four pixels at a time, channel by channel: the same sums as the loop below, alpha
        // untouched.
        const detail::FilmLightLanes* lanes = lightLanes();
        const detail::GreyRow rows[3] = {{pt.lo(), pt.hi(), pt.t()}, {pm.lo(), pm.hi(), pm.t()}, {pw.lo(), pw.hi(), pw.t()}};
        std::size_t i = lanes ? lanes->halationGlow(px, n, rows, w.r, w.g, w.b) : 0;
        px += i * 4;
        for (; i + 4 <= n; i += 4, px += 16) {
            __m128 r = _mm_loadu_ps(px), g = _mm_loadu_ps(px + 4), b = _mm_loadu_ps(px + 8), a = _mm_loadu_ps(px + 12);
            _MM_TRANSPOSE4_PS(r, g, b, a);
            const __m128 t = pt.four(i), m = pm.four(i), v = pw.four(i);
            auto glowOf = [&](const float* wc) {
                return _mm_add_ps(_mm_add_ps(_mm_mul_ps(t, _mm_set1_ps(wc[0])), _mm_mul_ps(m, _mm_set1_ps(wc[1]))),
                                  _mm_mul_ps(v, _mm_set1_ps(wc[2])));
            };
            r = addLight4(r, glowOf(w.r), true), g = addLight4(g, glowOf(w.g), true), b = addLight4(b, glowOf(w.b), true);
            _MM_TRANSPOSE4_PS(r, g, b, a);
            _mm_storeu_ps(px, r), _mm_storeu_ps(px + 4, g), _mm_storeu_ps(px + 8, b), _mm_storeu_ps(px + 12, a);
        }
        for (; i < n; ++i, px += 4) {
            const __m128 g = _mm_add_ps(_mm_add_ps(_mm_mul_ps(_mm_set1_ps(pt[i]), w0), _mm_mul_ps(_mm_set1_ps(pm[i]), w1)),
                                        _mm_mul_ps(_mm_set1_ps(pw[i]), w2));
            storeRgb(px, addLight4(_mm_loadu_ps(px), g, true));
        }
    });
}

Image withHalation(Image image, const HalationGlow* glow) {
    // A glow of another frame has nothing to add here.
    if (!glow || image.extent() != glow->extent) return image;
    // 8. The glow added where there is room below 1.
    return image.applied(PlacedKernel(
        [g = *glow](float* rgba, std::size_t count, SpanStart start) { haloSpan(rgba, count, start, g); }));
}

Image halation(const Image& image, const Image* scene, double amount, double size, double hue, double range,
               double falloff, bool noBacking, double formatScale, double unit, const Image* protect, bool quick) {
    const Extent E = image.extent();
    if (E.empty()) return image;
    const Image light = scene && !scene->empty() ? crop(*scene, RectI{0, 0, E.width, E.height}) : image;
    const auto glow = halationGlow(light, amount, size, hue, range, falloff, noBacking, formatScale, unit, protect, quick);
    return withHalation(image, glow.get());
}

bool halationActive(const EditSettings& s) { return s.halation > 0; }

namespace {

bool sameBits(double a, double b) { return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b); }

// Whether two held pictures are one: both none, or one buffer at one extent, nothing pending.
bool samePixels(const Image& a, const Image& b) {
    if (a.empty() || b.empty()) return a.empty() && b.empty();
    return a.extent() == b.extent() && a.sharesPixelsWith(b) && !a.hasPendingKernels() && !b.hasPendingKernels();
}

// Whether a scene's pixels are worth knowing by their buffer next frame: finished, and held
// by another value too (the frozen preview; a buffer the render alone holds is one of its
// own intermediates, made anew each frame).
bool keptScene(const Image& image) { return !image.hasPendingKernels() && !image.ownsBuffer(); }

// Live pictures at most this large have their glow kept: a preview's.
constexpr std::size_t kKeptGlowPixels = std::size_t(6) << 20;

}  // namespace

bool HalationGlowCache::Key::matches(const Key& o) const {
    return samePixels(scene, o.scene) && samePixels(protect, o.protect) && sameBits(amount, o.amount) &&
           sameBits(size, o.size) && sameBits(hue, o.hue) && sameBits(range, o.range) &&
           sameBits(falloff, o.falloff) && sameBits(formatScale, o.formatScale) && sameBits(unit, o.unit) &&
           noBacking == o.noBacking && quick == o.quick;
}

std::optional<HalationGlowCache::Key> HalationGlowCache::keyOf(const Image& scene, const Image* protect,
                                                               double amount, double size, double hue, double range,
                                                               double falloff, bool noBacking, double formatScale,
                                                               double unit, bool quick) {
    if (scene.empty() || !keptScene(scene)) return std::nullopt;
    Key key{scene, Image(), amount, size, hue, range, falloff, formatScale, unit, noBacking, quick};
    if (protect && !protect->empty()) {
        if (protect->hasPendingKernels()) return std::nullopt;
        key.protect = *protect;
    }
    return key;
}

std::shared_ptr<const HalationGlow> HalationGlowCache::find(const Key& key) const {
    const std::lock_guard guard(lock_);
    return key_ && key_->matches(key) ? glow_ : nullptr;
}

void HalationGlowCache::store(Key key, std::shared_ptr<const HalationGlow> glow) {
    std::optional<Key> old;
    std::shared_ptr<const HalationGlow> oldGlow;
    {
        const std::lock_guard guard(lock_);
        old = std::exchange(key_, std::move(key));
        oldGlow = std::exchange(glow_, std::move(glow));
    }
    // What was kept is let go outside the lock.
}

void HalationGlowCache::clear() {
    std::optional<Key> old;
    std::shared_ptr<const HalationGlow> oldGlow;
    {
        const std::lock_guard guard(lock_);
        old = std::exchange(key_, std::nullopt);
        oldGlow = std::exchange(glow_, nullptr);
    }
    // As in store: let go outside the lock.
}

std::shared_ptr<const HalationGlow> halationGlowStage(const Image& scene, const EditSettings& s,
                                                      const StageContext& context, const Image* subjectMask) {
    const double amount = s.halation / 100, size = s.halationSize / 100, hue = s.halationHue / 100,
                 range = s.halationRange / 100, falloff = s.halationFalloff / 100, format = grainScale(s.format);
    const Image* protect = s.halationProtect ? subjectMask : nullptr;
    auto made = [&] {
        return halationGlow(scene, amount, size, hue, range, falloff, s.halationNoBacking, format, context.unit,
                            protect, context.interactive);
    };
    HalationGlowCache* cache = context.halationGlows;
    if (!cache || !context.interactive || scene.extent().pixelCount() > kKeptGlowPixels) return made();
    auto key = HalationGlowCache::keyOf(scene, protect, amount, size, hue, range, falloff, s.halationNoBacking, format,
                                        context.unit, context.interactive);
    if (!key) return made();
    if (auto found = cache->find(*key)) return found;
    auto glow = made();
    if (glow) cache->store(std::move(*key), glow);
    return glow;
}

std::shared_ptr<const HalationGlow> halationGlowOfScene(Image& scene, const EditSettings& s, const StageContext& context,
                                                        const Image* subjectMask) {
    if (!scene.hasPendingKernels()) return halationGlowStage(scene, s, context, subjectMask);
    // The scene's pending work is run once, here, in the picture's own buffer, which the stages
    // after go on from (rather than once for the glow and again for them). A live frame's glow
    // is not kept: a glow is known by finished pixels, and its pending chain is made anew each
    // frame.
    const double format = grainScale(s.format);
    const Extent E = scene.extent();
    if (E.empty() || !std::isfinite(context.unit) || !std::isfinite(format)) {
        scene = std::move(scene).flattened();
        return context.interactive ? nullptr : halationGlowStage(scene, s, context, subjectMask);
    }
    const GlowTerms terms = glowTerms(s.halation / 100, s.halationSize / 100, s.halationHue / 100, s.halationRange / 100,
                                      s.halationFalloff / 100, s.halationNoBacking, format, context.unit);
    const Image* protect = s.halationProtect ? subjectMask : nullptr;
    if (!context.interactive) {
        if (!exactAtFullSize(E, terms.sigma[0])) {
            scene = std::move(scene).flattened();
            return halationGlowStage(scene, s, context, subjectMask);
        }
        // The tight plane blurs the whole light: each band's light is made as the scene's pending
        // work is run, while its rows are in the core's cache (the same rows, so the same light
        // as HaloLight::whole makes of the flattened scene).
        const HaloLight light(Image(), terms.t, terms.knee, protect);
        Plane whole(E);
        const int w = E.width;
        scene = std::move(scene).flattenedInBands(4, [&](int y0, int y1, const float* px) {
            for (int y = y0; y < y1; ++y) light.lightOf(px + std::size_t(y - y0) * std::size_t(w) * 4, y, w, whole.row(y));
        });
        return glowOfScene(scene, terms, protect, false, std::nullopt, std::move(whole));
    }
    std::optional<Plane> half;
    if (quickReduction(E, terms.sigma[0]) == 2) {
        // The tight plane reads the light's half means: they are made as the scene's pending
        // work is run, from each pair of rows while it is in the core's cache, in one pass over
        // the frame (the same rows, so the same means as halfMeans makes of the flattened scene).
        const HaloLight light(Image(), terms.t, terms.knee, protect);
        half.emplace(Extent{(E.width + 1) / 2, (E.height + 1) / 2});
        const int w = E.width;
        scene = std::move(scene).flattenedInBands(2, [&](int y0, int y1, const float* px) {
            thread_local std::vector<float> rows;
            rows.resize(std::size_t(w) * 2 + 8);
            float *top = rows.data(), *bottom = rows.data() + w + 4;
            const bool two = y1 - y0 == 2;
            light.lightOf(px, y0, w, top);
            if (two) light.lightOf(px + std::size_t(w) * 4, y0 + 1, w, bottom);
            HaloLight::halfRow(top, bottom, two, w, half->row(y0 / 2));
        });
    } else {
        scene = std::move(scene).flattened();
    }
    return glowOfScene(scene, terms, protect, true, std::move(half));
}

Image halationStage(const Image& image, const EditSettings& s, const StageContext& context, const Image* scene,
                    const Image* subjectMask) {
    return halation(image, scene, s.halation / 100, s.halationSize / 100, s.halationHue / 100, s.halationRange / 100,
                    s.halationFalloff / 100, s.halationNoBacking, grainScale(s.format), context.unit,
                    s.halationProtect ? subjectMask : nullptr, context.interactive);
}

}  // namespace k58
