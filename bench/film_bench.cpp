// The film stages one by one, on a 1600-pixel preview proxy and on a 24-megapixel frame:
// halation, bloom, edge effect, film vignette, grain (particle and noise models, the
// particle field kept or made while dragging) and dust. Each case renders the stage's
// result into memory, as the next stage or the encoder would.
#include "pixel_digest.h"
#include "process_memory.h"
#include "edit/edit_settings.h"
#include "engine/engine.h"
#include "engine/film_dust.h"
#include "engine/film_grain.h"
#include "engine/film_light.h"
#include "engine/grain_noise.h"
#include "engine/histogram.h"
#include "engine/particle_cells.h"
#include "engine/particle_field.h"
#include "engine/source_info.h"
#include "engine/stage_context.h"
#include "platform/parallel.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace film_bench {
namespace {

using namespace k58;

Image photo(int w, int h) {
    std::vector<float> px(std::size_t(w) * std::size_t(h) * 4);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            float* p = &px[(std::size_t(y) * std::size_t(w) + std::size_t(x)) * 4];
            const float u = float(x) / float(w), v = float(y) / float(h);
            const float bright = (std::hypot(u - 0.7f, v - 0.3f) < 0.05f) ? 3.0f : 1.0f;  // a light to glow
            p[0] = (0.05f + 0.8f * u * u) * bright;
            p[1] = (0.1f + 0.6f * v) * bright;
            p[2] = (0.2f + 0.3f * std::sin(20 * u * v)) * bright;
            p[3] = 1;
        }
    return Image::fromPixels({w, h}, std::move(px));
}

// One photo of each size, made once for all cases.
const Image& frame(int size) {
    static std::map<int, Image> made;
    auto it = made.find(size);
    if (it == made.end())
        it = made.emplace(size, size == 1   ? photo(6000, 4000)
                                : size == 4 ? photo(2400, 1600)
                                : size == 3 ? photo(1600, 1067).applied([](float* px, std::size_t n) {
                                                  for (std::size_t i = 0; i < n * 4; ++i) px[i] *= i % 4 == 3 ? 1 : 2;
                                              }).flattened()
                                            : photo(1600, 1067))
                 .first;
    return it->second;
}

EditSettings film() {
    EditSettings s;  // the film defaults: grain 18 particle, halation 12, vignette 20
    s.filmOn = true;
    s.bloom = 30;
    s.edgeEffect = 40;
    s.dust = 30;
    s.scratches = 20;
    return s;
}

// The film with golden-hour-400's grain, as its export lays it on.
EditSettings goldenHourGrain() {
    EditSettings s = film();
    s.grain = 20;
    s.grainSize = 35;
    s.grainSoftness = 15;
    s.grainTone = 70;
    return s;
}

// golden-hour-400's grain with a glow and a vignette, and none of the film's other marks.
EditSettings glowAndGrain() {
    EditSettings s = goldenHourGrain();
    s.bloom = 0, s.edgeEffect = 0, s.dust = 0, s.scratches = 0;
    s.halation = 22, s.halationSize = 40, s.halationHue = 28, s.vignette = 18;
    return s;
}

// state.range(0): 0 for the 1600-pixel proxy, 1 for 24 megapixels, 2 for the proxy again (see grainExportLook),
// 3 for the proxy twice as bright (the tones of a sunny export, where discs are dense), 4 for a 2400-pixel preview.
StageContext contextFor(const Image& img, bool interactive = false) {
    StageContext c;
    c.working = img.extent();
    c.unit = img.extent().longEdge() / 1600.0;
    c.interactive = interactive;
    return c;
}

// A live frame's context whose grain fields are kept in `cache`, as the window's drags keep them.
StageContext liveContextKeeping(const Image& img, ParticleFieldCache& cache) {
    StageContext c = contextFor(img, true);
    c.particles = &cache;
    return c;
}

