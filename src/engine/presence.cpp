// Texture, clarity and dehaze. The maps are one-channel planes; the wide ones are blurred on
// reduced copies and read back bilinearly inside the one colour kernel that applies all
// three, so the stage adds a single kernel to the picture's chain.
#include "engine/presence.h"

#include "edit/edit_settings.h"
#include "engine/fast_math.h"
#include "engine/presence_lanes.h"
#include "engine/presence_lanes_impl.h"
#include "engine/presence_loops.h"
#include "engine/roll_off.h"
#include "engine/stage_context.h"
#include "engine/tone.h"
#include "platform/lane_shuffle.h"
#include "platform/parallel.h"
#include "platform/pixel_maths.h"
#include "platform/plane.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

namespace k58 {

namespace {

using namespace presence_loops;

constexpr float kAir = 0.95f;               // the airlight of the haze model
constexpr float kHazeGrey = kAir * 0.82f;   // what negative dehaze blends towards

inline float lumaOf(const float* p) {
    return luma(std::max(p[0], 0.0f), std::max(p[1], 0.0f), std::max(p[2], 0.0f));
}

// The reduction that keeps a wide blur's reduced sigma near 3 pixels (and none for narrow
// blurs), as the image blur does.
int reductionFor(double sigma) { return std::max(1, int(sigma / 3.0)); }

// Dehaze: a haze map from the dark channel, then the haze model inverted (amount > 0), or a
// blend towards a haze grey (amount < 0), which needs no map.
struct Dehaze {
    float amount = 0;
    Upsampler haze;

