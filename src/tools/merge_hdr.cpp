// The HDR merge: a bracket put on one exposure scale, aligned and blended so each part of
// the scene comes from the frames that exposed it well.
#include <algorithm>
#include <cmath>
#include <memory>
#include <numeric>
#include <optional>

#include <tbb/parallel_for.h>

#include "platform/error.h"
#include "tools/merge.h"
#include "tools/merge_internal.h"

namespace k58::Merge {

using merge_detail::luminance;

namespace {

// What the weights take of the reference sample, the same for every frame at a pixel: the
// logarithms of its channels on the reference's exposure and how far it is from clipping.
struct ReferenceTerms {
    float logs[3];
    float valid;
};

// Negative values (colours outside the working gamut) have no logarithm.
inline float exposureLog(float v, float gain) { return std::log(std::max(v * gain, 0.0f) + 0.003f); }

// smoothstep(e0, e1, x) with 1 / (e1 − e0) given: a product where the division was, within
// a rounding of it.
inline float smoothstepBy(float e0, float inverseSpan, float x) {
    const float t = std::clamp((x - e0) * inverseSpan, 0.0f, 1.0f);
    return t * t * (3 - 2 * t);
}
constexpr float kShadowFrom = 0.002f, kShadowSpan = 1 / (0.03f - 0.002f);
constexpr float kClipFrom = 0.80f, kClipSpan = 1 / (0.97f - 0.80f);
// The agreement falls off as exp(−d² / 0.35²) with d the channels' root-mean-square log
// difference, sqrt(d2) / 1.732: one product of d2 in the exponent.
constexpr float kAgreement = 1 / (1.732f * 1.732f * 0.35f * 0.35f);

inline ReferenceTerms referenceTerms(const float* r, float rgain) {
    ReferenceTerms t;
    for (int c = 0; c < 3; ++c) t.logs[c] = exposureLog(r[c], rgain);
    t.valid = 1 - smoothstepBy(kClipFrom, kClipSpan, std::max({r[0], r[1], r[2]}));
    return t;
}

// The weight of frame sample f: the shadow and clipping ramps a frame with a cut has (one
// without skips its ramp), times, when deghosting, how well it agrees with the reference.
inline float weightWith(const float* f, const ReferenceTerms& ref, float gain, float lowCut, float highCut, float ghost,
                        float n) {
    float w = 1;
    if (lowCut != 0) w = 1 + (smoothstepBy(kShadowFrom, kShadowSpan, float(luminance(f))) - 1) * lowCut;
    if (highCut != 0) w *= 1 + (-smoothstepBy(kClipFrom, kClipSpan, std::max({f[0], f[1], f[2]}))) * highCut;
    w = std::max(w, 0.0001f);
    if (ghost > 0) {
        float d2 = 0;
        for (int c = 0; c < 3; ++c) {
            const float a = exposureLog(f[c], gain), b = ref.logs[c];
            d2 += (a - b) * (a - b);
        }
        w *= 1 + (std::exp(-d2 * kAgreement) - 1) * ref.valid * ghost;
    }
    return w / n;
}

}  // namespace

float hdrWeight(const float* f, const float* r, float gain, float rgain, float lowCut, float highCut, float ghost,
                float n) {
    return weightWith(f, referenceTerms(r, rgain), gain, lowCut, highCut, ghost, n);
}

MergedPicture hdr(std::vector<Image> frames, bool deghost, const MergeRun& run, HdrPlan* plan) {
    const std::size_t n = frames.size();
    if (n < 2) throw QuillfernError("Choose two or more bracketed photos.");
    std::vector<Image> small(n);
    std::vector<Floats> pixels(n);
    std::vector<double> brightness(n);
    for (std::size_t i = 0; i < n; ++i) {
        run.check();
        frames[i] = std::move(frames[i]).flattened();
        small[i] = merge_detail::smallCopy(frames[i], 1024);
        pixels[i] = floats(small[i]);
        const std::vector<float>& px = pixels[i].px;
        double sum = 0;
        std::size_t count = 0;
        for (std::size_t p = 0; p * 4 + 3 < px.size(); p += 4, ++count)
            sum += std::log(double(float(luminance(&px[p * 4]))) + 0.001);
        brightness[i] = sum / double(std::max<std::size_t>(count, 1));
    }
    std::vector<std::size_t> order(n);
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return brightness[a] < brightness[b]; });
    const std::size_t refPos = n / 2;
    const std::size_t ref = order[refPos], darkest = order.front(), brightest = order.back();

    std::vector<double> gains(n, 1.0);
    for (std::size_t j = refPos + 1; j < n; ++j)
        gains[order[j]] = gains[order[j - 1]] * gain(pixels[order[j - 1]].px, pixels[order[j]].px);
    for (std::size_t j = refPos; j-- > 0;)
        gains[order[j]] = gains[order[j + 1]] * gain(pixels[order[j + 1]].px, pixels[order[j]].px);
    pixels.clear();
    run.report(0.35);

    const double s = double(frames[ref].width()) / double(std::max(1, small[ref].width()));
    const auto refGrey = grey(small[ref], gains[ref]);
    if (!refGrey) throw QuillfernError("Couldn't read the photos.");
    std::vector<PointF> offsets(n);
    // Each frame is registered onto the reference on its own, side by side.
    tbb::parallel_for(std::size_t(0), n, [&](std::size_t k) {
        if (k == ref || run.stop.stop_requested()) return;
        const auto g = grey(small[k], gains[k]);
        if (!g) return;
        const PointF t = translation(*g, *refGrey);
        offsets[k] = {s * t.x, s * t.y};
    });
    run.check();
    small.clear();
    run.report(0.55);
    if (plan) *plan = HdrPlan{gains, ref, offsets};

    struct State {
        std::vector<Image> frames;
        std::vector<float> gains, lowCut, highCut, ghost;
        std::vector<PointF> offsets;
        std::size_t ref = 0;
    };
    auto state = std::make_shared<State>();
    state->ref = ref;
    state->offsets = offsets;
    for (std::size_t k = 0; k < n; ++k) {
        state->gains.push_back(float(gains[k]));
        state->lowCut.push_back(k == brightest ? 0.0f : 1.0f);
        state->highCut.push_back(k == darkest ? 0.0f : 1.0f);
        state->ghost.push_back(deghost && k != ref ? 1.0f : 0.0f);
    }
    state->frames = std::move(frames);
    const Extent size = state->frames[ref].extent();
    run.report(0.75);
    return MergedPicture{size, [state, size](int y0, int y1, float* dst) {
                             const State& st = *state;
                             const std::size_t count = st.frames.size();
                             const float nf = float(count);
                             const float* refPx = st.frames[st.ref].data();
                             const bool ghosts = std::any_of(st.ghost.begin(), st.ghost.end(), [](float g) { return g > 0; });
                             // Each moved frame's samples a row at a time: its shift is the same everywhere.
                             const std::size_t width = std::size_t(size.width);
                             std::vector<std::optional<merge_detail::RowSampler>> samplers(count);
                             std::vector<std::vector<float>> sampled(count);
                             for (std::size_t k = 0; k < count; ++k) {
                                 if (k == st.ref) continue;
                                 std::vector<double> xs(width);
                                 for (int x = 0; x < size.width; ++x) xs[std::size_t(x)] = x + 0.5 - st.offsets[k].x;
                                 const Image& fr = st.frames[k];
                                 samplers[k].emplace(fr.data(), fr.width(), fr.height(), true, std::move(xs));
                                 sampled[k].resize(width * 4);
                             }
                             for (int y = y0; y < y1; ++y) {
                                 float* out = dst + std::size_t(y - y0) * std::size_t(size.width) * 4;
                                 const float* refRow = refPx + std::size_t(y) * std::size_t(size.width) * 4;
                                 for (std::size_t k = 0; k < count; ++k)
                                     if (samplers[k]) samplers[k]->row(y + 0.5 - st.offsets[k].y, sampled[k].data());
                                 for (int x = 0; x < size.width; ++x) {
                                     const float* r = refRow + std::size_t(x) * 4;
                                     // Without deghosting no weight reads the reference's terms.
                                     ReferenceTerms terms{};
                                     if (ghosts) terms = referenceTerms(r, st.gains[st.ref]);
                                     float sum[4] = {0, 0, 0, 0};
                                     for (std::size_t k = 0; k < count; ++k) {
                                         float f[4];
                                         if (k == st.ref) {
                                             std::copy_n(r, 4, f);
                                         } else {
                                             std::copy_n(sampled[k].data() + std::size_t(x) * 4, 4, f);
                                         }
                                         const float w =
                                             weightWith(f, terms, st.gains[k], st.lowCut[k], st.highCut[k], st.ghost[k], nf);
                                         const float gw = st.gains[k] * w;
                                         sum[0] += f[0] * gw, sum[1] += f[1] * gw, sum[2] += f[2] * gw, sum[3] += w;
                                     }
                                     std::copy_n(sum, 4, out + std::size_t(x) * 4);
                                 }
                                 divide(out, std::size_t(size.width));
                             }
                         },
                         true};  // every frame weighs something everywhere: nothing is left empty
}

std::filesystem::path hdr(const std::vector<QUrl>& urls, bool deghost, const std::filesystem::path& to,
                          const MergeRun& run, bool replace) {
    if (urls.size() < 2) throw QuillfernError("Choose two or more bracketed photos.");
    std::vector<Image> frames = decodeFrames(urls, 8000, run, true);
    run.report(0.15);
    writeLinearTIFF(hdr(std::move(frames), deghost, run), to, run, 0.75, replace, mergedMetadata(urls));
    return to;
}

}  // namespace k58::Merge
