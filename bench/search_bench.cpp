// Search over a generated library: ranking 100,000 indexed photos for a text (one frame is
// the budget), finding the photos like one among 100,000 prints (50 ms), and reading 2,000
// photos at preview size for search the way background indexing does, in its batches (20
// photos a second on 8 cores is the floor).
#include "edit/edit_store.h"
#include "library/catalogue_store.h"
#include "library/cull_faces.h"
#include "library/library_search.h"
#include "library/photo_library.h"
#include "library/search_analysis.h"
#include "library/search_table.h"
#include "library/search_words.h"
#include "model/model_maker.h"
#include "model/catalogue_model.h"
#include "model/search_model.h"
#include "platform/defaults_store.h"
#include "platform/filters.h"
#include "platform/parallel.h"
#include "platform/vision.h"
#include "offscreen_app.h"
#include "process_memory.h"
#include "ui/library/library_grid.h"
#include "ui/library/library_grid_model.h"

#include <benchmark/benchmark.h>

#include <QEvent>
#include <QImage>
#include <QUrl>

#include <cstdio>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <random>
#include <thread>

#include <unistd.h>

namespace search_bench {
namespace {

using namespace k58;
namespace fs = std::filesystem;

constexpr int kEntries = 100000;
constexpr int kPhotos = 2000;

// Where the generated library's photos lie: empty files, so a found list checks them as the
// window checks real ones.
fs::path libraryFolder() { return fs::temp_directory_path() / "k58-bench" / "search-100k"; }

struct Library {
    LibraryData data;
    std::unordered_map<std::string, SearchEntry> entries;
    std::vector<float> target;
};

// 100,000 known photos, each indexed with a few labels, three or four colours and a print.
const Library& library() {
    static const Library lib = [] {
        Library l;
        std::mt19937 rng(7);
        std::uniform_real_distribution<float> u(0, 1);
        const char* labels[] = {"coat", "dress", "people", "outdoor", "sky", "tree", "shoes", "high_heels", "bag", "car"};
        const char* cameras[] = {"SONY ILCE-7M4", "Canon EOS R5", "NIKON Z 8", "FUJIFILM X-T5"};
        std::vector<float> print(176);
        for (int i = 0; i < kEntries; ++i) {
            const std::string key = (libraryFolder() / ("wedding-" + std::to_string(i / 3000)) /
                                     ("DSC" + std::to_string(10000 + i) + ".ARW")).string();
            KnownPhoto k;
            k.camera = cameras[i % 4];
            k.lens = "FE 24-70mm F2.8 GM II";
            l.data.known[key] = k;
            if (i % 7 == 0) l.data.meta[key].keywords = {"ceremony", "family"};
            SearchEntry e;
            for (int j = 0; j < 4; ++j) e.labels[labels[(i + j * 3) % 10]] = 0.12f + 0.8f * u(rng);
            for (int j = 0; j < 4; ++j) e.colours[ColourWords::all[(i + j * 5) % 14]] = 0.03f + 0.3f * u(rng);
            for (auto& v : print) v = u(rng) - 0.5f;
            e.print = encodePrint(print);
            l.entries[key] = std::move(e);
        }
        l.target = print;
        return l;
    }();
    return lib;
}

// A text that narrows to few photos, and one that answers for a third of the library (its
// results sorted).
const char* const kTexts[] = {"red coat on white", "coat"};

// The window's path: the index's flat table, built once for the catalogue, then scanned.
void BM_SearchWholeLibrary(benchmark::State& state) {
    const Library& lib = library();
    static SearchIndex& index = [&]() -> SearchIndex& {
        static SearchIndex made(fs::temp_directory_path() / "k58-bench" / "search-whole-library");
        made.entries = lib.entries;
        return made;
    }();
    const auto words = SearchWords::tokens(std::string_view(kTexts[state.range(0)]));
    std::size_t found = 0;
    std::lock_guard hold(index.lock);
    for (auto _ : state) {
        auto r = index.rank(words, lib.data, CatalogueVersion{1, 1});
        found = r.size();
        benchmark::DoNotOptimize(r);
    }
    state.counters["found"] = double(found);
    state.counters["photos"] = kEntries;
}
BENCHMARK(BM_SearchWholeLibrary)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// The same text through the plain search (no table), which the table must equal.
void BM_SearchWholeLibraryPlain(benchmark::State& state) {
    const Library& lib = library();
    const auto words = SearchWords::tokens(std::string_view(kTexts[state.range(0)]));
    for (auto _ : state) benchmark::DoNotOptimize(LibrarySearch::rank(words, lib.data, lib.entries));
    state.counters["photos"] = kEntries;
}
BENCHMARK(BM_SearchWholeLibraryPlain)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// The first search after the catalogue changed: the table built again.
void BM_SearchTableBuild(benchmark::State& state) {
    const Library& lib = library();
    SearchTable table;
    for (auto _ : state) {
        table.build(lib.data, lib.entries);
        benchmark::DoNotOptimize(table);
    }
    state.counters["photos"] = kEntries;
}
BENCHMARK(BM_SearchTableBuild)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// The library's photos on disk, made once.
void libraryOnDisk() {
    const fs::path done = libraryFolder() / "done";
    if (fs::exists(done)) return;
    std::vector<std::string> keys;
    for (const auto& [key, known] : library().data.known) keys.push_back(key);
    for (const auto& key : keys) fs::create_directories(fs::path(key).parent_path());
    parallelFor(keys.size(), [&](std::size_t i) {
        if (std::FILE* f = std::fopen(keys[i].c_str(), "wb")) std::fclose(f);
    });
    std::ofstream(done) << "";
}

// The window over the generated library: its model with the index and the catalogue, the
// search table made, and the library grid shown.
struct LibraryWindow {
    static fs::path folder() {
        static const fs::path f = [] {
            const fs::path made = fs::temp_directory_path() / ("k58-search-bench-" + std::to_string(::getpid()));
            fs::create_directories(made / "support");
            fs::create_directories(made / "index");
            setenv("QUILLFERN_SUPPORT", (made / "support").c_str(), 1);
            return made;
        }();
        return f;
    }
    LibraryWindow() : defaults(folder() / "defaults.json"), index(folder() / "index") {
        const Library& lib = library();
        libraryOnDisk();
        bench::offscreenApp();
        index.entries = lib.entries;
        modelOwner = makeModelState(ModelEnvironment{&scheduler, &defaults, {}});
        core_calls::searchModel(model()).setSearchIndex(&index);
        core_calls::catalogueModel(model()).catalogue().replace(lib.data);
        core_calls::searchModel(model()).prepareLibrarySearch();
        scheduler.settle();
        grid = std::make_unique<LibraryGridView>(model());
        grid->resize(1240, 860);
        grid->show();
        QCoreApplication::processEvents();
        grid->viewport()->installEventFilter(&paints);
        frame = QImage(grid->viewport()->size(), QImage::Format_ARGB32_Premultiplied);
    }
    ~LibraryWindow() {
        grid.reset();
        modelOwner.reset();
    }
    ModelState& model() { return *modelOwner; }
    // The grid's next frame, as the window draws it: in the event loop's turn, where the
    // window paints what changed; drawn here only when that turn painted nothing.
    void draw() {
        const int before = paints.count;
        QCoreApplication::processEvents();
        if (paints.count == before) grid->viewport()->render(&frame);
    }
    struct PaintCount : QObject {
        int count = 0;
        bool eventFilter(QObject*, QEvent* e) override {
            if (e->type() == QEvent::Paint) ++count;
            return false;
        }
    } paints;

