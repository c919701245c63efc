// The snapshots and history side: naming a full history for the panel, marking its pinned
// steps, the duplicate test of an automatic snapshot, and the renders that show a reference
// photo and a survey cell, against one preview render of the open photo.
#include <benchmark/benchmark.h>

#include <QImage>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>

#include "edit/edit_store.h"
#include "engine/engine.h"
#include "engine/render_ops.h"
#include "library/photo_library.h"
#include "model/model_maker.h"
#include "model/core_calls_photo_list_set.h"
#include "model/core_calls_photo_source.h"
#include "model/core_calls_zoom.h"
#include "model/core_calls_compare.h"
#include "model/photos_model.h"
#include "model/snapshots_calls.h"
#include "platform/defaults_store.h"
#include "platform/tasks.h"
#include "platform/codec.h"
#include "synthetic_photo.h"
#include "tools/history_steps.h"
#include "tools/snapshot_rules.h"

namespace fs = std::filesystem;
using namespace k58;

namespace {

// A history of 300 steps, each a change of one or two controls.
std::vector<EditSettings> fullHistory() {
    std::vector<EditSettings> steps;
    EditSettings s;
    for (int i = 0; i < 300; ++i) {
        switch (i % 4) {
            case 0: s.exposure += 0.05; break;
            case 1: s.contrast += 1; break;
            case 2: s.colour.pins.push_back(ColorPin{}); break;
            default: s.shadows += 2, s.highlights -= 1; break;
        }
        steps.push_back(s);
    }
    return steps;
}

std::vector<GradeSnapshot> someSnapshots(const std::vector<EditSettings>& history, int n) {
    std::vector<GradeSnapshot> out;
    for (int i = 0; i < n; ++i)
        out.push_back(makeSnapshot("s", history[std::size_t(i * 13 % 300)], i % 2 ? SnapshotKind::automatic
                                                                                  : SnapshotKind::history));
    return out;
}

void BM_HistoryStepsOfAFullHistory(benchmark::State& state) {
    const auto undo = fullHistory();
    const std::vector<EditSettings> redo;
    EditSettings current = undo.back();
    current.exposure += 1;
    for (auto _ : state) benchmark::DoNotOptimize(historySteps(HistoryList{undo, current, redo}, {}));
}
BENCHMARK(BM_HistoryStepsOfAFullHistory)->Unit(benchmark::kMillisecond);

void BM_PinnedStepsOfAFullHistory(benchmark::State& state) {
    const auto undo = fullHistory();
    const std::vector<EditSettings> redo;
    const auto snapshots = someSnapshots(undo, 30);
    for (auto _ : state) benchmark::DoNotOptimize(pinnedSteps(HistoryList{undo, undo.back(), redo}, snapshots));
}
BENCHMARK(BM_PinnedStepsOfAFullHistory)->Unit(benchmark::kMillisecond);

void BM_AutoSnapshotDuplicateTest(benchmark::State& state) {
    const auto history = fullHistory();
    const auto snapshots = someSnapshots(history, 20);
    EditSettings edit = history.back();
    edit.vibrance = 12;
    for (auto _ : state) benchmark::DoNotOptimize(autoSnapshotSkip(edit, "look", std::nullopt, snapshots));
}
BENCHMARK(BM_AutoSnapshotDuplicateTest)->Unit(benchmark::kMicrosecond);

// A 12-megapixel JPEG of the synthetic photo, written once.
const fs::path& photoFile() {
    static const fs::path file = [] {
        fs::path folder = fs::temp_directory_path() / ("k58-history-bench-" + std::to_string(::getpid()));
        fs::create_directories(folder / "support");
        setenv("QUILLFERN_SUPPORT", (folder / "support").c_str(), 1);
        fs::path f = folder / "reference.jpg";
        writeImage(bench::syntheticPhoto(4240, 2832), f, WriteOptions{});
        return f;
    }();
    return file;
}

EditSettings referenceEdit() {
    EditSettings s;
    s.contrast = 15;
    s.saturation = 10;
    s.shadows = 15;
    return s;
}

// What setReference runs off the main thread (the 1800-pixel reference) and a survey cell
// (1500 pixels); state.range(0) is the long edge.
void BM_ReferenceOrSurveyRender(benchmark::State& state) {
    Engine engine;
    const QUrl url = QUrl::fromLocalFile(QString::fromStdString(photoFile().string()));
    const EditSettings edit = referenceEdit();
    for (auto _ : state)
        benchmark::DoNotOptimize(PhotoLibrary::editedThumbnail(url, edit, nullptr, engine, double(state.range(0))));
}
BENCHMARK(BM_ReferenceOrSurveyRender)->Arg(1800)->Arg(1500)->Unit(benchmark::kMillisecond)->UseRealTime();

// Setting the reference to the photo after the open one, as the window does, once the
// neighbour prefetch has its proxy and its 1600-pixel preview: the time to the first picture
// shown (the prefetched preview) and to the 1800-pixel reference that replaces it.
void BM_ReferenceSwitchAfterThePrefetch(benchmark::State& state) {
    const fs::path folder = photoFile().parent_path();
    std::vector<PhotoItem> items;
    for (const char* name : {"p0.jpg", "p1.jpg", "p2.jpg"}) {
        fs::copy_file(photoFile(), folder / name, fs::copy_options::overwrite_existing);
        EditStore::save(referenceEdit(), QUrl::fromLocalFile(QString::fromStdString((folder / name).string())));
        items.push_back({QUrl::fromLocalFile(QString::fromStdString((folder / name).string()))});
    }
    ManualScheduler scheduler;
    DefaultsStore defaults(folder / "defaults.json");
    ModelOwner modelOwner = makeModelState(ModelEnvironment{&scheduler, &defaults, {}});
    ModelState& model = *modelOwner;
    core_calls::setZoomViewport(model, {1600, 1066});
    core_calls::setPhotos(model, items);
    core_calls::setCurrentIndex(model, 1);
    core_calls::setLastStep(model, 1);
    core_calls::photosModel(model).prefetchNeighbours();
    scheduler.advance(Millis(120), true);
    scheduler.settle();
    if (core_calls::previewCache(model).empty()) {
        state.SkipWithError("the prefetch made no preview");
        return;
    }
    using Clock = std::chrono::steady_clock;
    std::vector<double> first, last;
    for (auto _ : state) {
        snapshots_calls::setReference(model, std::nullopt);
        const auto start = Clock::now();
        snapshots_calls::setReference(model, items[2].url);
        std::optional<double> shown;
        do {
            scheduler.runPosted();
            if (!shown && !core_calls::referenceImage(model).isNull())
                shown = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        } while (scheduler.runNextWorker());
        scheduler.runPosted();
        first.push_back(shown.value_or(0));
        last.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
    const auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v.empty() ? 0.0 : v[v.size() / 2];
    };
    state.counters["shown_ms"] = median(first);
    state.counters["final_ms"] = median(last);
}
BENCHMARK(BM_ReferenceSwitchAfterThePrefetch)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(7);

// One preview render of the open photo's 2400-pixel proxy with the same edit, for scale.
void BM_PreviewRenderForScale(benchmark::State& state) {
    Engine engine;
    const Image proxy = Offscreen::bake(bench::syntheticPhoto(2400, 1603));
    const EditSettings edit = referenceEdit();
    SourceInfo info;
    info.pixelSize = {4240, 2832};
    const Cubes cubes = engine.cubes(edit, nullptr, nullptr);
    for (auto _ : state) {
        auto out = engine.process(proxy, edit, cubes, info, std::nullopt);
        benchmark::DoNotOptimize(Offscreen::bake(*out));
    }
}
BENCHMARK(BM_PreviewRenderForScale)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
