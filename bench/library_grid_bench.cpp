// The library grid over 5,000 photos: the main thread's cost of scrolling a full page (cells
// drawn from thumbnails already made, as the workers leave them), and how soon the first
// screen of thumbnails is in from a cold cache with the real workers, with the size of the
// thumbnail folder afterwards.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QScrollBar>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <unistd.h>

#include "library/thumb_cache.h"
#include "model/model_maker.h"
#include "model/core_calls_photo_list.h"
#include "model/core_calls_photo_list_set.h"
#include "model/photos_model.h"
#include "platform/codec.h"
#include "platform/defaults_store.h"
#include "ui/library/library_grid.h"
#include "ui/library/library_grid_model.h"

namespace fs = std::filesystem;
using namespace k58;

namespace library_grid_bench {
namespace {

fs::path benchFolder() {
    static fs::path f = [] {
        fs::path p = fs::temp_directory_path() / ("k58-grid-bench-" + std::to_string(::getpid()));
        fs::create_directories(p / "support");
        return p;
    }();
    return f;
}

void ensureApp() {
    if (QApplication::instance()) return;
    static int argc = 1;
    static char name[] = "k58_bench";
    static char* argv[] = {name, nullptr};
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    setenv("QUILLFERN_SUPPORT", (benchFolder() / "support").c_str(), 1);
    new QApplication(argc, argv);
}

QImage thumbnail(int i) {
    QImage img(240, 160, QImage::Format_RGB32);
    img.fill(QColor::fromHsv((i * 37) % 360, 120, 200));
    return img;
}

std::vector<PhotoItem> photos(const fs::path& folder, int n) {
    std::vector<PhotoItem> items;
    for (int i = 0; i < n; ++i)
        items.push_back({QUrl::fromLocalFile(QString::fromStdString((folder / ("IMG_" + std::to_string(10000 + i) + ".jpg")).string()))});
    return items;
}

// One page of scrolling over 5,000 cells, the first `thumbs` with their thumbnails: the scroll
// bar moves a page and the viewport is drawn, as the window's next frame would draw it.
void scrollPages(benchmark::State& state, const char* defaultsFile, int thumbs) {
    ensureApp();
    ManualScheduler scheduler;
    DefaultsStore defaults(benchFolder() / defaultsFile);
    ModelOwner modelOwner = makeModelState(ModelEnvironment{&scheduler, &defaults, {}});
    ModelState& model = *modelOwner;
    auto items = photos(benchFolder() / "none", 5000);
    core_calls::setPhotos(model, items);
    for (int i = 0; i < thumbs; ++i) core_calls::photosModel(model).storeThumb(items[std::size_t(i)].url, thumbnail(i));
    LibraryGridView view(model);
    view.resize(1240, 860);
    view.show();
    QCoreApplication::processEvents();
    QImage frame(view.viewport()->size(), QImage::Format_ARGB32_Premultiplied);
    QScrollBar* bar = view.verticalScrollBar();
    const int page = bar->pageStep();
    for (auto _ : state) {
        int next = bar->value() + page;
        if (next > bar->maximum() / 6) next = 0;  // stay among the cells that have thumbnails
        bar->setValue(next);
        view.viewport()->render(&frame);
        benchmark::DoNotOptimize(frame.constBits());
    }
}

void BM_GridScrollPage5000(benchmark::State& state) { scrollPages(state, "scroll.json", 900); }
BENCHMARK(BM_GridScrollPage5000)->Unit(benchmark::kMillisecond);

// The same page before any thumbnail came, as a new list's first frames show it: every
// cell its backdrop, caption and stars.
void BM_GridScrollPageWithoutThumbnails(benchmark::State& state) { scrollPages(state, "scroll-bare.json", 0); }
BENCHMARK(BM_GridScrollPageWithoutThumbnails)->Unit(benchmark::kMillisecond);

// From a cold cache: 5,000 small photos on disk, the grid shown, until every cell of the
// first screen has its thumbnail (the workers of the application's scheduler do the work).
void BM_GridFirstScreenCold(benchmark::State& state) {
    ensureApp();
    fs::path folder = benchFolder() / "photos";
    auto items = photos(folder, 5000);
    if (!fs::exists(folder)) {
        fs::create_directories(folder);
        Image image = Image::constant({96, 64}, 0.3f, 0.4f, 0.5f);
        WriteOptions o;
        writeImage(image, items[0].url.toLocalFile().toStdString(), o);
        for (std::size_t i = 1; i < items.size(); ++i)
            fs::copy_file(items[0].url.toLocalFile().toStdString(), items[i].url.toLocalFile().toStdString());
    }
    std::uintmax_t cacheBytes = 0;
    for (auto _ : state) {
        fs::remove_all(ThumbCache::directory());
        DefaultsStore defaults(benchFolder() / "cold.json");
        ModelOwner modelOwner = makeModelState(ModelEnvironment{nullptr, &defaults, {}});
        ModelState& model = *modelOwner;
        core_calls::setPhotos(model, items);
        LibraryGridView view(model);
        view.resize(1240, 860);
        auto start = std::chrono::steady_clock::now();
        view.show();
        int shown = 0;
        for (;;) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            shown = 0;
            int onScreen = 0;
            for (int r = 0; r < view.gridModel()->rowCount(); ++r) {
                if (!view.visualRect(view.gridModel()->index(r)).intersects(view.viewport()->rect())) continue;
                ++onScreen;
                shown += core_calls::stripThumbs(model).count(items[std::size_t(r)].url) ? 1 : 0;
            }
            if (onScreen > 0 && shown == onScreen) break;
            if (std::chrono::steady_clock::now() - start > std::chrono::seconds(60)) break;
        }
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        state.counters["cells_on_screen"] = shown;
        // Let the workers finish what they started before the model goes.
        while (core_calls::photosModel(model).thumbWorkers() > 0) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        cacheBytes = 0;
        for (const auto& e : fs::directory_iterator(ThumbCache::directory())) cacheBytes += e.file_size();
    }
    state.counters["cache_bytes"] = double(cacheBytes);
}
BENCHMARK(BM_GridFirstScreenCold)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace library_grid_bench