    void apply(float* rgba, std::size_t n, int x0, int y) const {
        if (amount < 0) {
            const float t = -amount * 0.45f;
            for (std::size_t i = 0; i < n; ++i, rgba += 4)
                for (int k = 0; k < 3; ++k) rgba[k] += (kHazeGrey - rgba[k]) * t;
            return;
        }
        float h[kChunk];
        haze.row(y, x0, n, h);
        for (std::size_t i = 0; i < n; ++i, rgba += 4) {
            const float amountHere = std::clamp(h[i] / kAir, 0.0f, 1.0f) * amount * 0.95f;
            const float t = std::max(1 - amountHere, 0.12f);
            const float lift = kAir * (1 - t), inv = 1 / t;
            for (int k = 0; k < 3; ++k) rgba[k] = std::max((rgba[k] - lift) * inv, -0.02f);
        }
    }
};

// The haze map: the dark channel max(min(R, G, B), 0), its local minimum over a disc of
// max(0.006·L, 2), blurred with σ 0.02·L. Large pictures take the minimum over blocks
// first and the rest on the reduced map, whose disc is cut by the block's own reach.
Upsampler hazeMap(const float* px, Extent e) {
    const double L = e.longEdge();
    const double radius = std::max(0.006 * L, 2.0);
    const int f = std::max(1, int(radius / 3));
    const int w = e.width;
    const RowSource dark = [px, w](int y0, int y1, float* dst) {
        const float* p = px + std::size_t(y0) * std::size_t(w) * 4;
        const std::size_t n = std::size_t(y1 - y0) * std::size_t(w);
        for (std::size_t i = 0; i < n; ++i, p += 4) dst[i] = std::max(std::min({p[0], p[1], p[2]}), 0.0f);
    };
    Plane map = f > 1 ? reducedMinimum(e, f, dark) : planeOf(e, dark);
    const int r = f > 1 ? std::max(1, int(std::lround(radius / f - 0.5))) : int(std::lround(radius));
    map = gaussianBlur(morphologyMinimum(map, r), reducedSigma(0.02 * L, f));
    return Upsampler(std::move(map), f, e);
}

// The gains of the first n pixels of a chunk, whole runs of them; the rest of the chunk's are 1.
void bandGains(const float* y, const float* band, float amount, float midtones, float* gain, bool quick,
               std::size_t n) {
    const std::size_t runs = (n + kGainRun - 1) / kGainRun;
    (quick ? bandGainsQuick : bandGainsSettled)(y, band, amount, midtones, gain, runs);
    std::fill(gain + runs * kGainRun, gain + kChunk, 1.0f);
}

// The log luminance of the first n lumas of a chunk, whole runs of them; the rest are not set.
void logLumas(const float* y, const float* minus, float* out, bool quick, std::size_t n) {
    (quick ? logLumasQuick : logLumasSettled)(y, minus, out, (n + kGainRun - 1) / kGainRun);
}

// The lumas of up to a chunk of pixels; the rest of the chunk is filled with mid grey.
// Sixteen pixels at a time, their channels picked out of their 64 floats, each lane as
// lumaOf works: the plain copy, where no lanes run (presence_lanes.h).
[[gnu::always_inline]] inline void lumasOfLoop(const float* rgba, std::size_t n, float* y) {
    const Lanes16 zero{};
    std::size_t i = 0;
    for (; i + 16 <= n; i += 16) {
        Lanes16 q[4];
        std::memcpy(q, rgba + i * 4, sizeof q);
        // Inlined into each copy: standing alone it would return a 64-byte vector without AVX-512.
        auto channel = [&](int c) __attribute__((always_inline)) {
            const Ints16 pick{c, c + 4, c + 8, c + 12, c + 16, c + 20, c + 24, c + 28,
                              c, c + 4, c + 8, c + 12, c + 16, c + 20, c + 24, c + 28};
            const Lanes16 lo = shuffleLanes(q[0], q[1], pick), hi = shuffleLanes(q[2], q[3], pick);
            const Lanes16 v = shuffleLanes(lo, hi, Ints16{0, 1, 2, 3, 4, 5, 6, 7, 16, 17, 18, 19, 20, 21, 22, 23});
            return v < zero ? zero : v;  // std::max(v, 0)
        };
        const Lanes16 r = channel(0), g = channel(1), b = channel(2);
        const Lanes16 luma = lumaWeightsF[0] * r + lumaWeightsF[1] * g + lumaWeightsF[2] * b;
        std::memcpy(y + i, &luma, sizeof luma);
    }
    for (; i < n; ++i) y[i] = lumaOf(rgba + i * 4);
    std::fill(y + n, y + kChunk, 0.5f);
}

void lumasOfPlain(const float* rgba, std::size_t n, float* y) { lumasOfLoop(rgba, n, y); }

void lumasOf(const float* rgba, std::size_t n, float* y) {
    if (const detail::LumasOf lanes = detail::lumasOfLanes()) lanes(rgba, n, y);
    else lumasOfPlain(rgba, n, y);
}

// What the applying kernel reads, shared by every copy of the kernel.
struct Maps {
    bool quick = false;  // a live frame's cheaper logarithms and powers
    bool dehazing = false;
    Dehaze dehaze;
    float clarity = 0;
    Upsampler clarityCoarse;
    float texture = 0;
    Plane textureFine;
    Upsampler textureCoarse;
    std::optional<Tone::LiveLift> lift;  // tone's live lift, run within clarity alone's kernel
};

// Both bands multiply red, green and blue alike, so the colours keep their ratios and the
// luma the texture band weighs by is the clarity-lit luma times the clarity gain.
void applyPresence(const Maps& m, float* rgba, std::size_t count, SpanStart at) {
    alignas(64) float y[kChunk], band[kChunk], coarse[kChunk], gain[kChunk], total[kChunk];
    for (std::size_t done = 0; done < count; done += kChunk) {
        const std::size_t n = std::min(kChunk, count - done);
        float* p = rgba + done * 4;
        const int x0 = at.x + int(done);
        if (m.lift && !m.lift->rolloff) {
            // Clarity alone after tone's lift: the lifted luma is the luma times the lift's gain
            // (both gains multiply red, green and blue alike), and the colours are multiplied
            // by both gains at once.
            alignas(64) float lifted[kChunk];
            m.lift->gains(x0, at.y, n, lifted);
            std::fill(lifted + n, lifted + kChunk, 1.0f);
            lumasOf(p, n, y);
            m.clarityCoarse.row(at.y, x0, n, coarse);
            std::fill(coarse + n, coarse + kChunk, 0.0f);
            if (m.quick) {
                liftedClarityGains(y, lifted, coarse, m.clarity, gain, (n + kGainRun - 1) / kGainRun);
            } else {
                timesChunk(y, lifted);
                logLumas(y, coarse, band, false, n);
                bandGains(y, band, m.clarity, 1, gain, false, n);
                timesChunk(gain, lifted);
            }
            detail::scaleColoursOf(p, gain, n);
            continue;
        }
        // A lift rolled off after its gains: tone's bits first, then clarity of those.
        if (m.lift) m.lift->apply(p, n, SpanStart{x0, at.y});
        if (m.dehazing) m.dehaze.apply(p, n, x0, at.y);
        if (m.clarity == 0 && m.texture == 0) continue;
        lumasOf(p, n, y);  // a short chunk's tail is worked out and dropped
        if (m.clarity != 0) {
            // The fine band of clarity is the log luminance of the pixel itself.
            m.clarityCoarse.row(at.y, x0, n, coarse);
            std::fill(coarse + n, coarse + kChunk, 0.0f);
            if (m.texture == 0 && m.quick) {  // the clarity gains are the whole of it
                quickClarityGains(y, coarse, m.clarity, gain, (n + kGainRun - 1) / kGainRun);
                detail::scaleColoursOf(p, gain, n);
                continue;
            }
            logLumas(y, coarse, band, m.quick, n);
            bandGains(y, band, m.clarity, 1, gain, m.quick, n);
            if (m.texture == 0) {  // the clarity gains are the whole of it
                detail::scaleColoursOf(p, gain, n);
                continue;
            }
            for (std::size_t i = 0; i < kChunk; ++i) {
                y[i] *= gain[i];
                total[i] = gain[i];
            }
        } else {
            std::fill(total, total + kChunk, 1.0f);
        }
        if (m.texture != 0) {
            m.textureCoarse.row(at.y, x0, n, coarse);
            const float* fine = m.textureFine.row(at.y) + x0;
            for (std::size_t i = 0; i < n; ++i) band[i] = fine[i] - coarse[i];
            std::fill(band + n, band + kChunk, 0.0f);
            bandGains(y, band, m.texture, 0.4f, gain, m.quick, n);
            for (std::size_t i = 0; i < kChunk; ++i) total[i] *= gain[i];
        }
        detail::scaleColoursOf(p, total, n);
    }
}

// The derivatives in the shadows of a block row's lifted log luminance (see liftSlopes), summed
// down its sampled rows column by column: each row's set into them (`first`) or added. With a
// lift rolled off, `rolls` is set where a lifted pixel may roll within the kept blocks' reach,
// where the derivatives of its unrolled luma do not hold.
struct LiftSlopeRows {
    float* sums[4] = {};
    bool first = true;
    bool* rolls = nullptr;
};

// How far a kept block's pixels may be lifted past the frame that made them: by 2^(1.3 · 0.8)
// at most (the reach lies within 0…1 and the shadows within 0.8 of the frame's), 2.0562, with
// the quick exponentials' errors to spare. A lifted colour at most the knee over this cannot
// roll within reach.
constexpr float kRollHeadroom = 2.06f;

// The log luminance of one row of w flattened pixels into `dst`, as the maps read it; with
// `lift` (row y of the picture), of the lifted pixels, each luma times the lift's gain, and with
// `slopes` too, how each moves with the lift's shadows.
void logLuminanceOfRow(const float* row, int w, float* dst, bool quick, const Tone::LiveLift* lift = nullptr,
                       int y = 0, LiftSlopeRows slopes = {}) {
    alignas(64) float lumas[kChunk], logs[kChunk], lifted[kChunk], toned[4 * kChunk];
    static constexpr float none[kChunk] = {};
    const bool rolled = lift && lift->rolloff;
    for (int x = 0; x < w; x += int(kChunk)) {
        const std::size_t n = std::min<std::size_t>(kChunk, std::size_t(w - x));
        if (rolled) {
            // The lumas of tone's own lifted and rolled pixels, as the kernel reads them.
            std::memcpy(toned, row + std::size_t(x) * 4, n * 4 * sizeof(float));
            lift->apply(toned, n, SpanStart{x, y});
            lumasOf(toned, n, lumas);
        } else {
            lumasOf(row + std::size_t(x) * 4, n, lumas);
        }
        if (lift && !rolled) {
            lift->gains(x, y, n, lifted);
            std::fill(lifted + n, lifted + kChunk, 1.0f);
            timesChunk(lumas, lifted);
        }
        logLumas(lumas, none, logs, quick, n);
        std::memcpy(dst + x, logs, n * sizeof(float));
        if (lift && slopes.sums[0]) {
            alignas(64) float reach[kChunk], d[4][kChunk];
            const float* from = lift->map.get() + lift->pixels + std::size_t(y) * lift->width + std::size_t(x);
            std::fill(std::copy(from, from + n, reach), reach + kChunk, 0.0f);
            liftSlopes(lumas, reach, d[0], d[1], d[2], d[3]);
            if (rolled && slopes.rolls) {
                int rolls = 0;
                for (std::size_t i = 0; i < n; ++i) {
                    const float* p = toned + 4 * i;
                    const float top = std::max(std::max(p[0], p[1]), p[2]);
                    rolls |= int(reach[i] != 0.0f && !(top * kRollHeadroom <= roll_off::kKnee));
                }
                if (rolls != 0) *slopes.rolls = true;
            }
            for (int k = 0; k < 4; ++k) {
                float* sum = slopes.sums[k] + x;
                if (slopes.first) std::memcpy(sum, d[k], n * sizeof(float));
                else
                    for (std::size_t i = 0; i < n; ++i) sum[i] += d[k][i];
            }
        }
    }
}

// The means of f × f blocks of `rows` rows of w values (the last block of a row narrower),
// summed in reducedMean's order: down the block's rows, along each. Eight whole blocks are
// summed side by side, each in its own order: eight sums in flight, not one long chain.
void blockMeans(const float* values, int w, int rows, int f, float* dst) {
    constexpr int kSide = 8;
    int rx = 0;
    for (; (rx + kSide) * f <= w; rx += kSide) {
        float acc[kSide] = {};
        for (int y = 0; y < rows; ++y) {
            const float* p = values + std::size_t(y) * std::size_t(w) + std::size_t(rx) * std::size_t(f);
            for (int x = 0; x < f; ++x)
                for (int j = 0; j < kSide; ++j) acc[j] = acc[j] + p[j * f + x];
        }
        for (int j = 0; j < kSide; ++j) dst[rx + j] = acc[j] / float(f * rows);
    }
    for (; rx * f < w; ++rx) {
        const int x0 = rx * f, x1 = std::min(w, x0 + f);
        float acc = 0.0f;
        for (int y = 0; y < rows; ++y) {
            const float* p = values + std::size_t(y) * std::size_t(w);
            for (int x = x0; x < x1; ++x) acc = acc + p[x];
        }
        dst[rx] = acc / float((x1 - x0) * rows);
    }
}

// A live frame's clarity blocks of 8 rows or more (previews from about 1300 pixels) read every
// third row, three rows a block or more, the first a row in: the wide blur over the blocks
// averages out most of what the rows left out would add. Still within an 8-bit step of the
// settled frame, a few hundredths of its codes one off where rows differ most.
constexpr int kSampledFromFactor = 8, kSampledRowStep = 3;

// The rows of block row [y0, y1) a live frame reads: every step-th, the first half a step in.
int firstSampledRow(int y0, int y1) { return y0 + std::min(kSampledRowStep / 2, y1 - y0 - 1); }

// A live frame's blocks of the lifted log luminance, and their means of its first four
// derivatives in the lift's shadows (see liftSlopes), made at `shadows`; with a lift rolled
// off, the block rows made afresh each frame (`fresh`), those with a pixel that may roll.
struct LiftedBlocks {
    Plane logs, slopes[4];
    float shadows = 0;
    std::vector<char> fresh;
};

// The means of block row `by` of the log luminance (see sampledBlockMeans) into `out`; with
// `slopes`, their derivatives' means into its planes' row too and whether the row is fresh.
void sampledBlockRow(const Image& image, int f, bool quick, const Tone::LiveLift* lift, int by, float* out,
                     LiftedBlocks* slopes) {
    const Extent e = image.extent();
    const int w = e.width;
    const bool withSlopes = lift && slopes;
    const bool pending = image.hasPendingKernels();
    thread_local std::vector<float> logs, rows, sums;
    const int y0 = by * f, y1 = std::min(e.height, y0 + f);
    const int first = firstSampledRow(y0, y1);
    const int count = (y1 - 1 - first) / kSampledRowStep + 1;
    const std::size_t values = std::size_t(count) * std::size_t(w);
    logs.resize(values);
    if (withSlopes) sums.resize(4 * std::size_t(w));
    if (pending) rows.resize(std::size_t(w) * 4);
    for (int k = 0; k < count; ++k) {
        const int y = first + k * kSampledRowStep;
        const float* row = nullptr;
        if (pending) {
            image.flattenRows(y, y + 1, rows.data());
            row = rows.data();
        } else {
            row = image.data() + std::size_t(y) * std::size_t(w) * 4;
        }
        const std::size_t at = std::size_t(k) * std::size_t(w);
        LiftSlopeRows into;
        bool rolls = false;
        if (withSlopes) {
            for (int d = 0; d < 4; ++d) into.sums[d] = sums.data() + std::size_t(d) * std::size_t(w);
            into.first = k == 0;
            into.rolls = &rolls;
        }
        logLuminanceOfRow(row, w, logs.data() + at, quick, lift, y, into);
        if (rolls) slopes->fresh[std::size_t(by)] = 1;
    }
    blockMeans(logs.data(), w, count, f, out);
    if (withSlopes)
        for (int d = 0; d < 4; ++d) {
            const float* sum = sums.data() + std::size_t(d) * std::size_t(w);
            float* means = slopes->slopes[d].row(by);
            for (int x0 = 0, rx = 0; x0 < w; x0 += f, ++rx) {
                const int x1 = std::min(w, x0 + f);
                float acc = 0;
                for (int x = x0; x < x1; ++x) acc += sum[x];
                means[rx] = acc / float((x1 - x0) * count);
            }
        }
}

// The means of the log luminance over f × f blocks from the sampled rows of each block row,
// the picture's pending work run on those rows alone in scratch: the picture is neither
// flattened nor written, and its work runs once, with the stage's own kernel, where it is
// next flattened. With `lift`, of the lifted pixels (see logLuminanceOfRow), and with `slopes`
// their derivatives' means as well.
Plane sampledBlockMeans(const Image& image, int f, bool quick, const Tone::LiveLift* lift,
                        LiftedBlocks* slopes = nullptr) {
    const Extent e = image.extent();
    const Extent reduced{(e.width + f - 1) / f, (e.height + f - 1) / f};
    Plane small = Plane::uninitialised(reduced);
    if (lift && slopes) {
        for (Plane& plane : slopes->slopes) plane = Plane::uninitialised(reduced);
        slopes->fresh.assign(std::size_t(reduced.height), 0);
    }
    parallelFor(std::size_t(small.height()), [&](std::size_t by) {
        sampledBlockRow(image, f, quick, lift, int(by), small.row(int(by)), slopes);
    });
    return small;
}

// A live frame's lifted blocks are kept from one frame to the next while the lift's map stays
// (a shadows drag, clarity fixed) and taken on to a frame's shadows s by their derivatives:
// B + δ·B′ + δ²/2·B″ + δ³/6·B‴ + δ⁴/24·B⁗, δ = s − s₀. The log's fifth derivative in ln g is
// within ±0.128, so a block is out by at most 0.128/120·|δ·κ|⁵, κ ≤ 0.901: 2.1·10⁻⁴ for |δ| up
// to 0.8, and with the quick forms' own errors within 3·10⁻⁴ of the blocks made afresh; a gain
// within 1.8·10⁻⁴ of its own at clarity 100, where an 8-bit step is 4·10⁻³ at white. Further on,
// the blocks are made again from the picture, from there. A lift rolled off takes on only the
// block rows none of whose lifted pixels may roll within reach (see kRollHeadroom), where the
// roll-off changes no colour; the rest are made afresh each frame, to the bit.
constexpr float kKeptLiftReach = 0.8f;

// The map of the last live frame with a lift, and the blocks kept for it (no map's pixels are
// held), one picture's: a window drags one slider at a time. The derivatives are worked out
// from a map's second frame on: a drag before tone (exposure, say) makes a new map each frame.
struct KeptLiftedBlocks {
    std::mutex lock;
    std::weak_ptr<const float[]> map;
    Extent extent;
    int factor = 0;
    bool rolloff = false;
    std::shared_ptr<const LiftedBlocks> blocks;  // none yet for this map
};

KeptLiftedBlocks& keptLiftedBlocks() {
    static KeptLiftedBlocks kept;
    return kept;
}

// The lifted blocks of a live frame (see sampledBlockMeans), from those kept where they reach.
Plane liftedBlockMeans(const Image& image, int f, const Tone::LiveLift& lift) {
    KeptLiftedBlocks& kept = keptLiftedBlocks();
    std::shared_ptr<const LiftedBlocks> blocks;
    bool seen = false;
    {
        const std::lock_guard guard(kept.lock);
        seen = !kept.map.owner_before(lift.map) && !lift.map.owner_before(kept.map) &&
               kept.extent == image.extent() && kept.factor == f && kept.rolloff == lift.rolloff;
        if (seen && kept.blocks && std::abs(lift.shadows - kept.blocks->shadows) <= kKeptLiftReach)
            blocks = kept.blocks;
    }
    if (!blocks) {
        std::shared_ptr<LiftedBlocks> made;
        Plane logs;
        if (seen) {
            made = std::make_shared<LiftedBlocks>();
            made->shadows = lift.shadows;
            made->logs = sampledBlockMeans(image, f, true, &lift, made.get());
            logs = made->logs;
        } else {
            logs = sampledBlockMeans(image, f, true, &lift);
        }
        const std::lock_guard guard(kept.lock);
        kept.map = lift.map;
        kept.extent = image.extent();
        kept.factor = f;
        kept.rolloff = lift.rolloff;
        kept.blocks = std::move(made);
        return logs;
    }
    const float d = lift.shadows - blocks->shadows, d2 = 0.5f * d * d, d3 = d2 * d / 3, d4 = d3 * d / 4;
    Plane out = Plane::uninitialised(blocks->logs.extent());
    const std::size_t w = std::size_t(out.width());
    const auto takenOn = [&](int by) {
        const std::size_t from = std::size_t(by) * w;
        const float *b = blocks->logs.data() + from, *b1 = blocks->slopes[0].data() + from,
                    *b2 = blocks->slopes[1].data() + from, *b3 = blocks->slopes[2].data() + from,
                    *b4 = blocks->slopes[3].data() + from;
        float* o = out.row(by);
        for (std::size_t i = 0; i < w; ++i) o[i] = b[i] + d * b1[i] + d2 * b2[i] + d3 * b3[i] + d4 * b4[i];
    };
    if (std::find(blocks->fresh.begin(), blocks->fresh.end(), 1) == blocks->fresh.end()) {
        for (int by = 0; by < out.height(); ++by) takenOn(by);
        return out;
    }
    parallelFor(std::size_t(out.height()), [&](std::size_t by) {
        if (blocks->fresh[by]) sampledBlockRow(image, f, true, &lift, int(by), out.row(int(by)), nullptr);
        else takenOn(int(by));
    });
    return out;
}

// While exposure is dragged (the gains change together, their ratios stay), each frame's blocks
// would be made anew from its gained, lifted pixels. Each frame's blocks made so are kept as an
// anchor at its exposure, with their slope in exposure worked out against the nearest other
// anchor kSecantLeast to kSecantMost stops from it; a later frame within kGainedReach stops of
// an anchor with a slope takes those blocks on, B + Δ·B′, with no pass over its pixels. A block's
// log luminance bends in exposure by at most about 0.12 per stop² (at the shadows' offset, where
// the share of the luma in the sum moves fastest; the curve beneath and the lift's reach bend
// it less), so a block taken on is within 0.12 · 0.25 · (0.25 + 0.5) / 2 ≈ 0.012 of one made
// afresh: a clarity gain within 0.7 % at clarity 100 (strength 0.6), found within 0.4 % on a
// deep-shadow scene, under half an 8-bit step at white; settled renders never take blocks on.
constexpr double kGainedReach = 0.25, kSecantLeast = 0.05, kSecantMost = 0.5;
constexpr std::size_t kGainedAnchors = 32;

struct GainedAnchor {
    double stops = 0;
    Plane blocks, slope;  // slope empty until a partner was found
};

// One source's anchors (the window's preview), for one lift and block size.
struct KeptGainedBlocks {
    std::mutex lock;
    Image source;  // held: its pixel buffer is how a frame's source is recognised
    Extent extent;
    int factor = 0;
    bool beneath = false, rolloff = false;
    float shadows = 0;
    std::array<double, 3> ratios{};  // the gains over green's
    std::vector<GainedAnchor> anchors;

