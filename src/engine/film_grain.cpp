#include "engine/film_grain.h"
#include "engine/film_grain_internal.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include <tbb/parallel_for.h>
#include "platform/parallel.h"
#include <tbb/parallel_pipeline.h>
#include <tbb/task_group.h>

#include "colour/color_space.h"
#include "edit/edit_settings.h"
#include "engine/film_grain_clip.h"
#include "engine/film_maths.h"
#include "engine/film_lanes.h"
#include "engine/film_light.h"
#include "engine/film_sampling.h"
#include "engine/grain_noise.h"
#include "engine/particle_cells.h"
#include "engine/particle_field.h"
#include "engine/source_info.h"
#include "engine/stage_context.h"
#include "platform/blur_plan.h"
#include "platform/filters.h"
#include "platform/lanczos_bands.h"

namespace k58 {

using film::clamp01;
using film::mix;
using film::smoothstep;
using film::Tap;
using film::bilinearTaps;
using film::blurReach;
using film::eachRow;
using grain_parts::applyGrain;
using grain_parts::liveToneStep;
using grain_parts::toneRangeLiveOf;

namespace {

// The noise model's table, by grain type.
struct NoiseType {
    float fineWeight, midWeight, ratio, clump, speck;
};
NoiseType noiseType(GrainType type) {
    switch (type) {
    case GrainType::fine: return {1.0f, 0.3f, 1.8f, 0.15f, 0.1f};
    case GrainType::coarse: return {0.75f, 0.8f, 2.4f, 0.5f, 0.4f};
    default: return {0.9f, 0.5f, 2.0f, 0.3f, 0.25f};
    }
}

// Fine and mid octaves with clumping and rare specks where the fine noise is extreme.
Image grainField(const Image& f, const Image& m, const Image& c, const NoiseType& t, float clump) {
    Image out = Image::uninitialised(f.extent());
    float* o = out.mutableData();
    const float *fp = f.data(), *mp = m.data(), *cp = c.data();
    const std::size_t n = f.extent().pixelCount();
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, n, 4096), [&](const tbb::blocked_range<std::size_t>& r) {
        for (std::size_t i = r.begin(); i != r.end(); ++i) {
            for (int k = 0; k < 3; ++k) {
                const std::size_t j = i * 4 + std::size_t(k);
                const float nf = fp[j] - 0.5f, nm = mp[j] - 0.5f;
                const float cl = 1 + (cp[j] - 0.5f) * 2 * clump;
                const float g = (nf * t.fineWeight + nm * t.midWeight) * cl +
                                t.speck * 0.6f * (smoothstep(0.46f, 0.5f, nf) - smoothstep(0.46f, 0.5f, -nf));
                o[j] = g + 0.5f;
            }
            o[i * 4 + 3] = 1;
        }
    });
    return out;
}

// Grain softened where the picture is out of focus.
Image focusMixed(const Image& g, const Image& soft, const Image& sharp, float focus, float gain) {
    Image out = Image::uninitialised(g.extent());
    float* o = out.mutableData();
    const float *gp = g.data(), *sp = soft.data(), *mp = sharp.data();
    const std::size_t n = g.extent().pixelCount();
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, n, 4096), [&](const tbb::blocked_range<std::size_t>& r) {
        for (std::size_t i = r.begin(); i != r.end(); ++i) {
            const float t = focus * (1 - clamp01(mp[i * 4]));
            for (int k = 0; k < 3; ++k) {
                const float sg = 0.5f + (sp[i * 4 + k] - 0.5f) * gain;
                o[i * 4 + k] = mix(gp[i * 4 + k], sg, t);
            }
            o[i * 4 + 3] = 1;
        }
    });
    return out;
}

Image rows(const Image& image, int y0, int y1) { return crop(image, RectI{0, y0, image.width(), y1 - y0}); }

// The first channel of a field, one float a pixel: row y of an image a quarter as wide (its
// width rounded up) holds the field's row y.
Image monoRows(const Image& field) {
    const Image flat = field.flattened();
    const int w = flat.width();
    Image out = Image::uninitialised({(w + 3) / 4, flat.height()});
    const std::size_t pitch = std::size_t(out.width()) * 4;
    float* o = out.mutableData();
    film::eachRow(flat.height(), [&](int y) {
        const float* from = flat.data() + std::size_t(y) * std::size_t(w) * 4;
        float* to = o + std::size_t(y) * pitch;
        for (int x = 0; x < w; ++x) to[x] = from[std::size_t(x) * 4];
    });
    return out;
}

}  // namespace


namespace {

// Grain laid on the picture as the particle field's values are made.
class GrainSink final : public ParticleSink {
public:
    // `top`: the picture row of the image's first row.
    GrainSink(const float* img, float* out, int width, const ToneRange& range, const GrainApply& p, int top = 0)
        : img_(img), out_(out), width_(std::size_t(width)), range_(range), p_(p), top_(top) {}
    void values(int y, int x0, int n, const float* field, const float* logs, std::size_t logPitch) const override {
        const std::size_t at = (std::size_t(y - top_) * width_ + std::size_t(x0)) * 4;
        applyMonoGrain(img_ + at, field, logs, logPitch, out_ + at, std::size_t(n), range_, p_);
    }

private:
    const float* img_;
    float* out_;
    std::size_t width_;
    const ToneRange& range_;
    const GrainApply& p_;
    int top_;
};

}  // namespace

