// The brightness maps tone keeps for the next render, and the anchors from which a live frame's
// map is taken on to new gains on its source.
#include "engine/tone.h"
#include "engine/tone_internal.h"
#include "engine/tone_map_cache_loops.h"

#include "engine/white_balance.h"
#include "platform/codec.h"
#include "platform/memory_budget.h"
#include "platform/parallel.h"
#include "platform/pixel_maths.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

namespace k58 {

using namespace tone_parts;

namespace {

using namespace tone_map_cache_loops;

// ---- anchors: a kept map taken on to new gains on its source ----

// Anchors kept in all, each a 16-bit value a pixel: enough for a drag to and fro over five
// stops of a 2400-pixel preview, within a thirty-second of what a large render may claim.
std::size_t anchorBytes() {
    static const std::size_t bytes = std::size_t(std::min<std::uint64_t>(std::uint64_t(128) << 20, memoryBudget() / 32));
    return bytes;
}
constexpr std::size_t kAnchorsASource = 24;

// How a map value moves from an anchor's gains to a frame's, in stops: by `delta` where the
// gains multiply (a JPEG's, and a raw picture's above its curve), else by the table `moved`
// of new stops at even steps of the anchor's stops from `from`, up to `top`.
struct StopsMove {
    float delta = 0;
    float floor = 0;  // the stops of a black map value
    float from = 0, invStep = 0, top = 0;
    std::vector<float> moved;  // empty where the gains only multiply
};

// The moves beneath the curve are sampled where the gains' own tables are.
constexpr int kMoveSamples = beneathSteps;

double stopsOfLuma(double m) { return std::log2(std::max(m, 0.00001) / 0.18); }

// How the map values of a picture made by gains `from` on a source move when the gains are
// `to`: as the luminance of a grey of the source that gives that value.
StopsMove stopsMove(const std::array<double, 3>& from, const std::array<double, 3>& to, bool beneath) {
    StopsMove m;
    m.floor = stopsOf<true>(0.0f);
    const double lumaFrom = luma(from[0], from[1], from[2]), lumaTo = luma(to[0], to[1], to[2]);
    m.delta = float(std::log2(lumaTo / lumaFrom));
    if (!beneath) return m;
    // Beneath the curve: the luminance of a grey p under each gain, sampled along p.
    const std::vector<double>& linear = beneathSampleLight();
    std::vector<double> a(kMoveSamples + 1), b(kMoveSamples + 1);
    for (int i = 1; i <= kMoveSamples; ++i) {
        const double l = linear[std::size_t(i)];
        double la = 0, lb = 0;
        for (int c = 0; c < 3; ++c) {
            const bool inside = i < kMoveSamples;  // the curve passes 1 and above unchanged
            la += lumaWeights[std::size_t(c)] * (inside ? double(rawBaseContrast(float(l * from[std::size_t(c)]))) : from[std::size_t(c)]);
            lb += lumaWeights[std::size_t(c)] * (inside ? double(rawBaseContrast(float(l * to[std::size_t(c)]))) : to[std::size_t(c)]);
        }
        a[std::size_t(i)] = stopsOfLuma(la);
        b[std::size_t(i)] = stopsOfLuma(lb);
    }
    constexpr int kSteps = 1024;
    const double low = a[1], high = a[std::size_t(kMoveSamples)];
    if (!(high > low)) return m;
    m.from = float(low);
    m.top = float(high);
    m.invStep = float(kSteps / (high - low));
    m.moved.resize(kSteps + 1);
    std::size_t i = 1;
    for (int k = 0; k <= kSteps; ++k) {
        const double e = low + (high - low) * k / kSteps;
        while (i + 1 < a.size() && a[i + 1] < e) ++i;
        const double span = i + 1 < a.size() ? a[i + 1] - a[i] : 0;
        const double f = span > 0 ? std::clamp((e - a[i]) / span, 0.0, 1.0) : 0;
        m.moved[std::size_t(k)] = float(i + 1 < b.size() ? b[i] + f * (b[i + 1] - b[i]) : b[i]);
    }
    return m;
}

// How far two sets of gains lie apart: the largest channel's ratio, in stops.
double gainsApart(const std::array<double, 3>& a, const std::array<double, 3>& b) {
    double d = 0;
    for (int c = 0; c < 3; ++c) d = std::max(d, std::abs(std::log2(a[std::size_t(c)] / b[std::size_t(c)])));
    return d;
}

}  // namespace

std::shared_ptr<const float[]> BrightnessMapCache::find(const Key& key) const {
    const std::lock_guard guard(lock_);
    for (const Item& item : items_)
        if (item.key == key) return item.plane;
    return nullptr;
}

std::shared_ptr<const float[]> BrightnessMapCache::find(const Image& picture, double unit, bool quick) const {
    if (picture.empty() || picture.hasPendingKernels()) return nullptr;
    const std::lock_guard guard(lock_);
    for (const Item& item : items_)
        if (item.key.unit == unit && item.key.quick == quick && item.picture.extent() == picture.extent() &&
            item.picture.sharesPixelsWith(picture))
            return item.plane;
    return nullptr;
}

std::shared_ptr<const float[]> BrightnessMapCache::find(const Upstream& upstream, Extent extent, double unit,
                                                        bool quick) const {
    if (upstream.source.empty() || upstream.source.hasPendingKernels()) return nullptr;
    const std::lock_guard guard(lock_);
    for (const Item& item : items_)
        if (item.upstream && item.key.unit == unit && item.key.quick == quick && item.key.width == extent.width &&
            item.key.height == extent.height && item.upstream->gains == upstream.gains &&
            item.upstream->beneath == upstream.beneath && item.upstream->source.extent() == upstream.source.extent() &&
            item.upstream->source.sharesPixelsWith(upstream.source))
            return item.plane;
    return nullptr;
}

void BrightnessMapCache::madeFrom(const Key& key, const Upstream& upstream) {
    if (upstream.source.hasPendingKernels()) return;
    const std::lock_guard guard(lock_);
    for (Item& item : items_)
        if (item.key == key) item.upstream = upstream;
}

bool BrightnessMapCache::holds(const Image& picture) const {
    if (picture.empty()) return false;
    const std::lock_guard guard(lock_);
    for (const Item& item : items_)
        if (item.picture.extent() == picture.extent() && item.picture.sharesPixelsWith(picture)) return true;
    return false;
}

void BrightnessMapCache::store(const Key& key, std::shared_ptr<const float[]> plane, Image picture) {
    if (picture.hasPendingKernels()) picture = Image();
    const std::lock_guard guard(lock_);
    std::erase_if(items_, [&](const Item& item) { return item.key == key; });
    if (items_.size() >= capacity) items_.erase(items_.begin());
    items_.push_back(Item{key, std::move(plane), std::move(picture), std::nullopt});
}

std::optional<Image> BrightnessMapCache::rolled(const Image& picture) const {
    if (picture.empty() || picture.hasPendingKernels()) return std::nullopt;
    const std::lock_guard guard(lock_);
    if (rolledFrom_.extent() != picture.extent() || !rolledFrom_.sharesPixelsWith(picture)) return std::nullopt;
    return rolled_;
}

void BrightnessMapCache::keepRolled(Image picture, Image rolled) {
    if (picture.hasPendingKernels() || rolled.hasPendingKernels()) return;
    const std::lock_guard guard(lock_);
    // What was kept is let go outside the lock.
    std::swap(rolledFrom_, picture);
    std::swap(rolled_, rolled);
}


struct BrightnessMapCache::Anchors {
    struct Map {
        std::array<double, 3> gains{};
        std::shared_ptr<const std::vector<std::uint16_t>> stops;
        std::uint64_t used = 0;
    };
    // The anchors of one source, at one size and unit, gains beneath the curve or not.
    struct Source {
        Image source;  // held: its pixel buffer is how a frame's source is recognised
        Extent extent;
        double unit = 0;
        bool beneath = false;
        std::vector<Map> maps;
        std::uint64_t used = 0;
    };
    std::mutex lock;
    std::vector<Source> sources;  // at most two: the window's preview and one other
    std::uint64_t clock = 0;
    // A plane whose memory the next frame's plane takes (no new pages each frame).
    std::vector<std::unique_ptr<float[]>> spare;
    std::size_t spareFloats = 0;

