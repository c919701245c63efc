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

using merge_detail::Lanes;

// The logarithm of a channel on a frame's exposure: negative values (colours outside the
// working gamut) have none, and are taken as 0.
inline Lanes exposureLogs(Lanes v, float gain) {
    const Lanes scaled = v * gain;
    const Lanes zero = {0, 0, 0, 0};
    return merge_detail::logLanes(merge_detail::selectLanes(scaled > zero, scaled, zero) + 0.003f);
}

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

// How far the reference sample is from clipping: what deghosting trusts of it.
inline float referenceValid(const float* r) { return 1 - smoothstepBy(kClipFrom, kClipSpan, std::max({r[0], r[1], r[2]})); }

// Four pixels' agreement with the reference, exp(−d2 · k), from their channels (RGBA
// each) and the reference's logarithms (three lanes of four).
inline Lanes agreements(const float* px, float gain, const Lanes* refLogs) {
    Lanes d2 = {0, 0, 0, 0};
    for (int c = 0; c < 3; ++c) {
        const Lanes v = {px[c], px[4 + c], px[8 + c], px[12 + c]};
        const Lanes d = exposureLogs(v, gain) - refLogs[c];
        d2 += d * d;
    }
    return merge_detail::expLanes(-d2 * kAgreement);
}

// The weight of frame sample f: the shadow and clipping ramps a frame with a cut has (one
// without skips its ramp), times, when deghosting, how well it agrees with the reference
// (`agreement`, with `valid` the reference's trust).
inline float weightWith(const float* f, float valid, float agreement, float lowCut, float highCut, float ghost, float n) {
    float w = 1;
    if (lowCut != 0) w = 1 + (smoothstepBy(kShadowFrom, kShadowSpan, float(luminance(f))) - 1) * lowCut;
    if (highCut != 0) w *= 1 + (-smoothstepBy(kClipFrom, kClipSpan, std::max({f[0], f[1], f[2]}))) * highCut;
    w = std::max(w, 0.0001f);
    if (ghost > 0) w *= 1 + (agreement - 1) * valid * ghost;
    return w / n;
}

}  // namespace

float hdrWeight(const float* f, const float* r, float gain, float rgain, float lowCut, float highCut, float ghost,
                float n) {
    float agreement = 1;
    if (ghost > 0) {
        // The same lanes the merge computes, the pixel in each.
        float four[16], refFour[16];
        for (int i = 0; i < 4; ++i) std::copy_n(f, 4, four + i * 4), std::copy_n(r, 4, refFour + i * 4);
        Lanes refLogs[3];
        for (int c = 0; c < 3; ++c) refLogs[c] = exposureLogs(Lanes{r[c], r[c], r[c], r[c]}, rgain);
        agreement = agreements(four, gain, refLogs)[0];
    }
    return weightWith(f, referenceValid(r), agreement, lowCut, highCut, ghost, n);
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
                             // Deghosting's logarithms and agreements a row at a time, four pixels at once.
                             const std::size_t padded = (width + 3) / 4 * 4;
                             std::vector<Lanes> refLogs(ghosts ? padded / 4 * 3 : 0);
                             std::vector<float> agreement(ghosts ? padded * count : 0, 1.0f);
                             std::vector<float> refTail(16, 0.0f), tail(16, 0.0f);
                             for (int y = y0; y < y1; ++y) {
                                 float* out = dst + std::size_t(y - y0) * std::size_t(size.width) * 4;
                                 const float* refRow = refPx + std::size_t(y) * std::size_t(size.width) * 4;
                                 for (std::size_t k = 0; k < count; ++k)
                                     if (samplers[k]) samplers[k]->row(y + 0.5 - st.offsets[k].y, sampled[k].data());
                                 if (ghosts) {
                                     // Four pixels from `row` at x, the last ones past the row's end as zeros.
                                     auto four = [&](const float* row, std::size_t x, std::vector<float>& spare) {
                                         if (x + 4 <= width) return row + x * 4;
                                         std::fill(spare.begin(), spare.end(), 0.0f);
                                         std::copy_n(row + x * 4, (width - x) * 4, spare.data());
                                         return static_cast<const float*>(spare.data());
                                     };
                                     for (std::size_t x = 0; x < width; x += 4) {
                                         const float* r = four(refRow, x, refTail);
                                         for (int c = 0; c < 3; ++c)
                                             refLogs[x / 4 * 3 + std::size_t(c)] =
                                                 exposureLogs(Lanes{r[c], r[4 + c], r[8 + c], r[12 + c]}, st.gains[st.ref]);
                                     }
                                     for (std::size_t k = 0; k < count; ++k) {
                                         if (!(st.ghost[k] > 0)) continue;
                                         const float* row = k == st.ref ? refRow : sampled[k].data();
                                         for (std::size_t x = 0; x < width; x += 4) {
                                             const Lanes a = agreements(four(row, x, tail), st.gains[k], &refLogs[x / 4 * 3]);
                                             for (std::size_t i = 0; i < 4; ++i) agreement[k * padded + x + i] = a[i];
                                         }
                                     }
                                 }
                                 for (int x = 0; x < size.width; ++x) {
                                     const float* r = refRow + std::size_t(x) * 4;
                                     // Without deghosting no weight reads the reference's trust.
                                     const float valid = ghosts ? referenceValid(r) : 0.0f;
                                     float sum[4] = {0, 0, 0, 0};
                                     for (std::size_t k = 0; k < count; ++k) {
                                         float f[4];
                                         if (k == st.ref) {
                                             std::copy_n(r, 4, f);
                                         } else {
                                             std::copy_n(sampled[k].data() + std::size_t(x) * 4, 4, f);
                                         }
                                         const float a = ghosts ? agreement[k * padded + std::size_t(x)] : 1.0f;
                                         const float w =
                                             weightWith(f, valid, a, st.lowCut[k], st.highCut[k], st.ghost[k], nf);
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
