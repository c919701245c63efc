#include "engine/film_grain_clip.h"
#include "engine/film_grain_clip_loops.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <vector>

#include <tbb/collaborative_call_once.h>
#include <tbb/parallel_for.h>

#include "edit/edit_settings.h"
#include "engine/film_grain.h"
#include "engine/film_lanes.h"
#include "engine/grain_noise.h"
#include "engine/particle_cells.h"
#include "engine/particle_field.h"
#include "engine/source_info.h"
#include "engine/stage_context.h"

namespace k58 {

namespace {

using namespace film_grain_clip_loops;

float levelShare(int l) { return kLowShare + kLevelStep * float(l); }

// Thrown by a making that was stopped, so that nothing is kept.
struct Stopped {};

}  // namespace

struct ClipGrainCache::Entry {
    ClipGrainKey key;
    tbb::collaborative_once_flag once;
    std::shared_ptr<const ClipGrainField> field;
    bool done = false;  // under the cache's lock
};

ClipGrainCache::ClipGrainCache() = default;
ClipGrainCache::~ClipGrainCache() = default;

std::shared_ptr<const ClipGrainField> ClipGrainCache::field(const ClipGrainKey& key, const Make& make) {
    std::shared_ptr<Entry> e;
    std::shared_ptr<Entry> old;  // let go outside the lock
    {
        const std::lock_guard hold(lock_);
        const auto at = std::find_if(kept_.begin(), kept_.end(), [&](const auto& k) { return k->key == key; });
        if (at != kept_.end()) {
            e = *at;
        } else {
            if (kept_.size() >= kCapacity) old = std::move(kept_.front()), kept_.erase(kept_.begin());
            e = kept_.emplace_back(std::make_shared<Entry>());
            e->key = key;
        }
    }
    // The threads that ask while it is made work on it with the maker (an arena of its own, so
    // that the maker never takes up a frame that would wait for this field).
    tbb::collaborative_call_once(e->once, [&] {
        auto made = make();
        const std::lock_guard hold(lock_);
        e->field = std::move(made);
        e->done = true;
        ++made_;
    });
    const std::lock_guard hold(lock_);
    return e->field;
}

std::shared_ptr<const ClipGrainField> ClipGrainCache::ready(const ClipGrainKey& key) const {
    const std::lock_guard hold(lock_);
    for (const auto& e : kept_)
        if (e->key == key && e->done) return e->field;
    return nullptr;
}

void ClipGrainCache::clear() {
    std::vector<std::shared_ptr<Entry>> old;  // let go outside the lock
    const std::lock_guard hold(lock_);
    old.swap(kept_);
}

int ClipGrainCache::made() const {
    const std::lock_guard hold(lock_);
    return made_;
}

std::pair<int, int> clipGrainOffset(std::int64_t frame) {
    // The plane's two golden steps: each frame far from the frames around it, and from all
    // others for thousands of frames.
    const double n = double(frame);
    const auto at = [&](double step) {
        const double f = 0.5 + n * step;
        return std::clamp(int((f - std::floor(f)) * kMargin), 0, kMargin - 1);
    };
    return {at(0.7548776662466927), at(0.5698402909980532)};
}

namespace {

// The field of a flat picture at each level's tone over the frame and the margin.
std::shared_ptr<const ClipGrainField> makeField(const ClipGrainKey& key, const std::stop_token& stop) {
    auto out = std::make_shared<ClipGrainField>();
    const Extent A{key.frame.width + kMargin, key.frame.height + kMargin};
    out->area = A;
    out->values.resize(std::size_t(A.width) * std::size_t(A.height) * kLevels);
    ParticleOptions po;
    po.size = key.size;
    po.softness = key.softness;
    po.seed = key.seed;
    po.mono = true;
    po.slide = key.slide;
    po.onePerPixel = true;
    po.frame = A;
    po.stop = stop;
    const float tp = key.slide ? 1.45f : 0.62f;
    // Bands of whole tiles of rows, each level's made from a constant band standing for every
    // row of its flat picture.
    constexpr int kBandRows = 64;
    const int bands = (A.height + kBandRows - 1) / kBandRows;
    std::vector<Image> flat;
    for (int l = 0; l < kLevels; ++l) {
        // The pixel whose display luma's power is the level's share.
        const double g = std::pow(double(levelShare(l)), 1.0 / tp);
        const float v = float(std::pow(g, 2.2));
        flat.push_back(Image::constant({A.width, std::min(kBandRows, A.height)}, v, v, v));
    }
    const std::size_t w = std::size_t(A.width);
    tbb::parallel_for(tbb::blocked_range<int>(0, bands * kLevels, 1), [&](const tbb::blocked_range<int>& r) {
        for (int job = r.begin(); job != r.end(); ++job) {
            if (stop.stop_requested()) return;
            const int l = job % kLevels, y0 = job / kLevels * kBandRows, y1 = std::min(A.height, y0 + kBandRows);
            ParticleOptions placed = po;
            placed.top = y0;
            const Image rows = particleFieldRows(flat[std::size_t(l)], nullptr, placed, y0, y1);
            if (rows.height() != y1 - y0) continue;
            const bool packed = rows.width() != A.width;  // a supersampled mono field's one value a pixel
            const std::size_t pitch = std::size_t(rows.width()) * 4;
            for (int y = y0; y < y1; ++y) {
                const float* from = rows.data() + std::size_t(y - y0) * pitch;
                std::uint16_t* to = out->values.data() + (std::size_t(y) * kLevels + std::size_t(l)) * w;
                for (std::size_t x = 0; x < w; ++x) {
                    const float f = packed ? from[x] : from[x * 4];
                    to[x] = std::uint16_t(std::clamp(std::lround((f - 0.5f) * kQuantum + 32768.0f), 0L, 65535L));
                }
            }
        }
    });
    if (stop.stop_requested()) throw Stopped{};
    return out;
}

}  // namespace

void clipFieldRow(const float* px, const std::uint16_t* levels, std::size_t pitch, float tp, float* field, float* logs,
                  float* scratch, std::size_t n) {
    // The share of each pixel as the particle cover works it out from its display luma (and
    // the logarithms of its channels on the way), then the field at that share.
    const lanes::Kernels* wide = lanes::kernelsFor();
    (wide ? wide->cover : particles::cover::row1)(px, int(n), true, tp, scratch, logs);
    levelsMix(scratch, levels, pitch, field, n);
}

std::optional<ClipGrainKey> clipGrainKey(const Image& image, const EditSettings& settings, const StageContext& context) {
    const SourceInfo* info = context.info;
    const Extent E = image.extent();
    if (!info || !info->isVideo || E.empty() || E.width > 16383 || E.height > 16383 || !grainActive(settings) ||
        settings.grainType != GrainType::particle)
        return std::nullopt;
    const GrainPlan plan = grainPlan(settings, context.unit);
    if (!plan.mono || plan.focus > 0 || !plainGrain(grainKernel(settings, context.unit, context.interactive)))
        return std::nullopt;
    ClipGrainKey key{E, plan.s0, plan.softness, plan.slide, info->clipSeed()};
    // A live frame takes the clip's field only once it is made: making it would hold up the drag.
    if (context.interactive && !(context.clipGrain && context.clipGrain->ready(key))) return std::nullopt;
    return key;
}

Image clipGrained(Image image, const EditSettings& settings, const StageContext& context, const ClipGrainKey& key) {
    std::shared_ptr<const ClipGrainField> field;
    try {
        const auto make = [&] { return makeField(key, context.stop); };
        field = context.clipGrain ? context.clipGrain->field(key, make) : make();
    } catch (const Stopped&) {
        return image;
    }
    Image flat = std::move(image).flattened();
    const Extent E = flat.extent();
    const ToneRange range = context.interactive ? toneRangeLive(flat) : toneRange(flat);
    const GrainApply p = grainKernel(settings, context.unit, context.interactive);
    // Plain names, not a structured binding: clang before 16 cannot capture one in the lambda.
    const std::pair<int, int> offset = clipGrainOffset(context.info->frame);
    const int dx = offset.first, dy = offset.second;
    const float tp = key.slide ? 1.45f : 0.62f;
    const std::size_t w = std::size_t(E.width), pitch = std::size_t(field->area.width);
    float* px = flat.mutableData();
    film::eachRow(E.height, [&](int y) {
        thread_local std::vector<float> scratch;
        scratch.resize(w * 6);
        float* values = scratch.data();
        float* logs = values + w;
        float* shares = logs + 3 * w;
        float* row = px + std::size_t(y) * w * 4;
        const std::uint16_t* levels = field->values.data() + std::size_t(y + dy) * kLevels * pitch + std::size_t(dx);
        clipFieldRow(row, levels, pitch, tp, values, logs, shares, w);
        applyMonoGrain(row, values, logs, w, row, w, range, p);
    });
    return flat;
}

}  // namespace k58
