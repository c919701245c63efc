// The window model's own cost: from a slider write to the published preview, against one
// engine render of the same proxy; and the memory of a model holding a 24-megapixel photo
// with its full-size base.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "engine/render_ops.h"
#include "model/model_maker.h"
#include "model/core_calls_edit_settings.h"
#include "model/core_calls_open_photo_set.h"
#include "model/core_calls_photo_list_set.h"
#include "model/core_calls_photo_source.h"
#include "model/looks_calls.h"
#include "model/photos_model.h"
#include "model/render_model.h"
#include "platform/codec.h"
#include "platform/defaults_store.h"
#include "synthetic_photo.h"
#include "model/core_calls_history.h"
#include "model/core_calls_internal.h"
#include "model/core_calls_photo_info.h"
#include "model/core_calls_zoom.h"
#include "model/core_calls_rendering.h"
#include "model/core_services.h"

namespace fs = std::filesystem;
using namespace k58;

namespace model_bench {
namespace {

// A private support folder, so a benchmark never touches the user's own files.
const fs::path& benchFolder() {
    static const fs::path folder = [] {
        fs::path f = fs::temp_directory_path() / ("k58-model-bench-" + std::to_string(::getpid()));
        fs::create_directories(f / "support");
        setenv("QUILLFERN_SUPPORT", (f / "support").c_str(), 1);
        return f;
    }();
    return folder;
}

struct BenchModel {
    ManualScheduler scheduler;
    DefaultsStore defaults{benchFolder() / "defaults.json"};
    ModelOwner modelOwner = makeModelState(ModelEnvironment{&scheduler, &defaults, {}});
    ModelState& model = *modelOwner;
};

// The open photo as a finished load of a 24-megapixel raw file leaves it: its facts and a
// 1600-pixel proxy.
void openRaw(ModelState& model, const Image& proxy) {
    QUrl url = QUrl::fromLocalFile(QString::fromStdString((benchFolder() / "photo.dng").string()));
    core_calls::setPhotos(model, {PhotoItem{url}});
    core_calls::setCurrentIndex(model, 0);
    SourceInfo info;
    info.url = url;
    info.isRAW = true;
    info.asShotKelvin = 5200;
    info.pixelSize = {6000, 4000};
    core_calls::setInfo(model, info);
    core_calls::setProxy(model, std::make_shared<const Image>(proxy));
    core_calls::setProxyKey(model, core_calls::settings(model).decodeKey(true));
}

EditSettings someEdit() {
    EditSettings s;
    s.contrast = 15;
    s.saturation = 10;
    s.highlights = -20;
    s.shadows = 15;
    return s;
}

// One engine render of the proxy with the edit, as the preview's floor.
void BM_EngineRenderOfTheProxy(benchmark::State& state) {
    BenchModel b;
    Image proxy = Offscreen::bake(bench::syntheticPhoto(1600, 1067));
    openRaw(b.model, proxy);
    const Engine& engine = *core_calls::engine(b.model);
    EditSettings s = someEdit();
    Cubes cubes = engine.cubes(s, nullptr, nullptr);
    for (auto _ : state) {
        s.exposure = s.exposure > 0.5 ? 0.1 : s.exposure + 0.01;
        auto out = engine.process(proxy, s, cubes, *core_calls::info(b.model), core_calls::proxyDecoded(b.model));
        Image shown = Offscreen::bake(*out);
        benchmark::DoNotOptimize(shown);
    }
}
BENCHMARK(BM_EngineRenderOfTheProxy)->Unit(benchmark::kMillisecond)->UseRealTime();

// A slider write to the published picture: request, display base and cubes reused, render,
// histogram, publication.
void BM_EditToPreview(benchmark::State& state) {
    BenchModel b;
    openRaw(b.model, Offscreen::bake(bench::syntheticPhoto(1600, 1067)));
    core_calls::setApplyingHistory(b.model, true);  // no commit or redecode timers: the render alone
    core_calls::setSettings(b.model, someEdit());
    b.scheduler.settle();
    double exposure = 0;
    for (auto _ : state) {
        EditSettings s = core_calls::settings(b.model);
        exposure = exposure > 0.5 ? 0.1 : exposure + 0.01;
        s.exposure = exposure;
        int before = core_calls::renderCount(b.model);
        core_calls::setSettings(b.model, s);
        while (core_calls::renderCount(b.model) == before) {
            b.scheduler.runNextWorker();
            b.scheduler.runPosted();
        }
    }
    core_calls::setApplyingHistory(b.model, false);
}
BENCHMARK(BM_EditToPreview)->Unit(benchmark::kMillisecond)->UseRealTime();

// A look click to the first published picture that shows it, on a 1600-pixel preview:
// the click's two commits, the look's cubes and film preset, the render from the display
// base already made. Workers run one at a time, the preview's first.
void BM_LookClickToFirstFrame(benchmark::State& state) {
    setenv("QUILLFERN_LOOKS", K58_BENCH_LOOKS, 0);
    BenchModel b;
    Image proxy = Offscreen::bake(bench::syntheticPhoto(1600, 1067));
    openRaw(b.model, proxy);
    SourceInfo info = *core_calls::info(b.model);
    info.isRAW = false;
    core_calls::setInfo(b.model, info);
    core_calls::setZoomViewport(b.model, {1600, 1067});
    b.scheduler.settle();
    std::vector<std::string> ids;
    for (const auto& look : looks_calls::looks(b.model)) ids.push_back(look.id);
    if (ids.size() < 2) {
        state.SkipWithError("no looks");
        return;
    }
    std::size_t next = 0;
    for (auto _ : state) {
        int before = core_calls::renderCount(b.model);
        looks_calls::selectLook(b.model, ids[next++ % ids.size()]);
        while (core_calls::renderCount(b.model) == before) {
            if (!b.scheduler.runNextWorker()) break;
            b.scheduler.runPosted();
        }
        state.PauseTiming();
        b.scheduler.settle();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_LookClickToFirstFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

long residentKiB(const char* field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(field, 0) == 0) return std::stol(line.substr(std::string(field).size()));
    return 0;
}

// A model holding a 24-megapixel photo: its proxy, display base, preview and full-size base.
void BM_ModelMemoryWithFullBase(benchmark::State& state) {
    const fs::path file = benchFolder() / "photo24.tif";
    if (!fs::exists(file)) {
        WriteOptions options;
        options.format = ImageFormat::tiff;
        writeImage(bench::syntheticPhoto(6000, 4000), file, options);
    }
    for (auto _ : state) {
        long before = residentKiB("VmRSS:");
        long peak = 0;
        {
            BenchModel b;
            core_calls::setPhotos(b.model, {PhotoItem{QUrl::fromLocalFile(QString::fromStdString(file.string()))}});
            core_calls::photosModel(b.model).select(0);
            b.scheduler.settle();
            core_calls::setZoomViewport(b.model, {3200, 2000});
            core_calls::renderModel(b.model).toggleZoom(Point{0.5, 0.5});
            b.scheduler.settle();
            if (!core_calls::fullBase(b.model)) state.SkipWithError("no full-size base");
            state.counters["held_MiB"] = double(residentKiB("VmRSS:") - before) / 1024;
            peak = residentKiB("VmHWM:");
        }
        state.counters["peak_MiB"] = double(peak) / 1024;
    }
}
BENCHMARK(BM_ModelMemoryWithFullBase)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
}  // namespace model_bench
