#include "engine/particle_field.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <mutex>
#include <numbers>

#include <tbb/enumerable_thread_specific.h>
#include <tbb/parallel_for.h>
#include "platform/parallel.h"

#include "engine/film_maths.h"
#include "engine/film_sampling.h"
#include "engine/grain_noise.h"
#include "engine/film_lanes.h"
#include "engine/particle_cells.h"
#include "engine/particle_field_loops.h"
#include "platform/filters.h"

namespace k58 {

using film::clamp01;
using film::fract;
using film::mix;

// ---- cache ----

std::optional<Image> ParticleFieldCache::find(const ParticleKey& key) const {
    std::lock_guard guard(lock_);
    for (const auto& [k, field] : kept_)
        if (k == key) return field;
    return std::nullopt;
}

bool ParticleFieldCache::holds(const ParticleKey& key) const {
    std::lock_guard guard(lock_);
    for (const auto& entry : kept_)
        if (entry.first == key) return true;
    return false;
}

void ParticleFieldCache::storeLocked(const ParticleKey& key, const Image& flat) {
    if (kept_.size() >= capacity) kept_.clear(), ahead_.reset();
    for (auto& [k, f] : kept_)
        if (k == key) {
            f = flat;
            return;
        }
    kept_.emplace_back(key, flat);
}

Image ParticleFieldCache::takeAheadLocked() {
    Image taken;
    std::erase_if(kept_, [&](auto& entry) {
        if (!(entry.first == *ahead_)) return false;
        taken = std::move(entry.second);
        return true;
    });
    return taken;
}

void ParticleFieldCache::store(const ParticleKey& key, const Image& field) {
    const Image flat = field.flattened();  // rendered before the lock is taken
    std::lock_guard guard(lock_);
    storeLocked(key, flat);
}

void ParticleFieldCache::storeAhead(const ParticleKey& key, const Image& field) {
    const Image flat = field.flattened();
    Image old;  // let go outside the lock
    std::lock_guard guard(lock_);
    if (ahead_ && !(*ahead_ == key)) old = takeAheadLocked();
    storeLocked(key, flat);
    ahead_ = key;
}

void ParticleFieldCache::dropAhead() {
    Image old;
    std::lock_guard guard(lock_);
    if (!ahead_) return;
    old = takeAheadLocked();
    ahead_.reset();
}

void ParticleFieldCache::clear() {
    std::lock_guard guard(lock_);
    kept_.clear();
    ahead_.reset();
}

std::size_t ParticleFieldCache::size() const {
    std::lock_guard guard(lock_);
    return kept_.size();
}

// ---- hashes and disc cover ----

float particleHash(float x, float y) {
    float vx = fract(x * 0.1031f), vy = fract(y * 0.1031f), vz = fract(x * 0.1031f);
    const float d = vx * (vy + 33.33f) + vy * (vz + 33.33f) + vz * (vx + 33.33f);
    vx += d, vy += d, vz += d;
    return fract((vx + vy) * vz);
}

std::array<float, 2> particleHash2(float x, float y) {
    float vx = fract(x * 0.1031f), vy = fract(y * 0.1030f), vz = fract(x * 0.0973f);
    const float d = vx * (vy + 33.33f) + vy * (vz + 33.33f) + vz * (vx + 33.33f);
    vx += d, vy += d, vz += d;
    return {fract((vx + vy) * vz), fract((vx + vz) * vy)};
}

namespace {

using particles::CellGrid;
using particles::kSamples;

double lanczos3(double x) {
    x = std::fabs(x);
    if (x < 1e-9) return 1;
    if (x >= 3) return 0;
    const double px = std::numbers::pi * x;
    return 3 * std::sin(px) * std::sin(px / 3) / (px * px);
}

// Lanczos-3 weights of a reduction by k: output pixel i (its centre at (i + 0.5)·k in the
// fine grid) reads the fine pixels within 3k; the caller clamps them to the grid.
struct Taps {
    std::vector<int> first, count;
    std::vector<float> weights;  // `count[i]` weights per output pixel, in order
    std::vector<std::size_t> at;
};
Taps lanczosTaps(int start, int outCount, double k) {
    Taps t;
    t.first.resize(std::size_t(outCount));
    t.count.resize(std::size_t(outCount));
    t.at.resize(std::size_t(outCount));
    for (int i = 0; i < outCount; ++i) {
        const double centre = (start + i + 0.5) * k;
        const int lo = int(std::floor(centre - 3 * k)), hi = int(std::ceil(centre + 3 * k));
        t.first[std::size_t(i)] = lo;
        t.count[std::size_t(i)] = hi - lo + 1;
        t.at[std::size_t(i)] = t.weights.size();
        double sum = 0;
        const std::size_t base = t.weights.size();
        for (int X = lo; X <= hi; ++X) {
            const double w = lanczos3((X + 0.5 - centre) / k);
            t.weights.push_back(float(w));
            sum += w;
        }
        for (std::size_t q = base; q < t.weights.size(); ++q) t.weights[q] = float(t.weights[q] / sum);
    }
    return t;
}

// lanczosTaps(0, count, k) as made before, or made and kept: every band of a field reduces its
// rows across with the same taps, whose sines were about a hundredth of the field's time.
std::shared_ptr<const Taps> acrossTaps(int count, double k) {
    struct Kept {
        int count;
        double k;
        std::shared_ptr<const Taps> taps;
    };
    // Never freed: a render may still be running as the program ends.
    static std::mutex& lock = *new std::mutex;
    static std::vector<Kept>& kept = *new std::vector<Kept>;
    {
        const std::lock_guard hold(lock);
        for (const Kept& e : kept)
            if (e.count == count && e.k == k) return e.taps;
    }
    auto made = std::make_shared<const Taps>(lanczosTaps(0, count, k));
    const std::lock_guard hold(lock);
    if (kept.size() >= 4) kept.erase(kept.begin());
    kept.push_back({count, k, made});
    return made;
}

}  // namespace

bool particleCovered(float x, float y, float u, float r, float seed, float density) {
    particles::CellStore store;
    particles::CellGrid grid(store, r, seed, x, x, y, y);
    return grid.covered(x, y, particles::Walk(-std::log(1 - u), r, density));
}

double particleSupersampling(double size, bool interactive) {
    const double r0 = std::max(size * 0.5, 0.12);
    return std::min(std::max(0.85 / r0, 1.0), interactive ? 1.25 : 3.0);
}

namespace {

using namespace particle_field_loops;

// to[q] = mix(a[lo], a[hi], f) of taps[q] for q < n: a picture row's tones read across at the
// fine grid's columns.
[[gnu::noinline]] void readAcross(const float* __restrict a, const film::Tap* __restrict taps, int n, float* __restrict to) {
    for (int q = 0; q < n; ++q) {
        const float lo = a[std::size_t(taps[q].lo)], hi = a[std::size_t(taps[q].hi)];
        to[q] = lo + (hi - lo) * taps[q].f;
    }
}

Image bufferFor(Extent e, Image& reuse) {
    if (reuse.extent() == e && reuse.ownsBuffer() && !reuse.hasPendingKernels()) return std::move(reuse);
    return Image::uninitialised(e);
}

}  // namespace

// What one thread works in.
struct ThreadScratch {
    particles::CellStore cells[3];  // a channel each
    std::vector<float> fineRows, planes, rowTones, coverRows, tileClumps, tileAcross;
};
struct ParticleScratch::Threads {
    tbb::enumerable_thread_specific<ThreadScratch> local;
};
ParticleScratch::ParticleScratch() : threads(std::make_unique<Threads>()) {}
ParticleScratch::~ParticleScratch() = default;

namespace {
Image fieldRows(const Image& image, const Image* sharp, const ParticleOptions& o, int y0, int y1, Image reuse,
                ParticleScratch* given, const ParticleSink* sink);
}  // namespace

Image particleFieldRows(const Image& image, const Image* sharp, const ParticleOptions& o, int y0, int y1, Image reuse,
                        ParticleScratch* given) {
    return fieldRows(image, sharp, o, y0, y1, std::move(reuse), given, nullptr);
}

bool particleSinkable(const ParticleOptions& o) { return o.mono && particleSupersampling(o.size, o.interactive) <= 1.001; }

void particleFieldRowsInto(const Image& image, const Image* sharp, const ParticleOptions& o, int y0, int y1,
                           const ParticleSink& sink, ParticleScratch* given) {
    if (particleSinkable(o)) fieldRows(image, sharp, o, y0, y1, Image(), given, &sink);
}

namespace {

Image fieldRows(const Image& image, const Image* sharp, const ParticleOptions& o, int y0, int y1, Image reuse,
                ParticleScratch* given, const ParticleSink* sink) {
    const bool placed = !o.frame.empty() && o.frame.width == image.width();
    const Extent E = placed ? o.frame : image.extent();
    y0 = std::clamp(y0, 0, std::max(E.height, 0));
    y1 = std::clamp(y1, y0, std::max(E.height, 0));
    if (E.empty() || image.empty() || y1 <= y0) return {};
    const Image flat = image.flattened();
    // Picture row y among the image's rows (a band's nearest where it lacks it).
    const int top = placed ? o.top : 0, last = flat.height() - 1;
    const auto pictureRow = [&, px = flat.data()](int y) {
        return px + std::size_t(std::clamp(y - top, 0, last)) * std::size_t(E.width) * 4;
    };
    const double r0 = std::max(o.size * 0.5, 0.12);
    double k = particleSupersampling(o.size, o.interactive);
    const bool fine = k > 1.001;
    if (!fine) k = 1;
    // The fine grid: the picture scaled by k, to whole pixels.
    const Extent R = fine ? Extent{int(std::ceil(E.width * k)), int(std::ceil(E.height * k))} : E;
    // Fine rows the Lanczos reduction of output rows [y0, y1) reads.
    const int Y0 = fine ? std::max(0, int(std::floor((y0 + 0.5) * k - 3 * k)) - 1) : y0;
    const int Y1 = fine ? std::min(R.height, int(std::ceil((y1 - 0.5) * k + 3 * k)) + 2) : y1;

    const float r = float(r0 * k);
    const float seedMod = float(std::fmod(o.seed, 911.0));
    const float seeds[3] = {seedMod + 1.37f, seedMod + 313.1f, seedMod + 577.9f};
    const float spread = float((1 + 1.3 * o.softness) * std::max(r0 * k * 0.42, 0.5));
    const float focus = float(o.focus);
    const float tp = o.slide ? 1.45f : 0.62f;
    const float clump = 0.35f, gain = 0.62f;
    const bool mono = o.mono;
    const float radii[3] = {r, 0.9f * r, 1.25f * r};  // the blue (yellow-dye) layer coarsest

    // The clumps of the channels drawn, `channels` floats a pixel (made only below, once
    // `channels` is known).
    const Image sharpRows = sharp && !sharp->empty() ? stretchedRows(*sharp, R, Y0, Y1) : Image();
    const int rw = R.width, rh = Y1 - Y0;

    // The share each pixel's tone asks to be covered (u) and −ln(1 − u), worked out once per
    // picture pixel and read bilinearly on the fine grid: the power curves and logarithms
    // cost far more than the reading. Each run of rows works out the picture rows it reads,
    // just before it reads them.
    const std::vector<film::Tap> colTaps = film::bilinearTaps(0, rw, double(E.width) / rw, E.width);
    const std::vector<film::Tap> rowTaps = film::bilinearTaps(Y0, rh, double(E.height) / R.height, E.height);
    const int channels = mono ? 1 : 3;
    const std::unique_ptr<float[]> clumps(new float[std::size_t(rw) * std::size_t(rh) * std::size_t(channels)]);
    grainNoiseInto(R, r0 * k * 5, o.seed + 9001, 0.6, Y0, Y1, channels, channels, clumps.get());
    const std::size_t stride = std::size_t(channels) * 2;
    const std::size_t coverFloats = std::size_t(E.width) * stride;  // a row
    const lanes::Kernels* wide = lanes::kernelsFor();
    const particles::cover::Row coverRow = wide ? wide->cover : particles::cover::row1;

    float sampleRadius[kSamples];
    for (int m = 0; m < kSamples; ++m) sampleRadius[m] = std::sqrt(-2 * std::log(1 - 0.96f * (m + 0.5f) / kSamples));
    const float stepCos = std::cos(2.39996f), stepSin = std::sin(2.39996f);
    const float reach = spread * (1 + 2.5f * focus) * sampleRadius[kSamples - 1] + 1;

    // Without supersampling the fine rows are the field; with it each fine row is reduced
    // across as soon as it is made, so the fine grid is never held whole.
    const int W = E.width;
    const std::shared_ptr<const Taps> colsKept = fine ? acrossTaps(W, k) : std::make_shared<const Taps>();
    const Taps& cols = *colsKept;
    // A mono field's fine rows are reduced one channel alone (its three are the same), into a
    // plane of one value a pixel.
    const bool monoFine = fine && mono;
    const std::unique_ptr<float[]> acrossMono(monoFine ? new float[std::size_t(W) * std::size_t(rh)] : nullptr);
    Image across = sink || monoFine ? Image() : fine ? Image::uninitialised({W, rh}) : bufferFor({W, rh}, reuse);
    float* ap = sink ? nullptr : monoFine ? acrossMono.get() : across.mutableData();
    const float* clp = clumps.get();
    const float* shp = sharpRows.empty() ? nullptr : sharpRows.data();
    const particles::FillCells fill = wide ? wide->fillCells : particles::fillCellsLazily;
    // The pixels are worked out a row at a time into the planes of a tile, whose discs are
    // then counted together. Rows are shared out a row of tiles at a time.
    using particles::kPlaneApart;
    using particles::kTileColumns;
    using particles::kTileRows;
    constexpr int kStride = particles::kTileStride;
    // How far a point lies from its pixel's centre at most (the sharpness widens the spiral),
    // with a margin for the rounding of the turns.
    const float pointReach = spread * (1 + 2.5f * focus) * sampleRadius[kSamples - 1] * 1.0001f + 1e-3f;
    // Marking disc by disc pays where a disc's rows hold many points; where discs are small
    // beside the spiral of points, testing each block of pixels against its cells is quicker.
    const bool byDisc = r >= 0.6f * pointReach;
    const particles::CountTile countTile = wide ? (byDisc ? wide->countTile : wide->countBlocks) : particles::countTile1;
    const particles::PointsRowFn points = wide ? wide->pointsRow : particles::pointsRow1;
    const particles::PixelsFn pixels = wide ? wide->pixels : particles::pixels1;
    particles::PointsRow pointsRow;
    pointsRow.channels = channels;
    pointsRow.spread = spread, pointsRow.focus = focus, pointsRow.clump = clump;
    pointsRow.seeds[0] = seeds[0], pointsRow.seeds[1] = seeds[1];
    for (int c = 0; c < 3; ++c) pointsRow.radii[c] = radii[c];
    for (int m = 0; m < kSamples; ++m) pointsRow.sampleRadius[m] = sampleRadius[m];
    pointsRow.stepCos = stepCos, pointsRow.stepSin = stepSin;
    const int tileRows = (rh + kTileRows - 1) / kTileRows;
    std::optional<ParticleScratch> own;
    ParticleScratch& scratch = given ? *given : own.emplace();
    tbb::parallel_for(tbb::blocked_range<int>(0, tileRows, 1), [&](const tbb::blocked_range<int>& tiles) {
        pauseBetweenTiles();
        if (o.stop.stop_requested()) return;
        ThreadScratch& mine = scratch.threads->local.local();
        const tbb::blocked_range<int> range(tiles.begin() * kTileRows, std::min(rh, tiles.end() * kTileRows));
        // Each tile of a run of rows keeps the cells it visits, one grid per channel: the cells
        // of a whole run of rows would leave the processor's caches before they are read.
        std::vector<CellGrid> grids;
        grids.reserve(std::size_t(channels));
        std::vector<float>& fineRows = mine.fineRows;
        // The tile's planes: the points, and each channel's tone, mean and chance of no disc,
        // then the count's own.
        enum : int { kX = 0, kY = kSamples, kTone = 2 * kSamples, kMean = kTone + 3, kNone = kMean + 3,
                     kCdf = kNone + 3, kCovered = kCdf + 8, kCount = kCovered + kSamples, kPlanes = kCount + 1 };
        std::vector<float>& planeStore = mine.planes;
        // Planes a cache line further apart than their size (see kPlaneApart).
        planeStore.resize(std::size_t(kPlanes) * kPlaneApart + 16);
        float* const planeBase = planeStore.data() + (16 - (reinterpret_cast<std::uintptr_t>(planeStore.data()) / 4) % 16) % 16;
        const auto plane = [&](int k) { return planeBase + std::size_t(k) * kPlaneApart; };
        std::vector<float>& rowTones = mine.rowTones;
        if (fine) rowTones.resize(2 * std::size_t(kTileColumns) * stride);  // a pair of rows
        // Without supersampling a row reads its own picture row alone (the grain may already be
        // going onto the next band's rows).
        // With supersampling the rows' cover is worked out up front (a fine row reads two
        // picture rows and their neighbours); without, tile by tile, where the grain laid on
        // straight from the tile reads its logarithms while they are still in the caches.
        const film::Tap last = rowTaps[std::size_t(range.end() - 1)];
        const int ea = rowTaps[std::size_t(range.begin())].lo, eb = (fine ? last.hi : last.lo) + 1;
        std::vector<float>& coverRows = mine.coverRows;
        // A tile row's planes: the shares and logarithms, then (for a sink) the three logs.
        const std::size_t tileCoverFloats = (stride + (sink ? 3 : 0)) * std::size_t(kTileColumns);
        coverRows.resize(fine ? std::size_t(eb - ea) * coverFloats : std::size_t(kTileRows) * tileCoverFloats);
        float* const cover = coverRows.data();
        if (fine)
            for (int y = ea; y < eb; ++y)
                coverRow(pictureRow(y), E.width, mono, tp,
                         cover + std::size_t(y - ea) * coverFloats, nullptr);
        // The fine rows of a run of tiles, pixel by pixel with the rows side by side (acrossRows).
        if (fine) fineRows.resize(std::size_t(rw) * std::size_t(channels) * kTileRows);
        for (int ty = range.begin(); ty < range.end(); ty += kTileRows) {
            const int trows = std::min(kTileRows, range.end() - ty);
            float* rowOut[kTileRows];
            for (int r = 0; r < trows; ++r) rowOut[r] = sink || fine ? nullptr : ap + std::size_t(ty + r) * std::size_t(W) * 4;
            // The lanes of rows a short last run lacks are summed too: zeros, never stray bits.
            if (fine && trows < kTileRows) std::fill(fineRows.begin(), fineRows.end(), 0.0f);
            for (int tx = 0; tx < rw; tx += kTileColumns) {
                const int tcols = std::min(kTileColumns, rw - tx);
                grids.clear();
                const float top = float(Y0 + ty) - reach, bottom = float(Y0 + ty + trows) + reach;
                // Marking disc by disc walks only the cells whose discs reach the tile's points:
                // its grid holds just those.
                for (int c = 0; c < channels; ++c)
                    if (wide && byDisc)
                        grids.emplace_back(mine.cells[c], radii[c], seeds[c],
                                           particles::tileCells(float(tx), tcols, float(Y0 + ty), trows, pointReach, radii[c]), fill);
                    else
                        grids.emplace_back(mine.cells[c], radii[c], seeds[c], float(tx) - reach, float(tx + tcols) + reach,
                                           top, bottom, fill);
                // The padding: points far away, chances of a disc none; the columns past the
                // tile's and, for an odd count of rows, the second row of the last pair.
                const auto pad = [&](int r, int from) {
                    for (int q = from; q < kStride; ++q) {
                        const std::size_t e = particles::tileAt(r, q, kStride);
                        for (int m = 0; m < 2 * kSamples; ++m) plane(kX + m)[e] = 1e30f;
                        for (int c = 0; c < channels; ++c) plane(kMean + c)[e] = 0.0f, plane(kNone + c)[e] = 2.0f;
                    }
                };
                // Both rows of a pair padded from the same column take a run of entries of
                // their own in each plane.
                for (int r = 0; r + 1 < trows; r += 2) {
                    const std::size_t e0 = particles::tileAt(r, tcols, kStride), e1 = particles::tileAt(r + 2, 0, kStride);
                    fillPlanes(plane(kX), 2 * kSamples, kPlaneApart, e0, e1, 1e30f);
                    fillPlanes(plane(kMean), channels, kPlaneApart, e0, e1, 0.0f);
                    fillPlanes(plane(kNone), channels, kPlaneApart, e0, e1, 2.0f);
                }
                if (trows % 2) pad(trows - 1, tcols), pad(trows, 0);
                // The tile's clumps, made for the whole band before any tile and out of the nearer
                // caches by now, copied together where the rows read them: row by row, each
                // run of lanes waited on its own miss.
                const std::size_t clumpRow = std::size_t(tcols) * std::size_t(channels);
                std::vector<float>& tileClumps = mine.tileClumps;
                tileClumps.resize(std::size_t(kTileRows) * std::size_t(kTileColumns) * 3);
                for (int r = 0; r < trows; ++r) {
                    const float* from = clp + (std::size_t(ty + r) * std::size_t(rw) + std::size_t(tx)) * std::size_t(channels);
                    std::copy(from, from + clumpRow, tileClumps.data() + std::size_t(r) * clumpRow);
                }
                // A tile row's cover planes are `tcols` floats apart.
                const auto tileCover = [&](int r) { return cover + std::size_t(r) * tileCoverFloats; };
                // With supersampling, the picture rows the tile's rows read, each read across at
                // the tile's columns once (a picture row lies under two fine rows or more): plane k
                // of picture row y at ((y − ta) · stride + k) · kTileColumns.
                const int ta = fine ? rowTaps[std::size_t(ty)].lo : 0;
                if (fine) {
                    const int tb = rowTaps[std::size_t(ty + trows - 1)].hi + 1;
                    mine.tileAcross.resize(std::size_t(tb - ta) * stride * std::size_t(kTileColumns));
                    for (int y = ta; y < tb; ++y)
                        for (std::size_t k = 0; k < stride; ++k) {
                            const float* a = cover + std::size_t(y - ea) * coverFloats + k * std::size_t(E.width);
                            readAcross(a, colTaps.data() + tx, tcols,
                                       mine.tileAcross.data() + (std::size_t(y - ta) * stride + k) * std::size_t(kTileColumns));
                        }
                }
                // Each row's points, tones and walks, written a pair of rows at a time; `row` a
                // copy of pointsRow.
                const auto rowOf = [&](int r, particles::PointsRow& row) {
                    const int yy = ty + r;
                    const film::Tap ty2 = rowTaps[std::size_t(yy)];
                    row.x0 = tx, row.n = tcols, row.row = Y0 + yy;
                    if (!fine) {
                        // The grid is the picture: its pixels' own tones.
                        float* c = tileCover(r);
                        coverRow(pictureRow(ty2.lo) + std::size_t(tx) * 4, tcols, mono,
                                 tp, c, sink ? c + stride * std::size_t(tcols) : nullptr);
                        row.tones = c;
                        row.tonePitch = std::size_t(tcols);
                    } else {
                        // mix(mix(a0[lo], a0[hi], fx), mix(a1[lo], a1[hi], fx), fy), its inner
                        // mixes those of the rows read across.
                        const float* c0 = mine.tileAcross.data() + std::size_t(ty2.lo - ta) * stride * std::size_t(kTileColumns);
                        const float* c1 = mine.tileAcross.data() + std::size_t(ty2.hi - ta) * stride * std::size_t(kTileColumns);
                        float* const tones = rowTones.data() + std::size_t(r & 1) * std::size_t(kTileColumns) * stride;
                        for (std::size_t k = 0; k < stride; ++k)
                            mixRows(c0 + k * std::size_t(kTileColumns), c1 + k * std::size_t(kTileColumns), ty2.f,
                                    tones + k * std::size_t(kTileColumns), tcols);
                        row.tones = tones;
                        row.tonePitch = std::size_t(kTileColumns);
                    }
                    const std::size_t at = std::size_t(yy) * std::size_t(rw) + std::size_t(tx);
                    row.sharp = shp ? shp + at * 4 : nullptr;
                    row.clumps = tileClumps.data() + std::size_t(r) * clumpRow;
                    const std::size_t e = particles::tileAt(r, 0, kStride);
                    for (int m = 0; m < kSamples; ++m) row.x[m] = plane(kX + m) + e, row.y[m] = plane(kY + m) + e;
                    for (int c = 0; c < channels; ++c)
                        row.tone[c] = plane(kTone + c) + e, row.mean[c] = plane(kMean + c) + e, row.none[c] = plane(kNone + c) + e;
                };
                for (int r = 0; r < trows; r += 2) {
                    // Copies, not rows cleared and then assigned.
                    particles::PointsRow row = pointsRow, below = pointsRow;
                    rowOf(r, row);
                    if (r + 1 < trows) rowOf(r + 1, below), row.below = &below;
                    points(row);
                }
                for (int c = 0; c < channels; ++c) {
                    particles::Tile t;
                    t.rows = trows, t.columns = tcols, t.stride = kStride;
                    t.x0 = float(tx), t.y0 = float(Y0 + ty);
                    for (int m = 0; m < kSamples; ++m) {
                        t.x[m] = plane(kX + m), t.y[m] = plane(kY + m), t.covered[m] = plane(kCovered + m);
                    }
                    t.reach = pointReach;
                    t.mean = plane(kMean + c);
                    t.cdf[0] = plane(kNone + c);
                    for (int k = 1; k < 9; ++k) t.cdf[k] = plane(kCdf + k - 1);
                    t.count = plane(kCount);
                    countTile(grids[std::size_t(c)], t);
                    // The channel's field values in place of its tones, of the pixels' own
                    // entries of each pair of rows (the padding's are never read).
                    for (int r = 0; r < trows; r += 2) {
                        const std::size_t e = particles::tileAt(r, 0, kStride);
                        fieldValues(t.count + e, plane(kTone + c) + e, mono ? 0.577f : 1.0f, gain, 2 * tcols);
                    }
                }
                // Each row's values out of its pair, in a row of their own.
                float* const unpaired = plane(kCount);  // read no more
                const auto unpair = [&](int c, int r) {
                    const float* from = plane(kTone + c) + particles::tileAt(r, 0, kStride);
                    float* to = unpaired + std::size_t(c) * kTileColumns;
                    everyOther(from, tcols, to);
                    return to;
                };
                if (sink) {
                    for (int r = 0; r < trows; ++r)
                        sink->values(Y0 + ty + r, tx, tcols, unpair(0, r), tileCover(r) + stride * std::size_t(tcols),
                                     std::size_t(tcols));
                    continue;
                }
                if (fine) {
                    for (int r = 0; r < trows; ++r)
                        for (int c = 0; c < channels; ++c) {
                            const float* v = unpair(c, r);
                            float* to = fineRows.data() + std::size_t(tx) * std::size_t(channels) * kTileRows +
                                        std::size_t(c) * kTileRows + std::size_t(r);
                            for (int q = 0; q < tcols; ++q) to[std::size_t(q) * std::size_t(channels) * kTileRows] = v[q];
                        }
                    continue;
                }
                for (int r = 0; r < trows; ++r) {
                    const float* red = unpair(0, r);
                    pixels(red, mono ? red : unpair(1, r), mono ? red : unpair(2, r), tcols, rowOut[r] + std::size_t(tx) * 4);
                }
            }
            if (!fine) continue;
            const int outStride = monoFine ? 1 : 4;
            acrossRows(fineRows.data(), channels, rw, cols.first.data(), cols.count.data(), cols.at.data(), cols.weights.data(), W,
                       trows, ap + std::size_t(ty) * std::size_t(W) * std::size_t(outStride),
                       std::size_t(W) * std::size_t(outStride), outStride);
        }
    });
    if (!fine) return across;

    // Then down, the fine grid's edges extended.
    const int h = y1 - y0;
    const Taps downRows = lanczosTaps(y0, h, k);
    const bool packed = monoFine && o.onePerPixel;
    Image result = bufferFor(packed ? Extent{(W + 3) / 4, h} : Extent{W, h}, reuse);
    float* rp = result.mutableData();
    if (monoFine) {
        tbb::parallel_for(tbb::blocked_range<int>(0, h, 2), [&](const tbb::blocked_range<int>& range) {
            std::vector<float> acc(static_cast<std::size_t>(W));
            for (int y = range.begin(); y != range.end(); ++y) {
                std::fill(acc.begin(), acc.end(), 0.0f);
                const float* w = downRows.weights.data() + downRows.at[std::size_t(y)];
                for (int q = 0; q < downRows.count[std::size_t(y)]; ++q) {
                    const int Y = std::clamp(downRows.first[std::size_t(y)] + q, 0, R.height - 1);
                    addWeighted(acc.data(), ap + std::size_t(std::clamp(Y - Y0, 0, rh - 1)) * std::size_t(W), w[q], W);
                }
                if (packed) {
                    std::copy(acc.begin(), acc.end(), rp + std::size_t(y) * std::size_t(result.width()) * 4);
                    continue;
                }
                float* dst = rp + std::size_t(y) * std::size_t(W) * 4;
                for (int x = 0; x < W; ++x) dst[x * 4 + 0] = dst[x * 4 + 1] = dst[x * 4 + 2] = acc[std::size_t(x)], dst[x * 4 + 3] = 1;
            }
        });
        return result;
    }
    tbb::parallel_for(tbb::blocked_range<int>(0, h, 2), [&](const tbb::blocked_range<int>& range) {
        std::vector<float> acc(std::size_t(W) * 3);
        for (int y = range.begin(); y != range.end(); ++y) {
            std::fill(acc.begin(), acc.end(), 0.0f);
            const float* w = downRows.weights.data() + downRows.at[std::size_t(y)];
            for (int q = 0; q < downRows.count[std::size_t(y)]; ++q) {
                const int Y = std::clamp(downRows.first[std::size_t(y)] + q, 0, R.height - 1);
                const float* src = ap + std::size_t(std::clamp(Y - Y0, 0, rh - 1)) * std::size_t(W) * 4;
                for (int x = 0; x < W; ++x)
                    for (int c = 0; c < 3; ++c) acc[std::size_t(x) * 3 + std::size_t(c)] += w[q] * src[x * 4 + c];
            }
            float* dst = rp + std::size_t(y) * std::size_t(W) * 4;
            for (int x = 0; x < W; ++x) {
                for (int c = 0; c < 3; ++c) dst[x * 4 + c] = acc[std::size_t(x) * 3 + std::size_t(c)];
                dst[x * 4 + 3] = 1;
            }
        }
    });
    return result;
}

}  // namespace

Image particleField(const Image& image, const Image* sharp, const ParticleOptions& options) {
    return particleFieldRows(image, sharp, options, 0, image.height());
}

}  // namespace k58