namespace {

// Waits for what a task group still runs when it goes, also while an error leaves the render.
struct WaitsFor {
    tbb::task_group& group;
    ~WaitsFor() {
        try {
            group.wait();
        } catch (...) {  // only while the render itself is failing: its error is the one told
        }
    }
};

// The grain fields within their sliders' ranges.
EditSettings withinSliders(const EditSettings& given) {
    EditSettings s = given;
    for (double EditSettings::*f : {&EditSettings::grain, &EditSettings::grainSize, &EditSettings::grainColor,
                                    &EditSettings::grainTone, &EditSettings::grainSoftness, &EditSettings::grainDensity,
                                    &EditSettings::grainFocus, &EditSettings::dissolve, &EditSettings::expired})
        s.*f = film::slider(s.*f);
    s.filmExposure = film::slider(s.filmExposure, -2, 3);
    s.push = film::slider(s.push, -2, 3);
    return s;
}

}  // namespace

GrainPlan grainPlan(const EditSettings& given, double unit) {
    const EditSettings s = withinSliders(given);
    GrainPlan p;
    const double under = std::max(-s.filmExposure, 0.0), over = std::max(s.filmExposure, 0.0);
    p.strength = (1 + 0.32 * under - 0.06 * over) * (1 + 0.35 * std::max(s.push, 0.0) + 0.006 * s.expired);
    p.s0 = (1 + 0.08 * under) * (s.push > 0 ? 1 + 0.1 * s.push : 1) * grainScale(s.format) *
           (0.3 + 0.9 * s.grainSize / 100) * unit;
    p.s = std::max(p.s0, 1.0);
    p.focus = s.grainFocus / 100;
    p.softness = s.grainSoftness / 100;
    p.slide = s.dye == DyeResponse::slide;
    p.mono = s.grainColor == 0 && !s.grainLayers;
    return p;
}

GrainApply grainKernel(const EditSettings& given, double unit, bool interactive) {
    const EditSettings s = withinSliders(given);
    const GrainPlan plan = grainPlan(s, unit);
    GrainApply p;
    p.amount = float(plan.strength * s.grain / 100 * 0.5 * (1 + 0.8 * plan.softness));
    p.color = float(s.grainColor / 100);
    p.tone = float(s.grainType == GrainType::particle ? s.grainTone / 100 * 0.45 : s.grainTone / 100);
    p.dissolve = float(s.dissolve / 100);
    p.density = float(s.grainDensity / 100);
    p.slide = plan.slide;
    p.layers = s.grainLayers;
    p.quick = interactive;
    return p;
}

namespace {

// The field's options a grain plan asks for: a frame's own field and one made ahead of a drag
// must agree on every one of them to be found again.
ParticleOptions particleOptionsOf(const GrainPlan& plan, double seed, bool interactive) {
    ParticleOptions po;
    po.size = plan.s0;
    po.softness = plan.softness;
    po.focus = plan.focus;
    po.seed = seed;
    po.mono = plan.mono;
    po.slide = plan.slide;
    po.interactive = interactive;
    return po;
}

}  // namespace

Image grainApplied(const Image& image, const Image& low, const Image& fine, const Image& coarse, ToneRange range,
                   const GrainApply& p) {
    const Extent e = image.extent();
    if (e.empty() || low.extent() != e || fine.extent() != e || coarse.extent() != e) return image;
    const Image img = image.flattened(), lo = low.flattened(), f = fine.flattened(), c = coarse.flattened();
    Image out = Image::uninitialised(e);
    float* o = out.mutableData();
    const std::size_t w = std::size_t(e.width);
    eachRow(e.height, [&](int y) {
        const std::size_t at = std::size_t(y) * w * 4;
        applyGrain(img.data() + at, lo.data() + at, f.data() + at, c.data() + at, o + at, w, range, p);
    });
    return out;
}

namespace {

// The noise model's fine and coarse fields for any band of rows.
class NoiseFields {
public:
    NoiseFields(const EditSettings& s, const GrainPlan& plan, Extent area, double seed, const Image& sharpSmall)
        : type_(noiseType(s.grainType)), plan_(plan), area_(area), seed_(seed), sharpSmall_(sharpSmall),
          separate_(s.grainDensity > 0 || s.grainLayers) {
        const double soft = plan.softness > 0 ? plan.softness * plan.s : 0;
        const double focus = sharpSmall.empty() ? 0 : 1.6 * plan.s;
        margin_ = blurReach(soft) + blurReach(focus);
    }
    bool separate() const { return separate_; }

