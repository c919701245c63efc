// The Lab under a dial drag: each new value bakes the six-layer stack into the Lab's
// 25-point cube and lays it on a 1200-pixel stage (with its histogram); and the proof board
// of eight photos redrawn with its checks. The 25 ms settle between requests is the Lab's
// own wait, not work: the hand-driven clock steps over it.
#include <benchmark/benchmark.h>

#include "looks/look_builder.h"
#include "ui/lab/arrows_geometry.h"
#include "ui/lab/arrows_view.h"
#include "platform/defaults_store.h"
#include "platform/uuid.h"

#include <filesystem>

#include <QPainter>

namespace lab_bench {
namespace {

using namespace k58;

QImage stagePicture(int w, int h) {
    QImage img(w, h, QImage::Format_RGBA8888);
    for (int y = 0; y < h; ++y) {
        std::uint8_t* row = img.scanLine(y);
        for (int x = 0; x < w; ++x) {
            const double u = double(x) / w, v = double(y) / h;
            row[4 * x] = std::uint8_t(255 * (0.05 + 0.8 * u * u));
            row[4 * x + 1] = std::uint8_t(255 * (0.1 + 0.6 * v));
            row[4 * x + 2] = std::uint8_t(255 * (0.2 + 0.3 * std::sin(20 * u * v) + 0.3));
            row[4 * x + 3] = 255;
        }
    }
    return img;
}

LookStack sixLayers() {
    LookLayer adjust("Adjustments", LayerKind::adjust);
    adjust.recipe.fade = 20;
    adjust.recipe.saturation = 15;
    adjust.recipe.gradeShadows = {200, 30};
    adjust.recipe.gradeHighlights = {40, 25};
    LookLayer fill("Colour Fill", LayerKind::colour);
    fill.blend = LayerBlend::softLight;
    fill.amount = 40;
    LookLayer map("Gradient Map", LayerKind::gradient);
    map.blend = LayerBlend::colour;
    map.amount = 60;
    LookLayer shift("Colour Shift", LayerKind::shift);
    shift.shift->hue = 20;
    shift.range.hue = 240;
    shift.range.hueWidth = 40;
    LookLayer curves("Colour Curves", LayerKind::curves);
    LookLayer mono("Black & White", LayerKind::mono);
    mono.amount = 30;
    return LookStack("Bench", {adjust, fill, map, shift, curves, mono});
}

// A folder of its own for the Lab's stores, removed afterwards.
struct Folder {
    std::filesystem::path path = std::filesystem::temp_directory_path() / ("k58-lab-bench-" + Uuid::random().text());
    Folder() { std::filesystem::create_directories(path); }
    ~Folder() {
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
};

struct BenchLab {
    Folder dir;
    DefaultsStore prefs{dir.path / "defaults.json"};
    ManualScheduler scheduler;
    LookBuilder lab{nullptr, dir.path, prefs};
    BenchLab() { lab.setScheduler(&scheduler); }
};

void labDialDrag(benchmark::State& state) {
    BenchLab b;
    b.lab.start(sixLayers(), std::nullopt);
    b.lab.setRawBases(stagePicture(1200, 800), {});
    b.scheduler.advance(Millis(30), true);
    double tone = 100;
    for (auto _ : state) {
        tone = tone > 140 ? 60 : tone + 1;
        b.lab.change("Tone", [tone](LookStack& s) { s.dials.tone = tone; });
        b.scheduler.advance(Millis(25), true);
        benchmark::DoNotOptimize(b.lab.preview().constBits());
    }
    state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(labDialDrag)->Unit(benchmark::kMillisecond)->UseRealTime();

void labProofBoard(benchmark::State& state) {
    BenchLab b;
    b.lab.start(sixLayers(), std::nullopt);
    std::vector<LookBuilder::ProofBase> proof;
    for (int i = 0; i < 8; ++i) proof.push_back({"/p/" + std::to_string(i), std::to_string(i), stagePicture(480, 320)});
    b.lab.setRawBases(stagePicture(1200, 800), proof);
    b.lab.setMode(LookBuilder::Mode::proof);
    b.scheduler.advance(Millis(30), true);
    double amount = 100;
    for (auto _ : state) {
        amount = amount > 140 ? 60 : amount + 1;
        b.lab.change("Strength", [amount](LookStack& s) { s.layers[0].amount = amount; });
        b.scheduler.advance(Millis(25), true);
        benchmark::DoNotOptimize(b.lab.checks().size());
    }
}
BENCHMARK(labProofBoard)->Unit(benchmark::kMillisecond)->UseRealTime();

// The variations' spread slider dragged: each value it passes remakes the eight variations
// from the same seed and renders their tiles (what the grid asks of the Lab per value).
void labSpreadDrag(benchmark::State& state) {
    BenchLab b;
    b.lab.start(sixLayers(), std::nullopt);
    b.lab.setRawBases(stagePicture(1200, 800), {});
    b.lab.setMode(LookBuilder::Mode::variations);
    b.scheduler.advance(Millis(30), true);
    double spread = 50;
    for (auto _ : state) {
        spread = spread >= 100 ? 10 : spread + 1;
        b.lab.setVariationSpread(spread);
        b.lab.makeVariations(false);
        b.scheduler.advance(Millis(25), true);
        benchmark::DoNotOptimize(b.lab.variationImages().size());
    }
    int drawn = 0;
    for (const QImage& tile : b.lab.variationImages()) drawn += tile.isNull() ? 0 : 1;
    state.counters["tiles"] = drawn;
}
BENCHMARK(labSpreadDrag)->Unit(benchmark::kMillisecond)->UseRealTime();

// The arrows view on every stack change: the 141 samples through the six-layer stack, on
// the main thread; then one drawing of them in an 800 × 560 view.
void labArrowsCompute(benchmark::State& state) {
    const LookStack stack = sixLayers();
    for (auto _ : state) benchmark::DoNotOptimize(computeArrows(stack));
}
BENCHMARK(labArrowsCompute)->Unit(benchmark::kMicrosecond);

void labArrowsDraw(benchmark::State& state) {
    const std::vector<LabArrow> arrows = computeArrows(sixLayers());
    QImage canvas(800, 560, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        canvas.fill(Qt::transparent);
        QPainter p(&canvas);
        ArrowsView::draw(p, canvas.size(), arrows, ArrowTurn{});
    }
}
BENCHMARK(labArrowsDraw)->Unit(benchmark::kMicrosecond);

// The self-test's redraw: the first six built-in ingredients baked into the Lab's 25-point
// cube, which must take under 600 ms of wall clock on a two-core machine.
void labSixIngredientsBake(benchmark::State& state) {
    std::vector<LookLayer> layers;
    for (std::size_t i = 0; i < 6; ++i) layers.push_back(Ingredient::all()[i].make());
    const LookStack stack("New Look", layers);
    for (auto _ : state) benchmark::DoNotOptimize(stack.bake(LookBuilder::stageCubePoints));
}
BENCHMARK(labSixIngredientsBake)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace lab_bench
