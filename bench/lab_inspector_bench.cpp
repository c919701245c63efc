// The Lab's layer inspector during a drag: every step of a Strength drag writes the Lab's
// stack, and every control of the inspector (an adjustment layer's Basics tab and an open
// range) reads it again and repaints what changed. Also the colour curves area's paint (a
// 49-stop strip, a 141-point curve, twelve handles).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QPainter>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

#include "looks/look_builder.h"
#include "model/app_model.h"
#include "platform/defaults_store.h"
#include "platform/tasks.h"
#include "ui/controls/value_slider.h"
#include "ui/lab/colour_curves_editor.h"
#include "ui/lab/layer_inspector.h"
#include "ui/lab/range_editor.h"

namespace fs = std::filesystem;
using namespace k58;

namespace {

QApplication& labApp() {
    static int argc = 1;
    static char name[] = "k58_bench";
    static char* argv[] = {name, nullptr};
    static QApplication* a = []() -> QApplication* {
        if (auto* existing = qobject_cast<QApplication*>(QCoreApplication::instance())) return existing;
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
        fs::path f = fs::temp_directory_path() / ("k58-lab-bench-" + std::to_string(::getpid()));
        fs::create_directories(f / "support");
        setenv("QUILLFERN_SUPPORT", (f / "support").c_str(), 1);
        return new QApplication(argc, argv);
    }();
    return *a;
}

void labInspectorStrengthDrag(benchmark::State& state) {
    labApp();
    fs::path folder = fs::temp_directory_path() / ("k58-lab-bench-" + std::to_string(::getpid()));
    ManualScheduler scheduler;
    DefaultsStore defaults(folder / "inspector.json");
    AppModel model(ModelEnvironment{.scheduler = &scheduler, .defaults = &defaults, .wallClock = {}});
    LookBuilder& lab = model.builder();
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
    labApp();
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