    // Fine and coarse fields of rows [a, b).
    std::pair<Image, Image> rows(int a, int b) const {
        const int A = std::max(0, a - margin_), B = std::min(area_.height, b + margin_);
        const double s = plan_.s, ratio = type_.ratio;
        auto noise = [&](double scale, double offset, double soft) { return grainNoise(area_, scale, offset, soft, A, B); };
        const Image clump = noise(s * 2.8, seed_ + 9001, 0.5);
        Image fine = grainField(noise(s, seed_, 0.3), noise(s * ratio, seed_ + 4096, 0.4), clump, type_, type_.clump);
        Image coarse;
        if (separate_)
            coarse = grainField(noise(s * 1.75, seed_ + 13001, 0.35), noise(s * 1.75 * ratio, seed_ + 17003, 0.45), clump,
                                type_, std::min(type_.clump * 1.6f, 0.8f));
        if (plan_.softness > 0) {
            fine = gaussianBlur(fine, plan_.softness * s * 0.6, EdgeMode::clamp);
            if (separate_) coarse = gaussianBlur(coarse, plan_.softness * s, EdgeMode::clamp);
        }
        if (!sharpSmall_.empty()) {
            const Image sharp = stretchedRows(sharpSmall_, area_, A, B);
            const float focus = float(plan_.focus);
            fine = focusMixed(fine, gaussianBlur(fine, s * 1.3, EdgeMode::clamp), sharp, focus, 1.7f);
            if (separate_) coarse = focusMixed(coarse, gaussianBlur(coarse, s * 1.6, EdgeMode::clamp), sharp, focus, 1.7f);
        }
        fine = crop(fine, RectI{0, a - A, area_.width, b - a});
        coarse = separate_ ? crop(coarse, RectI{0, a - A, area_.width, b - a}) : fine;
        return {fine, coarse};
    }

    // The coarse field's spread measured against the fine one's in the 96-pixel window at
    // the centre of the picture.
    float coarseGain() const {
        if (!separate_) return 1;
        const int x0 = std::max(0, area_.width / 2 - 48), y0 = std::max(0, area_.height / 2 - 48);
        const int x1 = std::min(area_.width, x0 + 96), y1 = std::min(area_.height, y0 + 96);
        const auto [fine, coarse] = rows(y0, y1);
        auto spread = [&](const Image& f) {
            double sum = 0;
            for (int y = 0; y < y1 - y0; ++y)
                for (int x = x0; x < x1; ++x) {
                    const double d = f.data()[(std::size_t(y) * std::size_t(area_.width) + std::size_t(x)) * 4] - 0.5;
                    sum += d * d;
                }
            return std::sqrt(sum / std::max((x1 - x0) * (y1 - y0), 1));
        };
        const double sc = spread(coarse);
        if (sc <= 0.0001) return 1;
        return float(std::clamp(spread(fine) / sc, 0.5, 3.0));
    }

private:
    NoiseType type_;
    GrainPlan plan_;
    Extent area_;
    double seed_;
    Image sharpSmall_;
    bool separate_;
    int margin_ = 0;
};

}  // namespace

std::pair<Image, Image> noiseGrainRows(const EditSettings& given, Extent area, double unit, double seed,
                                       const Image& sharpSmall, int y0, int y1) {
    const EditSettings settings = withinSliders(given);
    y0 = std::clamp(y0, 0, std::max(area.height, 0));
    y1 = std::clamp(y1, y0, std::max(area.height, 0));
    if (area.empty() || y1 <= y0) return {};
    return NoiseFields(settings, grainPlan(settings, unit), area, seed, sharpSmall).rows(y0, y1);
}

Image grain(Image image, const EditSettings& settings, double unit, double seed, bool interactive,
            ParticleFieldCache* cache, std::stop_token stop) {
    return grainMeasured(std::move(image), settings, unit, seed, interactive, cache,
                         interactive ? toneRangeLive : toneRange, std::move(stop));
}