    bool sameAs(const Image& image, int f, const Tone::LiveLift& lift, const BrightnessMapCache::Upstream& up,
                const std::array<double, 3>& r) const {
        return !source.empty() && source.extent() == up.source.extent() && source.sharesPixelsWith(up.source) &&
               extent == image.extent() && factor == f && beneath == up.beneath && rolloff == lift.rolloff &&
               shadows == lift.shadows && ratios == r;
    }
};

KeptGainedBlocks& keptGainedBlocks() {
    static KeptGainedBlocks kept;
    return kept;
}

// The blocks of a live frame of a lift on gains of `up`'s source: taken on from an anchor
// within reach, else made by `fresh` and kept as an anchor.
Plane gainedBlockMeans(const Image& image, int f, const Tone::LiveLift& lift, const BrightnessMapCache::Upstream& up,
                       const std::function<Plane()>& fresh) {
    const auto& g = up.gains;
    if (!(g[0] > 0 && g[1] > 0 && g[2] > 0) || !std::isfinite(g[0] + g[1] + g[2])) return fresh();
    const std::array<double, 3> ratios{g[0] / g[1], 1.0, g[2] / g[1]};
    const double stops = std::log2(g[1]);
    KeptGainedBlocks& kept = keptGainedBlocks();
    {
        const std::lock_guard guard(kept.lock);
        if (kept.source.ownsBuffer()) {  // its preview let go: its pixels and anchors go too
            kept.source = Image();
            kept.anchors.clear();
        }
        const GainedAnchor* best = nullptr;
        if (kept.sameAs(image, f, lift, up, ratios))
            for (const GainedAnchor& a : kept.anchors)
                if (!a.slope.empty() && std::abs(a.stops - stops) <= kGainedReach &&
                    (!best || std::abs(a.stops - stops) < std::abs(best->stops - stops)))
                    best = &a;
        if (best) {
            const float d = float(stops - best->stops);
            Plane out = Plane::uninitialised(best->blocks.extent());
            const std::size_t n = out.extent().pixelCount();
            const float *b = best->blocks.data(), *s = best->slope.data();
            float* o = out.data();
            for (std::size_t i = 0; i < n; ++i) o[i] = b[i] + d * s[i];
            return out;
        }
    }
    Plane blocks = fresh();
    const std::lock_guard guard(kept.lock);
    if (!kept.sameAs(image, f, lift, up, ratios)) {
        kept.anchors.clear();
        kept.source = up.source;
        kept.extent = image.extent();
        kept.factor = f;
        kept.beneath = up.beneath;
        kept.rolloff = lift.rolloff;
        kept.shadows = lift.shadows;
        kept.ratios = ratios;
    }
    const GainedAnchor* partner = nullptr;
    for (const GainedAnchor& a : kept.anchors) {
        const double apart = std::abs(a.stops - stops);
        if (apart >= kSecantLeast && apart <= kSecantMost &&
            (!partner || apart < std::abs(partner->stops - stops)))
            partner = &a;
    }
    GainedAnchor made{stops, blocks, Plane()};
    if (partner) {
        made.slope = Plane::uninitialised(blocks.extent());
        const float over = float(1 / (stops - partner->stops));
        const std::size_t n = blocks.extent().pixelCount();
        const float *b = blocks.data(), *p = partner->blocks.data();
        float* s = made.slope.data();
        for (std::size_t i = 0; i < n; ++i) s[i] = (b[i] - p[i]) * over;
    }
    std::erase_if(kept.anchors, [&](const GainedAnchor& a) { return a.stops == stops; });
    kept.anchors.push_back(std::move(made));
    if (kept.anchors.size() > kGainedAnchors) {
        // The one farthest from this frame goes.
        auto far = std::max_element(kept.anchors.begin(), kept.anchors.end(), [&](const auto& a, const auto& b) {
            return std::abs(a.stops - stops) < std::abs(b.stops - stops);
        });
        kept.anchors.erase(far);
    }
    return blocks;
}

}  // namespace

bool presenceActive(const EditSettings& settings) {
    return settings.texture != 0 || settings.clarity != 0 || settings.dehaze != 0;
}

Image presence(Image image, const EditSettings& settings, const StageContext& context, const Tone::LiveLift* lift,
               const BrightnessMapCache::Upstream* upstream) {
    if (!presenceActive(settings) && !lift) return image;
    return presence(std::move(image), settings.texture, settings.clarity, settings.dehaze, context.interactive, lift,
                    upstream);
}

Image presence(Image image, double texture, double clarity, double dehaze, bool interactive,
               const Tone::LiveLift* lift, const BrightnessMapCache::Upstream* upstream) {
    const bool active = !image.empty() && (texture != 0 || clarity != 0 || dehaze != 0);
    const Extent e = image.extent();
    const double L = e.longEdge();
    // Clarity alone reduces the log luminance of the flattened picture by blocks: the blocks
    // are made as the picture is flattened, band by band while each is in the core's cache,
    // instead of in a second pass over the whole frame.
    const double claritySigma = std::max(0.018 * L, 0.5);
    const int claritySmallFactor = texture == 0 && dehaze == 0 && clarity != 0 ? reductionFor(claritySigma) : 1;
    const bool sampled = active && interactive && claritySmallFactor >= kSampledFromFactor;
    if (lift && !sampled) {
        // Tone's lift as a kernel of its own, tone's bits, before the stage's work.
        const Tone::LiveLift held = *lift;
        image = image.applied(PlacedKernel([held](float* rgba, std::size_t n, SpanStart at) { held.apply(rgba, n, at); }));
        lift = nullptr;
    }
    if (!active) return image;
    if (sampled) {
        // A live frame reads a third of the rows for its blocks and leaves the picture's work
        // pending, to run once with the band's kernel (tone's lift too, where tone left it).
        const int f = claritySmallFactor;
        auto maps = std::make_shared<Maps>();
        maps->quick = true;
        maps->clarity = float(clarity / 100 * 0.6);
        const Plane blocks =
            lift && upstream ? gainedBlockMeans(image, f, *lift, *upstream, [&] { return liftedBlockMeans(image, f, *lift); })
            : lift           ? liftedBlockMeans(image, f, *lift)
                             : sampledBlockMeans(image, f, true, nullptr);
        maps->clarityCoarse = Upsampler(gaussianBlur(blocks, reducedSigma(claritySigma, f)), f, e);
        if (lift) maps->lift = *lift;
        std::shared_ptr<const Maps> shared = std::move(maps);
        return image.applied(
            PlacedKernel([shared](float* rgba, std::size_t n, SpanStart at) { applyPresence(*shared, rgba, n, at); }));
    }
    Plane claritySmall;
    Image flatInBands;
    if (claritySmallFactor > 1) {
        const int f = claritySmallFactor;
        claritySmall = Plane::uninitialised({(e.width + f - 1) / f, (e.height + f - 1) / f});
        flatInBands = std::move(image).flattenedInBands(f, [&](int y0, int y1, const float* px) {
            thread_local std::vector<float> logs;
            logs.resize(std::size_t(f) * std::size_t(e.width));
            for (int y = y0; y < y1; ++y)
                logLuminanceOfRow(px + std::size_t(y - y0) * std::size_t(e.width) * 4, e.width,
                                  logs.data() + std::size_t(y - y0) * std::size_t(e.width), interactive);
            blockMeans(logs.data(), e.width, y1 - y0, f, claritySmall.row(y0 / f));
        });
    }
    const Image flat = claritySmallFactor > 1 ? std::move(flatInBands) : std::move(image).flattened();
    const float* px = flat.data();
    const int w = e.width;

    auto maps = std::make_shared<Maps>();
    maps->quick = interactive;
    maps->dehazing = dehaze != 0;
    maps->dehaze.amount = float(dehaze / 100);
    if (dehaze > 0) maps->dehaze.haze = hazeMap(px, e);
    maps->clarity = float(clarity / 100 * 0.6);
    maps->texture = float(texture / 100 * 0.9);

    if (clarity != 0 || texture != 0) {
        // The log luminance of the dehazed picture, made row by row where a map needs it.
        const Maps* m = maps.get();
        const RowSource logLuminance = [px, w, m](int y0, int y1, float* dst) {
            alignas(64) float span[kChunk * 4], lumas[kChunk], logs[kChunk];
            static constexpr float none[kChunk] = {};
            for (int y = y0; y < y1; ++y)
                for (int x = 0; x < w; x += int(kChunk)) {
                    const std::size_t n = std::min<std::size_t>(kChunk, std::size_t(w - x));
                    const float* from = px + (std::size_t(y) * std::size_t(w) + std::size_t(x)) * 4;
                    if (m->dehazing) {
                        std::memcpy(span, from, n * 4 * sizeof(float));
                        m->dehaze.apply(span, n, x, y);
                        from = span;
                    }
                    lumasOf(from, n, lumas);
                    logLumas(lumas, none, logs, m->quick, n);
                    std::memcpy(dst + std::size_t(y - y0) * std::size_t(w) + std::size_t(x), logs, n * sizeof(float));
                }
        };
        const double fineSigma = std::max(0.0006 * L, 0.5);
        if (texture != 0) maps->textureFine = gaussianBlur(e, fineSigma, logLuminance);
        // A wide coarse band from the fine one where it exists, which is a quarter of the
        // reading: Gaussians compose, so blurring the fine band by √(σ² − σfine²) gives
        // the log luminance blurred by σ. Narrow ones, which are not reduced, blur the log
        // luminance itself: tiny discrete Gaussians compose only roughly.
        const auto coarse = [&](double sigma) {
            const double rest = std::sqrt(std::max(sigma * sigma - fineSigma * fineSigma, 0.0));
            const bool fromFine = !maps->textureFine.empty() && reductionFor(rest) > 1;
            const double s = fromFine ? rest : sigma;
            const int f = reductionFor(s);
            Plane small = fromFine                ? reducedMean(maps->textureFine, f)
                          : !claritySmall.empty() ? std::move(claritySmall)
                          : f > 1                 ? reducedMean(e, f, logLuminance)
                                                  : planeOf(e, logLuminance);
            return Upsampler(gaussianBlur(small, reducedSigma(s, f)), f, e);
        };
        if (clarity != 0) maps->clarityCoarse = coarse(claritySigma);
        if (texture != 0) maps->textureCoarse = coarse(std::max(0.004 * L, 0.5));
    }

    std::shared_ptr<const Maps> shared = std::move(maps);
    return flat.applied(PlacedKernel([shared](float* rgba, std::size_t n, SpanStart at) { applyPresence(*shared, rgba, n, at); }));
}

namespace detail {

void scaleColoursPlain(float* rgba, const float* gain, std::size_t n) { presence_lanes::scaleColoursFrom(rgba, gain, 0, n); }

}  // namespace detail

}  // namespace k58
