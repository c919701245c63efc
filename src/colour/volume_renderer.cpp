// One pass per layer over flat buffers: every colour is projected once (in parallel chunks),
// then horizontal bands of the picture are filled in parallel, each walking the colours in
// their order, so the result is the same as one sequential pass. The layers under the dots
// are kept apart, and a band no changed colour reaches keeps its pixels.
#include "colour/volume_renderer.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>

#include "platform/parallel.h"

namespace k58 {

namespace {

// Marks a spot that is not drawn. A real point cannot collide with it, since screen() turns away
// coordinates of 1e7 and beyond.
constexpr std::int32_t offImage = std::numeric_limits<std::int32_t>::min();
// A fixed number, whatever the thread count, so joining the chunks' results in turn gives the same
// order on any machine.
constexpr std::size_t projectChunks = 16;

using Spot = VolumeCanvas::Spot;

// The truncated screen point, or none when it is not a usable number.
bool screen(const Projected& p, std::int32_t& x, std::int32_t& y) {
    // Converting a double outside the integer's range is undefined, so the bound comes before the
    // casts. Written as negated tests, it also rejects values that are not numbers.
    if (!(std::fabs(p.x) < 1e7) || !(std::fabs(p.y) < 1e7) || !std::isfinite(p.depth)) return false;
    x = std::int32_t(p.x);
    y = std::int32_t(p.y);
    return true;
}

// A 2 × 2 block with its top-left pixel at the truncated point, wholly inside.
template <class Colour>
std::vector<Spot> blocks(std::size_t count, std::size_t stride, const VolumeProjection& proj, int width, int height,
                         const std::vector<Vec3>& labs, const Colour& colourOf) {
    // Rounded up so a last odd colour counts: 5 colours at stride 2 give 3 spots, for colours 0, 2
    // and 4. Slot k belongs to colour k × stride alone, so the chunks write without sharing, and a
    // skipped colour leaves its slot as an empty spot.
    std::vector<Spot> out((count + stride - 1) / stride);
    parallelFor(projectChunks, [&](std::size_t chunk) {
        // Also rounded up, so late chunks may get nothing: 100 spots make 7 per chunk, chunk 14
        // takes the last two and chunk 15 starts past the end.
        const std::size_t per = (out.size() + projectChunks - 1) / projectChunks;
        for (std::size_t k = chunk * per; k < std::min(out.size(), (chunk + 1) * per); ++k) {
            const std::size_t i = k * stride;
            if (!finiteLab(labs[i])) continue;
            const Projected p = proj.project(labs[i]);
            std::int32_t x, y;
            // The block also covers x + 1 and y + 1, hence the limits one short of the edges.
            // Painting relies on this and does not check columns again.
            if (!proj.keeps(p) || !screen(p, x, y) || x < 0 || x >= width - 1 || y < 0 || y >= height - 1) continue;
            out[k] = {x, y, 0, colourOf(i), 2};
        }
    });
    return out;
}

// The columns of each row of a round dot of side s that lie inside its circle.
struct Sprite {
    // Each row holds its first column and the one after its last. Sixteen rows are enough because
    // dot sides are capped at 16.
    std::array<std::array<std::int32_t, 2>, 16> rows{};
};
// A pixel belongs to the dot when its centre is within the radius. For side 4 the top row becomes
// {1, 3}, its corners cut, and the second row {0, 4}.
Sprite sprite(int s) {
    Sprite sp;
    const double r = s / 2.0;
    for (int j = 0; j < s && j < 16; ++j) {
        int a = s, b = 0;
        for (int i = 0; i < s; ++i) {
            const double dx = i + 0.5 - r, dy = j + 0.5 - r;
            if (dx * dx + dy * dy <= r * r) a = std::min(a, i), b = std::max(b, i + 1);
        }
        sp.rows[std::size_t(j)] = {a, std::max(a, b)};
    }
    return sp;
}

std::uint32_t channel(std::uint32_t word, int shift) { return (word >> shift) & 0xFF; }

// The picture's rows in horizontal bands: more bands than cores, so bands beside other work
// still finish soon, and narrow enough that a drag's few changed colours redraw little. Each
// band's columns fall in at most 64 blocks, one bit each: a band redraws only the blocks a
// changed colour reaches (a photo's colours crowd a few bands, a pin's few of their columns).
struct Bands {
    // A height of 800 gives 50 bands of 16 rows; from 1024 rows on there are 64 bands and they
    // grow taller. The block width is rounded up so 64 blocks always span the picture: a width of
    // 1000 gives blocks of 16 columns, of which 63 are used.
    Bands(int height, int width)
        : count(std::size_t(std::clamp(height / 16, 1, 64))), blockWidth(std::max(1, (width + 63) / 64)),
          ofRow(std::size_t(height)), ofColumn(std::size_t(std::max(width, 1))) {
        for (std::size_t band = 0; band < count; ++band)
            for (std::size_t y = first(band, height); y < first(band + 1, height); ++y) ofRow[y] = std::uint32_t(band);
        for (std::size_t x = 0; x < ofColumn.size(); ++x)
            ofColumn[x] = std::uint8_t(std::min(x / std::size_t(blockWidth), std::size_t(63)));
    }
    // Dividing last spreads the leftover rows and makes first(count) equal the height, so bands
    // meet without gaps. A height of 100 has 6 bands starting at 0, 16, 33, 50, 66 and 83.
    std::size_t first(std::size_t band, int height) const { return std::size_t(height) * band / count; }
    // The bands a spot reaches, or none: {1, 0}.
    std::pair<std::uint32_t, std::uint32_t> of(const Spot& s, std::int32_t side, int height) const {
        // The pair {1, 0} makes a caller's loop from first to last run zero times, so undrawn
        // spots need no test there.
        if (s.x == offImage) return {1, 0};
        const std::int32_t last = std::min(s.y + side, std::int32_t(height)) - 1;
        if (last < 0 || s.y >= height) return {1, 0};
        return {ofRow[std::size_t(std::max(s.y, 0))], ofRow[std::size_t(last)]};
    }
    // The blocks of columns a spot reaches (its columns are inside the picture).
    std::uint64_t blocksOf(const Spot& s, std::int32_t side) const {
        if (s.x == offImage || side <= 0) return 0;
        const auto block = [this](std::int32_t x) {
            if (x < 0) return 0;
            return std::size_t(x) < ofColumn.size() ? int(ofColumn[std::size_t(x)]) : int(std::size_t(x) / std::size_t(blockWidth));
        };
        const int from = block(s.x), to = block(s.x + side - 1);
        // Shifting a 64-bit value by 64 is undefined, so the last block gets a full mask of its
        // own. Blocks 2 to 4 give 0b11111 here, and removing the two low bits below leaves
        // 0b11100.
        const std::uint64_t upTo = to >= 63 ? ~std::uint64_t(0) : (std::uint64_t(1) << (to + 1)) - 1;
        return from > 63 ? 0 : upTo & ~((std::uint64_t(1) << from) - 1);
    }
    std::size_t count;
    int blockWidth;
    std::vector<std::uint32_t> ofRow;
    std::vector<std::uint8_t> ofColumn;  // a column's block
};

// Per chunk of spots, the spot numbers in order of each band, of the spots that reach a block
// `wanted` marks in it.
using Lists = std::vector<std::vector<std::uint32_t>>;
// `every` marks all of a band's blocks: a spot in such a band needs no look at its columns.
std::vector<Lists> sortedIntoBands(const std::vector<Spot>& spots, bool ownSize, const Bands& bands, int height,
                                   const std::vector<std::uint64_t>& wanted, std::uint64_t every, int threads = 0) {
    // Each chunk fills its own lists, so no lock is needed. Reading them chunk by chunk yields
    // ascending spot numbers within a band, the order a single pass would have.
    std::vector<Lists> chunks(projectChunks, Lists(bands.count));
    parallelFor(projectChunks, [&](std::size_t chunk) {
        const std::size_t per = (spots.size() + projectChunks - 1) / projectChunks;
        Lists& lists = chunks[chunk];
        for (std::size_t k = chunk * per; k < std::min(spots.size(), (chunk + 1) * per); ++k) {
            // Dots carry their own side; the haze and reference blocks are 2 wide throughout.
            const std::int32_t side = ownSize ? spots[k].size : 2;
            const auto [from, to] = bands.of(spots[k], side, height);
            std::optional<std::uint64_t> blocks;
            // A spot across a border is listed in each band it touches, and each band later paints
            // just its own rows.
            for (std::uint32_t b = from; b <= to; ++b) {
                const std::uint64_t w = wanted[b];
                if (w == 0) continue;
                // The column mask is worked out at most once per spot, and not at all when the
                // bands it reaches are wholly wanted.
                if (w != every && !blocks) blocks = bands.blocksOf(spots[k], side);
                if (w == every || (w & *blocks)) lists[b].push_back(std::uint32_t(k));
            }
        }
    });
    return chunks;
}

// The ghost's word for each count of hits (alpha 0, 10 … 60), before any map.
std::array<std::uint32_t, 7> ghostWords() {
    // The grey is already multiplied by alpha, at 0.8 of it: one hit gives alpha 10 and channels
    // of 8.
    std::array<std::uint32_t, 7> w{};
    for (std::uint32_t n = 1; n < 7; ++n) {
        const std::uint32_t na = 10 * n, grey = std::uint32_t(0.8 * na);
        w[n] = (na << 24) | (grey << 16) | (grey << 8) | grey;
    }
    return w;
}

// The colours before as a haze and the reference's in amber, over clear pixels.
std::vector<std::uint32_t> backdropOf(const std::vector<Vec3>* before, const VolumeProjection& proj, int width,
                                      int height, const ReferenceCloud* reference, const Bands& bands) {
    std::vector<Spot> ghost;
    // Every second colour is enough for the haze. The spot's colour stays 0 because the paint step
    // below works out the word from the hits.
    if (before) ghost = blocks(before->size(), 2, proj, width, height, *before, [](std::size_t) { return 0u; });
    std::vector<Spot> amber;
    if (reference) {
        const auto tint = [reference](std::size_t i) {
            // A reference with fewer display colours than samples falls back to white for the
            // rest.
            const std::uint32_t c = i < reference->rgb.size() ? reference->rgb[i] : 0xFFFFFFFFu;
            const std::uint32_t t[3] = {255, 170, 40};
            std::uint32_t word = 150u << 24;
            for (int k = 0; k < 3; ++k) {
                // Six parts own colour to four parts amber, then multiplied by the alpha of 150.
                // White becomes 255, 221, 169 and is stored as 150, 130, 99.
                const std::uint32_t v = (6 * channel(c, 8 * k) + 4 * t[k]) / 10;
                word |= (v * 150 / 255) << (8 * k);
            }
            return word;
        };
        amber = blocks(reference->labs.size(), 1, proj, width, height, reference->labs, tint);
    }
    // Starts zeroed, that is clear; the haze counts its hits up from this alpha of 0.
    std::vector<std::uint32_t> px(std::size_t(width) * std::size_t(height));
    const std::vector<std::uint64_t> all(bands.count, ~std::uint64_t(0));
    const std::vector<Lists> ghostIn = sortedIntoBands(ghost, false, bands, height, all, all[0]);
    const std::vector<Lists> amberIn = sortedIntoBands(amber, false, bands, height, all, all[0]);
    const std::array<std::uint32_t, 7> greys = ghostWords();
    // Bands share no rows, so the threads write separate pixels. Within a band the haze must come
    // first, because the amber paints over it.
    parallelFor(bands.count, [&](std::size_t band) {
        const std::int32_t y0 = std::int32_t(bands.first(band, height)), y1 = std::int32_t(bands.first(band + 1, height));
        // Each two-by-two spot of `spots` listed for this band, pixel by pixel within the band.
        const auto eachSpotPixel = [&](const std::vector<Lists>& lists, const std::vector<Spot>& spots, auto&& paint) {
            for (const Lists& chunk : lists)
                for (std::uint32_t k : chunk[band]) {
                    const Spot& spot = spots[k];
                    for (std::int32_t y = std::max(spot.y, y0); y <= spot.y + 1 && y < y1; ++y)
                        for (std::int32_t x = spot.x; x <= spot.x + 1; ++x)
                            paint(px[std::size_t(y) * std::size_t(width) + std::size_t(x)], spot);
                }
        };
        eachSpotPixel(ghostIn, ghost, [&greys](std::uint32_t& w, const Spot&) {
            // The alpha doubles as the hit counter: 20 means two hits, so the next word is number
            // 3. At 60 the haze stops thickening.
            const std::uint32_t a = w >> 24;
            if (a >= 60) return;
            w = greys[a / 10 + 1];
        });
        eachSpotPixel(amberIn, amber, [](std::uint32_t& w, const Spot& r) {
            // Haze reaches 60 at most and gives way; an amber pixel already has 150, so the first
            // reference colour there stays.
            if ((w >> 24) < 150) w = r.colour;
        });
    });
    return px;
}

// The dot of colour i, its colour not yet mapped; off when it is not drawn.
struct DotMaker {
    const ColorCloud& cloud;
    const VolumeProjection& proj;
    const GamutHull* hull;
    int width, height, d, flaggedSize;
    // Returns the unmapped colour so that the caller can send many through the map in one call. It
    // changes nothing shared and may run on several threads.
    Spot operator()(std::size_t i) const {
        if (!finiteLab(cloud.after[i])) return {};
        const Projected p = proj.project(cloud.after[i]);
        std::int32_t x, y;
        if (!proj.keeps(p) || !screen(p, x, y)) return {};
        // A colour outside the hull gets a larger dot, and below its own colour is mixed three to
        // seven with red.
        const bool outside = hull && hull->isOutside(cloud.after[i]);
        const int s = outside ? flaggedSize : d;
        const std::int32_t left = x - s / 2, top = y - s / 2;
        // A dot that would cross an edge is dropped whole, which lets the painting index its
        // columns without checking the picture's width.
        if (left < 0 || left + s >= width || top < 0 || top + s >= height) return {};
        const double t = (p.depth + 1.4) / 2.8;
        // Farther dots are darker: full brightness up to depth −1.4, 214 at depth 0, and 173 from
        // depth 1.4 on.
        const std::uint32_t shade = t <= 0 ? 255u : std::uint32_t(255 * (1 - 0.32 * std::min(t, 1.0)));
        const std::uint32_t c = i < cloud.afterRGB.size() ? cloud.afterRGB[i] : 0xFFFFFFFFu;
        std::uint32_t word = 0xFF000000u;
        for (int k = 0; k < 3; ++k) {
            std::uint32_t v = channel(c, 8 * k) * shade / 255;
            if (outside) {
                const std::uint32_t red[3] = {255, 31, 46};
                v = (3 * v + 7 * red[k]) / 10;
            }
            word |= v << (8 * k);
        }
        return {left, top, float(p.depth), word, s};
    }
};

// The colours of the dots numbered in `which` through the map, in place.
void mapColours(std::vector<Spot>& dots, const std::vector<std::uint32_t>& which, const VolumeCanvas::MapWords& map) {
    // The colours are packed together for one call and written back by position, so the map has to
    // keep their order. Callers pass just freshly made dots, since one that was mapped before
    // would be changed twice.
    if (!map || which.empty()) return;
    std::vector<std::uint32_t> words(which.size());
    for (std::size_t k = 0; k < which.size(); ++k) words[k] = dots[which[k]].colour;
    map(words);
    for (std::size_t k = 0; k < which.size(); ++k) dots[which[k]].colour = words[k];
}

// Compares bytes, so a damaged colour equals itself and is not taken as changed on each draw. The
// test for 0 comes first to keep null pointers of empty arrays away from memcmp.
bool sameBits(const void* a, const void* b, std::size_t bytes) { return bytes == 0 || std::memcmp(a, b, bytes) == 0; }

}  // namespace

// Grows with the shorter side and the root of the zoom: 600 pixels give 2, 1200 give 4, and 1200
// at zoom 4 give 9. A result that is not finite counts as 2. The cap of 15 keeps the larger
// flagged dot, at most 16, distinct from a plain one.
int VolumeRenderer::dotSize(int width, int height, double zoom) {
    const double d = std::round(std::min(width, height) / 600.0 * 2.2 * std::sqrt(std::max(zoom, 0.0)));
    return std::clamp(int(std::isfinite(d) ? d : 2), 2, 15);
}

// Tells whether the kept backdrop and dots still fit this view. The colours after may differ, as
// draw updates those one by one, but their counts must match because dots are kept by colour
// number.
bool VolumeCanvas::holds(const ColorCloud& cloud, const VolumeCamera& camera, bool ghost, int width, int height,
                          const ReferenceCloud* reference, const GamutHull* hull, bool mapped,
                          std::uint64_t mapKey) const {
    if (!key_) return false;
    const Key& k = *key_;
    if (!(k.camera == camera) || k.width != width || k.height != height || k.ghost != ghost || k.mapped != mapped ||
        k.mapKey != mapKey)
        return false;
    // The colours before matter just when the haze shows. If sameAs fails, equal contents still
    // count as a match.
    if (ghost && !k.before.sameAs(cloud.before) &&
        !(k.before.size() == cloud.before.size() &&
          sameBits(k.before.data(), cloud.before.data(), k.before.size() * sizeof(Vec3))))
        return false;
    // Compared by content with the key's own copies, since the caller may have changed the object
    // behind the same pointer.
    if (bool(k.reference) != bool(reference) || (reference && !(*k.reference == *reference))) return false;
    if (bool(k.hull) != bool(hull) || (hull && !(*k.hull == *hull))) return false;
    return after_.size() == cloud.after.size() && afterRGB_.size() == cloud.afterRGB.size();
}

// Brings the picture up to date and returns false when there is nothing to draw. It either
// rebuilds everything or replaces the changed dots, and both ways fill dirty, one block mask per
// band, from which the shared last part repaints. mapKey must change whenever the map's effect
// does, as the map itself cannot be compared.
bool VolumeCanvas::draw(const ColorCloud& cloud, const VolumeCamera& camera, bool showBefore, int width, int height,
                         const ReferenceCloud* reference, const GamutHull* hull, const MapWords& map,
                         std::uint64_t mapKey, const CloudChanges* since) {
    if (width <= 4 || height <= 4 || cloud.after.empty()) {
        key_.reset();
        redrawnBlocks_.clear();
        return false;
    }
    const bool ghost = showBefore && cloud.before.size() == cloud.after.size();
    const VolumeProjection proj(camera, Size{double(width), double(height)});
    const int d = VolumeRenderer::dotSize(width, height, camera.zoom);
    const DotMaker dotOf{cloud, proj, hull, width, height, d, std::min(d + 2, 16)};
    const Bands bands(height, width);
    // The mask of the blocks this width really has: 100 columns make blocks of 2 and set 50 bits.
    const std::uint64_t every = bands.blocksOf(Spot{0, 0, 0, 0, width}, width);
    const std::size_t n = cloud.after.size();
    std::vector<std::uint64_t> dirty(bands.count, 0);
    bool fresh = false;  // the picture holds the layers under the dots, whole
    // A step that changed few colours runs on this thread alone: beside a render, a piece
    // taken up by one of its busy threads would hold the whole drawing back.
    int threads = 0;

    if (!holds(cloud, camera, ghost, width, height, reference, hull, bool(map), mapKey)) {
        // Dropped before the rebuild and set again at its end, so an exception in between cannot
        // leave a half-built state that holds() would accept.
        key_.reset();
        std::vector<std::uint32_t> under = backdropOf(ghost ? &cloud.before.values() : nullptr, proj, width, height, reference, bands);
        // The backdrop is kept already mapped, so later partial redraws copy it as it is.
        if (map) map(under);
        fresh = true;
        if (remembers_) {
            backdrop_ = std::move(under);
            // Two copies are needed: the picture receives the dots, while the backdrop stays clean
            // for erasing them. A canvas that does not remember gives its one buffer away.
            picture_.pixels = backdrop_;
        } else {
            backdrop_.clear();
            picture_.pixels = std::move(under);
        }
        dots_.assign(n, Spot{});
        std::vector<std::vector<std::uint32_t>> shown(projectChunks);
        parallelFor(projectChunks, [&](std::size_t chunk) {
            const std::size_t per = (n + projectChunks - 1) / projectChunks;
            for (std::size_t i = chunk * per; i < std::min(n, (chunk + 1) * per); ++i) {
                dots_[i] = dotOf(i);
                if (dots_[i].x != offImage) shown[chunk].push_back(std::uint32_t(i));
            }
        });
        std::vector<std::uint32_t> which;
        for (const auto& part : shown) which.insert(which.end(), part.begin(), part.end());
        mapColours(dots_, which, map);
        std::fill(dirty.begin(), dirty.end(), every);
        picture_.width = width;
        picture_.height = height;
        if (remembers_) {
            Key k;
            k.camera = camera;
            k.width = width;
            k.height = height;
            k.ghost = ghost;
            if (ghost) k.before = cloud.before;
            if (reference) k.reference = *reference;
            if (hull) k.hull = *hull;
            k.mapped = bool(map);
            k.mapKey = mapKey;
            key_ = std::move(k);
            after_ = cloud.after;
            afterRGB_ = cloud.afterRGB;
        }
    } else if (!(after_.sameAs(cloud.after) && afterRGB_.sameAs(cloud.afterRGB))) {
        // Only the colours that changed are placed again; the bands they leave or reach are
        // drawn again. The samples a maker's list leaves out kept their colours.
        const bool listed = since && after_.sameAs(since->after) && afterRGB_.sameAs(since->afterRGB);
        // The list is used when it starts from the very colours held here; otherwise each colour
        // is compared.
        const std::size_t count = listed ? since->samples.size() : n;
        // With 80,000 colours, a list of up to 10,000 stays on this thread. A comparison of all
        // colours goes parallel.
        if (count <= n / 8) threads = 1;
        const Vec3 *was = after_.data(), *now = cloud.after.data();
        const std::uint32_t *wasRGB = afterRGB_.data(), *nowRGB = cloud.afterRGB.data();
        const std::size_t rgbs = afterRGB_.size();
        std::vector<std::vector<std::pair<std::uint32_t, Spot>>> changed(projectChunks);
        // One set of masks per chunk, merged afterwards, since several chunks may mark the same
        // band.
        std::vector<std::vector<std::uint64_t>> dirtyOf(projectChunks, std::vector<std::uint64_t>(bands.count, 0));
        parallelFor(projectChunks, [&](std::size_t chunk) {
            const std::size_t per = (count + projectChunks - 1) / projectChunks;
            for (std::size_t k = chunk * per; k < std::min(count, (chunk + 1) * per); ++k) {
                const std::size_t i = listed ? since->samples[k] : k;
                // Skips list entries beyond the cloud and colours whose position and display
                // colour are both unchanged.
                if (i >= n || (sameBits(&was[i], &now[i], sizeof(Vec3)) && (i >= rgbs || wasRGB[i] == nowRGB[i])))
                    continue;
                const Spot before = dots_[i], spot = dotOf(i);
                // The old place has to be erased and the new one painted, so both are marked; a
                // place that is off marks nothing.
                for (const Spot& s : {before, spot}) {
                    const auto [from, to] = bands.of(s, s.size, height);
                    const std::uint64_t blocks = bands.blocksOf(s, s.size);
                    for (std::uint32_t b = from; b <= to; ++b) dirtyOf[chunk][b] |= blocks;
                }
                changed[chunk].push_back({std::uint32_t(i), spot});
            }
        }, threads);
        // Has to wait until the loop is done, because was and wasRGB point into the old values.
        after_ = cloud.after;
        afterRGB_ = cloud.afterRGB;
        std::vector<std::uint32_t> which;
        for (const auto& part : changed)
            for (const auto& [i, spot] : part) {
                // Stored even when the dot is now off, or its old place would be painted again;
                // just the visible ones need the map.
                dots_[i] = spot;
                if (spot.x != offImage) which.push_back(i);
            }
        mapColours(dots_, which, map);
        for (const auto& part : dirtyOf)
            for (std::size_t b = 0; b < bands.count; ++b) dirty[b] |= part[b];
    }

    const Sprite round = sprite(d), roundFlagged = sprite(std::min(d + 2, 16));
    std::vector<std::size_t> todo;
    std::size_t blocksRedrawn = 0;
    for (std::size_t b = 0; b < bands.count; ++b)
        if ((dirty[b] &= every)) todo.push_back(b), blocksRedrawn += std::size_t(std::popcount(dirty[b]));
    // Blocks redrawn, then the blocks of the whole picture, so the two can be set in proportion.
    redrawn_ = {blocksRedrawn, std::size_t(std::popcount(every)) * bands.count};
    redrawnBlocks_ = dirty;
    blockWidth_ = bands.blockWidth;
    bandRows_.resize(bands.count + 1);
    // One more entry than bands: band b covers the rows from bandRows_[b] up to bandRows_[b + 1],
    // and the last entry is the height.
    for (std::size_t b = 0; b <= bands.count; ++b) bandRows_[b] = int(bands.first(b, height));
    if (todo.empty()) return true;
    // Sorts the unchanged dots too. Restoring the backdrop wipes every dot in a dirty block, so
    // its neighbours must be painted again.
    const std::vector<Lists> dotsIn = sortedIntoBands(dots_, true, bands, height, dirty, every, threads);
    parallelFor(todo.size(), [&](std::size_t t) {
        const std::size_t band = todo[t];
        const std::uint64_t blocks = dirty[band];
        const std::int32_t y0 = std::int32_t(bands.first(band, height)), y1 = std::int32_t(bands.first(band + 1, height));
        std::uint32_t* px = picture_.pixels.data();
        const std::size_t base = std::size_t(y0) * std::size_t(width);
        // The columns redrawn, as runs of blocks; only their pixels are written.
        std::vector<std::pair<std::int32_t, std::int32_t>> runs;
        for (int k = 0; k < 64;) {
            if (!(blocks >> k & 1)) {
                ++k;
                continue;
            }
            int e = k;
            while (e < 64 && (blocks >> e & 1)) ++e;
            // The last block may reach past the right edge and is cut there. Marked blocks 1 and 2
            // of width 10 become the run from 10 up to 30.
            const std::int32_t from = std::min(k * bands.blockWidth, width), to = std::min(e * bands.blockWidth, width);
            if (from < to) runs.push_back({from, to});
            k = e;
        }
        const bool whole = runs.size() == 1 && runs[0] == std::pair<std::int32_t, std::int32_t>{0, width};
        // A rebuilt picture already holds the clean backdrop. A canvas that does not remember
        // never sets its key, always rebuilds and so never reads its empty backdrop_ here.
        if (!fresh)
            for (std::int32_t y = y0; y < y1; ++y)
                for (const auto& [from, to] : runs)
                    std::copy(backdrop_.begin() + std::ptrdiff_t(std::size_t(y) * std::size_t(width) + std::size_t(from)),
                              backdrop_.begin() + std::ptrdiff_t(std::size_t(y) * std::size_t(width) + std::size_t(to)),
                              px + std::size_t(y) * std::size_t(width) + std::size_t(from));
        // Covers this band alone and starts at infinity, so the first dot on a pixel wins. Depths
        // are not kept between draws, which works because a redrawn block gets all its dots again.
        std::vector<float> depth(std::size_t(y1 - y0) * std::size_t(width), std::numeric_limits<float>::infinity());
        for (const Lists& chunk : dotsIn)
            for (std::uint32_t k : chunk[band]) {
                const Spot& s = dots_[k];
                const Sprite& sp = s.size == d ? round : roundFlagged;
                // The dot's pixels in the columns [lo, hi).
                const auto paint = [&](std::int32_t lo, std::int32_t hi) {
                    for (std::int32_t y = std::max(s.y, y0); y < s.y + s.size && y < y1; ++y) {
                        const auto& span = sp.rows[std::size_t(y - s.y)];
                        const std::size_t row = std::size_t(y) * std::size_t(width) + std::size_t(s.x);
                        float* z = depth.data() + (row - base);
                        // Cuts the circle's row to the run, counted from the dot's left edge.
                        // Pixels outside the run keep their old content and must not be touched.
                        const std::int32_t from = std::max(span[0], lo - s.x), to = std::min(span[1], hi - s.x);
                        for (std::int32_t i = from; i < to; ++i)
                            if (s.depth < z[i]) {
                                // The nearer dot wins, and at equal depth the lower number stays
                                // because the test is strict. Partial and full redraws therefore
                                // agree.
                                z[i] = s.depth;
                                px[row + std::size_t(i)] = s.colour;
                            }
                    }
                };
                // With the full width marked, one call per dot does, as dots lie wholly inside the
                // picture.
                if (whole) paint(s.x, s.x + s.size);
                else
                    for (const auto& [from, to] : runs)
                        if (from < s.x + s.size && to > s.x) paint(std::max(from, s.x), std::min(to, s.x + s.size));
            }
    }, threads);
    return true;
}

std::optional<VolumePicture> VolumeRenderer::render(const ColorCloud& cloud, const VolumeCamera& camera,
                                                    bool showBefore, int width, int height,
                                                    const ReferenceCloud* reference, const GamutHull* hull) {
    // A single picture needs no memory, so this canvas keeps no copies and hands its buffer over
    // at the end.
    VolumeCanvas drawing(false);
    if (!drawing.draw(cloud, camera, showBefore, width, height, reference, hull)) return std::nullopt;
    return drawing.takePicture();
}

DisplayColour VolumeRenderer::color(const std::array<double, 3>& lch, double opacity) {
    const Vec3 rgb = CS::fromOKLab(volumeLab(lch));
    DisplayColour out;
    // A channel that is not finite becomes 0, and colours beyond the range are clipped channel by
    // channel, which can shift their hue.
    const auto enc = [](double x) { return std::isfinite(x) ? std::clamp(CS::toEncoded(x), 0.0, 1.0) : 0.0; };
    out.red = enc(rgb[0]);
    out.green = enc(rgb[1]);
    out.blue = enc(rgb[2]);
    out.opacity = opacity;
    return out;
}

}  // namespace k58