namespace {

// What a live frame's whole particle field of a picture of extent E is kept under.
ParticleKey liveFieldKey(Extent E, const GrainPlan& plan, double seed, bool onePerPixel) {
    return {{0, 0, double(E.width), double(E.height)}, plan.s0, plan.softness, plan.focus, seed, plan.mono,
            plan.slide, onePerPixel};
}

// The mono field kept for a live frame of `image`'s size whose plain grain may go on as its
// pending work is run (keptGrainAsFlattened), or nothing; `filmToo`: a picture with no work
// pending too, where the film is laid on in that pass.
std::optional<Image> keptFieldForPendingWork(const Image& image, const EditSettings& settings, const GrainPlan& plan,
                                             double unit, double seed, bool interactive, ParticleFieldCache* cache,
                                             ToneRange (*measure)(const Image&), bool filmToo = false) {
    const Extent E = image.extent();
    if (!(image.hasPendingKernels() || filmToo) || measure != toneRangeLive || liveToneStep(E) == 0 || !interactive ||
        !cache || settings.grainType != GrainType::particle || !plan.mono || !plainGrain(grainKernel(settings, unit, interactive)))
        return std::nullopt;
    return cache->find(liveFieldKey(E, plan, seed, true));
}

// A live frame's plain mono grain from a field kept from an earlier frame, laid on as the
// picture's pending work is run, row by row while the rows are in the core's cache, instead
// of in a second pass over the flattened picture. The live tone range is read first from the
// rows it samples, run into the picture's buffer where they stay: the second pass runs only the
// other rows (each row's work is the same whichever pass runs it, so the pixels are those of
// the flattened picture). The grain is that of the pass after flattening, bit for bit. Empty,
// `image` untouched, where that path does not apply.
// `shown`, when given, is handed each band of rows of the picture returned once its grain is on.
// `film`, when given, is laid on each row as its pending work is run (before the grain).
Image keptGrainAsFlattened(Image& image, const EditSettings& settings, const GrainPlan& plan, double unit, double seed,
                           bool interactive, ParticleFieldCache* cache, ToneRange (*measure)(const Image&),
                           const std::stop_token& stop, const GrainRows* shown = nullptr,
                           const FilmBeforeGrain* film = nullptr) {
    const std::optional<Image> field =
        keptFieldForPendingWork(image, settings, plan, unit, seed, interactive, cache, measure, film != nullptr);
    if (!field) return Image();
    const Extent E = image.extent();
    const int k = liveToneStep(E);
    const GrainApply p = grainKernel(settings, unit, interactive);
    const std::size_t w = std::size_t(E.width), rowFloats = w * 4;
    // The pending work runs in the picture's own buffer when nothing else holds it.
    const bool own = image.ownsBuffer();
    const Image chain = image.takeChain();
    Image out = own ? std::move(image) : Image::uninitialised(E);
    float* dst = out.mutableData();
    const float* src = own ? dst : image.data();
    std::vector<char> run(std::size_t(E.height), 0);  // rows whose pending work has run
    // The pending work of row y run, without the film.
    const auto workOf = [&](int y) {
        float* row = dst + std::size_t(y) * rowFloats;
        if (src != dst) std::memcpy(row, src + std::size_t(y) * rowFloats, rowFloats * sizeof(float));
        if (chain.hasPendingKernels()) chain.runKernels(row, 0, y, w);
        return row;
    };
    const lanes::Kernels* wide = lanes::kernelsFor();
    // The film laid on pixels [x, x + n) of row y (n at most a span), the pixels past the
    // kernel's last whole run as the film's own kernels lay them on.
    const auto filmOfSpan = [&](float* px, int x, int y, std::size_t n, const FilmSpan* terms) {
        const std::size_t done = wide && terms ? wide->applyFilm(px, px, n, *terms) : 0;
        if (done < n) filmBeforeGrainSpan(px + done * 4, n - done, SpanStart{x + int(done), y}, E, *film);
    };
    const auto runRow = [&](int y) {
        float* row = workOf(y);
        if (film) {
            float scratch[3 * film::kMaxSpan];
            for (std::size_t x = 0; x < w; x += film::kMaxSpan) {
                const std::size_t n = std::min(film::kMaxSpan, w - x);
                const FilmSpan terms = wide ? filmSpanOf(*film, SpanStart{int(x), y}, n, E, scratch) : FilmSpan{};
                filmOfSpan(row + x * 4, int(x), y, n, wide ? &terms : nullptr);
            }
        }
        run[std::size_t(y)] = 1;
        return row;
    };
    const ToneRange range = toneRangeLiveOf(E, k, [&](int y, float*) { return static_cast<const float*>(runRow(y)); });
    const std::size_t monoPitch = std::size_t(field->width()) * 4;
    const float* values = field->data();
    // A row's film and grain laid on together, a span at a time; the pixels past the kernel's
    // last whole run as the film's own kernels and the grain kernel lay them on.
    const auto filmAndGrain = [&](int y) {
        float* row = workOf(y);
        const float* f = values + std::size_t(y) * monoPitch;
        float scratch[3 * film::kMaxSpan];
        for (std::size_t x = 0; x < w; x += film::kMaxSpan) {
            const std::size_t n = std::min(film::kMaxSpan, w - x);
            const SpanStart at{int(x), y};
            float* px = row + x * 4;
            std::size_t done = 0;
            if (wide) done = wide->applyMonoFilmGrain(px, f + x, px, n, range, p, filmSpanOf(*film, at, n, E, scratch));
            if (done == n) continue;
            filmOfSpan(px + done * 4, int(x + done), y, n - done, nullptr);
            applyMonoGrain(px + done * 4, f + x + done, nullptr, 0, px + done * 4, n - done, range, p);
        }
    };
    // Rows of a few hundred kilobytes a task.
    const int rows = std::max(1, int((std::size_t(1) << 18) / (w * 16)));
    const int bands = (E.height + rows - 1) / rows;
    tbb::parallel_for(tbb::blocked_range<int>(0, bands, 1), [&](const tbb::blocked_range<int>& r) {
        pauseBetweenTiles();
        if (stop.stop_requested()) return;
        for (int b = r.begin(); b != r.end(); ++b) {
            const int y0 = b * rows, y1 = std::min(E.height, y0 + rows);
            for (int y = y0; y < y1; ++y) {
                if (film && !run[std::size_t(y)]) {
                    filmAndGrain(y);
                    continue;
                }
                float* row = run[std::size_t(y)] ? dst + std::size_t(y) * rowFloats : runRow(y);
                applyMonoGrain(row, values + std::size_t(y) * monoPitch, nullptr, 0, row, w, range, p);
            }
            if (shown) (*shown)(y0, y1, dst + std::size_t(y0) * rowFloats);
        }
    });
    return out;
}

}  // namespace

