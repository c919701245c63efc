// Compiling and baking the whole grade of a heavy recipe into a 33³ render cube: film on
// with a stock, paper and toning, curves, wheels, the mixer and four colour pins with
// smoothing (so the bake runs twice, with and without the Colour tab). And a drag's live frame
// at a 2400-pixel preview from the engine to its screen bytes and histogram, one the stage draws
// smaller to its resampled screen picture, and the paint's copy of a screen picture.
#include "colour/color_pipeline.h"
#include "colour/lut_builder.h"
#include "edit/edit_settings.h"
#include "engine/engine.h"
#include "engine/histogram.h"
#include "engine/render_ops.h"
#include "engine/screen_picture.h"
#include "ui/photo/fit_drawing.h"
#include "ui/photo/photo_area.h"

#include <benchmark/benchmark.h>

#include <QImage>
#include <QPainter>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

using namespace k58;

EditSettings heavyRecipe() {
    EditSettings s;
    s.filmOn = true;
    s.contrast = 25;
    s.whites = -10;
    s.blacks = 8;
    s.vibrance = 20;
    s.saturation = -5;
    s.warmth = 15;
    s.fade = 10;
    s.curve.master = {{0, 0.03}, {0.3, 0.27}, {0.7, 0.74}, {1, 0.97}};
    s.curve.blue = {{0, 0.05}, {1, 0.95}};
    s.gradeShadows = {210, 30};
    s.gradeMidtones = {40, 15};
    s.gradeHighlights = {55, 25};
    s.mixer[0] = {10, -15, 0};
    s.mixer[3] = {-20, -30, 5};
    s.mixer[5] = {5, 10, -10};
    s.density = 30;
    s.dye = DyeResponse::negative;
    s.colorSeparation = 20;
    s.stock = FilmStock::portrait400;
    s.paper = Paper::matte;
    s.rolloff = 30;
    s.toning = Toning::split;
    s.printerRed = 2;
    s.printerBlue = -1;
    for (int i = 0; i < 4; ++i) {
        ColorPin pin = ColorPin::at({0.35 + 0.12 * i, 0.04 + 0.03 * i, 30.0 + 80 * i});
        pin.dH = 12;
        pin.dC = 0.02;
        pin.dL = 0.03;
        pin.gather = 20;
        s.colour.pins.push_back(pin);
    }
    s.colour.smoothing = 40;
    return s;
}

void bakeHeavyGrade(benchmark::State& state) {
    const int threads = static_cast<int>(state.range(0));  // 0: all cores
    const EditSettings recipe = heavyRecipe();
    const ColorPipeline::Sources noStores{};  // no camera matches or looks to read from disk
    for (auto _ : state) {
        const ColorPipeline pipeline(recipe, nullptr, LUTDomain::displayP3, false, true, nullptr, noStores);
        std::vector<float> cube = LUTBuilder::bake(pipeline, 33, threads);
        benchmark::DoNotOptimize(cube.data());
    }
}

// The parts of the bake that do not scale with the cores: compiling the recipe, and the
// smoothing of the Colour tab's change.
void compileHeavyGrade(benchmark::State& state) {
    const EditSettings recipe = heavyRecipe();
    const ColorPipeline::Sources noStores{};
    for (auto _ : state) {
        const ColorPipeline pipeline(recipe, nullptr, LUTDomain::displayP3, false, true, nullptr, noStores);
        benchmark::DoNotOptimize(&pipeline);
    }
}

void smoothHeavyGrade(benchmark::State& state) {
    const int threads = static_cast<int>(state.range(0));
    const ColorPipeline pipeline(heavyRecipe(), nullptr, LUTDomain::displayP3, false, true, nullptr, {});
    const std::vector<float> full = LUTBuilder::bake(33, [&](const Vec3& c) { return pipeline.apply(c); });
    const std::vector<float> base =
        LUTBuilder::bake(33, [&](const Vec3& c) { return pipeline.apply(c, ColourPart::withoutColourStage); });
    for (auto _ : state) {
        std::vector<float> cube = LUTBuilder::combineSmoothed(full, base, 33, pipeline.smoothing, threads);
        benchmark::DoNotOptimize(cube.data());
    }
}

}  // namespace

// threads:1 is one thread, threads:0 all cores.
BENCHMARK(bakeHeavyGrade)->Arg(1)->ArgName("threads")->Unit(benchmark::kMillisecond)->UseRealTime()
    ->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(bakeHeavyGrade)->Arg(0)->ArgName("threads")->Unit(benchmark::kMillisecond)->UseRealTime()
    ->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(compileHeavyGrade)->Unit(benchmark::kMillisecond);
BENCHMARK(smoothHeavyGrade)->Arg(1)->ArgName("threads")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(smoothHeavyGrade)->Arg(0)->ArgName("threads")->Unit(benchmark::kMillisecond)->UseRealTime();