    Source* sourceOf(const Upstream& u, Extent e, double unit) {
        for (Source& s : sources)
            if (s.extent == e && s.unit == unit && s.beneath == u.beneath &&
                s.source.extent() == u.source.extent() && s.source.sharesPixelsWith(u.source))
                return &s;
        return nullptr;
    }
    // Sources no one else holds any more go (a photo left, its preview let go).
    void dropUnheld() {
        std::erase_if(sources, [](const Source& s) { return s.source.ownsBuffer(); });
    }
    std::size_t bytes() const {
        std::size_t n = 0;
        for (const Source& s : sources) n += s.maps.size() * s.extent.pixelCount() * sizeof(std::uint16_t);
        return n;
    }
};

BrightnessMapCache::BrightnessMapCache() : anchors_(std::make_shared<Anchors>()) {}
BrightnessMapCache::~BrightnessMapCache() = default;

void BrightnessMapCache::anchor(const Upstream& upstream, Extent extent, double unit, const float* stops) {
    if (upstream.source.empty() || upstream.source.hasPendingKernels() || !stops) return;
    const std::size_t n = extent.pixelCount();
    auto q = std::make_shared<std::vector<std::uint16_t>>(n);
    constexpr std::size_t kPart = std::size_t(1) << 14;
    parallelFor((n + kPart - 1) / kPart, [&](std::size_t part) {
        const std::size_t from = part * kPart;
        quantisedStops(stops + from, q->data() + from, std::min(kPart, n - from));
    });
    Anchors& a = *anchors_;
    const std::lock_guard guard(a.lock);
    a.dropUnheld();
    Anchors::Source* s = a.sourceOf(upstream, extent, unit);
    if (!s) {
        if (a.sources.size() >= 2)
            a.sources.erase(std::min_element(a.sources.begin(), a.sources.end(),
                                             [](const auto& x, const auto& y) { return x.used < y.used; }));
        a.sources.push_back(Anchors::Source{upstream.source, extent, unit, upstream.beneath, {}, 0});
        s = &a.sources.back();
    }
    s->used = ++a.clock;
    std::erase_if(s->maps, [&](const Anchors::Map& m) { return m.gains == upstream.gains; });
    s->maps.push_back(Anchors::Map{upstream.gains, std::move(q), a.clock});
    // The least recently used go first, of any source, until the rest fit.
    while (a.bytes() > anchorBytes() || s->maps.size() > kAnchorsASource) {
        Anchors::Source* oldestIn = nullptr;
        std::size_t oldest = 0;
        for (Anchors::Source& src : a.sources)
            for (std::size_t i = 0; i < src.maps.size(); ++i)
                if (!oldestIn || src.maps[i].used < oldestIn->maps[oldest].used) oldestIn = &src, oldest = i;
        if (!oldestIn || (oldestIn == s && s->maps.size() == 1)) break;
        oldestIn->maps.erase(oldestIn->maps.begin() + std::ptrdiff_t(oldest));
    }
    std::erase_if(a.sources, [](const Anchors::Source& src) { return src.maps.empty(); });
}

std::shared_ptr<const float[]> BrightnessMapCache::takenOn(const Upstream& upstream, Extent extent, double unit) const {
    if (upstream.source.empty() || upstream.source.hasPendingKernels()) return nullptr;
    Anchors& a = *anchors_;
    std::shared_ptr<const std::vector<std::uint16_t>> stops;
    std::array<double, 3> from{};
    const std::size_t n = extent.pixelCount();
    std::unique_ptr<float[]> memory;
    {
        const std::lock_guard guard(a.lock);
        Anchors::Source* s = a.sourceOf(upstream, extent, unit);
        if (!s) return nullptr;
        Anchors::Map* best = nullptr;
        double nearest = kAnchorReach;
        for (Anchors::Map& m : s->maps)
            if (const double d = gainsApart(m.gains, upstream.gains); d <= nearest) nearest = d, best = &m;
        if (!best) return nullptr;
        s->used = ++a.clock;
        best->used = a.clock;
        stops = best->stops;
        from = best->gains;
        if (a.spareFloats == 2 * n && !a.spare.empty()) {
            memory = std::move(a.spare.back());
            a.spare.pop_back();
        }
    }
    if (!memory) memory = std::make_unique_for_overwrite<float[]>(2 * n);
    const StopsMove move = stopsMove(from, upstream.gains, upstream.beneath);
    float* out = memory.get();
    const std::uint16_t* q = stops->data();
    constexpr std::size_t kPart = std::size_t(1) << 14;
    parallelFor((n + kPart - 1) / kPart, [&](std::size_t part) {
        const std::size_t at = part * kPart, count = std::min(kPart, n - at);
        if (move.moved.empty())
            shiftedStops(q + at, move.delta, move.floor, out + at, out + n + at, count);
        else
            movedStops(q + at, move.moved.data(), int(move.moved.size()) - 1, move.from, move.invStep, move.top,
                       move.delta, move.floor, out + at, out + n + at, count);
    });
    // Its memory goes back for a later frame once every kernel reading it has let it go.
    std::weak_ptr<Anchors> back = anchors_;
    return std::shared_ptr<const float[]>(memory.release(), [back, floats = 2 * n](const float* p) {
        std::unique_ptr<float[]> owned(const_cast<float*>(p));
        if (const std::shared_ptr<Anchors> to = back.lock()) {
            const std::lock_guard guard(to->lock);
            if (to->spareFloats != floats) to->spare.clear();
            to->spareFloats = floats;
            if (to->spare.empty() && !to->sources.empty()) to->spare.push_back(std::move(owned));
        }
    });
}

void BrightnessMapCache::dropAnchors() {
    std::vector<Anchors::Source> gone;
    {
        const std::lock_guard guard(anchors_->lock);
        gone.swap(anchors_->sources);
        anchors_->spare.clear();
    }
}

std::size_t BrightnessMapCache::anchors() const {
    const std::lock_guard guard(anchors_->lock);
    std::size_t n = 0;
    for (const auto& s : anchors_->sources) n += s.maps.size();
    return n;
}
}  // namespace k58