namespace {

// Where a band of rows of a larger picture lies in it, and what grain reads of the whole.
struct GrainPlace {
    Extent frame;
    int top = 0;
    ToneRange range;
    Image sharpSmall;  // empty without focus
};

Image grainPlaced(Image image, const EditSettings& given, double unit, double seed, bool interactive,
                  ParticleFieldCache* cache, ToneRange (*measure)(const Image&), std::stop_token stop,
                  const GrainPlace* place);

}  // namespace

Image grainMeasured(Image image, const EditSettings& given, double unit, double seed, bool interactive,
                    ParticleFieldCache* cache, ToneRange (*measure)(const Image&), std::stop_token stop) {
    return grainPlaced(std::move(image), given, unit, seed, interactive, cache, measure, std::move(stop), nullptr);
}

namespace {

Image grainPlaced(Image image, const EditSettings& given, double unit, double seed, bool interactive,
                  ParticleFieldCache* cache, ToneRange (*measure)(const Image&), std::stop_token stop,
                  const GrainPlace* place) {
    if (image.empty()) return image;
    // A band is grained as in its place: no field is kept, nothing is measured.
    if (place) interactive = false, cache = nullptr;
    const EditSettings settings = withinSliders(given);
    const GrainPlan plan = grainPlan(settings, unit);
    // A buffer no other value holds (or the one flattening pending colour work makes) can take
    // the grain itself.
    const bool ownBuffer = image.hasPendingKernels() || image.ownsBuffer();
    if (Image done = keptGrainAsFlattened(image, settings, plan, unit, seed, interactive, cache, measure, stop); !done.empty())
        return done;
    Image flat = std::move(image).flattened();
    const Extent E = flat.extent();
    const int W = E.width, H = E.height;
    // The picture's extent and the image's first row in it.
    const Extent frame = place ? place->frame : E;
    const int top = place ? place->top : 0;
    // The tone range reads the whole picture but is wanted only once the first band's grain
    // goes on (in its buffer): it is found while that band's field is made.
    ToneRange range;
    tbb::task_group toning;
    const WaitsFor toningDone{toning};
    const bool particle = settings.grainType == GrainType::particle;
    // While a control is dragged the particle field is made once for the whole picture and kept.
    const bool keptField = particle && interactive && cache;
    const bool dissolving = float(settings.dissolve / 100) > 0;
    // Bands of about half a million pixels (of the supersampled grid for particles), so their
    // buffers come back from the pool instead of fresh memory, in whole sixteens of rows (the
    // particle field's tiles at the picture's size: a short last tile idled cores); four are
    // made at once. A supersampled band also makes the fine rows its reduction reads beyond
    // its own (about 5k + 3 of them), which its neighbours make too: it takes four times the
    // fine pixels (its buffers are a value a pixel or a few megabytes), and at least 64 rows,
    // so those are near a twentieth of its rows, not a tenth.
    const double finer = particle && !keptField ? std::pow(particleSupersampling(plan.s0, interactive), 2) : 1;
    // The grain goes into that buffer where no band reads rows of another: a band of a
    // supersampled field or of the dissolve reaches into its neighbours.
    const bool supersampled = particle && !keptField && particleSupersampling(plan.s0, interactive) > 1.001;
    const double bandPixels = supersampled ? 1 << 21 : 1 << 19;
    const int bandRows = std::max(supersampled ? 64 : 16, int(bandPixels / (W * finer)) / 16 * 16);
    const bool inPlace = ownBuffer && !dissolving && !supersampled;
    Image out = inPlace ? Image() : Image::uninitialised(E);
    float* o = inPlace ? flat.mutableData() : out.mutableData();
    // Started only once the buffer to write in is taken: the copy of the picture the tone
    // range holds while it works would make taking it copy the whole picture, in the runs
    // where the range is still being found by then.
    if (place)
        range = place->range;
    else
        toning.run([&] { range = measure(flat); });
    // The sharpness map reads the whole picture: made only where a field is made from it, not
    // for a field kept from an earlier frame.
    Image sharpSmall;
    const Image* sharp = nullptr;
    const auto needSharpness = [&] {
        if (plan.focus > 0 && !sharp) {
            sharpSmall = place ? place->sharpSmall : sharpnessMapSmall(flat);
            sharp = &sharpSmall;
        }
    };

    GrainApply p = grainKernel(settings, unit, interactive);

    ParticleOptions po = particleOptionsOf(plan, seed, interactive);
    if (place) po.frame = frame, po.top = top;
    std::optional<NoiseFields> noise;
    Image wholeField;
    // A mono field under plain grain is kept as one value a pixel (its red, green and blue are
    // the same): a quarter of the memory, and a quarter of the field read again every frame.
    const bool monoKept = keptField && plan.mono && plainGrain(p);
    if (particle) {
        if (keptField) {
            const ParticleKey key = liveFieldKey(E, plan, seed, monoKept);
            if (std::optional<Image> kept = cache->find(key)) {
                wholeField = *kept;
            } else {
                needSharpness();
                // A supersampled one comes as it is kept, never whole as pixels.
                ParticleOptions asKept = po;
                asKept.onePerPixel = monoKept;
                wholeField = particleField(flat, sharp, asKept);
                if (monoKept && wholeField.width() == W) wholeField = monoRows(wholeField);
                if (W <= 16383 && H <= 16383) cache->store(key, wholeField);
            }
        }
    } else {
        needSharpness();
        noise.emplace(settings, plan, frame, seed, sharpSmall);
        p.coarseGain = noise->coarseGain();
    }
    if (particle && !keptField) needSharpness();

    // The field's working buffers, kept from band to band and let go with the grain.
    ParticleScratch scratch;
    // Plain grain of a mono field at the picture's size goes on as the field is made, in every
    // band but the first (made while the tone range is still being found).
    const bool sinking = particle && !keptField && !dissolving && plainGrain(p) && particleSinkable(po);
    // A supersampled mono field under plain grain comes one value a pixel and is laid on by the
    // mono kernel (the same pixels as its three equal channels give): a quarter of the field
    // written and read again.
    const bool monoBands = particle && !keptField && supersampled && plan.mono && plainGrain(p);
    po.onePerPixel = monoBands;
    const GrainSink sink(flat.data(), o, W, range, p, top);
    const std::size_t monoPitch = std::size_t(wholeField.width()) * 4;  // floats a row of a mono field kept
    const double lowSigma = plan.s * 0.7;
    const int lowMargin = blurReach(lowSigma);
    const std::size_t w = std::size_t(W);
    // The particle bands' field buffers, handed on from a band whose grain is on to the next
    // band, so that each does not fault in fresh pages.
    std::mutex spareLock;
    std::vector<Image> spare;
    const auto takeSpare = [&] {
        const std::lock_guard hold(spareLock);
        if (spare.empty()) return Image();
        Image kept = std::move(spare.back());
        spare.pop_back();
        return kept;
    };
    const auto band = [&](int a) {
        const int b = std::min(H, a + bandRows);
        const std::size_t first = std::size_t(a) * w * 4;
        // Fields of this band: rows of the kept field, or made for these rows alone.
        Image fine, coarse;
        const float *fineRows, *coarseRows;
        if (sinking && a > 0) {
            // The grain goes on as the field is made (the tone range is known by now).
            particleFieldRowsInto(flat, sharp, po, top + a, top + b, sink, &scratch);
            return std::function<void()>([] {});
        }
        if (monoKept) {
            const float* field = wholeField.data() + std::size_t(a) * monoPitch;
            float* into = o + first;
            const float* from = flat.data() + first;
            return std::function<void()>([=, &range, &p] {
                eachRow(b - a, [&](int y) {
                    const std::size_t at = std::size_t(y) * w * 4;
                    applyMonoGrain(from + at, field + std::size_t(y) * monoPitch, nullptr, 0, into + at, w, range, p);
                });
            });
        }
        if (!wholeField.empty()) {
            fineRows = coarseRows = wholeField.data() + first;
        } else {
            if (particle)
                fine = coarse = particleFieldRows(flat, sharp, po, top + a, top + b, takeSpare(), &scratch);
            else
                std::tie(fine, coarse) = noise->rows(top + a, top + b);
            fineRows = fine.data();
            coarseRows = coarse.data();
        }
        const float* imageRows = flat.data() + first;
        Image low;
        const float* lowRows = imageRows;
        if (dissolving) {
            const int A = std::max(0, a - lowMargin), B = std::min(H, b + lowMargin);
            low = rows(gaussianBlur(rows(flat, A, B), lowSigma, EdgeMode::clamp), a - A, b - A);
            lowRows = low.data();
        }
        const std::size_t fieldPitch = std::size_t(fine.width()) * 4;  // floats a row of a field one value a pixel
        return std::function<void()>([=, &range, &p, &spare, &spareLock, low = std::move(low), fine = std::move(fine),
                coarse = std::move(coarse)]() mutable {
            eachRow(b - a, [&](int y) {
                const std::size_t at = std::size_t(y) * w * 4;
                if (monoBands)
                    applyMonoGrain(imageRows + at, fineRows + std::size_t(y) * fieldPitch, nullptr, 0, o + first + at, w, range, p);
                else
                    applyGrain(imageRows + at, lowRows + at, fineRows + at, coarseRows + at, o + first + at, w, range, p);
            });
            if (particle && !fine.empty()) {
                coarse = Image();
                const std::lock_guard hold(spareLock);
                spare.push_back(std::move(fine));
            }
        });
    };
    // The first band's field is made while the tone range is found; no grain goes on before.
    auto applyFirst = band(0);
    toning.wait();
    applyFirst();
    // The others four at a time: a band's field is only a few tiles of rows, and the cores its
    // last tiles leave idle take up the next bands.
    int next = bandRows;
    tbb::parallel_pipeline(4, tbb::make_filter<void, int>(tbb::filter_mode::serial_in_order,
                                                          [&](tbb::flow_control& control) {
                                                              // A superseded render stops between bands:
                                                              // grain is most of a film frame's time.
                                                              if (next >= H || stop.stop_requested()) {
                                                                  control.stop();
                                                                  return 0;
                                                              }
                                                              const int a = next;
                                                              next += bandRows;
                                                              return a;
                                                          }) &
                                  tbb::make_filter<int, void>(tbb::filter_mode::parallel, [&](int a) { band(a)(); }));
    return inPlace ? flat : out;
}

}  // namespace