// A live frame of golden-hour-400's glow and grain whose particle field a first frame has made
// and kept, as the second frame of a window's drag finds it.
struct FieldKeptFrame {
    explicit FieldKeptFrame(const Image& picture) : img(picture), c(liveContextKeeping(picture, cache)) {
        grainStage(img, s, c);  // the field, kept
    }
    FieldKeptFrame(const FieldKeptFrame&) = delete;
    FieldKeptFrame& operator=(const FieldKeptFrame&) = delete;

    const Image& img;
    ParticleFieldCache cache;
    StageContext c;
    const EditSettings s = glowAndGrain();
};

template <typename Fn>
void run(benchmark::State& state, Fn stage) {
    const Image& img = frame(int(state.range(0)));
    const StageContext ctx = contextFor(img);
    double cpu = 0;
    for (auto _ : state) {
        const double t = bench::cpuSeconds();
        Image out = stage(img, ctx).flattened();
        cpu += bench::cpuSeconds() - t;
        state.SetLabel(bench::pixelDigest(out));
    }
    state.counters["Mpx"] = double(img.extent().pixelCount()) / 1e6;
    state.counters["cpu_s"] = cpu / double(state.iterations());
}

void halation(benchmark::State& state) {
    run(state, [](const Image& img, const StageContext& c) { return halationStage(img, film(), c, &img, nullptr); });
}
// Film without anti-halation backing (wider planes), the subject protected: a mask over the
// left half of the frame.
void halationNoBacking(benchmark::State& state) {
    const Image& img = frame(int(state.range(0)));
    const Image mask = Image::constant({img.width() / 2, img.height()}, 1, 1, 1);
    EditSettings s = film();
    s.halationNoBacking = true;
    s.halationProtect = true;
    s.halationSize = 70;
    run(state, [&](const Image& i, const StageContext& c) { return halationStage(i, s, c, &i, &mask); });
}
void bloom(benchmark::State& state) {
    run(state, [](const Image& img, const StageContext& c) { return bloomStage(img, film(), c); });
}
// A stage handed its own copy of `img` (made untimed), as the render hands a picture over;
// the stage's CPU seconds and the result's digest.
template <class Stage>
void timeHandedOver(benchmark::State& state, const Image& img, Stage stage) {
    double cpu = 0;
    for (auto _ : state) {
        state.PauseTiming();
        Image own = Image::fromPixels(img.extent(), img.readBack());
        state.ResumeTiming();
        const double t = bench::cpuSeconds();
        Image out = stage(std::move(own)).flattened();
        cpu += bench::cpuSeconds() - t;
        state.SetLabel(bench::pixelDigest(out));
    }
    state.counters["cpu_s"] = cpu / double(state.iterations());
}
// Bloom handed a picture nothing else holds: its softening is made in the picture's own buffer.
void bloomHandedOver(benchmark::State& state) {
    const Image& img = frame(int(state.range(0)));
    const StageContext ctx = contextFor(img);
    timeHandedOver(state, img, [&](Image own) { return bloomStage(std::move(own), film(), ctx); });
}
// Halation (state.range(0) 0) or bloom (1) on the proxy, settled (state.range(1) 0) and in a
// live frame while a control is held (1: the quicker glows), the proxy handed over.
void glowsLive(benchmark::State& state) {
    const Image& img = frame(0);
    const StageContext ctx = contextFor(img, state.range(1) == 1);
    timeHandedOver(state, img, [&](Image own) {
        return state.range(0) == 0 ? halationStage(own, film(), ctx, &img, nullptr) : bloomStage(std::move(own), film(), ctx);
    });
}
// A live frame's halation glow made anew (as while exposure is dragged: nothing kept) on the
// proxy, state.range(0) 1 with it added and the picture flattened; the label digests the glow
// added.
void halationGlowLive(benchmark::State& state) {
    const Image& img = frame(0);
    const StageContext ctx = contextFor(img, true);
    const EditSettings s = film();
    for (auto _ : state) {
        const auto glow = halationGlowStage(img, s, ctx, nullptr);
        if (state.range(0) == 1) benchmark::DoNotOptimize(withHalation(img, glow.get()).flattened().data());
        else benchmark::DoNotOptimize(glow.get());
    }
    state.SetLabel(bench::pixelDigest(withHalation(img, halationGlowStage(img, s, ctx, nullptr).get()).flattened()));
}
// A live frame's glow while exposure is dragged, with golden-hour-400's halation: the scene is the
// proxy handed over with its exposure gain still pending (made untimed), flattened for the
// stages after and its light taken for the glow; the label digests the flattened scene with
// the glow added.
void halationGlowPendingLive(benchmark::State& state) {
    const Image& img = frame(0);
    const StageContext ctx = contextFor(img, true);
    EditSettings s = film();
    s.halation = 22, s.halationSize = 40, s.halationHue = 28;
    const auto gain = [](float* px, std::size_t n) {
        for (std::size_t i = 0; i < n * 4; ++i) px[i] *= i % 4 == 3 ? 1.0f : 1.3f;
    };
    double cpu = 0;
    Image scene;
    std::shared_ptr<const HalationGlow> glow;
    for (auto _ : state) {
        state.PauseTiming();
        glow.reset();
        scene = Image::fromPixels(img.extent(), img.readBack()).applied(gain);
        state.ResumeTiming();
        const double t = bench::cpuSeconds();
        glow = halationGlowOfScene(scene, s, ctx, nullptr);
        cpu += bench::cpuSeconds() - t;
        benchmark::DoNotOptimize(glow.get());
    }
    state.SetLabel(bench::pixelDigest(withHalation(scene, glow.get()).flattened()));
    state.counters["cpu_ms"] = cpu * 1000 / double(state.iterations());
}
// A 24-megapixel export's halation as the render makes it, with a film look's settings:
// state.range(0) 0 times the glow worked out from the scene, 1 the glow added to a picture
// handed over and run in its own buffer (the copy made untimed), as the export's next
// flatten runs it. The label digests the picture with the glow added.
void halationExport(benchmark::State& state) {
    const Image& img = frame(1);
    const StageContext ctx = contextFor(img);
    EditSettings s = film();
    s.halation = 22, s.halationSize = 40, s.halationHue = 28;
    const auto kept = halationGlowStage(img, s, ctx, nullptr);
    double cpu = 0;
    Image out;
    for (auto _ : state) {
        state.PauseTiming();
        out = Image();  // the last result let go untimed
        Image own = state.range(0) == 1 ? Image::fromPixels(img.extent(), img.readBack()) : Image();
        state.ResumeTiming();
        const double t = bench::cpuSeconds();
        if (state.range(0) == 0) benchmark::DoNotOptimize(halationGlowStage(img, s, ctx, nullptr).get());
        else {
            // Flattened once withHalation's argument is gone, so the picture owns its buffer.
            Image added = withHalation(std::move(own), kept.get());
            out = std::move(added).flattened();
        }
        cpu += bench::cpuSeconds() - t;
    }
    state.SetLabel(bench::pixelDigest(withHalation(img, kept.get()).flattened()));
    state.counters["cpu_ms"] = cpu * 1000 / double(state.iterations());
}
void edgeEffect(benchmark::State& state) {
    run(state, [](const Image& img, const StageContext& c) { return edgeEffectStage(img, film(), c); });
}
void vignette(benchmark::State& state) {
    run(state, [](const Image& img, const StageContext& c) { return filmVignetteStage(img, film(), c); });
}
// The vignette on a picture handed over, run in its own buffer as the export's next flatten runs it.
void vignetteHandedOver(benchmark::State& state) {
    const Image& img = frame(int(state.range(0)));
    const StageContext ctx = contextFor(img);
    timeHandedOver(state, img, [&](Image own) {
        const Image mine = std::move(own);  // let go on return, so the result owns the buffer alone
        return filmVignetteStage(mine, film(), ctx);
    });
}
void grainParticle(benchmark::State& state) {
    run(state, [](const Image& img, const StageContext& c) { return grainStage(img, film(), c); });
}
void grainClassic(benchmark::State& state) {
    EditSettings s = film();
    s.grainType = GrainType::classic;
    s.grainDensity = 30;
    run(state, [s](const Image& img, const StageContext& c) { return grainStage(img, s, c); });
}
void dust(benchmark::State& state) {
    DustCache cache;
    SourceInfo info;
    info.seed = 1234;
    run(state, [&](const Image& img, StageContext c) {
        c.dust = &cache;
        c.info = &info;
        return filmDustStage(img, film(), c);
    });
}
// Drawing one dust mask (what a new key costs once).
void dustMaskDraw(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(DustCache::draw(DustKey{7, 7, 100, 100, 1500}));
}