    ManualScheduler scheduler;
    DefaultsStore defaults;
    SearchIndex index;
    ModelOwner modelOwner;
    std::unique_ptr<LibraryGridView> grid;
    QImage frame;
};

// The whole library searched from the window's model as Return in the search field does it,
// to the library grid's next frame drawn with the found photos. Before each search a photo is
// added and a second passes (not timed), as after an import: the model makes the table again
// beside the window then, so each search is the first since the catalogue changed.
void BM_SearchLibraryFromTheWindow(benchmark::State& state) {
    LibraryWindow window;
    ModelState& model = window.model();
    const std::string text = kTexts[state.range(0)];
    std::size_t added = 0, shown = 0;
    for (auto _ : state) {
        state.PauseTiming();
        core_calls::catalogueModel(model).catalogue().commit([&](CatalogueEdit& e) { e.known()["/photos/new/IMG_" + std::to_string(added++) + ".JPG"] = {}; });
        window.scheduler.advance(Millis(1000), true);
        QCoreApplication::processEvents();
        state.ResumeTiming();
        core_calls::searchModel(model).searchLibrary(text);
        window.scheduler.runPosted();
        window.draw();
        shown = std::size_t(window.grid->gridModel()->rowCount());
    }
    state.counters["shown"] = double(shown);
    state.counters["photos"] = double(kEntries + added);
}
BENCHMARK(BM_SearchLibraryFromTheWindow)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(20);

// Find Similar Photos on one photo of the library from the window, to the grid's next frame
// drawn with the photos like it: the search beside the window, its answer posted back and the
// found list shown.
void BM_SimilarPhotosFromTheWindow(benchmark::State& state) {
    LibraryWindow window;
    ModelState& model = window.model();
    const QUrl photo = LibraryStore::url(library().data.known.begin()->first);
    // The index lays its prints out at the first search after it changed (BM_SimilarPhotos/1).
    core_calls::searchModel(model).findSimilar(photo);
    window.scheduler.settle();
    std::size_t shown = 0;
    for (auto _ : state) {
        state.PauseTiming();
        window.scheduler.settle();  // what the last list started beside the window
        QCoreApplication::processEvents();
        state.ResumeTiming();
        core_calls::searchModel(model).findSimilar(photo);
        window.scheduler.runNextWorker();  // the search, first in the queue of the user's work
        window.scheduler.runPosted();
        window.draw();
        shown = std::size_t(window.grid->gridModel()->rowCount());
    }
    if (shown < 2) state.SkipWithError("no photo like it was shown");
    state.counters["shown"] = double(shown);
    state.counters["photos"] = double(kEntries);
}
BENCHMARK(BM_SimilarPhotosFromTheWindow)->Unit(benchmark::kMillisecond)->Iterations(20);

// The photos like one among the index's 100,000 as the window asks for them: with the prints
// laid out already (0), and as the first search after the index changed (1), which lays them
// out again.
void BM_SimilarPhotos(benchmark::State& state) {
    const Library& lib = library();
    static SearchIndex& index = [&]() -> SearchIndex& {
        static SearchIndex made(fs::temp_directory_path() / "k58-bench" / "search-similar");
        made.entries = lib.entries;
        return made;
    }();
    const bool changed = state.range(0) == 1;
    std::size_t found = 0;
    std::lock_guard hold(index.lock);
    for (auto _ : state) {
        if (changed) index.changed(lib.entries.begin()->first);
        auto like = LibrarySearch::similar(lib.target, index.entries, "");
        found = like.size();
        benchmark::DoNotOptimize(like);
    }
    state.counters["found"] = double(found);
    state.counters["photos"] = kEntries;
}
BENCHMARK(BM_SimilarPhotos)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// 2,000 JPEGs at preview size (1,600 × 1,067), each its own pattern and colours.
fs::path photoFolder() {
    const fs::path dir = fs::temp_directory_path() / "k58-bench" / "search-2000";
    if (fs::exists(dir / "done")) return dir;
    fs::create_directories(dir);
    parallelFor(kPhotos, [&](std::size_t i) {
        QImage img(1600, 1067, QImage::Format_RGB32);
        const double a = double(i % 17) / 3, b = double(i % 23) / 5;
        for (int y = 0; y < img.height(); ++y) {
            auto* row = reinterpret_cast<QRgb*>(img.scanLine(y));
            for (int x = 0; x < img.width(); ++x) {
                const double s = std::sin(x / 90.0 * (1 + a) + y / 70.0 * b), c = std::cos(y / 50.0 + x / 130.0 * a);
                row[x] = qRgb(int(127 + 120 * s), int(127 + 100 * c), int(127 + 90 * s * c));
            }
        }
        img.save(QString::fromStdString((dir / ("IMG_" + std::to_string(i) + ".jpg")).string()), "JPEG", 90);
    });
    std::ofstream(dir / "done") << "";
    return dir;
}

// The first `photos` keys of the folder.
std::vector<std::string> folderKeys(int photos) {
    const fs::path dir = photoFolder();
    std::vector<std::string> keys;
    for (int i = 0; i < photos; ++i)
        keys.push_back(LibraryStore::key(QUrl::fromLocalFile(QString::fromStdString((dir / ("IMG_" + std::to_string(i) + ".jpg")).string()))));
    return keys;
}

// The tools the window reads with: faces, their prints and the object labels.
SearchTools readingTools() {
    SearchTools tools;
    tools.faces = searchFaces;
    tools.facePrint = searchFacePrint;
    tools.labels = searchLabels;
    return tools;
}

fs::path indexFolder() {
    const fs::path dir = fs::temp_directory_path() / "k58-bench" / "search-index";
    fs::create_directories(dir);
    return dir;
}

void BM_IndexPhotos(benchmark::State& state) {
    const int photos = int(state.range(0));
    const std::vector<std::string> keys = folderKeys(photos);
    const fs::path indexDir = indexFolder();
    const SearchTools tools = readingTools();
    double cpu = 0;
    for (auto _ : state) {
        const double start = bench::cpuSeconds();
        SearchIndex index(indexDir);
        const std::size_t size = SearchAnalysis::batchSize();
        for (std::size_t from = 0; from < keys.size(); from += size) {
            std::vector<std::string> batch(keys.begin() + std::ptrdiff_t(from),
                                           keys.begin() + std::ptrdiff_t(std::min(keys.size(), from + size)));
            SearchAnalysis::indexBatch(index, batch, tools);
        }
        if (index.count() != keys.size()) state.SkipWithError("a photo was not read");
        cpu += bench::cpuSeconds() - start;
    }
    state.counters["photos/s"] = benchmark::Counter(double(photos) * double(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["cpu_ms_per_photo"] = cpu * 1e3 / double(photos) / double(state.iterations());
}
// The whole folder, and a tenth of it for quicker comparisons.
BENCHMARK(BM_IndexPhotos)->Arg(kPhotos)->Arg(kPhotos / 10)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

// Each part of reading one photo, on one thread as background reading runs it, over the
// folder's first 20 photos: its thumbnail (0), its object labels (1), its faces (2) and its
// print and colours (3). CPU time a photo.
void BM_IndexPhotoParts(benchmark::State& state) {
    const std::vector<std::string> keys = folderKeys(20);
    const int part = int(state.range(0));
    std::vector<QImage> thumbs;
    for (const auto& key : keys)
        thumbs.push_back(PhotoLibrary::quickThumbnail(LibraryStore::url(key), SearchAnalysis::thumbnailEdge).value_or(QImage()));
    const vision::OneThreadScope oneThread;
    auto run = [&](std::size_t i) {
        switch (part) {
        case 0: benchmark::DoNotOptimize(PhotoLibrary::quickThumbnail(LibraryStore::url(keys[i]), SearchAnalysis::thumbnailEdge)); break;
        case 1: benchmark::DoNotOptimize(searchLabels(thumbs[i])); break;
        case 2: benchmark::DoNotOptimize(searchFaces(thumbs[i])); break;
        default:
            benchmark::DoNotOptimize(SearchAnalysis::imagePrint(thumbs[i]));
            benchmark::DoNotOptimize(SearchAnalysis::colours(thumbs[i]));
        }
    };
    run(0);  // the networks load outside the timing
    double cpu = 0;
    for (auto _ : state) {
        const double start = bench::cpuSeconds();
        for (std::size_t i = 0; i < keys.size(); ++i) run(i);
        cpu += bench::cpuSeconds() - start;
    }
    state.counters["cpu_ms_per_photo"] = cpu * 1e3 / double(keys.size()) / double(state.iterations());
}
BENCHMARK(BM_IndexPhotoParts)->DenseRange(0, 3)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

// The window's own parallel work while background reading runs (1) and without it (0): a
// preview-sized resample each frame (60 a second), the kind of work a shown photo's render
// hands the pool. Reports the median and slowest frame's work and how many missed the frame.
void BM_WindowWhileIndexing(benchmark::State& state) {
    const std::vector<std::string> keys = folderKeys(kPhotos / 10);
    const fs::path indexDir = indexFolder();
    const SearchTools tools = readingTools();
    std::atomic<bool> stop = false;
    std::atomic<std::size_t> read = 0;
    std::thread reader;
    if (state.range(0)) {
        // As the window's scheduler runs it: one utility thread handing batches to the pool.
        reader = std::thread([&] {
            while (!stop) {
                SearchIndex index(indexDir);
                const std::size_t size = SearchAnalysis::batchSize();
                for (std::size_t from = 0; from < keys.size() && !stop; from += size) {
                    std::vector<std::string> batch(keys.begin() + std::ptrdiff_t(from),
                                                   keys.begin() + std::ptrdiff_t(std::min(keys.size(), from + size)));
                    SearchAnalysis::BatchHooks hooks;
                    hooks.keepGoing = [&] { return !stop; };
                    read += batch.size() - SearchAnalysis::indexBatch(index, batch, tools, hooks).size();
                }
            }
        });
        std::this_thread::sleep_for(std::chrono::seconds(2));  // the readers' networks loaded and busy
    }
    const Image preview = resampleArea(Image::constant({6000, 4000}, 0.4f, 0.3f, 0.2f), {1600, 1067});
    std::vector<double> frames;
    const auto frame = std::chrono::microseconds(16667);
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        {
            // As the window's preview render marks its frames.
            const InteractiveScope drawing;
            benchmark::DoNotOptimize(resampleLanczos(preview, {2400, 1600}));
        }
        const auto took = std::chrono::steady_clock::now() - start;
        frames.push_back(std::chrono::duration<double, std::milli>(took).count());
        if (took < frame) std::this_thread::sleep_for(frame - took);
    }
    stop = true;
    if (reader.joinable()) reader.join();
    std::sort(frames.begin(), frames.end());
    state.counters["median_ms"] = frames[frames.size() / 2];
    state.counters["slowest_ms"] = frames.back();
    state.counters["missed"] = double(std::count_if(frames.begin(), frames.end(), [](double ms) { return ms > 16.667; }));
    state.counters["photos_read"] = double(read);
}
BENCHMARK(BM_WindowWhileIndexing)->Arg(0)->Arg(1)->Iterations(300)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace search_bench
