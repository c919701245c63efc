// Highlights, shadows and the soft roll-off of raw and HDR sources, in scene-linear light,
// judged against an edge-preserving map of local brightness.
#include "engine/tone_internal.h"
#include "engine/tone_loops.h"
#include "engine/tone_roll_lanes_impl.h"
#include "engine/engine.h"
#include "engine/tone.h"
#include "engine/fast_math.h"
#include "engine/roll_off.h"
#include "engine/white_balance.h"

#include "edit/edit_settings.h"
#include "platform/codec.h"
#include "platform/cpu_dispatch.h"
#include "platform/filters.h"
#include "platform/parallel.h"
#include "platform/lane_shuffle.h"
#include "platform/memory_budget.h"
#include "platform/pixel_maths.h"
#include "platform/plane.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <utility>
#include <vector>
namespace k58 {

using namespace tone_parts;

namespace {

using namespace tone_loops;

// The tone kernel over a span: `map` is the brightness map at the same pixels (one float
// a pixel) when `local`; `quick`, a live frame's cheaper kernel; `reach` (a kept map, whose
// `map` holds the stops of the map's values), the shadows' reach at the same pixels.
void toneSpan(float* c, const float* map, std::size_t n, float hi, float sh, bool local, bool roll, bool quick = false,
              const float* reach = nullptr) {
    const bool kept = reach != nullptr;
    alignas(64) float b[kShortChunk], r[kShortChunk], tail[4 * kShortChunk];
    auto chunk = [&](float* p, const float* values, const float* reaches) {
        if (kept) (quick ? toneChunkKept : toneChunkKeptSettled)(p, values, reaches, hi, sh, local, roll);
        else (quick ? toneChunkQuick : toneChunk)(p, values, hi, sh, local, roll);
    };
    auto shortChunk = [&](float* p, const float* values, const float* reaches) {
        if (kept) (quick ? toneShortKept : toneShortKeptSettled)(p, values, reaches, hi, sh, local, roll);
        else (quick ? toneShortQuick : toneShort)(p, values, hi, sh, local, roll);
    };
    std::size_t done = 0;
    // Whole chunks read their map values in place.
    for (; done + kChunk <= n; done += kChunk) chunk(c + done * 4, map + done, kept ? reach + done : nullptr);
    // The rest in short chunks, on the same groups of the roll-off; the last of them, when
    // short itself, worked out whole in a copy and its tail dropped.
    for (; done < n; done += kShortChunk) {
        const std::size_t m = std::min(kShortChunk, n - done);
        float* p = c + done * 4;
        if (m == kShortChunk) {
            shortChunk(p, map + done, kept ? reach + done : nullptr);
            continue;
        }
        if (local) {
            std::copy(map + done, map + done + m, b);
            std::fill(b + m, b + kShortChunk, kept ? 0.0f : 0.18f);
            if (kept) {
                std::copy(reach + done, reach + done + m, r);
                std::fill(r + m, r + kShortChunk, reachOf(0.0f));
            }
        }
        std::copy(p, p + 4 * m, tail);
        std::fill(tail + 4 * m, tail + 4 * kShortChunk, 0.0f);
        shortChunk(tail, b, r);
        std::copy(tail, tail + 4 * m, p);
    }
}

// Pictures at most this large have their map kept for the next render: a preview's, not an
// export's, whose digest would cost for no later use.
constexpr std::size_t kCachedMapPixels = std::size_t(6) << 20;

// A brightness map as tone's kernel reads it: one float a pixel, its value or (`stops`, a kept
// map) the value's stops followed by the shadows' reach at each.
struct ToneMap {
    std::shared_ptr<const float[]> plane;
    bool stops = false;
};

// The stops of a kept map of n values, then their reach, worked out by the pool; `quick`, a
// live frame's map, in the cheaper logarithm.
std::shared_ptr<const float[]> keptStopsOf(const float* map, std::size_t n, bool quick) {
    auto out = std::make_unique_for_overwrite<float[]>(2 * n);
    constexpr std::size_t kPart = std::size_t(1) << 14;
    float* stops = out.get();
    parallelFor((n + kPart - 1) / kPart, [&](std::size_t part) {
        const std::size_t from = part * kPart, count = std::min(kPart, n - from);
        (quick ? quickStops : settledStops)(map + from, stops + from, stops + n + from, count);
    });
    return std::shared_ptr<const float[]>(std::move(out));
}

// The image flattened and its brightness map, the map looked up in `cache` by a digest of
// the luminance's every bit and whether it is a live frame's quick one (or made and kept
// there). A kept map is kept as its stops: each frame of a drag, and each settled render of
// the same picture (a look clicked after another), reads them again.
std::pair<Image, ToneMap> flattenedWithMap(Image image, double unit, BrightnessMapCache* cache, bool quick,
                                           const BrightnessMapCache::Upstream* upstream) {
    const bool kept = cache && image.extent().pixelCount() <= kCachedMapPixels;
    // A picture whose pending work is gains on a source others hold (a preview's).
    const bool madeOfGains = kept && upstream && image.hasPendingKernels() && !upstream->source.empty() &&
                             !upstream->source.hasPendingKernels() && !upstream->source.ownsBuffer();
    // A live frame's is found by those, its work left pending, or taken on from a map made for
    // gains near its own. (A settled render's source, an export's, need not outlive it.)
    const bool byUpstream = madeOfGains && quick;
    const Extent extent = image.extent();
    if (byUpstream) {
        if (auto found = cache->find(*upstream, extent, unit, quick))
            return {std::move(image), ToneMap{std::move(found), true}};
        if (auto moved = cache->takenOn(*upstream, extent, unit))
            return {std::move(image), ToneMap{std::move(moved), true}};
    }
    // A live frame's picture that others hold, with nothing pending, is found by its buffer: no
    // pass over it. One handed over alone is not kept, which would stop its buffer being
    // flattened in place, nor a settled render's unless a live frame's map holds it already (a
    // window's preview, clicked from look to look): an export's source need not outlive it.
    Image held;
    if (kept && !image.hasPendingKernels() && !image.ownsBuffer()) {
        if (auto found = cache->find(image, unit, quick)) return {std::move(image), ToneMap{std::move(found), true}};
        if (quick || cache->holds(image)) held = image;
    }
    Plane lum;
    std::vector<std::uint64_t> parts;
    Image flat = withLuminance(std::move(image), lum, kept ? &parts : nullptr);
    if (!kept) return {std::move(flat), ToneMap{planeOfLuminance(lum, unit, quick), false}};
    std::uint64_t d = 0xCBF29CE484222325ull;
    for (std::uint64_t p : parts) d = (d ^ p) * 0x100000001B3ull ^ (d >> 31);
    const BrightnessMapCache::Key key{d, lum.width(), lum.height(), unit, quick};
    std::shared_ptr<const float[]> plane = cache->find(key);
    if (!plane) plane = keptStopsOf(planeOfLuminance(lum, unit, quick).get(), lum.extent().pixelCount(), quick);
    cache->store(key, plane, std::move(held));
    if (byUpstream) cache->madeFrom(key, *upstream);
    // Either kind's map, for the live frames of gains near these.
    if (madeOfGains) cache->anchor(*upstream, extent, unit, plane.get());
    return {std::move(flat), ToneMap{std::move(plane), true}};
}

}  // namespace

Image Tone::tone(Image image, double highlights, double shadows, bool rolloff, double unit) {
    return tone(std::move(image), highlights, shadows, rolloff, unit, nullptr);
}

Image Tone::tone(Image image, double highlights, double shadows, bool rolloff, double unit, BrightnessMapCache* cache) {
    return tone(std::move(image), highlights, shadows, rolloff, unit, cache, false);
}

namespace detail {
void rollRunPlain(float* rgba, std::size_t n) { tone_roll_lanes::rollFrom(rgba, 0, n); }
}  // namespace detail

void Tone::rollOffSpan(float* rgba, std::size_t count) { toneSpan(rgba, rgba, count, 0, 0, false, true); }

void Tone::LiveLift::apply(float* rgba, std::size_t n, SpanStart at) const {
    const std::size_t from = std::size_t(at.y) * width + std::size_t(at.x);
    toneSpan(rgba, map.get() + from, n, 0, shadows, true, rolloff, true, map.get() + pixels + from);
}

void Tone::LiveLift::gains(int x, int y, std::size_t n, float* gain) const {
    liftGains(map.get() + pixels + std::size_t(y) * width + std::size_t(x), shadows, n, gain);
}

Image Tone::tone(Image image, double highlights, double shadows, bool rolloff, double unit, BrightnessMapCache* cache,
                 bool interactive) {
    return tone(std::move(image), highlights, shadows, rolloff, unit, cache, interactive, nullptr);
}

Image Tone::tone(Image image, double highlights, double shadows, bool rolloff, double unit, BrightnessMapCache* cache,
                 bool interactive, std::optional<LiveLift>* deferred) {
    return tone(std::move(image), highlights, shadows, rolloff, unit, cache, interactive, deferred, nullptr);
}

Image Tone::tone(Image image, double highlights, double shadows, bool rolloff, double unit, BrightnessMapCache* cache,
                 bool interactive, std::optional<LiveLift>* deferred, const BrightnessMapCache::Upstream* upstream) {
    if (deferred) deferred->reset();
    const bool local = highlights != 0 || shadows != 0;
    const float hi = float(highlights), sh = float(shadows);
    if (local && !image.empty()) {
        // The map is shared by every copy of the kernel; one float a pixel, read at the
        // span's place.
        const std::size_t w = std::size_t(image.width()), pixels = image.extent().pixelCount();
        // Named, not bound: clang 14 cannot capture a structured binding.
        auto [flat, shared] = flattenedWithMap(std::move(image), unit, cache, interactive, upstream);
        const std::shared_ptr<const float[]> map = std::move(shared.plane);
        const bool stops = shared.stops;
        // The live frame's lift alone, left to the caller (its gains must be finite).
        if (deferred && interactive && stops && hi == 0 && std::abs(sh) <= 1) {
            deferred->emplace(LiveLift{map, w, pixels, sh, rolloff});
            return std::move(flat);
        }
        return flat.applied(
            PlacedKernel([map, w, pixels, hi, sh, rolloff, interactive, stops](float* c, std::size_t n, SpanStart at) {
                const std::size_t from = std::size_t(at.y) * w + std::size_t(at.x);
                toneSpan(c, map.get() + from, n, hi, sh, true, rolloff, interactive,
                         stops ? map.get() + pixels + from : nullptr);
            }));
    }
    // The image is its own map, so highlights and shadows at 0 change nothing: only the
    // roll-off can.
    if (!rolloff) return image;
    const auto roll = [](float* px, std::size_t n) { rollOffSpan(px, n); };
    // A picture others hold with nothing pending (a window's preview) is rolled once for a
    // drag, and its rolled pixels found again by its buffer, settled render or live frame.
    if (cache && !image.hasPendingKernels() && !image.ownsBuffer() && image.extent().pixelCount() <= kCachedMapPixels) {
        if (std::optional<Image> kept = cache->rolled(image)) return std::move(*kept);
        if (interactive) {
            Image rolled = image.applied(roll).flattened();
            cache->keepRolled(std::move(image), rolled);
            return rolled;
        }
    }
    return image.applied(roll);
}

namespace {

// The stops of the anchor's map, each moved as the pixels of its brightness moved in its block
// (the blocks' lines blended bilinearly between their centres), then their reach.
std::shared_ptr<const float[]> movedStops(const Tone::MapAnchor& a, const BlockMoves& moves) {
    const int block = a.block;
    const int w = a.extent.width, h = a.extent.height, columns = a.columns;
    const std::size_t n = a.extent.pixelCount();
    // A block's line as offset + slope · (stops + log₂ 0.18), the map's stops being its log
    // luminance less log₂ 0.18.
    constexpr float greyStops = -2.47393119f;
    std::vector<float> offset(moves.shift.size()), slope = moves.slope;
    for (std::size_t i = 0; i < offset.size(); ++i)
        offset[i] = moves.shift[i] + slope[i] * (greyStops - moves.mean[i]);
    // Where a pixel falls between block centres: the lower block and the weight of the next.
    auto between = [block](int i, int count, int& lower, float& t) {
        const float f = std::clamp((float(i) + 0.5f) / block - 0.5f, 0.0f, float(count - 1));
        lower = std::min(int(f), count - 1);
        t = f - float(lower);
    };
    std::vector<int> left(std::size_t(w), 0);
    std::vector<float> across(std::size_t(w), 0.0f);
    for (int x = 0; x < w; ++x) between(x, columns, left[std::size_t(x)], across[std::size_t(x)]);
    auto out = std::make_unique_for_overwrite<float[]>(2 * n);
    float* stops = out.get();
    const float* kept = a.map.get();
    parallelFor(std::size_t(h), [&](std::size_t y) {
        thread_local std::vector<float> columnOffset, columnSlope, rowOffset, rowSlope;
        columnOffset.resize(std::size_t(columns)), columnSlope.resize(std::size_t(columns));
        rowOffset.resize(std::size_t(w)), rowSlope.resize(std::size_t(w));
        int top = 0;
        float down = 0;
        between(int(y), a.rows, top, down);
        const std::size_t r0 = std::size_t(top) * std::size_t(columns),
                          r1 = std::size_t(std::min(top + 1, a.rows - 1)) * std::size_t(columns);
        for (std::size_t c = 0; c < std::size_t(columns); ++c) {
            columnOffset[c] = offset[r0 + c] + (offset[r1 + c] - offset[r0 + c]) * down;
            columnSlope[c] = slope[r0 + c] + (slope[r1 + c] - slope[r0 + c]) * down;
        }
        // Across the row, one stretch between two block centres at a time.
        for (int x = 0; x < w;) {
            const int c0 = left[std::size_t(x)], c1 = std::min(c0 + 1, columns - 1);
            int end = x + 1;
            while (end < w && left[std::size_t(end)] == c0) ++end;
            const float o0 = columnOffset[std::size_t(c0)], od = columnOffset[std::size_t(c1)] - o0;
            const float s0 = columnSlope[std::size_t(c0)], sd = columnSlope[std::size_t(c1)] - s0;
            for (int i = x; i < end; ++i) {
                rowOffset[std::size_t(i)] = o0 + od * across[std::size_t(i)];
                rowSlope[std::size_t(i)] = s0 + sd * across[std::size_t(i)];
            }
            x = end;
        }
        const float* __restrict from = kept + y * std::size_t(w);
        float* __restrict e = stops + y * std::size_t(w);
        float* __restrict r = stops + n + y * std::size_t(w);
        const float* __restrict o = rowOffset.data();
        const float* __restrict k = rowSlope.data();
        for (int x = 0; x < w; ++x) {
            const float before = stopsOf<true>(from[x]);
            e[x] = before + o[x] + k[x] * before;
            r[x] = reachOf(e[x]);
        }
    });
    return std::shared_ptr<const float[]>(std::move(out));
}

}  // namespace

int Tone::MapAnchor::blockFor(double unit) { return std::clamp(int(std::lround(16 * unit)), 8, 64); }

Image Tone::toneFromAnchor(Image image, double highlights, double shadows, bool rolloff, double unit,
                           std::shared_ptr<const MapAnchor>& anchor, bool* made) {
    if (made) *made = false;
    if ((highlights == 0 && shadows == 0) || image.empty()) return tone(std::move(image), highlights, shadows, rolloff, unit);
    const int block = MapAnchor::blockFor(unit);
    const Extent extent = image.extent();
    const std::size_t w = std::size_t(extent.width), pixels = extent.pixelCount();
    constexpr int step = MapAnchor::kSampledRow;
    std::shared_ptr<const float[]> stops, map;
    if (anchor && anchor->extent == extent && anchor->unit == unit && anchor->block == block) {
        const BlockMoves moves = movesOf(image, anchor->logLuminance.data(), block, step);
        bool near = true;
        for (std::size_t i = 0; near && i < moves.shift.size(); ++i)
            near = std::abs(moves.shift[i]) <= float(kMapMoveReach);  // a NaN is not near
        if (near) stops = movedStops(*anchor, moves);
    }
    if (!stops) {
        // A live frame's map, of the cheaper weights, read by the live kernel as it reads any.
        Plane lum;
        image = withLuminance(std::move(image), lum, nullptr);
        auto fresh = std::make_shared<MapAnchor>();
        fresh->map = std::shared_ptr<const float[]>(planeOfLuminance(lum, unit, true));
        fresh->extent = extent;
        fresh->unit = unit;
        fresh->block = block;
        fresh->columns = (extent.width + block - 1) / block;
        fresh->rows = (extent.height + block - 1) / block;
        fresh->logLuminance = logLuminanceOf(lum, step);
        map = fresh->map;
        anchor = std::move(fresh);
    }
    if (made) *made = map != nullptr;
    const float hi = float(highlights), sh = float(shadows);
    return image.applied(PlacedKernel([stops, map, w, pixels, hi, sh, rolloff](float* c, std::size_t n, SpanStart at) {
        const std::size_t from = std::size_t(at.y) * w + std::size_t(at.x);
        if (stops) toneSpan(c, stops.get() + from, n, hi, sh, true, rolloff, true, stops.get() + pixels + from);
        else toneSpan(c, map.get() + from, n, hi, sh, true, rolloff, true);
    }));
}

bool toneActive(const EditSettings& s, const SourceInfo& info) {
    return s.highlights != 0 || s.shadows != 0 || info.isRAW || info.isHDR;
}

}  // namespace k58