namespace {

// A drag's step of exposure, and the options of a live frame.
EditSettings exposureStep() {
    EditSettings s;
    s.exposure = 0.3;
    return s;
}

ProcessOptions liveOptions() {
    ProcessOptions options;
    options.interactive = true;
    return options;
}

// An opaque picture of tones scattered over [0, 0.91), alike in every run.
Image scatteredTones(Extent e) {
    std::vector<float> px(e.pixelCount() * 4);
    for (std::size_t i = 0; i < px.size(); ++i) px[i] = (i % 4 == 3) ? 1.0f : float((i * 2654435761u) % 1000) / 1100.0f;
    return Image::fromPixels(e, std::move(px));
}

// An exposure drag's live frame of a preview of that long edge (3:2, the base held, as the
// window's is; the gain pending into the sharpening): its screen bytes drawn in a pass after
// the render and its histogram read back after that (0), or both from the rows as the
// sharpening makes them (1). The label digests the bytes and the histogram, which must agree.
void liveFrameToScreen(benchmark::State& state) {
    const bool fromRows = state.range(1) == 1;
    const Extent e{int(state.range(0)), int(state.range(0)) * 2 / 3};
    const Image base = scatteredTones(e);
    const Engine engine;
    const EditSettings s = exposureStep();
    ProcessOptions options = liveOptions();
    std::vector<std::uint8_t> bytes(e.pixelCount() * 4);
    const Offscreen::RowDraw draw(e.width, true, PixelSpace::sRGB);
    LiveHistogramRows counted;
    FinishedRows rows;
    rows.begin = [&](Extent at) {
        counted.begin(at.width, at.height);
        return at == e;
    };
    rows.rows = [&](int y0, int y1, const float* rgba) {
        draw.draw(rgba, y1 - y0, bytes.data() + std::size_t(y0) * e.width * 4, std::size_t(e.width) * 4);
        counted.rows(y0, y1, rgba);
    };
    if (fromRows) options.finishedRows = &rows;
    Histogram histogram;
    for (auto _ : state) {
        const Image picture = *engine.process(base, s, Cubes{}, SourceInfo{}, std::nullopt, options);
        if (fromRows && rows.whole) {
            histogram = counted.finished(picture);
        } else {
            Offscreen::displayBytes(picture, bytes.data(), e.width, e.height, std::size_t(e.width) * 4, true, nullptr,
                                    PixelSpace::sRGB);
            histogram = Measure::liveHistogram(picture);
        }
        benchmark::DoNotOptimize(bytes.data());
    }
    std::uint64_t digest = 1469598103934665603ull;
    for (std::uint8_t b : bytes) digest = (digest ^ b) * 1099511628211ull;
    for (float v : histogram.r) digest = (digest ^ std::uint64_t(v * 1e6f)) * 1099511628211ull;
    char label[64];
    std::snprintf(label, sizeof label, "%s %016llx", fromRows ? "from the rows" : "a pass after",
                  static_cast<unsigned long long>(digest));
    state.SetLabel(label);
}

}  // namespace

BENCHMARK(liveFrameToScreen)
    ->Args({1600, 0})
    ->Args({1600, 1})
    ->Args({2400, 0})
    ->Args({2400, 1})
    ->ArgNames({"edge", "rows"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

namespace {

// An exposure drag's live frame whose preview (1612 pixels long, 3:2) the stage draws at 1600: its
// screen picture resampled in a pass over the finished picture after the render (0), or from the
// rows as the sharpening makes them (1). The label digests the picture's words, which must agree.
void liveFrameToSmallerScreen(benchmark::State& state) {
    const bool fromRows = state.range(0) == 1;
    const Extent e{1612, 1073};
    const QSize shown(1600, 1066);
    const Image base = scatteredTones(e);
    const Engine engine;
    const EditSettings s = exposureStep();
    ProcessOptions options = liveOptions();
    auto pool = std::make_shared<PicturePool>();
    auto drawnPool = std::make_shared<PicturePool>(1);
    std::shared_ptr<ScreenRows> screen;
    FinishedRows rows;
    rows.begin = [&](Extent at) { return screen->begin(at); };
    rows.rows = [&](int y0, int y1, const float* rgba) { screen->rows(y0, y1, rgba); };
    if (fromRows) options.finishedRows = &rows;
    QImage picture;
    for (auto _ : state) {
        picture = QImage();
        if (fromRows) screen = screenRows([shown](QSize) { return shown; }, pool, drawnPool);
        const Image frame = *engine.process(base, s, Cubes{}, SourceInfo{}, std::nullopt, options);
        picture = fromRows && rows.whole ? screen->picture() : screenPicture(frame, shown, pool.get());
        benchmark::DoNotOptimize(picture.constBits());
    }
    std::uint64_t digest = 1469598103934665603ull;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width() * 4; ++x) digest = (digest ^ picture.constScanLine(y)[x]) * 1099511628211ull;
    char label[64];
    std::snprintf(label, sizeof label, "%s %016llx", fromRows ? "from the rows" : "a pass after",
                  static_cast<unsigned long long>(digest));
    state.SetLabel(label);
}

// The paint of a 2400-pixel screen picture drawn as it stands into the window's raster image:
// the painter's copy (0) or the rows copied on a few threads (1).
void paintAsItStands(benchmark::State& state) {
    const bool threads = state.range(0) == 1;
    QImage picture(2400, 1600, QImage::Format_RGB32);
    picture.fill(QColor(90, 120, 160));
    QImage window(2448, 1700, QImage::Format_ARGB32_Premultiplied);
    window.fill(0);
    const QRectF target(24, 30, 2400, 1600);
    for (auto _ : state) {
        QPainter p(&window);
        if (!threads || !copiedAsItStands(p, target, picture)) p.drawImage(target, picture, QRectF(picture.rect()));
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * picture.sizeInBytes());
}

}  // namespace

BENCHMARK(liveFrameToSmallerScreen)->Arg(0)->Arg(1)->ArgName("rows")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(paintAsItStands)->Arg(0)->Arg(1)->ArgName("threads")->Unit(benchmark::kMillisecond)->UseRealTime();