struct BandedGrain::State {
    EditSettings given, settings;  // as given, and within the sliders' ranges
    Extent frame;
    double unit = 1;
    GrainPlan plan;
    std::optional<LanczosBands> toneCopy, focusCopy;  // the copies toneRange and the focus map read
    GrainPlace place;
};

BandedGrain::BandedGrain(const EditSettings& given, Extent frame, double unit) : state_(std::make_unique<State>()) {
    State& st = *state_;
    st.given = given;
    st.settings = withinSliders(given);
    st.frame = frame;
    st.unit = unit;
    st.plan = grainPlan(st.settings, unit);
    st.place.frame = frame;
    if (frame.empty()) return;
    st.toneCopy.emplace(frame, fitLongEdge(frame, 200));
    if (st.plan.focus > 0) st.focusCopy.emplace(frame, fitLongEdge(frame, 900));
}

BandedGrain::~BandedGrain() = default;

bool BandedGrain::bandable() const {
    const State& st = *state_;
    const double s = st.plan.s;
    // The blurs of a band's rows match the whole picture's only where they are exact: a wide
    // blur's reduced copy is cut into blocks from the band's first row.
    std::vector<double> sigmas;
    if (float(st.settings.dissolve / 100) > 0) sigmas.push_back(s * 0.7);
    if (st.settings.grainType != GrainType::particle) {
        const bool separate = st.settings.grainDensity > 0 || st.settings.grainLayers;
        if (st.plan.softness > 0) sigmas.push_back(st.plan.softness * s * (separate ? 1 : 0.6));
        if (st.plan.focus > 0) sigmas.push_back(s * (separate ? 1.6 : 1.3));
    }
    for (double sigma : sigmas)
        if (blurReduction(Extent{1 << 20, 1 << 20}, sigma) != 0) return false;
    return true;
}

