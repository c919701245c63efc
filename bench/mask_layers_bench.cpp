// The preview render (1600 px) of an edit with 0, 1 and 4 feathered, snapped mask layers, and
// the frame after one more brush point: the render the window makes while a stroke is painted.
// Layer masks are kept by their inputs between renders, as the window's engine keeps them.
// Second argument: 0 feathered and snapped layers with a contrast cube, 1 without snapping,
// 2 without feathering, 7 plain exposure layers.
#include "edit/edit_settings.h"
#include "engine/engine.h"
#include "synthetic_photo.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <string>
#include <ctime>

namespace mask_layers_bench {
namespace {

using namespace k58;
using Kind = MaskPart::Kind;

double processCpuMs() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

const Image& preview() {
    static const Image p = bench::syntheticPhoto(1600, 1067);
    return p;
}

// A grey found mask of the preview's frame: a soft disc, as a subject or people mask is.
const Image& foundMask() {
    static const Image m = [] {
        std::vector<float> px(std::size_t(800) * 534 * 4);
        for (int y = 0; y < 534; ++y)
            for (int x = 0; x < 800; ++x) {
                const double d = std::hypot(x - 400.0, y - 267.0) / 200;
                const float v = float(std::clamp(1.5 - d, 0.0, 1.0));
                float* p = &px[(std::size_t(y) * 800 + std::size_t(x)) * 4];
                p[0] = p[1] = p[2] = v;
                p[3] = 1;
            }
        return Image::fromPixels({800, 534}, std::move(px));
    }();
    return m;
}

int variant = 0;  // 1: no snap, 2: no feather, 4: neutral adjustments bar exposure

MaskLayer layerOf(Kind kind, double exposure) {
    MaskLayer l;
    MaskPart p(kind);
    if (kind == Kind::brush) p.strokes = {{{{0.3, 0.3}, {0.5, 0.35}, {0.6, 0.5}}, 0.05, false}};
    l.parts = {p};
    l.feather = variant & 2 ? 0 : 40;
    l.snap = variant & 1 ? 0 : 30;
    l.adjust.exposure = exposure;
    l.adjust.contrast = variant & 4 ? 0 : 10;
    return l;
}

EditSettings recipe(int layers) {
    EditSettings s;
    s.exposure = 0.3;
    s.contrast = 12;
    s.saturation = 8;
    const Kind kinds[] = {Kind::radial, Kind::linear, Kind::brush, Kind::people};
    for (int i = 0; i < layers; ++i) s.masks.push_back(layerOf(kinds[i], 0.2 + 0.1 * i));
    return s;
}

void maskPreview(benchmark::State& state) {
    Engine engine;
    variant = int(state.range(1));
    const EditSettings s = recipe(int(state.range(0)));
    const Cubes cubes = engine.cubes(s, nullptr, nullptr);
    ProcessOptions o;
    o.aux.people = foundMask();
    o.interactive = true;
    SourceInfo info;
    (void)engine.process(preview(), s, cubes, info, std::nullopt, o);  // masks found once, as in the window
    const double cpu0 = processCpuMs();
    for (auto _ : state) {
        auto out = engine.process(preview(), s, cubes, info, std::nullopt, o);
        benchmark::DoNotOptimize(out->data());
    }
    state.counters["cpu_ms_all_threads"] = (processCpuMs() - cpu0) / double(state.iterations());
    state.SetLabel(variant == 0 ? "feathered, snapped" : variant == 1 ? "feathered" : variant == 2 ? "snapped" : "plain exposure");
}

// Every frame adds a point to the brush layer's stroke; the other three layers are unchanged.
void brushStrokeFrame(benchmark::State& state) {
    Engine engine;
    EditSettings s = recipe(4);
    const Cubes cubes = engine.cubes(s, nullptr, nullptr);
    ProcessOptions o;
    o.aux.people = foundMask();
    o.interactive = true;
    SourceInfo info;
    (void)engine.process(preview(), s, cubes, info, std::nullopt, o);
    const double cpu0 = processCpuMs();
    int i = 0;
    for (auto _ : state) {
        auto& points = s.masks[2].parts[0].strokes[0].points;
        points.push_back({0.6 + 0.002 * (i % 100), 0.5 + 0.001 * (i % 50)});
        ++i;
        auto out = engine.process(preview(), s, cubes, info, std::nullopt, o);
        benchmark::DoNotOptimize(out->data());
    }
    state.counters["cpu_ms_all_threads"] = (processCpuMs() - cpu0) / double(state.iterations());
}


// Heavy local edits: layers of a linear gradient cut by a radial one, a brush of 30 strokes of
// 300 points and dark tones taken out, each with shadows, clarity and sharpness, under shadows 40
// and clarity 30 of the whole edit, on a 1600 × 900 preview.
MaskLayer heavyLayer(int i) {
    MaskLayer l;
    l.name = "L" + std::to_string(i);
    MaskPart linear(Kind::linear);
    linear.p0 = {0.5, 0.1}, linear.p1 = {0.5, 0.6};
    MaskPart radial(Kind::radial);
    radial.mode = MaskPart::Mode::intersect;
    radial.center = {0.2 + 0.6 * std::fmod(0.37 * i, 1.0), 0.1 + 0.8 * std::fmod(0.61 * i, 1.0)};
    radial.rx = 0.3, radial.ry = 0.2, radial.angle = 30, radial.feather = 60;
    MaskPart brush(Kind::brush);
    brush.feather = 40;
    for (int k = 0; k < 30; ++k) {
        BrushLayer::Stroke stroke;
        const double cx = 0.15 + 0.7 * std::fmod(0.13 * (k + 7 * i), 1.0), cy = 0.15 + 0.7 * std::fmod(0.29 * (k + 3 * i), 1.0);
        for (int j = 0; j < 300; ++j) {
            const double t = j / 300.0 * 2 * M_PI;
            stroke.points.push_back({cx + 0.1 * std::sin(t) * std::cos(0.5 * t), cy + 0.1 * std::sin(0.5 * t)});
        }
        stroke.radius = 0.02 + 0.01 * std::fmod(0.7 * k, 1.0);
        stroke.erase = k % 3 == 2;
        brush.strokes.push_back(std::move(stroke));
    }
    MaskPart dark(Kind::luminance);
    dark.mode = MaskPart::Mode::subtract;
    dark.low = 0, dark.high = 20;
    l.parts = {linear, radial, brush, dark};
    l.feather = 20;
    l.expand = 10;
    l.adjust.exposure = 0.1 * (i % 5 - 2);
    l.adjust.clarity = 20;
    l.adjust.saturation = 10;
    l.adjust.shadows = 15;
    l.adjust.sharpness = 10;
    return l;
}

// Live frames of an exposure drag over the edit (the exposure one step further each frame),
// after the settled frame before it.
void exposureDrag(benchmark::State& state, const Image& photo, EditSettings s) {
    Engine engine;
    const Cubes cubes = engine.cubes(s, nullptr, nullptr);
    ProcessOptions o;
    SourceInfo info;
    (void)engine.process(photo, s, cubes, info, std::nullopt, o);  // the settled frame before the drag
    o.interactive = true;
    const double cpu0 = processCpuMs();
    int step = 0;
    for (auto _ : state) {
        s.exposure = 0.5 * std::sin(++step / 5.0);
        auto out = engine.process(photo, s, cubes, info, std::nullopt, o);
        benchmark::DoNotOptimize(out->data());
    }
    state.counters["cpu_ms_all_threads"] = (processCpuMs() - cpu0) / double(state.iterations());
}

// Live frames of an exposure drag (the exposure one step further each frame) over such layers:
// the frames the window makes while the slider is held. Argument: how many layers.
void heavyLayersDrag(benchmark::State& state) {
    static const Image photo = bench::syntheticPhoto(1600, 900);
    EditSettings s;
    s.shadows = 40;
    s.clarity = 30;
    for (int i = 0; i < state.range(0); ++i) s.masks.push_back(heavyLayer(i));
    exposureDrag(state, photo, std::move(s));
}

// Eight layers of one part each, all of one kind, each with its own exposure and saturation,
// under shadows 30 and clarity 20: live frames of an exposure drag on a 1600 × 1067 preview.
// Argument: 0 luminance, 1 colour, 2 radial, 3 linear, 4 brush.
void oneKindLayersDrag(benchmark::State& state) {
    static const Image photo = bench::syntheticPhoto(1600, 1067);
    const Kind kinds[] = {Kind::luminance, Kind::colour, Kind::radial, Kind::linear, Kind::brush};
    const Kind kind = kinds[state.range(0)];
    EditSettings s;
    s.shadows = 30;
    s.clarity = 20;
    for (int i = 0; i < 8; ++i) {
        MaskLayer l;
        MaskPart p(kind);
        p.low = 10, p.high = 60;
        p.l = 0.6, p.c = 0.1, p.h = 40;
        p.center = {0.1 + 0.1 * i, 0.9 - 0.1 * i};
        p.rx = 0.2, p.ry = 0.15;
        p.p0 = {0.5, 0.03 * i}, p.p1 = {0.5, 0.5};
        if (kind == Kind::brush) {
            BrushLayer::Stroke stroke;
            for (int j = 0; j < 40; ++j) stroke.points.push_back({0.1 + 0.8 * std::fmod(0.37 * (j + 5 * i), 1.0), 0.1 + 0.8 * std::fmod(0.61 * (j + 3 * i), 1.0)});
            stroke.radius = 0.03;
            p.strokes = {stroke};
        }
        l.parts = {p};
        l.adjust.exposure = 0.1 * (i % 5 - 2);
        l.adjust.saturation = 4.0 * (i % 7 - 3);
        s.masks.push_back(l);
    }
    exposureDrag(state, photo, std::move(s));
    state.SetLabel(std::string(rawValue(kind)));
}

}  // namespace

BENCHMARK(oneKindLayersDrag)->DenseRange(0, 4)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(heavyLayersDrag)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(maskPreview)->Args({0, 0})->Args({1, 0})->Args({4, 0})->Args({4, 1})->Args({4, 2})->Args({4, 7})->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(brushStrokeFrame)->Unit(benchmark::kMillisecond)->UseRealTime();
}  // namespace mask_layers_bench