// While dragging on the proxy: the particle field kept from the last frame, or made anew.
void grainLiveKept(benchmark::State& state) {
    const Image& img = frame(0);
    ParticleFieldCache cache;
    StageContext c = liveContextKeeping(img, cache);
    grainStage(img, film(), c);
    for (auto _ : state) benchmark::DoNotOptimize(grainStage(img, film(), c).data());
}
void grainLiveNew(benchmark::State& state) {
    const Image& img = frame(0);
    ParticleFieldCache cache;
    StageContext c = liveContextKeeping(img, cache);
    for (auto _ : state) {
        cache.clear();
        benchmark::DoNotOptimize(grainStage(img, film(), c).data());
    }
}

// The plain grain kernel alone over the proxy, in the picture's own buffer as a live frame
// with its field kept lays it: a mono field of one value a pixel, golden-hour-400's strength
// and tone, on one thread (the kernel's own cost); state.range(0) 1 takes a live frame's quick
// powers, 2 starts from each channel's logarithm beside it, as the export's particle field
// hands them over. The picture is put back untimed before each run, so the label digests one grain.
void grainMonoKernel(benchmark::State& state) {
    const Image& img = frame(0);
    const std::size_t w = std::size_t(img.width()), h = std::size_t(img.height());
    std::vector<float> field(w * h);
    std::uint32_t r = 12345;
    for (float& v : field) {
        r = r * 1664525u + 1013904223u;
        v = 0.5f + (float(r >> 8) / float(1 << 24) - 0.5f) * 0.3f;
    }
    GrainApply p;
    p.amount = 0.1f;
    p.tone = 0.7f * 0.45f;
    p.quick = state.range(0) == 1;
    const ToneRange range{0.05f, 0.95f};
    const std::vector<float> source = img.readBack();
    // Each row's three planes of log(max(v, 1e-30)), w floats apart.
    std::vector<float> logs;
    if (state.range(0) == 2) {
        logs.resize(w * h * 3);
        for (std::size_t i = 0; i < w * h; ++i)
            for (std::size_t k = 0; k < 3; ++k)
                logs[(i / w * 3 + k) * w + i % w] = particles::cover::log(std::max(std::max(source[i * 4 + k], 0.0f), 1e-30f));
    }
    std::vector<float> px = source;
    for (auto _ : state) {
        state.PauseTiming();
        std::copy(source.begin(), source.end(), px.begin());
        state.ResumeTiming();
        for (std::size_t y = 0; y < h; ++y)
            applyMonoGrain(px.data() + y * w * 4, field.data() + y * w, logs.empty() ? nullptr : logs.data() + y * w * 3, w,
                           px.data() + y * w * 4, w, range, p);
    }
    state.SetLabel(bench::pixelDigest(Image::fromPixels(img.extent(), std::move(px))));
    state.counters["Mpx"] = double(w * h) / 1e6;
}

