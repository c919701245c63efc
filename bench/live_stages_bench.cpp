// The live preview's costliest stages on a 1600-pixel proxy, each with the processor time of
// every thread (so the figure means something on a busy machine) beside the wall time.
#include "process_memory.h"
#include "edit/edit_keys.h"
#include "edit/edit_settings.h"
#include "engine/engine.h"
#include "engine/histogram.h"
#include "engine/noise_reduction.h"
#include "engine/presence.h"
#include "engine/render_ops.h"
#include "engine/tone.h"
#include "engine/white_balance.h"
#include "looks/look_library.h"
#include "platform/cpu_dispatch.h"
#include "platform/filters.h"
#include "platform/icc_internal.h"
#include "platform/parallel.h"
#include "pixel_digest.h"
#include "synthetic_photo.h"

#include <benchmark/benchmark.h>
#include <tbb/global_control.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <vector>

namespace live_stages_bench {
namespace {

using namespace k58;

const Image& proxy() {
    static const Image made = bench::syntheticPhoto(1600, 1067);
    return made;
}

template <class Work>
void timed(benchmark::State& state, Work work) {
    double cpu = 0;
    Image out;
    for (auto _ : state) {
        const double t = bench::cpuSeconds();
        out = work().flattened();
        cpu += bench::cpuSeconds() - t;
        benchmark::DoNotOptimize(out.data());
    }
    state.SetLabel(bench::pixelDigest(out));  // untimed: the pixels' bits, to compare builds
    state.counters["cpu_ms"] = cpu * 1000 / double(state.iterations());
}

void toneShadows(benchmark::State& state) {
    timed(state, [] { return Tone::tone(proxy(), 0, 20, false, 1); });
}

// The shadows as each live frame of a shadows drag has them: the map kept from the frame
// before (found by the picture's buffer, which the proxy shares), the shadows one step further
// each time.
void toneShadowsKept(benchmark::State& state) {
    BrightnessMapCache cache;
    int step = 0;
    timed(state, [&] { return Tone::tone(proxy(), 0, 0.1 + 0.01 * (step++ % 20), false, 1, &cache, true); });
}

// The same of a picture with work pending (white balance, say), whose map is found by the
// digest of its luminance: a pass over the picture each frame.
void toneShadowsKeptByDigest(benchmark::State& state) {
    BrightnessMapCache cache;
    const Image pending = proxy().applied([](float* px, std::size_t n) {
        for (std::size_t i = 0; i < 4 * n; ++i) px[i] *= i % 4 == 3 ? 1.0f : 1.1f;
    });
    int step = 0;
    timed(state, [&] { return Tone::tone(pending, 0, 0.1 + 0.01 * (step++ % 20), false, 1, &cache, true); });
}

// The same of a picture whose pending work is said to be gains on the proxy, whose map is found
// by those with no pass over the picture.
void toneShadowsKeptByGains(benchmark::State& state) {
    BrightnessMapCache cache;
    const BrightnessMapCache::Upstream upstream{proxy(), {1.1, 1.1, 1.1}, false};
    const Image pending = gained(proxy(), upstream.gains);
    int step = 0;
    timed(state, [&] {
        return Tone::tone(pending, 0, 0.1 + 0.01 * (step++ % 20), false, 1, &cache, true, nullptr, &upstream);
    });
}

// The brightness map alone (its grey picture included), the most of the shadows' work.
void toneBrightnessMap(benchmark::State& state) {
    timed(state, [] { return Tone::brightnessMap(proxy(), 1); });
}

// Highlights pulled and the roll-off too: the kernel's other branches.
void toneHighlightsRollOff(benchmark::State& state) {
    timed(state, [] { return Tone::tone(proxy(), -40, 20, true, 1); });
}

void textureClarity(benchmark::State& state) {
    timed(state, [] { return presence(proxy(), 10, 15, 0); });
}

// A live frame of a shadows drag with clarity set, as far as those two stages go: tone's map
// kept from the frame before, clarity's blocks taken on from an earlier frame's where tone left
// it the lift, else made again from tone's output. 0: a JPEG's picture, found by its buffer; 1: a
// raw one's, a gain pending beneath it and the roll-off on; 2: the JPEG's on a 2400-pixel preview;
// 3: the JPEG's, the shadows 0.85 apart from frame to frame, beyond the kept blocks' reach, so
// its blocks are made again each time.
void shadowsClarityLive(benchmark::State& state) {
    BrightnessMapCache cache;
    const bool raw = state.range(0) == 1, leaps = state.range(0) == 3;
    static const Image large = bench::syntheticPhoto(2400, 1600);
    const Image& picture = state.range(0) == 2 ? large : proxy();
    const Image source = raw ? picture.applied([](float* px, std::size_t n) {
        for (std::size_t i = 0; i < n; ++i, px += 4) px[0] *= 1.3f, px[1] *= 1.2f, px[2] *= 1.4f;
    })
                             : picture;
    const double unit = picture.extent().longEdge() / 1600.0;
    int step = 0;
    timed(state, [&] {
        std::optional<Tone::LiveLift> lift;  // left by tone to clarity's kernel, as a live render leaves it
        const double shadows = leaps ? 0.1 + 0.85 * (step++ % 2) : 0.1 + 0.01 * (step++ % 20);
        Image toned = Tone::tone(source, 0, shadows, raw, unit, &cache, true, &lift);
        return presence(std::move(toned), 0, 30, 0, true, lift ? &*lift : nullptr);
    });
}

// The same frames on one thread (the figure a busy machine cannot inflate by queueing or by
// a pool's spinning), args as shadowsClarityLive's.
void shadowsClarityLiveOneThread(benchmark::State& state) {
    const tbb::global_control one(tbb::global_control::max_allowed_parallelism, 1);
    shadowsClarityLive(state);
}

// A raw photo's white balance and exposure beneath its base contrast: 0 on an opaque frame,
// 1 on the same frame with alphas a few millionths off 1, as the scaling filter left them
// before it kept an opaque picture opaque (the kernel takes the colours out of those alphas and
// puts them back).
void rawGain(benchmark::State& state) {
    const Image frame = state.range(0) == 0 ? proxy() : Offscreen::bake(proxy().applied([](float* px, std::size_t n) {
        for (std::size_t i = 0; i < n; ++i) px[4 * i + 3] = i % 3 ? 0.9999996f : 1.0f;
    }));
    timed(state, [&] { return gainedBeneathBaseContrast(frame, {1.6, 1.2, 1.4}); });
}

// The histogram of a finished frame (its reduction to 320 pixels and the counting).
// 1: a drag's live frame, whose read-back averages areas.
void histogramOfFrame(benchmark::State& state) {
    double cpu = 0;
    Histogram h;
    const bool live = state.range(0) == 1;
    for (auto _ : state) {
        const double t = bench::cpuSeconds();
        h = live ? Measure::liveHistogram(proxy()) : Measure::histogram(proxy());
        cpu += bench::cpuSeconds() - t;
        benchmark::DoNotOptimize(h);
    }
    state.counters["cpu_ms"] = cpu * 1000 / double(state.iterations());
}

// Noise reduction of a non-raw photo at the slider's full strength.
void noiseReduction(benchmark::State& state) {
    timed(state, [] { return noiseReduced(proxy(), 0.04, 0.45); });
}

void displayP3Encode(benchmark::State& state) {
    timed(state, [] { return Offscreen::inSpace(proxy(), PixelSpace::displayP3); });
}

// The film look's colour cube looked up over the frame, as the cube stage does.
void cubeLookup(benchmark::State& state) {
    const Engine engine;
    EditSettings edit;
    edit.filmOn = true;
    edit.stock = FilmStock::portrait400;
    const Cubes cubes = engine.cubes(edit, nullptr, nullptr);
    timed(state, [&] { return applyCube(proxy(), cubes.full); });
}

// A built-in look, read from the looks folder, with an edit that applies it and its film.
struct LookEdit {
    Look look;
    EditSettings edit;
};
LookEdit goldenHourEdit() {
    setenv("QUILLFERN_LOOKS", K58_BENCH_LOOKS, 0);
    LookEdit out;
    for (const LookLibrary::LookEntry& e : LookLibrary::catalogue())
        if (e.look.id == "golden-hour-400") out.look = LookLibrary::withCube(e);
    out.edit.lookID = out.look.id;
    if (out.look.film) out.look.film->apply(out.edit);
    out.edit.filmOn = true;
    return out;
}

// That look as a preview grades with it: the look's own cube, then the cube of the grade
// after it.
Cubes lookCubes(const Engine& engine) {
    const LookEdit l = goldenHourEdit();
    return engine.cubes(l.edit, &l.look, nullptr);
}

// 0: the frame's colours; 1: the same numbers read as Display P3, so most of the frame lies
// outside the sRGB gamut, as a raw photo's saturated colours do; 2 and 3 as 0 and 1 with the
// live lookup a dragged frame takes.
void lookGrade(benchmark::State& state) {
    const Engine engine;
    const Cubes cubes = lookCubes(engine);
    const Image wide = Offscreen::bake(colourMatrix(proxy(), {1.2249401f, -0.2249404f, 0, 0},
                                                 {-0.0420569f, 1.0420571f, 0, 0},
                                                 {-0.0196376f, -0.0786361f, 1.0982735f, 0}, {0, 0, 0, 1}, {0, 0, 0, 0}));
    const Image& picture = state.range(0) % 2 == 0 ? proxy() : wide;
    const CubeLookup lookup = state.range(0) >= 2 ? CubeLookup::live : CubeLookup::exact;
    timed(state, [&] { return applyGrade(picture, cubes, lookup); });
}

// That grade on the frame's colours clipped to 0…1 first, as a decoded photo's mostly are:
// the curves' tables serve every lane, as in an export of a JPEG.
void lookGradeInRange(benchmark::State& state) {
    const Engine engine;
    const Cubes cubes = lookCubes(engine);
    const Image clipped = Offscreen::bake(proxy().applied([](float* px, std::size_t n) {
        for (std::size_t i = 0; i < n * 4; ++i) px[i] = std::clamp(px[i], 0.0f, 1.0f);
    }));
    timed(state, [&] { return applyGrade(clipped, cubes); });
}

// The film look's one pass as a raw photo's live frame runs it, on one thread: each pixel rolled
// off as it is read, the live lookup, the gamut clamp in the same pass. 0: the frame's colours;
// 1: brighter and read as Display P3, so that highlights roll and many channels fall below 0.
void filmLookPassOneThread(benchmark::State& state) {
    const tbb::global_control one(tbb::global_control::max_allowed_parallelism, 1);
    const Engine engine;
    const Cubes cubes = lookCubes(engine);
    const Image wide = Offscreen::bake(colourMatrix(proxy(), {2.2f, -0.4f, 0, 0}, {-0.08f, 1.9f, 0, 0},
                                                 {-0.04f, -0.14f, 2.0f, 0}, {0, 0, 0, 1}, {0, 0, 0, 0}));
    const Image& picture = state.range(0) == 0 ? proxy() : wide;
    timed(state, [&] { return applyGrade(picture, cubes, CubeLookup::live, true); });
}

// Baking that look's cubes, as a drag of a colour control does for each frame.
void lookCubesBaked(benchmark::State& state) {
    const Engine engine;
    double cpu = 0;
    for (auto _ : state) {
        const double t = bench::cpuSeconds();
        benchmark::DoNotOptimize(lookCubes(engine).full);
        cpu += bench::cpuSeconds() - t;
    }
    state.counters["cpu_ms"] = cpu * 1000 / double(state.iterations());
}

// The same bake with the look read once, so the figure is the bake's alone.
void lookCubesBakedOnly(benchmark::State& state) {
    const Engine engine;
    const LookEdit l = goldenHourEdit();
    double cpu = 0;
    for (auto _ : state) {
        const double t = bench::cpuSeconds();
        benchmark::DoNotOptimize(engine.cubes(l.edit, &l.look, nullptr).full);
        cpu += bench::cpuSeconds() - t;
    }
    state.counters["cpu_ms"] = cpu * 1000 / double(state.iterations());
}

// That bake as each frame of a saturation drag has it: the saturation one step further each
// time, all else as before.
void lookCubesBakedDragging(benchmark::State& state) {
    const Engine engine;
    LookEdit l = goldenHourEdit();
    double cpu = 0;
    int step = 0;
    for (auto _ : state) {
        l.edit.saturation = 1 + step++ % 40;
        const double t = bench::cpuSeconds();
        benchmark::DoNotOptimize(engine.cubes(l.edit, &l.look, nullptr).full);
        cpu += bench::cpuSeconds() - t;
    }
    state.counters["cpu_ms"] = cpu * 1000 / double(state.iterations());
}

// The bake of a grade without a look as each frame of a saturation drag has it: the
// saturation one step further each time.
void cubesBakedDragging(benchmark::State& state) {
    const Engine engine;
    EditSettings edit;
    double cpu = 0;
    int step = 0;
    for (auto _ : state) {
        edit.saturation = 1 + step++ % 40;
        const double t = bench::cpuSeconds();
        benchmark::DoNotOptimize(engine.cubes(edit, nullptr, nullptr).full);
        cpu += bench::cpuSeconds() - t;
    }
    state.counters["cpu_ms"] = cpu * 1000 / double(state.iterations());
}

// The cube of a saturation drag's grade looked up over the frame, as each of its frames does:
// 0 on the frame's colours; 1 with a third of the frame clipped to white, as a photo's
// highlights are (in Display P3 its red lies a hair above 1); 2 on a 2400-pixel frame; 3 and 4
// as 0 and 2 with the live lookup a dragged frame takes; 5 and 6 as 3 and 4 from the cube's
// input kept, as a drag's frames after its first look it up.
void saturationCubeLookup(benchmark::State& state) {
    const Engine engine;
    EditSettings edit;
    edit.saturation = 30;
    const Cubes cubes = engine.cubes(edit, nullptr, nullptr);
    static const Image large = bench::syntheticPhoto(2400, 1600);
    const Image clipped = Offscreen::bake(proxy().applied(PlacedKernel([w = proxy().width()](float* px, std::size_t n, SpanStart at) {
        for (std::size_t i = 0; i < n; ++i, px += 4)
            if ((at.x + int(i)) % w < w / 3) px[0] = px[1] = px[2] = 1;
    })));
    const int which = int(state.range(0));
    const Image& picture = which == 1 ? clipped : which == 2 || which == 4 || which == 6 ? large : proxy();
    const CubeLookup lookup = which >= 3 ? CubeLookup::live : CubeLookup::exact;
    if (which >= 5) {
        const Image input = colourCubeInput(picture, CubeSpace::displayP3, lookup);
        timed(state, [&] { return applyColourCubeToInput(input, *cubes.full, CubeSpace::displayP3, lookup); });
        return;
    }
    timed(state, [&] { return applyCube(picture, cubes.full, lookup); });
}

// The same lookups on one thread, args as saturationCubeLookup's: the kernel's own cost, which a
// busy machine's queueing and a pool's spinning cannot hide or inflate.
void saturationCubeLookupOneThread(benchmark::State& state) {
    const tbb::global_control one(tbb::global_control::max_allowed_parallelism, 1);
    saturationCubeLookup(state);
}

// Sharpening a frame another value still holds (a new buffer), as for a 6000-pixel photo;
// with white balance pending on it (1) or already run (0), as the live frame has it.
void sharpenKept(benchmark::State& state) {
    const ColourKernel balance = [](float* px, std::size_t n) {
        for (std::size_t i = 0; i < n; ++i, px += 4) px[0] *= 1.08f, px[2] *= 0.93f;
    };
    const Image kept = state.range(0) ? proxy().applied(balance) : proxy();
    timed(state, [&] { return unsharpMasked(kept, 1.65, 0.36f, EdgeMode::clamp); });
}

// Sharpening the 1600-pixel preview a live frame holds (a new buffer; five taps), with white
// balance pending on it (1) or already run (0).
void sharpenHeldPreview(benchmark::State& state) {
    const ColourKernel balance = [](float* px, std::size_t n) {
        for (std::size_t i = 0; i < n; ++i, px += 4) px[0] *= 1.08f, px[2] *= 0.93f;
    };
    const Image kept = state.range(0) ? proxy().applied(balance) : proxy();
    timed(state, [&] { return unsharpMasked(kept, 0.6, 0.36f, EdgeMode::clamp); });
}

// Sharpening the 1600-pixel frame a stage before made its own (sharpened in place; five taps),
// as after clarity, with white balance pending on it (1) or already run (0). The copy handed
// over is made untimed.
void sharpenOwnedPreview(benchmark::State& state) {
    const ColourKernel balance = [](float* px, std::size_t n) {
        for (std::size_t i = 0; i < n; ++i, px += 4) px[0] *= 1.08f, px[2] *= 0.93f;
    };
    Image out;
    for (auto _ : state) {
        state.PauseTiming();
        out = Image();
        Image own = Image::fromPixels(proxy().extent(), proxy().readBack());
        if (state.range(0)) own = std::move(own).applied(balance);
        state.ResumeTiming();
        out = unsharpMasked(std::move(own), 0.6, 0.36f, EdgeMode::clamp);
    }
}

// Sharpening a 6000-pixel export handed over (its own buffer, sharpened in place), with
// white balance pending on it (1), as the export's colour work is, or already run (0). The
// copy handed over is made untimed.
void sharpenExport(benchmark::State& state) {
    static const Image photo = bench::syntheticPhoto(6000, 4000);
    const ColourKernel balance = [](float* px, std::size_t n) {
        for (std::size_t i = 0; i < n; ++i, px += 4) px[0] *= 1.08f, px[2] *= 0.93f;
    };
    double cpu = 0;
    Image out;
    for (auto _ : state) {
        state.PauseTiming();
        out = Image();
        Image own = Image::fromPixels(photo.extent(), photo.readBack());
        if (state.range(0)) own = std::move(own).applied(balance);
        state.ResumeTiming();
        const double t = bench::cpuSeconds();
        out = unsharpMasked(std::move(own), 1.65, 0.36f, EdgeMode::clamp).flattened();
        cpu += bench::cpuSeconds() - t;
        benchmark::DoNotOptimize(out.data());
    }
    state.SetLabel(bench::pixelDigest(out));
    state.counters["cpu_ms"] = cpu * 1000 / double(state.iterations());
}

// A plain copy of the frame's pixels: the yardstick of the live budget.
void pixelCopy(benchmark::State& state) {
    timed(state, [] { return Image::fromPixels(proxy().extent(), proxy().readBack()); });
}

// The same lookup at the scalar, AVX2 or AVX-512 width (1, 8 or 16 pixels at a time), as
// processors without AVX-512 (or without AVX2) run it; the label's digest is the same for each.
void cubeLookupLanes(benchmark::State& state) {
    const int lanes = int(state.range(0));
    const cpu::VectorWidth width = lanes >= 16 ? cpu::VectorWidth::avx512
                                   : lanes >= 8 ? cpu::VectorWidth::avx2
                                                : cpu::VectorWidth::scalar;
    if (width > cpu::processorVectorWidth()) {
        state.SkipWithError("the processor has no such vectors");
        return;
    }
    const Engine engine;
    EditSettings edit;
    edit.filmOn = true;
    edit.stock = FilmStock::portrait400;
    const Cubes cubes = engine.cubes(edit, nullptr, nullptr);
    cpu::forceVectorWidth(width);
    timed(state, [&] { return applyColourCube(proxy(), *cubes.full, CubeSpace::displayP3); });
    cpu::unforceVectorWidth();
}

// The draw of a finished frame into the window's 8-bit pixels; 1: with its histogram counted
// from the drawn bytes, as a live frame is drawn. The label digests the bytes and the bins.
void displayDraw(benchmark::State& state) {
    std::vector<std::uint8_t> frame(proxy().extent().pixelCount() * 4);
    double cpu = 0;
    HistogramCounts counts;
    for (auto _ : state) {
        counts = HistogramCounts();
        const double t = bench::cpuSeconds();
        Offscreen::displayBytes(proxy(), frame.data(), proxy().width(), proxy().height(), std::size_t(proxy().width()) * 4,
                             true, state.range(0) ? &counts : nullptr);
        cpu += bench::cpuSeconds() - t;
        benchmark::DoNotOptimize(frame.data());
    }
    state.counters["cpu_ms"] = cpu * 1000 / double(state.iterations());
    std::vector<float> bits(frame.begin(), frame.end());
    for (std::size_t c : counts.counts) bits.push_back(float(c));
    bits.push_back(float(counts.high));
    bits.push_back(float(counts.low));
    bits.resize((bits.size() + 3) / 4 * 4);
    const int pixels = int(bits.size() / 4);
    state.SetLabel(bench::pixelDigest(Image::fromPixels({pixels, 1}, std::move(bits))));
}

// The draw of a frame's rows into the window's bytes as the render shows them, still in the
// core's cache (eight of the proxy's rows, drawn into each band of four rows in turn), on one
// thread: 0 into Display P3, 1 into sRGB (the window's, on an sRGB screen). The label digests
// the bytes.
void rowDrawInCache(benchmark::State& state) {
    const int w = proxy().width(), h = proxy().height();
    const std::vector<float> rows(proxy().data(), proxy().data() + std::size_t(w) * 8 * 4);
    const Offscreen::RowDraw draw(w, true, state.range(0) == 1 ? PixelSpace::sRGB : PixelSpace::displayP3);
    std::vector<std::uint8_t> frame(std::size_t(w) * std::size_t(h) * 4);
    const std::size_t stride = std::size_t(w) * 4;
    double cpu = 0;
    for (auto _ : state) {
        const double t = bench::cpuSeconds();
        for (int y = 0; y < h; y += 4)
            draw.draw(rows.data() + std::size_t(y % 8) * stride, std::min(4, h - y), frame.data() + std::size_t(y) * stride,
                      stride);
        cpu += bench::cpuSeconds() - t;
        benchmark::DoNotOptimize(frame.data());
    }
    state.counters["cpu_ms"] = cpu * 1000 / double(state.iterations());
    std::vector<float> bits(frame.begin(), frame.end());
    state.SetLabel(bench::pixelDigest(Image::fromPixels({w, h}, std::move(bits))));
}

// A finished frame to 8-bit samples as an export's encoder converts its rows, on one thread:
// 0 to sRGB (the identity matrix), 1 to Display P3. The label digests the bytes.
void outputConversion(benchmark::State& state) {
    const ColourSpace space = state.range(0) == 0 ? ColourSpace::sRGB : ColourSpace::displayP3;
    const detail::OutputConversion conversion(space, detail::SampleDepth::eight);
    const std::size_t width = std::size_t(proxy().width()), height = std::size_t(proxy().height());
    std::vector<std::uint8_t> bytes(width * height * 4);
    double cpu = 0;
    for (auto _ : state) {
        const double t = bench::cpuSeconds();
        for (std::size_t y = 0; y < height; ++y)
            conversion.convertRow(proxy().data() + y * width * 4, bytes.data() + y * width * 4, width);
        cpu += bench::cpuSeconds() - t;
        benchmark::DoNotOptimize(bytes.data());
    }
    state.counters["cpu_ms"] = cpu * 1000 / double(state.iterations());
    std::vector<float> bits(bytes.begin(), bytes.end());
    state.SetLabel(bench::pixelDigest(Image::fromPixels(proxy().extent(), std::move(bits))));
}

// A picture read as a JPEG's or a raw one's, its decode key (none for a JPEG's), and the
// options a drag's live frames are rendered with.
SourceInfo sourceRead(bool raw) {
    SourceInfo info;
    info.isRAW = raw;
    return info;
}
std::optional<DecodeKey> decodedAs(const EditSettings& edit, bool raw) {
    return raw ? std::optional<DecodeKey>(edit.decodeKey(true)) : std::nullopt;
}
ProcessOptions dragFrameOptions() {
    ProcessOptions options;
    options.stage = RenderStage{RenderStage::all};
    options.interactive = true;
    return options;
}

// One live frame as --bench-live's LIVE lines make it (the picture while dragging, frozen,
// its histogram, the draw): 0 with shadows and clarity, 1 with film on, 2 with the defaults and
// noise reduction at full strength.
void liveFrame(benchmark::State& state) {
    const Engine engine;
    EditSettings edit;
    if (state.range(0) == 0) {
        edit.shadows = 20;
        edit.clarity = 15;
    } else if (state.range(0) == 2) {
        edit.noiseReduction = 100;
    } else {
        edit.filmOn = true;
        edit.stock = FilmStock::portrait400;
        edit.bloom = 20;
        edit.dust = 30;
    }
    const SourceInfo info;
    const ProcessOptions options = dragFrameOptions();
    std::vector<std::uint8_t> frame(proxy().extent().pixelCount() * 4);
    // The first frame makes what a drag keeps (the particle field) and is not timed.
    (void)engine.process(proxy(), edit, engine.cubes(edit, nullptr, nullptr), info, std::nullopt, options);
    double cpu = 0;
    int k = 0;
    Image last;
    for (auto _ : state) {
        const double t = bench::cpuSeconds();
        edit.exposure = (k++ % 10) / 10.0;
        const Cubes cubes = engine.cubes(edit, nullptr, nullptr);
        last = engine.process(proxy(), edit, cubes, info, std::nullopt, options)->flattened();
        benchmark::DoNotOptimize(Measure::histogram(last));
        Offscreen::displayBytes(last, frame.data(), last.width(), last.height(), std::size_t(last.width()) * 4, true);
        cpu += bench::cpuSeconds() - t;
    }
    state.counters["cpu_ms"] = cpu * 1000 / double(state.iterations());
    state.SetLabel(bench::pixelDigest(last));
}

// How each drag moves its control: the k-th frame's value, or (k = -1) the value whose pixels
// label a run.
void exposureStep(EditSettings& e, int k) { e.exposure = k < 0 ? 0.5 : -1 + 0.1 * (k % 21); }
void saturationStep(EditSettings& e, int k) { e.saturation = k < 0 ? 20 : -30 + 3 * (k % 21); }
void shadowsStep(EditSettings& e, int k) { e.shadows = k < 0 ? 25 : 10 + (k % 21); }

// Times a drag's live frames, each from a changed recipe to the drawn bytes, after one untimed
// frame of `edit`: `move(edit, k)` sets the k-th frame's value (k = -1: the untimed value whose
// pixels label the run, the same whatever the number of iterations), `cubesOf(edit)` gives the
// cubes it renders with.
template <class CubesOf, class Move>
void timedDragFrames(benchmark::State& state, const Engine& engine, const Image& picture, EditSettings edit, bool raw,
                     CubesOf cubesOf, Move move) {
    const SourceInfo info = sourceRead(raw);
    const std::optional<DecodeKey> decoded = decodedAs(edit, raw);
    const ProcessOptions options = dragFrameOptions();
    std::vector<std::uint8_t> frame(picture.extent().pixelCount() * 4);
    (void)engine.process(picture, edit, cubesOf(edit), info, decoded, options);
    double cpu = 0;
    int k = 0;
    for (auto _ : state) {
        const double t = bench::cpuSeconds();
        move(edit, k++);
        const Image last = engine.process(picture, edit, cubesOf(edit), info, decoded, options)->flattened();
        Offscreen::displayBytes(last, frame.data(), last.width(), last.height(), std::size_t(last.width()) * 4, true);
        cpu += bench::cpuSeconds() - t;
    }
    state.counters["cpu_ms"] = cpu * 1000 / double(state.iterations());
    move(edit, -1);
    state.SetLabel(bench::pixelDigest(engine.process(picture, edit, cubesOf(edit), info, decoded, options)->flattened()));
}

// One live frame of an exposure drag with the default recipe, from a changed recipe to the
// drawn bytes, on the same picture read as a JPEG's (0; 2 at 2400 pixels) and as a raw one's
// (1; 3 at 2400 pixels): what the raw frame adds is the gains beneath its base contrast and
// tone's roll-off, in place of the plain gains. 4 and 5: the JPEG's and the raw one's at 1600
// pixels with the golden-hour look and its film. 6 and 7: the JPEG's and the raw one's at 2400
// pixels with alphas a few millionths off 1 in every other pixel, as the scaling filter left a
// 2400-pixel preview (which the window shows unscaled) before it kept an opaque picture opaque:
// the raw gains' kernel then takes the colours out of those alphas and puts them back. 8 and 9:
// 4 and 5 at 2400 pixels.
void exposureDragFrame(benchmark::State& state) {
    static const Image large = bench::syntheticPhoto(2400, 1600);
    static const Image largeScaled = Offscreen::bake(large.applied([](float* px, std::size_t n) {
        for (std::size_t i = 0; i < n; ++i) px[4 * i + 3] = i % 2 ? 0.9999996f : 1.0f;
    }));
    const int which = int(state.range(0));
    const Image& picture = which == 6 || which == 7 ? largeScaled : which == 2 || which == 3 || which >= 8 ? large : proxy();
    const bool raw = which % 2 == 1;
    const bool film = which == 4 || which == 5 || which >= 8;
    const Engine engine;
    const LookEdit look = film ? goldenHourEdit() : LookEdit();
    const Cubes cubes = engine.cubes(look.edit, film ? &look.look : nullptr, nullptr);
    timedDragFrames(state, engine, picture, look.edit, raw, [&](const EditSettings&) -> const Cubes& { return cubes; },
                    exposureStep);
}

// The same frames on one thread, args as exposureDragFrame's: the work a frame adds, which a
// busy machine's queueing and a pool's spinning cannot hide or inflate.
void exposureDragFrameOneThread(benchmark::State& state) {
    const tbb::global_control one(tbb::global_control::max_allowed_parallelism, 1);
    exposureDragFrame(state);
}

// One live frame of an exposure drag with local contrast already set (shadows 40, clarity 30),
// from a changed recipe to the drawn bytes: 0 the picture read as a JPEG's, 1 as a raw one's, at
// 1600 pixels; 2 and 3 the same at 2400 pixels. Each frame's gains are new, so whatever tone's map
// and clarity's blocks read from the gained picture is made again unless kept from before them.
void localContrastExposureDragFrame(benchmark::State& state) {
    static const Image large = bench::syntheticPhoto(2400, 1600);
    const Image& picture = state.range(0) >= 2 ? large : proxy();
    const bool raw = state.range(0) % 2 == 1;
    const Engine engine;
    EditSettings edit;
    edit.shadows = 40;
    edit.clarity = 30;
    const Cubes cubes = engine.cubes(edit, nullptr, nullptr);
    timedDragFrames(state, engine, picture, edit, raw, [&](const EditSettings&) -> const Cubes& { return cubes; },
                    exposureStep);
}

// The same frames on one thread, args as localContrastExposureDragFrame's.
void localContrastExposureDragFrameOneThread(benchmark::State& state) {
    const tbb::global_control one(tbb::global_control::max_allowed_parallelism, 1);
    localContrastExposureDragFrame(state);
}

// One live frame of a saturation drag with the default recipe, from a changed recipe to the
// drawn bytes, on the proxy made brighter (so that its highlights roll): 0 the picture read as
// a JPEG's, 1 as a raw one's, whose roll-off of the same pixels each frame is kept from the first;
// 2 the JPEG's at 2400 pixels.
void saturationDragFrame(benchmark::State& state) {
    static const Image small = gained(proxy(), {1.8, 1.8, 1.8}).flattened();
    static const Image large = gained(bench::syntheticPhoto(2400, 1600), {1.8, 1.8, 1.8}).flattened();
    const Image& picture = state.range(0) == 2 ? large : small;
    const bool raw = state.range(0) == 1;
    const Engine engine;
    timedDragFrames(state, engine, picture, EditSettings(), raw,
                    [&](const EditSettings& e) { return engine.cubes(e, nullptr, nullptr); },
                    saturationStep);
}

// One live frame of a shadows drag with clarity at 30, from a changed recipe to the drawn bytes:
// 0 the picture read as a JPEG's, 1 as a raw one's; 2 and 3 the same at 2400 pixels. Tone's map
// is kept from the first frame, which is not timed.
void shadowsClarityDragFrame(benchmark::State& state) {
    static const Image large = bench::syntheticPhoto(2400, 1600);
    const Image& picture = state.range(0) >= 2 ? large : proxy();
    const bool raw = state.range(0) % 2 == 1;
    const Engine engine;
    EditSettings edit;
    edit.clarity = 30;
    edit.shadows = 20;
    const Cubes cubes = engine.cubes(edit, nullptr, nullptr);
    timedDragFrames(state, engine, picture, edit, raw, [&](const EditSettings&) -> const Cubes& { return cubes; },
                    shadowsStep);
}

// A drag's live frame as the window takes it: its screen bytes drawn from the finished rows as
// the render shows them, its live histogram counted from them and finished once the frame is
// shown (not timed: the window shows the frame first). First arg: 0 an exposure drag, 1 a
// saturation drag on the bright proxy, 2 a shadows drag with clarity at 30, 3 the exposure drag
// at 2400 pixels; all read as a JPEG's. Second: 1 where the frame's float picture is made only
// if read (it is not, here), 0 where it is written whole.
void dragFrameFromRows(benchmark::State& state) {
    static const Image bright = gained(proxy(), {1.8, 1.8, 1.8}).flattened();
    static const Image large = bench::syntheticPhoto(2400, 1600);
    const int which = int(state.range(0));
    const Image& picture = which == 1 ? bright : which == 3 ? large : proxy();
    const Engine engine;
    EditSettings edit;
    if (which == 2) {
        edit.clarity = 30;
        edit.shadows = 20;
    }
    void (*const move)(EditSettings&, int) = which == 1 ? saturationStep : which == 2 ? shadowsStep : exposureStep;
    const SourceInfo info = sourceRead(false);
    ProcessOptions options = dragFrameOptions();
    const int w = picture.width();
    std::vector<std::uint8_t> frame(picture.extent().pixelCount() * 4);
    const Offscreen::RowDraw draw(w, true);
    LiveHistogramRows histogram;
    FinishedRows rows;
    rows.begin = [&](Extent e) {
        histogram.begin(e.width, e.height);
        return true;
    };
    rows.rows = [&](int y0, int y1, const float* rgba) {
        draw.draw(rgba, y1 - y0, frame.data() + std::size_t(y0) * std::size_t(w) * 4, std::size_t(w) * 4);
        histogram.rows(y0, y1, rgba);
    };
    rows.pixelsLater = state.range(1) == 1;
    options.finishedRows = &rows;
    (void)engine.process(picture, edit, engine.cubes(edit, nullptr, nullptr), info, std::nullopt, options);
    double cpu = 0;
    int k = 0;
    bool deferred = false;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const double t = bench::cpuSeconds();
        move(edit, k++);
        const Image shown = *engine.process(picture, edit, engine.cubes(edit, nullptr, nullptr), info, std::nullopt, options);
        cpu += bench::cpuSeconds() - t;
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        deferred = shown.pixelsDeferred();
        benchmark::DoNotOptimize(histogram.finished(shown));
    }
    state.counters["cpu_ms"] = cpu * 1000 / double(state.iterations());
    state.counters["deferred"] = deferred ? 1 : 0;
    // Labelled by one frame's bytes, the same whatever the number of iterations.
    move(edit, 0);
    (void)engine.process(picture, edit, engine.cubes(edit, nullptr, nullptr), info, std::nullopt, options);
    state.SetLabel(bench::pixelDigest(Image::fromPixels(picture.extent(), std::vector<float>(frame.begin(), frame.end()))));
}

// The same frames on one thread, args as dragFrameFromRows's: what the written picture costs
// without a pool's spinning or a busy machine's queueing.
void dragFrameFromRowsOneThread(benchmark::State& state) {
    const tbb::global_control one(tbb::global_control::max_allowed_parallelism, 1);
    dragFrameFromRows(state);
}

// A live frame of a shadows drag with clarity set, as sharpening's held-preview route runs it:
// the picture's work run band by band into scratch (no new full-size buffer, whose pages would
// be most of the figure), the map kept from the frame before. 0: clarity's own pass alone, its
// block means taken on from a frame before (from the sampled rows where they are made); 1:
// tone's work alone, run so; 2: both, as a frame does.
void shadowsClarityInBands(benchmark::State& state) {
    BrightnessMapCache cache;
    const int part = int(state.range(0));
    const Image& source = proxy();
    const double unit = 1;
    int step = 0;
    double cpu = 0;
    for (auto _ : state) {
        const double t = bench::cpuSeconds();
        std::optional<Tone::LiveLift> lift;
        Image toned = Tone::tone(source, 0, 0.1 + 0.01 * (step++ % 20), false, unit, &cache, true,
                                 part == 1 ? nullptr : &lift);
        Image out = part == 1 ? toned : presence(std::move(toned), 0, 30, 0, true, lift ? &*lift : nullptr);
        if (part != 0) {
            const int h = out.height(), w = out.width();
            parallelFor(std::size_t((h + 7) / 8), [&](std::size_t b) {
                thread_local std::vector<float> rows;
                rows.resize(std::size_t(8) * std::size_t(w) * 4);
                out.flattenRows(int(b) * 8, std::min(h, int(b) * 8 + 8), rows.data());
                benchmark::DoNotOptimize(rows.data());
            });
        }
        cpu += bench::cpuSeconds() - t;
        benchmark::DoNotOptimize(out);
    }
    state.counters["cpu_ms"] = cpu * 1000 / double(state.iterations());
}

}  // namespace

