// The Lab's layer inspector during a drag: every step of a Strength drag writes the Lab's
// stack, and every control of the inspector (an adjustment layer's Basics tab and an open
// range) reads it again and repaints what changed. Also the colour curves area's paint (a
// 49-stop strip, a 141-point curve, twelve handles).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QPainter>

#include <filesystem>

#include "looks/look_builder.h"
#include "model/model_maker.h"
#include "model/lab_model.h"
#include "offscreen_app.h"
#include "platform/defaults_store.h"
#include "platform/tasks.h"
#include "ui/controls/value_slider.h"
#include "ui/lab/colour_curves_editor.h"
#include "ui/lab/layer_inspector.h"

namespace fs = std::filesystem;
using namespace k58;

namespace {

void labInspectorStrengthDrag(benchmark::State& state) {
    bench::offscreenApp();
    const fs::path folder = bench::benchFolder();
    ManualScheduler scheduler;
    DefaultsStore defaults(folder / "inspector.json");
    ModelOwner modelOwner = makeModelState(ModelEnvironment{.scheduler = &scheduler, .defaults = &defaults, .wallClock = {}});
    ModelState& model = *modelOwner;
    LookBuilder& lab = core_calls::labModel(model).builder();
    LookLayer layer("Adjust", LayerKind::adjust);
    layer.range.tonesLow = 0.3;
    lab.start(LookStack("Bench", {layer}), std::nullopt);
    LayerInspector inspector(model, lab, layer.id);
    inspector.resize(348, 1600);
    inspector.show();
    QCoreApplication::processEvents();
    double sign = 1;
    for (auto _ : state) {
        for (int i = 0; i < 120; ++i) {
            inspector.strength()->nudge(sign * 0.2);
            QCoreApplication::processEvents();  // paints what was marked for repainting
        }
        sign = -sign;
    }
    // Seconds per drag step (Google Benchmark's inverted rate), shown in the unit chosen below.
    state.counters["step"] = benchmark::Counter(double(state.iterations()) * 120,
                                                benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(labInspectorStrengthDrag)->Unit(benchmark::kMillisecond)->UseRealTime();

void labColourCurvesPaint(benchmark::State& state) {
    bench::offscreenApp();
    ColourCurves curves;
    curves.hueHue[2] = 20;
    curves.hueHue[7] = -14;
    ColourCurvesEditor editor(CurvesBinding{.get = [&] { return curves; }, .set = [&](const ColourCurves& c) { curves = c; }});
    editor.resize(320, 260);
    editor.area()->resize(320, 150);
    QImage image(640, 300, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(2);
    for (auto _ : state) {
        QPainter p(&image);
        editor.area()->render(&p);
        p.end();
        benchmark::DoNotOptimize(image.constBits());
    }
}
BENCHMARK(labColourCurvesPaint)->Unit(benchmark::kMicrosecond);

}  // namespace