// A live frame's grain from a kept field on the proxy as the render hands it over, the live
// bloom's glow still pending (made untimed): state.range(0) 0 runs that work first and then
// grains the flattened picture, 1 hands the pending picture to the stage, which grains it as
// the work is run. The labels digest the pixels (the same both ways).
void grainLivePending(benchmark::State& state) {
    const Image& img = frame(0);
    ParticleFieldCache cache;
    StageContext c = liveContextKeeping(img, cache);
    EditSettings s = film();
    s.bloom = 20;
    grainStage(img, s, c);  // the field, kept
    const bool pending = state.range(0) == 1;
    double cpu = 0;
    Image out;
    for (auto _ : state) {
        state.PauseTiming();
        out = Image();
        Image own = bloomStage(Image::fromPixels(img.extent(), img.readBack()), s, c);
        state.ResumeTiming();
        const double t = bench::cpuSeconds();
        if (!pending) own = std::move(own).flattened();
        out = grainStage(std::move(own), s, c).flattened();
        cpu += bench::cpuSeconds() - t;
    }
    state.SetLabel(bench::pixelDigest(out));  // untimed: a digest of a frame costs as much as its grain
    state.counters["cpu_s"] = cpu / double(state.iterations());
}

// A live frame's last pass as an exposure drag with golden-hour-400's film makes it on the proxy:
// the halation glow (made untimed, as in the frame before) and the vignette pending on the
// picture handed over, grained from a kept field as that work is run. The label digests the pixels.
void grainLiveFilmPending(benchmark::State& state) {
    const FieldKeptFrame kept(frame(0));
    const Image& img = kept.img;
    const StageContext& c = kept.c;
    const EditSettings& s = kept.s;
    const auto glow = halationGlowStage(img, s, c, nullptr);
    double cpu = 0;
    Image out;
    for (auto _ : state) {
        state.PauseTiming();
        out = Image();
        Image own = filmVignetteStage(withHalation(Image::fromPixels(img.extent(), img.readBack()), glow.get()), s, c);
        state.ResumeTiming();
        const double t = bench::cpuSeconds();
        out = grainStage(std::move(own), s, c).flattened();
        cpu += bench::cpuSeconds() - t;
    }
    state.SetLabel(bench::pixelDigest(out));  // untimed
    state.counters["cpu_ms"] = cpu * 1000 / double(state.iterations());
}

