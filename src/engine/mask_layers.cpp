#include "engine/mask_layers.h"

#include "colour/color_pipeline.h"
#include "colour/color_space.h"
#include "colour/colour_sources.h"
#include "colour/lut_builder.h"
#include "edit/edit_settings.h"
#include "engine/brush_mask.h"
#include "engine/colour_band_loops.h"
#include "engine/cubes.h"
#include "engine/mask_layers_loops.h"
#include "engine/mask_mix_lanes.h"
#include "engine/mask_mix_lanes_impl.h"
#include "engine/geometry.h"
#include "engine/mask_coords.h"
#include "engine/guided_refine.h"
#include "engine/tone.h"
#include "platform/blur_plan.h"
#include "platform/filters.h"
#include "platform/parallel.h"
#include "platform/plane.h"
#include "platform/pixel_maths.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <limits>

#include <QImage>
#include <QString>

namespace k58 {

namespace {

using Kind = MaskPart::Kind;

inline float unitClamp(float v) { return v > 0 ? (v < 1 ? v : 1) : 0; }  // NaN gives 0
inline float smooth(float lo, float hi, float x) {
    if (!(hi > lo)) return x < lo ? 0.0f : 1.0f;
    const float t = unitClamp((x - lo) / (hi - lo));
    return t * t * (3 - 2 * t);
}
inline void grey(float* px, float v) {
    px[0] = px[1] = px[2] = v;
    px[3] = 1;
}

// A luminance band's selection of runs of pixels (lumaRange's).
struct LumaBand {
    mask_layers_loops::LumaBand b;
    // Lumas whose cube root certainly falls short of lo − soft (selecting 0), within [lo, hi]
    // (1) or beyond hi + soft (0), where both smoothsteps are held at 0 or 1: those bits with no
    // cube root taken. A margin of 10⁻⁴ keeps them clear of the root's rounding; any other luma
    // (a NaN among them) is worked out.
    static LumaBand of(float lo, float hi, float soft, bool direct) {
        LumaBand band{{lo, hi, soft, direct, -1, 1, -1, std::numeric_limits<float>::infinity()}};
        if (direct) return band;
        mask_layers_loops::LumaBand& b = band.b;
        constexpr double margin = 1e-4;
        auto cube = [](float v) { return double(v) * v * v; };
        const float a = lo - soft, c = hi + soft;
        if (a > 0) b.shortOf = float(cube(a) * (1 - margin));
        if (hi > 0 && hi >= lo) {
            b.inFrom = lo > 0 ? float(cube(lo) * (1 + margin)) : -1.0f;
            b.inTo = float(cube(hi) * (1 - margin));
        }
        if (c > 0 && std::isfinite(c)) b.beyond = float(cube(c) * (1 + margin));
        return band;
    }
    void run(const float* px, float* out, std::size_t n) const { mask_layers_loops::lumaBand(px, out, n, b); }
};

// A colour range's selection of one pixel (colourRange's) by libm, one pixel at a time.
struct ExactColourBand {
    double l, c, h, inner, hueWidth, chromaWidth, lightWidth;
    float operator()(const float* px) const {
        const Vec3 lab = CS::toOKLab({std::max(px[0], 0.0f), std::max(px[1], 0.0f), std::max(px[2], 0.0f)});
        const double C = std::hypot(lab[1], lab[2]);
        double H = std::atan2(lab[2], lab[1]) * 180 / M_PI;
        double m = std::fmod(H - h + 540, 360);
        if (m < 0) m += 360;
        const double dh = std::fabs(m - 180);
        const double hf = std::min(1.0, std::min(C, c) / 0.05);
        const double d = std::sqrt(std::pow(dh * hf / hueWidth, 2) + std::pow((C - c) / chromaWidth, 2) +
                                   std::pow((lab[0] - l) / lightWidth, 2));
        return 1 - smooth(float(inner), 1, float(d));
    }
};

// A colour range's selection of runs of pixels: the vector kernel, or the exact form for a pick
// it does not take (a chroma below 0, which no picked colour has; a value that is not a number;
// a feather with no span).
struct ColourBand {
    ExactColourBand exact;
    colour_band_loops::Pick pick{};
    bool vector = false;
    static ColourBand of(double l, double c, double h, double inner, double hueWidth, double chromaWidth,
                         double lightWidth) {
        ColourBand b{{l, c, h, inner, hueWidth, chromaWidth, lightWidth}};
        const double scales[] = {180 / M_PI / hueWidth, 1 / chromaWidth, 1 / lightWidth};
        b.vector = std::isfinite(l) && std::isfinite(h) && std::isfinite(c) && c >= 0 && std::isfinite(inner) &&
                   1 > float(inner) && std::all_of(std::begin(scales), std::end(scales), [](double v) { return std::isfinite(v); });
        if (b.vector)
            b.pick = {l, c, std::cos(h * M_PI / 180), std::sin(h * M_PI / 180), scales[0], scales[1], scales[2], float(inner),
                      1.0f - float(inner)};
        return b;
    }
    void run(const float* px, float* out, std::size_t n) const {
        if (vector) return colour_band_loops::colourBand(px, out, n, pick);
        for (std::size_t i = 0; i < n; ++i) out[i] = exact(px + 4 * i);
    }
};

// Running a layer's kernels over a gap of this many pixels in what its mask selects costs less
// than starting a new run.
constexpr int bridged = 8;

// A mask of the given size whose every pixel is `f(x + 0.5, y + 0.5)`, in pixel coordinates.
template <class F> Image generated(Extent extent, F f) {
    Image out = Image::uninitialised(extent);
    float* data = out.mutableData();
    const int w = extent.width;
    parallelFor(std::size_t(extent.height), [&](std::size_t y) {
        float* row = data + y * std::size_t(w) * 4;
        for (int x = 0; x < w; ++x) grey(row + 4 * x, f(x + 0.5, double(y) + 0.5));
    });
    return out;
}

bool isFound(Kind k) {
    return k == Kind::subject || k == Kind::people || k == Kind::background || k == Kind::sky || k == Kind::depth;
}
bool onVideo(Kind k) { return k == Kind::linear || k == Kind::radial || k == Kind::colour || k == Kind::luminance; }

// The mask carried through the edit's geometry as the picture was, then to the picture's size.
Image carried(const Image& raw, const LayerContext& ctx) {
    const Extent source{int(std::lround(ctx.size.width)), int(std::lround(ctx.size.height))};
    return fittedMask(raw, source, ctx.crop, ctx.applyCrop, ctx.extent);
}

// A drawn part's raster size: the source's, at most the picture's long edge times two, since
// nothing finer survives the fitting (the preview renders from a base smaller than its source).
Extent drawSize(const LayerContext& ctx) {
    const Extent source{std::max(1, int(std::lround(ctx.size.width))), std::max(1, int(std::lround(ctx.size.height)))};
    const double cap = std::max(ctx.extent.longEdge() * 2.0, 64.0);
    return source.longEdge() > cap ? fitLongEdge(source, cap) : source;
}

void debugDump(const Image& mask, Kind kind) {
    const char* folder = std::getenv("QUILLFERN_DEBUG_MASKS");
    if (!folder || !*folder || mask.empty()) return;
    const Image flat = mask.flattened();
    QImage out(flat.width(), flat.height(), QImage::Format_RGBA8888);
    const float* px = flat.data();
    for (int y = 0; y < flat.height(); ++y) {
        uchar* row = out.scanLine(y);
        for (int x = 0; x < flat.width(); ++x, px += 4) {
            const uchar v = uchar(std::lround(unitClamp(px[0]) * 255));
            row[4 * x] = row[4 * x + 1] = row[4 * x + 2] = v;
            row[4 * x + 3] = 255;
        }
    }
    const auto path = std::filesystem::path(folder) / ("part-" + std::string(rawValue(kind)) + ".png");
    out.save(QString::fromStdString(path.string()), "PNG");  // a write error is dropped
}

ColourBand colourBandOf(const MaskPart& part) {
    const double inner = part.feather <= 0 ? 0.95 : 0.95 * (1 - std::min(part.feather, 100.0) / 100);
    return ColourBand::of(part.l, part.c, part.h, inner, std::max(part.hueWidth, 1.0), std::max(part.chromaWidth, 0.005),
                          std::max(part.lightWidth, 0.01));
}
LumaBand lumaBandOf(const MaskPart& part) {
    return LumaBand::of(float(part.low / 100), float(part.high / 100), float(Masks::bandSoftness(part.feather)), false);
}
// A band's selections are worked out this many pixels at a time, before any is written.
constexpr std::size_t bandChunk = 256;

// Written straight into a mask of its own from the picture's pixels: a kernel on the picture
// would first copy them all into the mask's buffer, only to write over them.
template <class Band> Image bandMask(const Image& picture, Band band) {
    const Image flat = picture.flattened();
    if (flat.empty()) return flat;
    Image out = Image::uninitialised(flat.extent());
    const std::size_t w = std::size_t(flat.width());
    const float* src = flat.data();
    float* dst = out.mutableData();
    parallelFor(std::size_t(flat.height()), [&](std::size_t y) {
        float v[bandChunk];
        for (std::size_t i = 0; i < w; i += bandChunk) {
            const std::size_t k = std::min(bandChunk, w - i);
            const std::size_t at = 4 * (y * w + i);
            band.run(src + at, v, k);
            for (std::size_t j = 0; j < k; ++j) grey(dst + at + 4 * j, v[j]);
        }
    });
    return out;
}

bool readsPixels(const MaskPart& part) { return part.kind == Kind::colour || part.kind == Kind::luminance; }

// Whether a range part taking away from or narrowing what the parts before it selected can be
// worked out only where they select anything: the part's mask is the picture's size, as made.
bool rangeCombinable(const MaskPart& part, const Image& picture, const LayerContext& ctx) {
    if (!readsPixels(part) || part.mode == MaskPart::Mode::add) return false;
    if (ctx.extent.empty() || picture.empty() || picture.extent() != ctx.extent) return false;
    const char* debug = std::getenv("QUILLFERN_DEBUG_MASKS");
    return !debug || !*debug;
}

// `acc` taken away from (x·(1 − y)) or narrowed (x·y) by a band's selection y of the picture, the
// band judged only where x is above 0: elsewhere either gives 0 whatever y is (0…1), the bits of
// combinedMasks with the band's whole mask.
template <class Band>
Image combinedWithBand(const Image& acc, const Image& picture, Band band, bool invert, MaskPart::Mode mode) {
    const bool subtract = mode == MaskPart::Mode::subtract;
    return acc.combined(picture, [band, invert, subtract](float* px, const float* p, std::size_t n) {
        float v[bandChunk];
        for (std::size_t i = 0; i < n; i += bandChunk) {
            const std::size_t k = std::min(bandChunk, n - i);
            float* q = px + 4 * i;
            bool any = false;
            for (std::size_t j = 0; j < k; ++j) any |= unitClamp(q[4 * j]) != 0;
            if (any) band.run(p + 4 * i, v, k);
            for (std::size_t j = 0; j < k; ++j) {
                const float x = unitClamp(q[4 * j]);
                if (x == 0) {
                    grey(q + 4 * j, 0);
                    continue;
                }
                float m = v[j];
                if (invert) m = 1 - unitClamp(m);
                const float y = unitClamp(m);
                grey(q + 4 * j, subtract ? x * (1 - y) : x * y);
            }
        }
    });
}

Image combinedWithRange(const Image& acc, const MaskPart& part, const Image& picture) {
    if (part.kind == Kind::colour) return combinedWithBand(acc, picture, colourBandOf(part), part.invert, part.mode);
    return combinedWithBand(acc, picture, lumaBandOf(part), part.invert, part.mode);
}

std::optional<Image> rawPartMask(const MaskPart& part, const Image& picture, const LayerContext& ctx) {
    switch (part.kind) {
        case Kind::subject: {
            std::optional<Image> acc;
            for (int i : part.instances) {
                if (i < 0 || std::size_t(i) >= ctx.instances.size()) continue;
                const Image& m = ctx.instances[std::size_t(i)];
                acc = acc ? Masks::combinedMasks(*acc, m, MaskPart::Mode::add) : m;
            }
            if (acc) return acc;
            return ctx.subject;
        }
        case Kind::people: return ctx.people;
        case Kind::background:
            if (!ctx.subject) return std::nullopt;
            return Masks::inverted(*ctx.subject);
        case Kind::sky: return ctx.sky;
        case Kind::brush: {
            if (part.strokes.empty()) return std::nullopt;
            BrushLayer layer;
            layer.strokes = part.strokes;
            layer.feather = part.feather;
            layer.exposure = layer.saturation = layer.warmth = 0;
            Image m = brushMask(layer, drawSize(ctx), nullptr);
            if (m.empty()) return std::nullopt;
            return carried(m, ctx);
        }
        case Kind::linear: {
            const Extent size = drawSize(ctx);
            const Size px{double(size.width), double(size.height)};
            const Point a = unitToPixel(part.p0, px), b = unitToPixel(part.p1, px);
            const double dx = b.x - a.x, dy = b.y - a.y, len2 = dx * dx + dy * dy;
            Image m = generated(size, [&](double x, double y) {
                if (!(len2 > 0)) return (x - a.x) * dx + (y - a.y) * dy <= 0 ? 1.0f : 0.0f;
                const float t = float(((x - a.x) * dx + (y - a.y) * dy) / len2);
                return 1 - smooth(0, 1, t);
            });
            return carried(m, ctx);
        }
        case Kind::radial: {
            const Extent size = drawSize(ctx);
            // Radii are fractions of the source's long edge, drawn in the raster's pixels.
            const double scale = double(size.longEdge()) / std::max(ctx.size.width, ctx.size.height);
            const double L = std::max(ctx.size.width, ctx.size.height) * scale;
            const double R = L * part.ry, r = Masks::radialInner(R, part.feather);
            const double sx = (L * part.rx) / std::max(R, 1.0);
            const Point c = unitToPixel(part.center, {double(size.width), double(size.height)});
            const double th = part.angle * M_PI / 180, co = std::cos(th), si = std::sin(th);
            Image m = generated(size, [&](double x, double y) {
                const double dx = x - c.x, dy = y - c.y;
                // In the ellipse's own axes (turned clockwise on screen by the angle).
                const double u = (dx * co + dy * si) / (sx > 0 ? sx : 1), v = -dx * si + dy * co;
                const double d = std::sqrt(u * u + v * v);
                if (R <= r) return d <= R ? 1.0f : 0.0f;
                return 1 - smooth(float(r), float(R), float(d));
            });
            return carried(m, ctx);
        }
        case Kind::colour: return bandMask(picture, colourBandOf(part));
        case Kind::luminance: return bandMask(picture, lumaBandOf(part));
        case Kind::depth:
            if (!ctx.depth) return std::nullopt;
            return Masks::lumaRange(*ctx.depth, part.near / 100, part.far / 100, Masks::bandSoftness(part.feather), true);
    }
    return std::nullopt;
}

const float* identityMaskLayers(const Image& image) { return image.hasPendingKernels() ? nullptr : image.data(); }

}  // namespace

// ---- the caches ----

struct LayerMaskCache::Entry {
    MaskLayer layer;  // its adjustments and name cleared: they take no part in the mask
    Size size;
    CropSettings crop;
    bool applyCrop = false;
    Extent extent;
    double unit = 1;
    bool isVideo = false;
    std::vector<const float*> found;
    std::uint64_t picture = 0;
    std::vector<MaskLayer> before;  // the layers applied to the picture before this one's mask was made on it
    std::vector<Image> held;  // keeps the found masks' buffers, so their addresses stay theirs
    KeptLayerMask kept;
    std::size_t bytes = 0;    // the mask's pixels and its runs
};

namespace {

MaskLayer maskOnly(const MaskLayer& layer) {
    MaskLayer m = layer;
    m.adjust = LayerAdjust{};
    m.name.clear();
    m.enabled = true;
    return m;
}

bool usesFound(const MaskLayer& layer) {
    return std::any_of(layer.parts.begin(), layer.parts.end(), [](const MaskPart& p) { return isFound(p.kind); });
}

// The found masks' identities, or none when one cannot be told (a mask still pending). They
// count when the layer, or a layer applied to the picture before it, reads them.
std::optional<std::vector<const float*>> foundIdentity(const MaskLayer& layer, const std::vector<MaskLayer>& before,
                                                       const LayerContext& ctx) {
    std::vector<const float*> ids;
    if (!usesFound(layer) && !(Masks::readsPicture(layer) && std::any_of(before.begin(), before.end(), usesFound)))
        return ids;
    if (ctx.foundInputs.empty()) return std::nullopt;
    for (const Image& image : ctx.foundInputs) {
        const float* id = identityMaskLayers(image);
        if (!id && !image.empty()) return std::nullopt;
        ids.push_back(id);
    }
    return ids;
}

bool sameInputs(const LayerMaskCache::Entry& e, const MaskLayer& layer, const LayerContext& ctx,
                const std::vector<const float*>& found, std::uint64_t picture, const std::vector<MaskLayer>& before) {
    return e.picture == picture && e.size == ctx.size && e.crop == ctx.crop && e.applyCrop == ctx.applyCrop && e.extent == ctx.extent &&
           e.unit == ctx.unit && e.isVideo == ctx.isVideo && e.found == found && e.layer == maskOnly(layer) &&
           e.before == before;
}

const std::vector<MaskLayer> noLayers;

std::size_t keptBytes(const KeptLayerMask& kept) {
    std::size_t n = kept.mask ? kept.mask->extent().pixelCount() * 4 * sizeof(float) : 0;
    if (kept.runs)
        n += kept.runs->weights.size() * sizeof(float) + kept.runs->rowStart.size() * sizeof(std::uint32_t) +
             kept.runs->runs.size() * sizeof(std::pair<int, int>) + kept.runs->weightStart.size() * sizeof(std::size_t);
    return n;
}

}  // namespace

std::optional<std::optional<Image>> LayerMaskCache::find(const MaskLayer& layer, const LayerContext& ctx,
                                                         std::optional<std::uint64_t> picture) const {
    if (auto kept = find(layer, ctx, picture, noLayers)) return kept->mask;
    return std::nullopt;
}

std::optional<KeptLayerMask> LayerMaskCache::find(const MaskLayer& layer, const LayerContext& ctx,
                                                  std::optional<std::uint64_t> picture,
                                                  const std::vector<MaskLayer>& before) const {
    const bool reads = Masks::readsPicture(layer);
    if (reads && !picture) return std::nullopt;
    const std::vector<MaskLayer>& chain = reads ? before : noLayers;
    auto found = foundIdentity(layer, chain, ctx);
    if (!found) return std::nullopt;
    const std::uint64_t digest = reads ? *picture : 0;
    std::lock_guard<std::mutex> hold(lock_);
    for (auto it = entries_.begin(); it != entries_.end(); ++it)
        if (sameInputs(**it, layer, ctx, *found, digest, chain)) {
            ++hits_;
            // Found again: the last to go (a layer's kept parts outlive the masks each frame of
            // a drag makes anew).
            entries_.splice(entries_.begin(), entries_, it);
            return entries_.front()->kept;
        }
    return std::nullopt;
}

void LayerMaskCache::store(const MaskLayer& layer, const LayerContext& ctx, const std::optional<Image>& mask,
                           std::optional<std::uint64_t> picture) {
    store(layer, ctx, KeptLayerMask{mask, mask ? Masks::maskRuns(*mask) : nullptr}, picture, noLayers);
}

void LayerMaskCache::store(const MaskLayer& layer, const LayerContext& ctx, const KeptLayerMask& mask,
                           std::optional<std::uint64_t> picture, const std::vector<MaskLayer>& before) {
    const bool reads = Masks::readsPicture(layer);
    if (reads && !picture) return;
    const std::vector<MaskLayer>& chain = reads ? before : noLayers;
    auto found = foundIdentity(layer, chain, ctx);
    if (!found) return;
    auto e = std::make_shared<Entry>();
    e->layer = maskOnly(layer);
    e->size = ctx.size;
    e->crop = ctx.crop;
    e->applyCrop = ctx.applyCrop;
    e->extent = ctx.extent;
    e->unit = ctx.unit;
    e->isVideo = ctx.isVideo;
    e->found = *found;
    e->picture = reads ? *picture : 0;
    e->before = chain;
    if (!found->empty()) e->held = ctx.foundInputs;
    e->kept = mask;
    if (mask.mask) e->kept.mask = mask.mask->flattened();
    e->bytes = keptBytes(e->kept);
    std::lock_guard<std::mutex> hold(lock_);
    // A mask of the same layer made on another picture gives way: while a control before the
    // layer is dragged, each frame's picture is new, and the masks of the frames before would
    // fill the allowance for no later use.
    entries_.remove_if([&](const std::shared_ptr<Entry>& o) {
        const bool same = sameInputs(*o, layer, ctx, *found, reads ? o->picture : e->picture, chain);
        if (same) bytes_ -= o->bytes;
        return same;
    });
    // A mask larger than the whole allowance is not kept (and drives out nothing).
    if (e->bytes > byteCapacity_) return;
    bytes_ += e->bytes;
    entries_.push_front(std::move(e));
    fitAllowance();
}

struct LayerMaskCache::ToneEntry {
    MaskLayer layer;  // its name cleared
    std::vector<MaskLayer> before;
    std::shared_ptr<const Tone::MapAnchor> map;
    std::size_t bytes = 0;
};

namespace {

MaskLayer unnamed(MaskLayer layer) {
    layer.name.clear();
    return layer;
}

}  // namespace

void LayerMaskCache::dropToneMaps() {
    for (const auto& e : toneMaps_) bytes_ -= e->bytes;
    toneMaps_.clear();
    mapsPhoto_ = Image();
}

void LayerMaskCache::fitAllowance() {
    while (toneMaps_.size() > capacity || (bytes_ > byteCapacity_ && !toneMaps_.empty())) {
        bytes_ -= toneMaps_.back()->bytes;
        toneMaps_.pop_back();
    }
    while (!entries_.empty() && (entries_.size() > capacity || bytes_ > byteCapacity_)) {
        bytes_ -= entries_.back()->bytes;
        entries_.pop_back();
    }
}

std::shared_ptr<const Tone::MapAnchor> LayerMaskCache::toneMap(const MaskLayer& layer,
                                                               const std::vector<MaskLayer>& before,
                                                               const Image& photo) {
    if (photo.empty()) return nullptr;
    const MaskLayer key = unnamed(layer);
    std::lock_guard<std::mutex> hold(lock_);
    // A photo only the maps still hold has been let go: so are its maps.
    if (mapsPhoto_.ownsBuffer()) dropToneMaps();
    if (!mapsPhoto_.sharesPixelsWith(photo)) return nullptr;
    for (auto it = toneMaps_.begin(); it != toneMaps_.end(); ++it) {
        const ToneEntry& e = **it;
        if (e.layer == key && e.before == before) {
            toneMaps_.splice(toneMaps_.begin(), toneMaps_, it);
            return toneMaps_.front()->map;
        }
    }
    return nullptr;
}

void LayerMaskCache::keepToneMap(const MaskLayer& layer, const std::vector<MaskLayer>& before, const Image& photo,
                                 std::shared_ptr<const Tone::MapAnchor> map) {
    if (photo.empty() || !map) return;
    auto e = std::make_shared<ToneEntry>();
    e->layer = unnamed(layer);
    e->before = before;
    e->map = std::move(map);
    e->bytes = e->map->bytes();
    std::lock_guard<std::mutex> hold(lock_);
    // Maps are kept of one photo at a time: another's drop them all.
    if (!mapsPhoto_.sharesPixelsWith(photo)) {
        dropToneMaps();
        mapsPhoto_ = photo;
    }
    // The layer's map of an earlier frame gives way, and so does one made beneath other layers.
    toneMaps_.remove_if([&](const std::shared_ptr<ToneEntry>& o) {
        const bool same = o->layer.id == e->layer.id || (o->layer == e->layer && o->before == before);
        if (same) bytes_ -= o->bytes;
        return same;
    });
    if (e->bytes > byteCapacity_) return;
    bytes_ += e->bytes;
    toneMaps_.push_front(std::move(e));
    fitAllowance();
}

std::size_t LayerMaskCache::toneMaps() const {
    std::lock_guard<std::mutex> hold(lock_);
    return toneMaps_.size();
}

std::size_t LayerMaskCache::size() const {
    std::lock_guard<std::mutex> hold(lock_);
    return entries_.size();
}

std::size_t LayerMaskCache::bytes() const {
    std::lock_guard<std::mutex> hold(lock_);
    return bytes_;
}

std::size_t LayerMaskCache::hits() const {
    std::lock_guard<std::mutex> hold(lock_);
    return hits_;
}

std::optional<std::shared_ptr<const ColourCube>> MaskCubeCache::find(const std::string& key) const {
    std::lock_guard<std::mutex> hold(lock_);
    auto it = items_.find(key);
    if (it == items_.end()) return std::nullopt;
    return it->second;
}

void MaskCubeCache::set(const std::string& key, std::shared_ptr<const ColourCube> cube) {
    std::lock_guard<std::mutex> hold(lock_);
    auto it = items_.find(key);
    if (it != items_.end()) {
        it->second = std::move(cube);
        return;
    }
    items_.emplace(key, std::move(cube));
    order_.push_back(key);
    while (order_.size() > capacity) {
        items_.erase(order_.front());
        order_.pop_front();
    }
}

std::size_t MaskCubeCache::size() const {
    std::lock_guard<std::mutex> hold(lock_);
    return items_.size();
}

bool MaskCubeCache::contains(const std::string& key) const {
    std::lock_guard<std::mutex> hold(lock_);
    return items_.count(key) != 0;
}

namespace Masks {

// ---- kernels ----

Image inverted(const Image& mask) {
    return mask.applied([](float* px, std::size_t n) {
        for (std::size_t i = 0; i < n; ++i, px += 4) grey(px, 1 - unitClamp(px[0]));
    });
}

Image combinedMasks(const Image& acc, const Image& m, MaskPart::Mode mode) {
    return acc.combined(m, [mode](float* px, const float* other, std::size_t n) {
        for (std::size_t i = 0; i < n; ++i, px += 4, other += 4) {
            const float x = unitClamp(px[0]), y = unitClamp(other[0]);
            float v = 0;
            switch (mode) {
                case MaskPart::Mode::add: v = std::max(x, y); break;
                case MaskPart::Mode::subtract: v = x * (1 - y); break;
                case MaskPart::Mode::intersect: v = x * y; break;
            }
            grey(px, v);
        }
    });
}

Image lumaRange(const Image& picture, double lo, double hi, double soft, bool direct) {
    return bandMask(picture, LumaBand::of(float(lo), float(hi), float(soft), direct));
}

Image colourRange(const Image& picture, double l, double c, double h, double inner, double hueWidth,
                  double chromaWidth, double lightWidth) {
    return bandMask(picture, ColourBand::of(l, c, h, inner, hueWidth, chromaWidth, lightWidth));
}

float colourRangeExact(const float* px, double l, double c, double h, double inner, double hueWidth, double chromaWidth,
                       double lightWidth) {
    return ExactColourBand{l, c, h, inner, hueWidth, chromaWidth, lightWidth}(px);
}

Image firmed(const Image& mask) {
    return mask.applied([](float* px, std::size_t n) {
        for (std::size_t i = 0; i < n; ++i, px += 4) grey(px, firmMaskValue(px[0]));
    });
}

double bandSoftness(double feather) { return std::max(feather, 1.0) / 100 * 0.15; }
double radialInner(double outer, double feather) {
    return feather > 0 ? outer * (1 - 0.95 * std::min(feather, 100.0) / 100) : outer;
}
double expandRadius(double expand, double unit) { return std::fabs(expand) / 100 * 24 * unit; }
double snapRadius(double snap) { return snap / 100 * 0.025 + 0.003; }

// ---- part and layer masks ----

std::optional<Image> partMask(const MaskPart& part, const Image& picture, const LayerContext& ctx) {
    if (ctx.isVideo && !onVideo(part.kind)) return std::nullopt;
    if (ctx.extent.empty()) return std::nullopt;
    std::optional<Image> m = rawPartMask(part, picture, ctx);
    if (!m || m->empty()) return std::nullopt;
    // A found mask fitted a pixel off, or a drawn one rounded, is brought to the picture's size.
    if (m->extent() != ctx.extent) m = resampleArea(*m, ctx.extent);
    debugDump(*m, part.kind);
    if (part.invert) m = inverted(*m);
    return m;
}

bool readsPicture(const MaskLayer& layer) {
    if (layer.snap > 0) return true;
    return std::any_of(layer.parts.begin(), layer.parts.end(),
                       [](const MaskPart& p) { return p.kind == Kind::colour || p.kind == Kind::luminance; });
}

namespace {

std::uint64_t digestOfRows(Extent extent, const std::vector<std::uint64_t>& rows) {
    std::uint64_t d = (std::uint64_t(extent.width) << 32) ^ std::uint64_t(extent.height);
    for (std::uint64_t r : rows) d = (d ^ r) * 0x100000001B3ull + (d >> 29);
    return d;
}

// The picture with its pending kernels run (in its own buffer when handed over and no other
// value holds it) and, taken from each band of rows as it is written, its digest (as
// pictureDigest): one pass over the pixels, not two.
Image flattenedWithDigest(Image picture, std::uint64_t& digest) {
    if (!picture.hasPendingKernels() || picture.empty()) {
        digest = pictureDigest(picture);
        return picture;
    }
    const Extent e = picture.extent();
    const std::size_t w = std::size_t(e.width);
    std::vector<std::uint64_t> rows(std::size_t(e.height));
    Image out = std::move(picture).flattenedInBands(4, [&](int y0, int y1, const float* px) {
        for (int y = y0; y < y1; ++y) rows[std::size_t(y)] = mask_layers_loops::rowDigest(px + std::size_t(y - y0) * w * 4, w * 4, std::uint64_t(y));
    });
    digest = digestOfRows(e, rows);
    return out;
}

}  // namespace

std::uint64_t pictureDigest(const Image& picture) {
    const Image flat = picture.flattened();
    const std::size_t w = std::size_t(flat.width()), h = std::size_t(flat.height());
    if (w == 0 || h == 0) return 0;
    std::vector<std::uint64_t> rows(h);
    const float* px = flat.data();
    parallelFor(h, [&](std::size_t y) { rows[y] = mask_layers_loops::rowDigest(px + y * w * 4, w * 4, y); });
    return digestOfRows(flat.extent(), rows);
}

namespace {

// A grey mask (red, green and blue the same bits, alpha 1) grown (`expand` > 0) or shrunk
// (< 0) by a disc of that radius, then feathered by `sigma`, on its one channel: the image
// filters work each channel alone, so the values they give it are these, at a quarter of the
// work (the maximum as the minimum of the values negated, which is exact). Their alpha, 1
// throughout, is what the blur makes of 1. A feather the image blur makes on a reduced copy is
// left to it (`feathered` false), the mask grown or shrunk here all the same: a preview a few
// pixels past 1,600 wide takes such a feather. None for a mask that is not such a grey, or
// nothing to do here. Once read, `mask` is let go (left empty) unless none is given.
std::optional<Image> shapedOnPlane(std::optional<Image>& mask, int expand, double sigma, bool& feathered) {
    const Extent e = mask->extent();
    feathered = false;
    if (sigma > 0) {
        sigma = std::min(sigma, double(std::max(e.width, e.height)));
        feathered = blurReduction(e, sigma) == 0;
    }
    if (!feathered) sigma = 0;
    if (expand == 0 && sigma <= 0) return std::nullopt;
    // Flattened in its own buffer where no other value holds it (given back if not a grey).
    Image flat = mask->ownsBuffer() ? std::move(*mask).flattened() : mask->flattened();
    const std::size_t w = std::size_t(e.width);
    Plane plane = Plane::uninitialised(e);
    std::atomic<bool> isGrey{true};
    float sign = expand > 0 ? -1.0f : 1.0f;
    parallelFor(std::size_t(e.height), [&](std::size_t y) {
        const float* px = flat.data() + y * w * 4;
        float* out = plane.row(int(y));
        bool same = true;
        for (std::size_t x = 0; x < w; ++x, px += 4) {
            std::uint32_t bits[4];
            std::memcpy(bits, px, sizeof bits);
            same &= bits[1] == bits[0] && bits[2] == bits[0] && bits[3] == 0x3F800000u;
            out[x] = sign * px[0];
        }
        if (!same) isGrey = false;
    });
    if (!isGrey) {
        mask = std::move(flat);
        return std::nullopt;
    }
    flat = Image();
    mask.reset();
    if (expand != 0) plane = morphologyMinimum(plane, std::abs(expand));
    if (sigma > 0 && sign < 0) {
        // Blurred as the image blur blurs the values themselves: its sums of a run of 0s are +0,
        // which negated back would be −0.
        std::transform(plane.data(), plane.data() + e.pixelCount(), plane.data(), [](float v) { return -v; });
        sign = 1;
    }
    float alpha = 1;
    if (sigma > 0) {
        Plane blurred = Plane::uninitialised(e);
        exactGaussianPlane(plane.data(), blurred.data(), e, w, sigma);
        plane = std::move(blurred);
        // What the blur makes of a picture of 1s, the same at every pixel.
        constexpr int side = 32;
        std::vector<float> ones(side * side, 1.0f), made(side * side);
        exactGaussianPlane(ones.data(), made.data(), {side, side}, side, sigma);
        alpha = made[0];
    }
    Image out = Image::uninitialised(e);
    float* dst = out.mutableData();
    parallelFor(std::size_t(e.height), [&](std::size_t y) {
        const float* v = plane.row(int(y));
        float* px = dst + y * w * 4;
        for (std::size_t x = 0; x < w; ++x, px += 4) {
            px[0] = px[1] = px[2] = sign * v[x];
            px[3] = alpha;
        }
    });
    return out;
}

// The layer's mask on `picture`, which is the picture whose digest is `digest` with the
// layers `before` applied to it in order.
KeptLayerMask layerMaskOn(const MaskLayer& layer, const Image& picture, const LayerContext& ctx,
                          LayerMaskCache* cache, std::optional<std::uint64_t> digest,
                          const std::vector<MaskLayer>& before, bool lookUp = true) {
    if (layer.parts.empty()) return {};
    if (cache && lookUp)
        if (auto kept = cache->find(layer, ctx, digest, before)) return *kept;
    if (ctx.fitFound) {
        LayerContext fitted = ctx;
        fitted.fitFound = nullptr;
        ctx.fitFound(fitted);
        return layerMaskOn(layer, picture, fitted, cache, digest, before, false);
    }
    std::optional<Image> acc;
    auto combine = [&](const MaskPart& part) {
        // A part that takes away from nothing, or narrows nothing, leaves nothing to make.
        if (part.mode != MaskPart::Mode::add && !acc) return;
        if (part.mode != MaskPart::Mode::add && rangeCombinable(part, picture, ctx)) {
            acc = combinedWithRange(*acc, part, picture);
            return;
        }
        std::optional<Image> m = partMask(part, picture, ctx);
        switch (part.mode) {
            case MaskPart::Mode::add:
                if (!m) break;
                acc = acc ? combinedMasks(*acc, *m, part.mode) : std::move(*m);
                break;
            case MaskPart::Mode::subtract:
                if (m) acc = combinedMasks(*acc, *m, part.mode);
                break;
            case MaskPart::Mode::intersect:
                acc = combinedMasks(*acc, m ? *m : Image::constant(ctx.extent, 0, 0, 0, 1), part.mode);
                break;
        }
        // Combined now, in the mask's own buffer, so that the part's buffer is let go before the
        // next part is made: a full-size photo's parts are each as large as the picture. The
        // kernels read only their own pixel, so the bits are those of running them at the end.
        m.reset();
        if (acc && acc->hasPendingKernels() && acc->ownsBuffer()) acc = std::move(*acc).flattened();
    };
    // The parts before the first that reads the picture select the same pixels whatever the
    // picture: while the picture changes beneath the layer (a control before it dragged), they
    // are combined once and kept as the mask of a layer of those parts alone.
    std::size_t from = 0;
    if (cache && readsPicture(layer)) {
        const auto reading = std::find_if(layer.parts.begin(), layer.parts.end(), readsPixels);
        from = std::size_t(reading - layer.parts.begin());
        if (from > 0) {
            MaskLayer head = maskOnly(layer);
            head.parts.assign(layer.parts.begin(), reading);
            head.invert = false;
            head.expand = head.snap = head.feather = 0;
            head.opacity = 100;
            if (auto kept = cache->find(head, ctx, std::nullopt, noLayers)) {
                acc = kept->mask;
            } else {
                for (const MaskPart& part : head.parts) combine(part);
                if (acc) acc = std::move(*acc).flattened();
                cache->store(head, ctx, KeptLayerMask{acc, acc ? maskRuns(*acc) : nullptr}, std::nullopt, noLayers);
            }
        }
    }
    for (std::size_t i = from; i < layer.parts.size(); ++i) combine(layer.parts[i]);
    if (acc) {
        if (layer.invert) acc = inverted(*acc);
        const double grow = expandRadius(layer.expand, ctx.unit);
        const int r = layer.expand != 0 && grow >= 0.5 ? std::max(1, int(std::lround(grow))) : 0;
        const double sigma = layer.feather > 0 ? layer.feather / 100 * 30 * ctx.unit : 0;
        std::optional<Image> onPlane;
        bool feathered = false;
        if (layer.snap <= 0 && acc->extent() == ctx.extent && (r > 0 || sigma > 0))
            onPlane = shapedOnPlane(acc, layer.expand > 0 ? r : -r, sigma, feathered);
        if (onPlane) {
            acc = std::move(onPlane);
            if (!feathered && layer.feather > 0) acc = gaussianBlur(*acc, sigma, EdgeMode::clamp);
        } else {
            if (r > 0) acc = layer.expand > 0 ? morphologyMaximum(*acc, r) : morphologyMinimum(*acc, r);
            if (layer.snap > 0) acc = k58::snapMask(*acc, picture, snapRadius(layer.snap));
            if (acc->extent() != ctx.extent) acc = resampleArea(*acc, ctx.extent);
            if (layer.feather > 0) acc = gaussianBlur(*acc, sigma, EdgeMode::clamp);
        }
        if (layer.opacity < 100) {
            const float o = float(layer.opacity / 100);
            acc = acc->applied([o](float* px, std::size_t n) {
                for (std::size_t i = 0; i < n; ++i, px += 4) grey(px, unitClamp(px[0]) * o);
            });
        }
        acc = std::move(*acc).flattened();
    }
    KeptLayerMask kept{acc, acc ? maskRuns(*acc) : nullptr};
    if (cache) cache->store(layer, ctx, kept, digest, before);
    return kept;
}

}  // namespace

std::optional<Image> layerMask(const MaskLayer& layer, const Image& picture, const LayerContext& ctx,
                               LayerMaskCache* cache) {
    std::optional<std::uint64_t> digest;
    if (cache && !layer.parts.empty() && readsPicture(layer)) digest = pictureDigest(picture);
    return layerMaskOn(layer, picture, ctx, cache, digest, {}).mask;
}

// ---- adjustments and compositing ----

std::shared_ptr<const ColourCube> layerCube(const LayerAdjust& adjust, MaskCubeCache* cache,
                                            const ColourSources* sources) {
    const EditSettings settings = adjust.colourSettings();
    const std::string key = settings.json(true);
    if (cache)
        if (auto kept = cache->find(key)) return *kept;
    const ColorPipeline pipeline(settings, nullptr, LUTDomain::displayP3, false, true, nullptr,
                                 sources ? *sources : ColourSources::shared());
    std::shared_ptr<const ColourCube> cube;
    if (!pipeline.isIdentity()) cube = std::make_shared<const ColourCube>(33, LUTBuilder::bake(pipeline, 33));
    if (cache) cache->set(key, cube);
    return cube;
}

std::shared_ptr<const MaskRuns> maskRuns(const Image& maskIn) {
    const Image m = maskIn.flattened();
    const int w = m.width(), h = m.height();
    auto out = std::make_shared<MaskRuns>();
    out->rowStart.assign(std::size_t(std::max(h, 0)) + 1, 0);
    if (w <= 0 || h <= 0) return out;
    std::vector<std::vector<std::pair<int, int>>> rows(static_cast<std::size_t>(h));
    const float* px = m.data();
    parallelFor(std::size_t(h), [&](std::size_t y) {
        const float* row = px + y * std::size_t(w) * 4;
        auto& list = rows[y];
        for (int x = 0; x < w;) {
            if (!(row[4 * x] > 0)) {
                ++x;
                continue;
            }
            int x1 = x + 1;
            while (x1 < w && row[4 * x1] > 0) ++x1;
            if (!list.empty() && x - list.back().second <= bridged) list.back().second = x1;
            else list.emplace_back(x, x1);
            x = x1;
        }
    });
    int x0 = w, x1 = -1, y0 = h, y1 = -1;
    std::size_t selected = 0;
    for (int y = 0; y < h; ++y) {
        const auto& list = rows[std::size_t(y)];
        out->rowStart[std::size_t(y) + 1] = out->rowStart[std::size_t(y)] + std::uint32_t(list.size());
        if (list.empty()) continue;
        x0 = std::min(x0, list.front().first), x1 = std::max(x1, list.back().second);
        y0 = std::min(y0, y), y1 = y;
        out->runs.insert(out->runs.end(), list.begin(), list.end());
        for (const auto& [a, b] : list) {
            out->weightStart.push_back(selected);
            selected += std::size_t(b - a);
        }
    }
    if (x1 >= 0) out->area = {x0, y0, x1 - x0, y1 - y0 + 1};
    out->weights.resize(selected);
    parallelFor(std::size_t(h), [&](std::size_t y) {
        const float* row = px + y * std::size_t(w) * 4;
        for (std::uint32_t k = out->rowStart[y]; k < out->rowStart[y + 1]; ++k) {
            float* t = out->weights.data() + out->weightStart[k];
            for (int x = out->runs[k].first; x < out->runs[k].second; ++x) *t++ = unitClamp(row[4 * x]);
        }
    });
    return out;
}

namespace {

using Gain = float __attribute__((vector_size(16)));

// The layer's white balance and exposure as gains on red, green and blue (alpha times 1); none
// when all three are exactly 1 or the first is not a number.
std::optional<Gain> layerGain(const LayerAdjust& a) {
    Vec3 g = CS::whiteBalanceGains(5500, a.temp, a.tint);
    const double ev = std::exp2(a.exposure);
    for (double& v : g) v *= ev;
    if (std::isnan(g[0]) || (g[0] == 1 && g[1] == 1 && g[2] == 1)) return std::nullopt;
    return Gain{float(g[0]), float(g[1]), float(g[2]), 1};
}

void gainPixels(float* dst, const float* src, std::size_t n, Gain gain) {
    for (std::size_t i = 0; i < n; ++i, src += 4, dst += 4) {
        Gain v;
        std::memcpy(&v, src, sizeof v);
        v *= gain;
        std::memcpy(dst, &v, sizeof v);
    }
}

// How far beyond a pixel the layer's adjustments read: none for the colour work, a few blur
// radii for clarity and sharpness; highlights and shadows read the whole picture.
std::optional<int> reach(const LayerAdjust& a, double unit) {
    if (a.highlights != 0 || a.shadows != 0) return std::nullopt;
    double r = 0;
    if (a.clarity != 0) r = std::max(r, 3 * (a.clarity > 0 ? 22 * unit : 10 * unit));
    if (a.sharpness != 0) r = std::max(r, 3 * (a.sharpness > 0 ? std::max(1.4 * unit, 0.8) : 3 * unit));
    return int(std::ceil(r)) + (r > 0 ? 2 : 0);
}

// A layer whose adjustments are colour work alone, waiting to be mixed in where its mask
// selects: its gains, taken in as its pixels are copied, the kernels of the rest (built on a
// stand-in pixel, so they hold no picture), and where its mask selects, with the mask's weights.
// A layer whose mask is one band of the picture beneath it (a luminance or colour range, with at
// most an opacity) has no mask made: the band is judged on each pixel as the layers before it
// left it, where the layer is mixed in, with the bits the mask's weights would hold.
struct PixelBand {
    std::optional<LumaBand> luma;
    std::optional<ColourBand> colour;
    float opacity = 1;
    bool faded = false;  // opacity below 100
    void weights(const float* px, float* w, std::size_t n) const {
        if (luma) luma->run(px, w, n);
        else colour->run(px, w, n);
        // A NaN gives 0, as unitClamp does, in a form that vectorises.
        auto clamped = [](float v) { return v > 0 ? std::min(v, 1.0f) : 0.0f; };
        if (faded)
            for (std::size_t i = 0; i < n; ++i) w[i] = clamped(clamped(w[i]) * opacity);
        else
            for (std::size_t i = 0; i < n; ++i) w[i] = clamped(w[i]);
    }
};

struct PixelLayer {
    std::optional<Gain> gain;
    Image adjust;
    std::shared_ptr<const MaskRuns> runs;  // none: the band's
    std::optional<PixelBand> band;
};

// The layer's adjustments as colour work alone, when they read no neighbour: its kernels come
// out pending on the stand-in's own pixel.
std::optional<PixelLayer> colourWork(const MaskLayer& layer, double unit, const MaskCaches& caches) {
    if (auto r = reach(layer.adjust, unit); !r || *r != 0) return std::nullopt;
    static const Image standIn = Image::constant({1, 1}, 0, 0, 0, 1);
    LayerAdjust rest = layer.adjust;  // the gains' sliders are no part of the colour cube
    rest.exposure = rest.temp = rest.tint = 0;
    Image adjusted = adjustLayer(standIn, rest, unit, caches);
    if (!adjusted.sharesPixelsWith(standIn)) return std::nullopt;
    return PixelLayer{layerGain(layer.adjust), std::move(adjusted), nullptr, std::nullopt};
}

// The layer as colour work alone through its mask, which must be the picture's size.
std::optional<PixelLayer> pixelLayer(const MaskLayer& layer, const KeptLayerMask& kept, Extent extent, double unit,
                                     const MaskCaches& caches) {
    if (kept.mask->extent() != extent) return std::nullopt;
    auto work = colourWork(layer, unit, caches);
    if (work) work->runs = kept.runs;
    return work;
}

// Whether the layer's mask is one band of the picture it is applied to, judged pixel by pixel
// (see PixelBand), and its adjustments colour work alone.
bool bandOnly(const MaskLayer& layer, Extent picture, const LayerContext& ctx) {
    if (layer.parts.size() != 1 || layer.invert || layer.expand != 0 || layer.snap > 0 || layer.feather > 0) return false;
    const MaskPart& part = layer.parts.front();
    if (!readsPixels(part) || part.mode != MaskPart::Mode::add || part.invert) return false;
    if (ctx.extent.empty() || picture != ctx.extent) return false;
    if (auto r = reach(layer.adjust, ctx.unit); !r || *r != 0) return false;
    const char* debug = std::getenv("QUILLFERN_DEBUG_MASKS");
    return !debug || !*debug;
}

std::optional<PixelLayer> bandLayer(const MaskLayer& layer, const LayerContext& ctx, const MaskCaches& caches) {
    auto work = colourWork(layer, ctx.unit, caches);
    if (!work) return std::nullopt;
    const MaskPart& part = layer.parts.front();
    PixelBand band;
    if (part.kind == Kind::colour) band.colour = colourBandOf(part);
    else band.luma = lumaBandOf(part);
    band.faded = layer.opacity < 100;
    band.opacity = float(layer.opacity / 100);
    work->band = std::move(band);
    return work;
}

// Layers of colour work mixed in, in order, over each span of the picture as it is run: no
// pass of its own over the picture, so the stage after the layers (sharpening) runs them band
// by band with its own work. Each run of selected pixels in the span is adjusted in a copy,
// filled out to whole vectors of the cube's kernel with its last pixel (the kernel's scalar
// form is several times slower), then mixed back through the mask.
PlacedKernel layersKernel(std::vector<PixelLayer> layers) {
    auto list = std::make_shared<const std::vector<PixelLayer>>(std::move(layers));
    return [list](float* px, std::size_t count, SpanStart at) {
        constexpr std::size_t lanes = 16;
        thread_local std::vector<float> copy;
        const int x0 = at.x, x1 = at.x + int(count), y = at.y;
        thread_local std::vector<float> weights;
        auto adjusted = [&](const PixelLayer& l, float* q, int s0, std::size_t n) {
            const std::size_t filled = (n + lanes - 1) / lanes * lanes;
            if (copy.size() < 4 * filled) copy.resize(4 * filled);
            if (l.gain) gainPixels(copy.data(), q, n, *l.gain);
            else std::memcpy(copy.data(), q, n * 4 * sizeof(float));
            if (l.adjust.hasPendingKernels()) {
                for (std::size_t i = n; i < filled; ++i)
                    std::memcpy(copy.data() + 4 * i, copy.data() + 4 * (n - 1), 4 * sizeof(float));
                l.adjust.runKernels(copy.data(), s0, y, filled);
            }
        };
        for (const PixelLayer& l : *list) {
            if (l.band) {
                // Each run of selected pixels in the span, short gaps bridged as the mask's runs
                // bridge them (a pixel of weight 0 stays as it was).
                if (weights.size() < count) weights.resize(count);
                float* w = weights.data();
                l.band->weights(px, w, count);
                for (std::size_t i = 0; i < count;) {
                    if (!(w[i] > 0)) {
                        ++i;
                        continue;
                    }
                    std::size_t e = i + 1, gap = 0;
                    for (std::size_t j = e; j < count && gap <= std::size_t(bridged); ++j) {
                        gap = w[j] > 0 ? 0 : gap + 1;
                        if (gap == 0) e = j + 1;
                    }
                    float* q = px + 4 * i;
                    adjusted(l, q, x0 + int(i), e - i);
                    detail::mixRunOf(q, copy.data(), w + i, e - i);
                    i = e;
                }
                continue;
            }
            const MaskRuns& runs = *l.runs;
            if (y < runs.area.y || y >= runs.area.y + runs.area.height) continue;
            for (std::uint32_t k = runs.rowStart[std::size_t(y)]; k < runs.rowStart[std::size_t(y) + 1]; ++k) {
                const auto [r0, r1] = runs.runs[k];
                if (r0 >= x1) break;
                if (r1 <= x0) continue;
                const int s0 = std::max(r0, x0), s1 = std::min(r1, x1);
                const std::size_t n = std::size_t(s1 - s0);
                float* q = px + 4 * std::size_t(s0 - x0);
                adjusted(l, q, s0, n);
                detail::mixRunOf(q, copy.data(), runs.weights.data() + runs.weightStart[k] + std::size_t(s0 - r0), n);
            }
        }
    };
}

Image adjustedLayer(const Image& image, const LayerAdjust& a, double unit, const MaskCaches& caches,
                    std::shared_ptr<const Tone::MapAnchor>* toneMap);

// The picture with the layer's adjustments mixed in through its mask: the adjusted copy is
// made only over what the mask selects (and what its adjustments read beyond that), and the
// mix is written into the picture's own buffer.
// `toneMap`: the layer's kept tone map of a live frame (see MaskCaches::livePhoto), taken on or
// replaced; only a whole picture's.
// `mask` is let go before the adjusted copy is made when its runs are what the mix reads.
Image layerApplied(Image current, const MaskLayer& layer, Image mask, const MaskRuns& runs, double unit,
                   const MaskCaches& caches, std::shared_ptr<const Tone::MapAnchor>* toneMap) {
    if (mask.extent() != current.extent())
        return blendWithMask(adjustedLayer(current, layer.adjust, unit, caches, toneMap), current, mask.flattened());
    mask = Image();
    const RectI area = runs.area;
    if (area.width <= 0) return current;
    const int w = current.width(), h = current.height();
    RectI read{0, 0, w, h};
    if (auto r = reach(layer.adjust, unit)) {
        read.x = std::max(0, area.x - *r);
        read.y = std::max(0, area.y - *r);
        read.width = std::min(w, area.x + area.width + *r) - read.x;
        read.height = std::min(h, area.y + area.height + *r) - read.y;
    }
    const bool whole = read == RectI{0, 0, w, h};
    const Image adjusted =
        adjustedLayer(whole ? current : crop(current, read), layer.adjust, unit, caches, whole ? toneMap : nullptr)
            .flattened();
    float* out = current.mutableData();
    const float* adj = adjusted.data();
    const std::size_t aw = std::size_t(adjusted.width());
    parallelFor(std::size_t(area.height), [&](std::size_t i) {
        const std::size_t y = std::size_t(area.y) + i;
        for (std::uint32_t k = runs.rowStart[y]; k < runs.rowStart[y + 1]; ++k) {
            const auto [x0, x1] = runs.runs[k];
            const std::size_t at = y * std::size_t(w) + std::size_t(x0);
            detail::mixRunOf(out + 4 * at, adj + 4 * ((y - std::size_t(read.y)) * aw + std::size_t(x0 - read.x)),
                   runs.weights.data() + runs.weightStart[k], std::size_t(x1 - x0));
        }
    });
    return current;
}

Image mixed(const Image& image, const Image& blurred, float t) {
    t = unitClamp(t);
    return image.combined(blurred, [t](float* px, const float* b, std::size_t n) {
        for (std::size_t i = 0; i < 4 * n; ++i) px[i] += (b[i] - px[i]) * t;
    });
}

}  // namespace

Image adjustLayer(const Image& image, const LayerAdjust& a, double unit, const MaskCaches& caches) {
    return adjustedLayer(image, a, unit, caches, nullptr);
}

namespace {

Image adjustedLayer(const Image& image, const LayerAdjust& a, double unit, const MaskCaches& caches,
                    std::shared_ptr<const Tone::MapAnchor>* toneMap) {
    Image img = image;
    if (const auto gain = layerGain(a)) img = img.applied([g = *gain](float* px, std::size_t n) { gainPixels(px, px, n, g); });
    if (a.highlights != 0 || a.shadows != 0) {
        if (toneMap) img = Tone::toneFromAnchor(std::move(img), a.highlights / 100, a.shadows / 100, false, unit, *toneMap);
        else img = Tone::tone(std::move(img), a.highlights / 100, a.shadows / 100, false, unit);
    }
    if (auto cube = layerCube(a, caches.cubes, caches.sources)) img = applyCube(img, cube);
    if (a.clarity > 0) img = unsharpMasked(std::move(img), 22 * unit, float(a.clarity / 100 * 0.8));
    else if (a.clarity < 0) img = mixed(img, gaussianBlur(img, 10 * unit), float(-a.clarity / 100 * 0.7));
    if (a.sharpness > 0) img = unsharpMasked(std::move(img), std::max(1.4 * unit, 0.8), float(a.sharpness / 100 * 1.2));
    else if (a.sharpness < 0) img = mixed(img, gaussianBlur(img, 3 * unit), float(-a.sharpness / 100));
    if (img.extent() != image.extent()) img = crop(img, RectI{0, 0, image.width(), image.height()});
    return img;
}

}  // namespace

bool layerActive(const MaskLayer& layer) {
    return layer.enabled && layer.opacity > 0 && !layer.parts.empty() && !layer.adjust.isNeutral();
}

bool layersActive(const EditSettings& edit, const std::optional<Uuid>& overlay) {
    return std::any_of(edit.masks.begin(), edit.masks.end(), [&](const MaskLayer& l) {
        return layerActive(l) || (l.enabled && overlay && l.id == *overlay);
    });
}

std::pair<Image, std::optional<Image>> applyLayers(Image picture, const EditSettings& edit,
                                                   const LayerContext& ctx, const std::optional<Uuid>& overlay,
                                                   const MaskCaches& caches) {
    // Each layer reads the picture whole (its ranges, its snapping, its adjusted copy): the
    // colour work still pending on it is run once here rather than once per reader.
    auto wanted = [&](const MaskLayer& layer) {
        return layer.enabled && (layerActive(layer) || (overlay && *overlay == layer.id));
    };
    // A layer of one band, neither shown nor needing more than colour work, is judged pixel by
    // pixel where it is mixed in (PixelBand): no mask is made, kept or looked up.
    const Extent extent = picture.extent();
    auto banded = [&](const MaskLayer& layer) {
        return layerActive(layer) && !(overlay && *overlay == layer.id) && bandOnly(layer, extent, ctx);
    };
    // A mask that reads the picture is kept by the digest of the picture as it came here and
    // the layers applied before it, which fix the pixels it reads: one digest a render.
    std::optional<std::uint64_t> digest;
    Image current;
    if (caches.layers && std::any_of(edit.masks.begin(), edit.masks.end(), [&](const MaskLayer& l) {
            return wanted(l) && !l.parts.empty() && readsPicture(l) && !banded(l);
        })) {
        std::uint64_t d = 0;
        current = flattenedWithDigest(std::move(picture), d);
        digest = d;
    } else {
        current = std::move(picture).flattened();
    }
    std::vector<MaskLayer> before;
    // A live frame keeps each layer's tone map by the layers before it, as a mask reading the
    // picture is kept.
    const bool keepsMaps = caches.layers && !caches.livePhoto.empty();
    std::optional<Image> shown;
    // Layers of colour work alone wait as one kernel pending on the picture until a layer needs
    // its pixels (a mask made on it, or adjustments that read neighbours).
    std::vector<PixelLayer> waiting;
    auto settle = [&] {
        if (waiting.empty()) return;
        current = current.applied(layersKernel(std::move(waiting)));
        waiting.clear();
    };
    auto flatten = [&] {
        settle();
        current = std::move(current).flattened();
    };
    // The context with its found masks fitted, once a mask has to be made.
    std::optional<LayerContext> fitted;
    auto making = [&]() -> const LayerContext& {
        if (!ctx.fitFound) return ctx;
        if (!fitted) {
            fitted = ctx;
            fitted->fitFound = nullptr;
            ctx.fitFound(*fitted);
        }
        return *fitted;
    };
    auto applied = [&](const MaskLayer& layer) {
        if (digest || keepsMaps) {
            MaskLayer a = layer;
            a.name.clear();
            before.push_back(std::move(a));
        }
    };
    for (const MaskLayer& layer : edit.masks) {
        if (!wanted(layer)) continue;
        if (banded(layer))
            if (auto step = bandLayer(layer, ctx, caches)) {
                if (step->gain || step->adjust.hasPendingKernels()) waiting.push_back(std::move(*step));
                applied(layer);
                continue;
            }
        std::optional<KeptLayerMask> found;
        if (caches.layers && !layer.parts.empty()) found = caches.layers->find(layer, ctx, digest, before);
        if (!found && readsPicture(layer)) flatten();
        KeptLayerMask kept = found ? *found : layerMaskOn(layer, current, making(), caches.layers, digest, before, false);
        if (!kept.mask) continue;
        if (overlay && *overlay == layer.id) shown = kept.mask;
        if (layerActive(layer)) {
            if (kept.runs->area.width > 0) {
                if (auto step = pixelLayer(layer, kept, current.extent(), ctx.unit, caches)) {
                    if (step->gain || step->adjust.hasPendingKernels()) waiting.push_back(std::move(*step));
                } else {
                    flatten();
                    const bool mapped = keepsMaps && (layer.adjust.highlights != 0 || layer.adjust.shadows != 0);
                    std::shared_ptr<const Tone::MapAnchor> map =
                        mapped ? caches.layers->toneMap(layer, before, caches.livePhoto) : nullptr;
                    const auto was = map;
                    current = layerApplied(std::move(current), layer, std::move(*kept.mask), *kept.runs, ctx.unit,
                                           caches, mapped ? &map : nullptr);
                    if (map != was) caches.layers->keepToneMap(layer, before, caches.livePhoto, map);
                }
            }
            applied(layer);
        }
    }
    settle();
    return {current, shown};
}

Image overlaid(const Image& picture, const Image& mask) {
    return picture.combined(mask, [](float* px, const float* m, std::size_t n) {
        for (std::size_t i = 0; i < n; ++i, px += 4, m += 4) {
            const float t = unitClamp(m[0]) * 0.5f;
            const float a = px[3];
            px[0] += (1.0f * a - px[0]) * t;
            px[1] += (0.12f * a - px[1]) * t;
            px[2] += (0.16f * a - px[2]) * t;
        }
    });
}

}  // namespace Masks

namespace detail {

void mixRunPlain(float* q, const float* p, const float* m, std::size_t n) { mask_mix_lanes::mixFrom(q, p, m, 0, n); }

}  // namespace detail

}  // namespace k58