int BandedGrain::reach() const {
    const State& st = *state_;
    int reach = 0;
    // A supersampled field reads the picture's tones a few rows around each row.
    if (st.settings.grainType == GrainType::particle && particleSupersampling(st.plan.s0, false) > 1.001) reach += 8;
    if (float(st.settings.dissolve / 100) > 0) reach += blurReach(st.plan.s * 0.7);
    return reach;
}

void BandedGrain::gather(const Image& rows, int top) {
    State& st = *state_;
    if (rows.empty()) return;
    const Image flat = rows.flattened();
    if (st.toneCopy) st.toneCopy->add(flat, top);
    if (st.focusCopy) st.focusCopy->add(flat, top);
}

void BandedGrain::finish() {
    State& st = *state_;
    if (st.toneCopy) st.place.range = toneRange(st.toneCopy->finished());
    if (st.focusCopy) st.place.sharpSmall = sharpnessMapSmall(st.focusCopy->finished());
    st.toneCopy.reset();
    st.focusCopy.reset();
}

Image BandedGrain::grained(Image band, int top, double seed, std::stop_token stop) const {
    const State& st = *state_;
    GrainPlace place = st.place;
    place.top = top;
    return grainPlaced(std::move(band), st.given, st.unit, seed, false, nullptr, toneRange, std::move(stop), &place);
}

std::optional<LiveParticleField> liveParticleField(Extent picture, const EditSettings& given, double unit, double seed) {
    const EditSettings settings = withinSliders(given);
    // The sizes a live frame keeps its field for (grainPlaced).
    if (picture.empty() || picture.width > 16383 || picture.height > 16383 || !grainActive(settings) ||
        settings.grainType != GrainType::particle)
        return std::nullopt;
    const GrainPlan plan = grainPlan(settings, unit);
    LiveParticleField live;
    live.key = liveFieldKey(picture, plan, seed, plan.mono && plainGrain(grainKernel(settings, unit, true)));
    live.options = particleOptionsOf(plan, seed, true);
    return live;
}