// A live frame's tone range of the proxy, as grain reads it before laying a kept field: one
// row in four, its pixels' means, the range of their display luminance. The label holds it.
void toneRangeLiveFrame(benchmark::State& state) {
    const Image& img = frame(0);
    ToneRange r;
    double cpu = 0;
    for (auto _ : state) {
        const double t = bench::cpuSeconds();
        r = toneRangeLive(img);
        cpu += bench::cpuSeconds() - t;
    }
    state.SetLabel(std::to_string(r.lo) + " " + std::to_string(r.hi));
    state.counters["cpu_ms"] = cpu * 1000 / double(state.iterations());
}

// grainLiveFilmPending's pass with the glow and the vignette handed to the grain stage instead of
// left pending, laid on with the grain in its pass (as a render hands them over): 0 on the
// picture handed over whole, 1 on one another value holds. The label digests the pixels (the
// same as grainLiveFilmPending's).
void grainLiveFilmInPass(benchmark::State& state) {
    const FieldKeptFrame kept(frame(0));
    const Image& img = kept.img;
    const StageContext& c = kept.c;
    const EditSettings& s = kept.s;
    const FilmBeforeGrain film{halationGlowStage(img, s, c, nullptr), s.vignette / 100};
    if (!grainTakesFilm(img, s, c)) state.SkipWithError("no field kept for the film's pass");
    double cpu = 0;
    Image out;
    for (auto _ : state) {
        state.PauseTiming();
        out = Image();
        Image own = Image::fromPixels(img.extent(), img.readBack());
        const Image held = state.range(0) == 1 ? own : Image();
        state.ResumeTiming();
        const double t = bench::cpuSeconds();
        out = grainStage(std::move(own), s, c, {}, nullptr, &film);
        cpu += bench::cpuSeconds() - t;
    }
    state.SetLabel(bench::pixelDigest(out));  // untimed
    state.counters["cpu_ms"] = cpu * 1000 / double(state.iterations());
}