BENCHMARK(liveFrame)->Unit(benchmark::kMillisecond)->UseRealTime()->Arg(0)->Arg(1)->Arg(2);
BENCHMARK(exposureDragFrame)->Unit(benchmark::kMillisecond)->UseRealTime()->DenseRange(0, 9);
BENCHMARK(exposureDragFrameOneThread)->Unit(benchmark::kMillisecond)->UseRealTime()->Arg(0)->Arg(1)->Arg(3)->Arg(7);
BENCHMARK(localContrastExposureDragFrame)->Unit(benchmark::kMillisecond)->UseRealTime()->Arg(0)->Arg(1)->Arg(2)->Arg(3);
BENCHMARK(localContrastExposureDragFrameOneThread)->Unit(benchmark::kMillisecond)->UseRealTime()->Arg(0)->Arg(1)->Arg(2)->Arg(3);
BENCHMARK(shadowsClarityDragFrame)->Unit(benchmark::kMillisecond)->UseRealTime()->Arg(0)->Arg(1)->Arg(2)->Arg(3);
BENCHMARK(dragFrameFromRows)->Unit(benchmark::kMillisecond)->UseManualTime()->ArgsProduct({{0, 1, 2, 3}, {0, 1}});
BENCHMARK(dragFrameFromRowsOneThread)->Unit(benchmark::kMillisecond)->UseManualTime()->ArgsProduct({{0, 3}, {0, 1}});
BENCHMARK(saturationDragFrame)->Unit(benchmark::kMillisecond)->UseRealTime()->Arg(0)->Arg(1)->Arg(2);
BENCHMARK(cubeLookup)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(saturationCubeLookup)->Unit(benchmark::kMillisecond)->UseRealTime()->Arg(0)->Arg(1)->Arg(2)->Arg(3)->Arg(4)->Arg(5)->Arg(6);
BENCHMARK(saturationCubeLookupOneThread)->Unit(benchmark::kMillisecond)->UseRealTime()->Arg(0)->Arg(3)->Arg(5);
BENCHMARK(lookGrade)->Unit(benchmark::kMillisecond)->UseRealTime()->Arg(0)->Arg(1)->Arg(2)->Arg(3);
BENCHMARK(lookGradeInRange)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(filmLookPassOneThread)->Unit(benchmark::kMillisecond)->UseRealTime()->Arg(0)->Arg(1);
BENCHMARK(lookCubesBaked)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(lookCubesBakedOnly)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(lookCubesBakedDragging)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(cubesBakedDragging)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(sharpenKept)->Unit(benchmark::kMillisecond)->UseRealTime()->Arg(0)->Arg(1);
BENCHMARK(sharpenHeldPreview)->Unit(benchmark::kMillisecond)->UseRealTime()->Arg(0)->Arg(1);
BENCHMARK(sharpenOwnedPreview)->Unit(benchmark::kMillisecond)->UseRealTime()->Arg(0)->Arg(1);
BENCHMARK(sharpenExport)->Unit(benchmark::kMillisecond)->UseRealTime()->Arg(0)->Arg(1)->Iterations(6);
BENCHMARK(pixelCopy)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(cubeLookupLanes)->Unit(benchmark::kMillisecond)->UseRealTime()->Arg(1)->Arg(8)->Arg(16);
BENCHMARK(displayDraw)->Unit(benchmark::kMillisecond)->UseRealTime()->Arg(0)->Arg(1);
BENCHMARK(rowDrawInCache)->Unit(benchmark::kMillisecond)->UseRealTime()->Arg(0)->Arg(1);
BENCHMARK(outputConversion)->Unit(benchmark::kMillisecond)->UseRealTime()->Arg(0)->Arg(1);
BENCHMARK(toneShadows)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(toneShadowsKept)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(toneShadowsKeptByDigest)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(toneShadowsKeptByGains)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(toneBrightnessMap)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(toneHighlightsRollOff)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(textureClarity)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(shadowsClarityLive)->Unit(benchmark::kMillisecond)->UseRealTime()->Arg(0)->Arg(1)->Arg(2)->Arg(3);
BENCHMARK(shadowsClarityLiveOneThread)->Unit(benchmark::kMillisecond)->UseRealTime()->Arg(0)->Arg(1)->Arg(2)->Arg(3);
BENCHMARK(shadowsClarityInBands)->Unit(benchmark::kMillisecond)->UseRealTime()->Arg(0)->Arg(1)->Arg(2);
BENCHMARK(noiseReduction)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(rawGain)->Unit(benchmark::kMillisecond)->UseRealTime()->Arg(0)->Arg(1);
BENCHMARK(histogramOfFrame)->Unit(benchmark::kMillisecond)->UseRealTime()->Arg(0)->Arg(1);
BENCHMARK(displayP3Encode)->Unit(benchmark::kMillisecond)->UseRealTime();
}  // namespace live_stages_bench