Image liveParticleFieldOf(const Image& picture, const EditSettings& settings, double unit, double seed,
                          const BandRunner& run, std::stop_token stop) {
    const std::optional<LiveParticleField> live = liveParticleField(picture.extent(), settings, unit, seed);
    if (!live) return {};
    const Image flat = picture.flattened();
    const Extent E = flat.extent();
    Image sharpSmall;
    if (live->options.focus > 0) run(1, [&](std::size_t) { sharpSmall = sharpnessMapSmall(flat); });
    ParticleOptions po = live->options;
    po.stop = stop;
    const bool onePerPixel = live->key.onePerPixel;
    po.onePerPixel = onePerPixel;  // a supersampled one's rows come as they are kept
    // As monoRows keeps a mono field: row y of an image a quarter as wide holds row y's values.
    Image field = Image::uninitialised(onePerPixel ? Extent{(E.width + 3) / 4, E.height} : E);
    float* out = field.mutableData();
    const std::size_t pitch = std::size_t(field.width()) * 4, w = std::size_t(E.width);
    // Bands of whole tiles of rows: a band makes a few fine rows beyond its own, and a stop
    // is seen within a tile.
    constexpr int kBandRows = 64;
    const int bands = (E.height + kBandRows - 1) / kBandRows;
    run(std::size_t(bands), [&](std::size_t i) {
        if (stop.stop_requested()) return;
        const int y0 = int(i) * kBandRows, y1 = std::min(E.height, y0 + kBandRows);
        const Image rows = particleFieldRows(flat, sharpSmall.empty() ? nullptr : &sharpSmall, po, y0, y1);
        const bool packed = onePerPixel && rows.extent() == Extent{field.width(), y1 - y0};
        if (stop.stop_requested() || (!packed && rows.extent() != Extent{E.width, y1 - y0})) return;
        for (int y = y0; y < y1; ++y) {
            float* to = out + std::size_t(y) * pitch;
            if (packed) {
                std::memcpy(to, rows.data() + std::size_t(y - y0) * pitch, w * sizeof(float));
                continue;
            }
            const float* from = rows.data() + std::size_t(y - y0) * w * 4;
            if (onePerPixel)
                for (std::size_t x = 0; x < w; ++x) to[x] = from[x * 4];
            else
                std::memcpy(to, from, w * 4 * sizeof(float));
        }
    });
    if (stop.stop_requested()) return {};
    return field;
}

bool grainActive(const EditSettings& settings) { return settings.grain > 0 || settings.dissolve > 0; }

bool grainTakesPendingWork(const Image& image, const EditSettings& given, const StageContext& context) {
    if (clipGrainKey(image, given, context)) return false;
    const EditSettings settings = withinSliders(given);
    const double seed = context.info ? context.info->seed : 0;
    return keptFieldForPendingWork(image, settings, grainPlan(settings, context.unit), context.unit, seed,
                                   context.interactive, context.particles,
                                   context.interactive ? toneRangeLive : toneRange)
        .has_value();
}

bool grainTakesFilm(const Image& image, const EditSettings& given, const StageContext& context) {
    if (clipGrainKey(image, given, context)) return false;
    const EditSettings settings = withinSliders(given);
    const double seed = context.info ? context.info->seed : 0;
    return grainActive(settings) &&
           keptFieldForPendingWork(image, settings, grainPlan(settings, context.unit), context.unit, seed,
                                   context.interactive, context.particles,
                                   context.interactive ? toneRangeLive : toneRange, true)
               .has_value();
}

Image grainStage(Image image, const EditSettings& settings, const StageContext& context, const GrainRows& shown,
                 bool* showedAll, const FilmBeforeGrain* film) {
    if (showedAll) *showedAll = false;
    // A clip's frame reads its clip's field.
    if (const std::optional<ClipGrainKey> clip = clipGrainKey(image, settings, context))
        return clipGrained(std::move(image), settings, context, *clip);
    const double seed = context.info ? context.info->seed : 0;
    if ((shown || film) && !image.empty()) {
        // grainPlaced's first path, with its rows shown.
        const EditSettings s = withinSliders(settings);
        Image done = keptGrainAsFlattened(image, s, grainPlan(s, context.unit), context.unit, seed, context.interactive,
                                          context.particles, context.interactive ? toneRangeLive : toneRange,
                                          context.stop, shown ? &shown : nullptr, film);
        if (!done.empty()) {
            if (showedAll) *showedAll = shown && !context.stop.stop_requested();
            return done;
        }
    }
    // No kept field: the film goes on as the work it would otherwise have left pending.
    if (film) image = filmVignette(withHalation(std::move(image), film->glow.get()), film->vignette);
    return grain(std::move(image), settings, context.unit, seed, context.interactive, context.particles, context.stop);
}

}  // namespace k58