// The film work of one live frame of an exposure drag with golden-hour-400's film, stage by
// stage as the render runs it, on a preview of 1600 pixels (state.range(0) 0) or 2400 (1): the
// glow worked out from the scene handed over with its exposure gain pending (which runs that
// gain), then the pass that runs the glow's and the vignette's pending work and lays the grain
// from the field kept by the frame before. Each stage's processor milliseconds (every thread)
// are counted apart; the label digests the frame. state.range(1) 1: the gain pending on the
// preview itself, which the window holds, as a drag's frame finds it.
void liveFilmStages(benchmark::State& state) {
    const FieldKeptFrame kept(frame(state.range(0) == 0 ? 0 : 4));
    const Image& img = kept.img;
    const StageContext& c = kept.c;
    const EditSettings& s = kept.s;
    const auto gain = [](float* px, std::size_t n) {
        for (std::size_t i = 0; i < n * 4; ++i) px[i] *= i % 4 == 3 ? 1.0f : 1.3f;
    };
    const bool held = state.range(1) == 1;
    double glowCpu = 0, passCpu = 0;
    Image out;
    for (auto _ : state) {
        state.PauseTiming();
        out = Image();
        Image scene = held ? img.applied(gain) : Image::fromPixels(img.extent(), img.readBack()).applied(gain);
        state.ResumeTiming();
        double t = bench::cpuSeconds();
        const auto glow = halationGlowOfScene(scene, s, c, nullptr);
        glowCpu += bench::cpuSeconds() - t;
        t = bench::cpuSeconds();
        Image pending = filmVignetteStage(withHalation(std::move(scene), glow.get()), s, c);
        out = grainStage(std::move(pending), s, c).flattened();
        passCpu += bench::cpuSeconds() - t;
    }
    state.SetLabel(bench::pixelDigest(out));  // untimed
    state.counters["glow_cpu_ms"] = glowCpu * 1000 / double(state.iterations());
    state.counters["pass_cpu_ms"] = passCpu * 1000 / double(state.iterations());
}

// A live frame's last pass of an exposure drag with golden-hour-400's film (as liveFilmStages's,
// the glow made untimed) and the frame's 8-bit bytes: 0 drawn from the grained picture in a
// pass of their own after it, as a window draws a picture handed over whole; 1 drawn from each
// band of rows the grain shows as it lays them on. state.range(1) picks the preview, 1600 or
// 2400 pixels. The label digests the bytes (the same both ways).
void liveFilmPassDrawn(benchmark::State& state) {
    const FieldKeptFrame kept(frame(state.range(1) == 0 ? 0 : 4));
    const Image& img = kept.img;
    const StageContext& c = kept.c;
    const EditSettings& s = kept.s;
    const auto glow = halationGlowStage(img, s, c, nullptr);
    const bool shown = state.range(0) == 1;
    const std::size_t w = std::size_t(img.width());
    std::vector<std::uint8_t> bytes(img.extent().pixelCount() * 4);
    const auto draw = [&](int y0, int y1, const float* rgba) {
        std::uint8_t* to = bytes.data() + std::size_t(y0) * w * 4;
        for (std::size_t i = 0, n = std::size_t(y1 - y0) * w * 4; i < n; ++i)
            to[i] = std::uint8_t(std::clamp(rgba[i], 0.0f, 1.0f) * 255.0f + 0.5f);
    };
    double cpu = 0;
    for (auto _ : state) {
        state.PauseTiming();
        Image own = filmVignetteStage(withHalation(Image::fromPixels(img.extent(), img.readBack()), glow.get()), s, c);
        state.ResumeTiming();
        const double t = bench::cpuSeconds();
        if (shown) {
            bool all = false;
            benchmark::DoNotOptimize(grainStage(std::move(own), s, c, draw, &all).data());
            if (!all) state.SkipWithError("the grain showed not every row");
        } else {
            const Image out = grainStage(std::move(own), s, c);
            parallelFor(std::size_t(out.height()), [&](std::size_t y) {
                draw(int(y), int(y) + 1, out.data() + y * w * 4);
            });
        }
        cpu += bench::cpuSeconds() - t;
    }
    std::vector<float> bits(bytes.begin(), bytes.end());
    state.SetLabel(bench::pixelDigest(Image::fromPixels(img.extent(), std::move(bits))));
    state.counters["cpu_ms"] = cpu * 1000 / double(state.iterations());
}

