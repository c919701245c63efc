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

}  // namespace

BENCHMARK(maskPreview)->Args({0, 0})->Args({1, 0})->Args({4, 0})->Args({4, 1})->Args({4, 2})->Args({4, 7})->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(brushStrokeFrame)->Unit(benchmark::kMillisecond)->UseRealTime();
}  // namespace mask_layers_bench