// A film stock's particle grain at full size, as an export draws it (golden-hour-400's
// settings), with the processor time of every thread.
void grainExportLook(benchmark::State& state) {
    const Image& img = frame(int(state.range(0)));
    EditSettings s = goldenHourGrain();
    s.grainColor = state.range(1);
    StageContext ctx = contextFor(img);
    if (state.range(0) >= 2) ctx.unit = 6000 / 1600.0;  // its grain as large as on the full-size frame
    double cpu = 0, user = 0;
    for (auto _ : state) {
        const double t = bench::cpuSeconds(), u = bench::userSeconds();
        Image out = grainStage(img, s, ctx).flattened();
        cpu += bench::cpuSeconds() - t;
        user += bench::userSeconds() - u;
        state.SetLabel(bench::pixelDigest(out));
    }
    state.counters["cpu_s"] = cpu / double(state.iterations());
    state.counters["user_s"] = user / double(state.iterations());
}

// The particle field of golden-hour-400's grain as an export draws it, handed row run by row
// run to a sink as the grain laid on takes it: the first 1024 rows of the 24-megapixel frame,
// one thread's CPU time. The label digests each value with the three logarithms beside it.
void particleSinkExport(benchmark::State& state) {
    const Image& img = frame(1);
    EditSettings s = goldenHourGrain();
    const GrainPlan plan = grainPlan(s, 6000 / 1600.0);
    ParticleOptions po;
    po.size = plan.s0;
    po.softness = plan.softness;
    po.focus = plan.focus;
    po.seed = 0;
    po.mono = plan.mono;
    po.slide = plan.slide;
    const int rows = 1024, W = img.width();
    std::vector<float> kept(std::size_t(W) * rows * 4);
    struct Keep final : ParticleSink {
        float* to;
        int width;
        void values(int y, int x0, int n, const float* field, const float* logs, std::size_t logPitch) const override {
            float* o = to + (std::size_t(y) * std::size_t(width) + std::size_t(x0)) * 4;
            for (int q = 0; q < n; ++q, o += 4)
                o[0] = field[q], o[1] = logs[q], o[2] = logs[logPitch + std::size_t(q)], o[3] = logs[2 * logPitch + std::size_t(q)];
        }
    } sink;
    sink.to = kept.data();
    sink.width = W;
    ParticleScratch scratch;
    double cpu = 0;
    for (auto _ : state) {
        const double t = bench::cpuSeconds();
        particleFieldRowsInto(img, nullptr, po, 0, rows, sink, &scratch);
        cpu += bench::cpuSeconds() - t;
    }
    state.SetLabel(bench::pixelDigest(Image::fromPixels({W, rows}, std::move(kept))));
    state.counters["cpu_ms"] = cpu * 1000 / double(state.iterations());
}

// The clumps' smooth noise of golden-hour-400's particle grain on the 24-megapixel frame, made
// in bands of 80 rows into one band's buffer as an export makes it, mono (0) or colour (1); one
// thread's CPU time, the label digests every band's bits in turn.
void grainNoiseBands(benchmark::State& state) {
    EditSettings s = goldenHourGrain();
    const GrainPlan plan = grainPlan(s, 6000 / 1600.0);
    const Extent area{6000, 4000};
    const double scale = std::max(plan.s0 * 0.5, 0.12) * 5;
    const int channels = state.range(0) ? 3 : 1, band = 80;
    const std::size_t rowFloats = std::size_t(area.width) * std::size_t(channels);
    std::vector<float> out(rowFloats * band);
    double cpu = 0;
    std::uint64_t h = 1469598103934665603ull;
    for (auto _ : state) {
        h = 1469598103934665603ull;
        for (int y0 = 0; y0 < area.height; y0 += band) {
            const int y1 = std::min(y0 + band, area.height);
            const double t = bench::cpuSeconds();
            grainNoiseInto(area, scale, 9001, 0.6, y0, y1, channels, channels, out.data());
            cpu += bench::cpuSeconds() - t;
            for (std::size_t i = 0; i < rowFloats * std::size_t(y1 - y0); ++i) {
                std::uint32_t b;
                std::memcpy(&b, &out[i], 4);
                h = (h ^ b) * 1099511628211ull;
            }
        }
    }
    char text[20];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(h));
    state.SetLabel(text);
    state.counters["cpu_ms"] = cpu * 1000 / double(state.iterations());
}

// The histogram beside a live film preview, of its finished pixels (the picture reduced to
// 320 pixels first); its label digests the bins.
void previewHistogram(benchmark::State& state) {
    const Image& img = frame(0);
    double cpu = 0;
    Histogram h;
    for (auto _ : state) {
        const double t = bench::cpuSeconds();
        h = Measure::histogram(img);
        cpu += bench::cpuSeconds() - t;
    }
    std::vector<float> bins(h.r.begin(), h.r.end());
    bins.insert(bins.end(), h.g.begin(), h.g.end());
    bins.insert(bins.end(), h.b.begin(), h.b.end());
    bins.push_back(float(h.clipHigh));
    bins.push_back(float(h.clipLow));
    bins.resize((bins.size() + 3) / 4 * 4);
    const int pixels = int(bins.size()) / 4;
    state.SetLabel(bench::pixelDigest(Image::fromPixels({pixels, 1}, std::move(bins))));
    state.counters["cpu_ms"] = cpu * 1000 / double(state.iterations());
}

}  // namespace

BENCHMARK(grainExportLook)->Unit(benchmark::kMillisecond)->UseRealTime()->Args({1, 0})->Args({1, 40})->Args({0, 0})
    ->Args({2, 0})->Args({2, 40})->Args({3, 0})
    ->Iterations(1);
#define FILM_CASE(fn) BENCHMARK(fn)->Unit(benchmark::kMillisecond)->UseRealTime()->Arg(0)->Arg(1)->Iterations(1)
FILM_CASE(halation);
FILM_CASE(halationNoBacking);
FILM_CASE(bloom);
BENCHMARK(bloomHandedOver)->Unit(benchmark::kMillisecond)->UseRealTime()->Arg(0)->Arg(1)->Iterations(20);
BENCHMARK(glowsLive)->Unit(benchmark::kMillisecond)->UseRealTime()->Args({0, 0})->Args({0, 1})->Args({1, 0})
    ->Args({1, 1})->Iterations(40);
BENCHMARK(halationGlowLive)->Unit(benchmark::kMillisecond)->UseRealTime()->Arg(0)->Arg(1);
BENCHMARK(halationGlowPendingLive)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(40);
BENCHMARK(halationExport)->Unit(benchmark::kMillisecond)->UseRealTime()->Arg(0)->Arg(1)->Iterations(5);
FILM_CASE(edgeEffect);
FILM_CASE(vignette);
BENCHMARK(vignetteHandedOver)->Unit(benchmark::kMillisecond)->UseRealTime()->Arg(0)->Arg(1)->Iterations(20);
FILM_CASE(grainParticle);
FILM_CASE(grainClassic);
FILM_CASE(dust);
#undef FILM_CASE
BENCHMARK(previewHistogram)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(dustMaskDraw)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(grainNoiseBands)->Unit(benchmark::kMillisecond)->UseRealTime()->Arg(0)->Arg(1)->Iterations(8);
BENCHMARK(particleSinkExport)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(8);
BENCHMARK(grainMonoKernel)->Unit(benchmark::kMillisecond)->UseRealTime()->Arg(0)->Arg(1)->Arg(2)->Iterations(20);
BENCHMARK(grainLivePending)->Unit(benchmark::kMillisecond)->UseRealTime()->Arg(0)->Arg(1)->Iterations(30);
BENCHMARK(grainLiveFilmPending)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(40);
BENCHMARK(toneRangeLiveFrame)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(400);
BENCHMARK(grainLiveFilmInPass)->Unit(benchmark::kMillisecond)->UseRealTime()->Arg(0)->Arg(1)->Iterations(40);
BENCHMARK(liveFilmStages)->Unit(benchmark::kMillisecond)->UseRealTime()->ArgsProduct({{0, 1}, {0, 1}})->Iterations(30);
BENCHMARK(liveFilmPassDrawn)->Unit(benchmark::kMillisecond)->UseRealTime()->ArgsProduct({{0, 1}, {0, 1}})->Iterations(30);
BENCHMARK(grainLiveKept)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);
BENCHMARK(grainLiveNew)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
}  // namespace film_bench
