// The retail tools at the sizes a studio works at: the ghost mannequin and colourway previews
// after one slider change (each well within 150 ms), the consistency check of 100 photos
// (within 3 s), and the retail export of 24-megapixel photos to three specs against exporting
// them once, full size, through the export queue (at most 1.5 times as long). The counters
// give the CPU time per second of wall time.
#include "engine/engine.h"
#include "engine/render_ops.h"
#include "pixel_digest.h"
#include "export/batch_runner.h"
#include "export/export_queue.h"
#include "platform/codec.h"
#include "platform/filters.h"
#include "retail/colourway.h"
#include "retail/consistency.h"
#include "retail/engine_render.h"
#include "retail/ghost.h"
#include "retail/product_mask.h"
#include "retail/retail_export.h"
#include "retail/retail_files.h"
#include "retail/retail_render.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QImage>
#include <QUrl>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <stdexcept>
#include <stdlib.h>
#include <sys/resource.h>

#include <tbb/parallel_for.h>

namespace k58 {
namespace retail_bench {
namespace {

namespace fs = std::filesystem;

// A folder of this process's own (runs side by side never share photos or outputs), removed
// when the benchmarks end.
fs::path folder() {
    struct Owned {
        fs::path dir;
        Owned() {
            std::string name = (fs::temp_directory_path() / "k58-bench-retail-XXXXXX").string();
            if (!::mkdtemp(name.data())) throw std::runtime_error("no temporary folder for the retail bench");
            dir = name;
            fs::create_directories(dir / "support");
            setenv("QUILLFERN_SUPPORT", (dir / "support").c_str(), 1);
        }
        ~Owned() {
            std::error_code ec;
            fs::remove_all(dir, ec);
        }
    };
    static const Owned owned;
    return owned.dir;
}

double cpuSeconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

QCoreApplication& application() {
    static int argc = 1;
    static char name[] = "k58_bench";
    static char* argv[] = {name, nullptr};
    static QCoreApplication* app = QCoreApplication::instance() ? nullptr : new QCoreApplication(argc, argv);
    return app ? *app : *QCoreApplication::instance();
}

// A product shot: a coloured, textured product with rounded corners standing on light paper
// that grades from the top down, its shadow on the floor below it.
Image productShot(int w, int h, std::array<float, 3> colour, double exposure = 1) {
    std::vector<float> px(std::size_t(w) * h * 4);
    const double bx = 0.32 * w, by = 0.15 * h, bw = 0.36 * w, bh = 0.68 * h, corner = 0.05 * w;
    tbb::parallel_for(0, h, [&](int y) {
        const float grade = float(0.78 + 0.15 * y / h);
        for (int x = 0; x < w; ++x) {
            float* p = &px[(std::size_t(y) * w + x) * 4];
            const double cx = std::clamp(double(x), bx + corner, bx + bw - corner), cy = std::clamp(double(y), by + corner, by + bh - corner);
            const bool product = std::hypot(x - cx, y - cy) <= corner;
            const double below = y - (by + bh);
            const double shade = below > 0 && x > bx && x < bx + bw ? 1 - 0.35 * std::exp(-below * below / (0.0004 * h * h)) : 1;
            const float weave = float(1 + 0.05 * std::sin(x * 0.9) * std::sin(y * 0.9));
            for (int c = 0; c < 3; ++c)
                p[c] = float(exposure) * (product ? colour[std::size_t(c)] * weave : float(grade * shade));
            p[3] = 1;
        }
    });
    return Image::fromPixels({w, h}, std::move(px));
}

// n 24-megapixel product photos on disk (hard links of one: the same bytes, read from the cache).
std::vector<fs::path> photos(int n) {
    const fs::path first = folder() / "product-0.jpg";
    if (!fs::exists(first)) writeImage(productShot(6000, 4000, {0.08f, 0.15f, 0.45f}), first, WriteOptions{});
    std::vector<fs::path> out{first};
    for (int i = 1; i < n; ++i) {
        const fs::path p = folder() / ("product-" + std::to_string(i) + ".jpg");
        if (!fs::exists(p)) fs::create_hard_link(first, p);
        out.push_back(p);
    }
    return out;
}

QUrl urlOf(const fs::path& p) { return QUrl::fromLocalFile(QString::fromStdString(p.string())); }

// One slider change of the ghost mannequin sheet: the composite of the prepared 1100-pixel
// shots rebuilt, its guide drawn and rendered for the preview.
void ghostPreview(benchmark::State& state) {
    const Image front = productShot(1100, 825, {0.1f, 0.25f, 0.6f});
    const Image inside = productShot(700, 525, {0.6f, 0.2f, 0.1f});
    const Ghost::Prepared shots = Ghost::prepare(front, inside);
    GhostParams g = Ghost::guess(shots);
    for (auto _ : state) {
        g.cy += 0.001;  // the "Down" slider moved
        auto preview = Offscreen::render(Ghost::withGuide(Ghost::composite(shots, g), g));
        benchmark::DoNotOptimize(preview);
    }
}

// One slider change of the colourway sheet: every colourway's preview and the selection
// picture rendered again from the 700-pixel base.
void colourwayPreview(benchmark::State& state) {
    const Image base = productShot(700, 525, {0.55f, 0.08f, 0.06f});
    const auto mask = retailSubjectMask(base);
    if (!mask) return state.SkipWithError("no garment found");
    const Image m = mask->flattened();
    const OkLab source = Recolour::sourceColour(base, m);
    const auto colourways = Colourway::builtIns();
    double tolerance = 0.09;
    for (auto _ : state) {
        tolerance += 0.001;  // the "Range" slider moved
        for (const auto& c : colourways) {
            auto preview = Offscreen::render(Recolour::apply(base, m, source, *c.oklab(), tolerance, 0.8));
            benchmark::DoNotOptimize(preview);
        }
        auto selection = Offscreen::render(Recolour::selection(base, m, source, tolerance));
        benchmark::DoNotOptimize(selection);
    }
}

// The check of a set of 100 photos: each rendered at 600 pixels with its edit and measured.
void consistencyCheck(benchmark::State& state) {
    const auto files = photos(int(state.range(0)));
    auto engine = std::make_shared<Engine>();
    std::vector<SetPhoto> set;
    for (const auto& f : files) set.push_back({urlOf(f), {}, {}});
    double cpu = 0, wall = 0;
    for (auto _ : state) {
        const double c0 = cpuSeconds();
        const auto t0 = std::chrono::steady_clock::now();
        const auto outcome = checkSet(set, std::nullopt, enginePhotoRender(engine));
        wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        cpu += cpuSeconds() - c0;
        if (outcome.results.size() != files.size()) state.SkipWithError("a photo was not measured");
    }
    state.counters["cores_busy"] = wall > 0 ? cpu / wall : 0;
}

// Three specs: the Amazon image, the 4:5 portrait (2000 × 2500, so photos are developed at
// 3500 pixels) and the cutout; or the three built-in squares of 2000 (developed at 2800).
std::vector<RetailerSpec> threeSpecs(bool squares) {
    const auto& b = RetailerSpec::builtIns();
    return squares ? std::vector<RetailerSpec>{b[0], b[1], b[6]} : std::vector<RetailerSpec>{b[0], b[3], b[6]};
}

// The photos a few-photo run exports: the synthetic shot, or the photos of the folder
// K58_BENCH_RETAIL_PHOTOS names (real product shots, to compare what two builds write).
std::vector<fs::path> fewPhotos(int n) {
    const char* given = std::getenv("K58_BENCH_RETAIL_PHOTOS");
    if (n > 4 || !given || !*given) return photos(n);
    std::vector<fs::path> out;
    for (const auto& e : fs::directory_iterator(given))
        if (e.is_regular_file()) out.push_back(e.path());
    std::sort(out.begin(), out.end());
    if (out.size() > std::size_t(n)) out.resize(std::size_t(n));
    return out;
}

// The retail export of the photos to three specs.
void retailExport(benchmark::State& state) {
    const auto files = fewPhotos(int(state.range(0)));
    const fs::path out = folder() / "retail";
    auto engine = std::make_shared<Engine>();
    RetailExportJob job;
    for (const auto& f : files) job.photos.push_back({urlOf(f), {}, {}, {}});
    job.specs = threeSpecs(state.range(1) != 0);
    job.folder = out;
    double cpu = 0, wall = 0;
    for (auto _ : state) {
        fs::remove_all(out);
        const double c0 = cpuSeconds();
        const auto t0 = std::chrono::steady_clock::now();
        const auto outcome = runRetailExport(job, enginePhotoRender(engine));
        wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        cpu += cpuSeconds() - c0;
        if (outcome.made != int(files.size() * job.specs.size())) state.SkipWithError("a retail image failed");
        // For a few photos, the pixels the files hold (read back), so a faster export can be
        // checked to write the same.
        if (files.size() <= 4) {
            std::vector<fs::path> written = outcome.written;
            std::sort(written.begin(), written.end());
            std::string digests;
            for (const auto& f : written) digests += bench::pixelDigest(readImage(f).flattened()).substr(0, 6) + " ";
            state.SetLabel(digests);
            // The files themselves kept where asked, to compare bytes or check with other readers.
            if (const char* keep = std::getenv("K58_BENCH_RETAIL_KEEP"); keep && *keep)
                fs::copy(out, fs::path(keep) / std::to_string(files.size()),
                         fs::copy_options::recursive | fs::copy_options::overwrite_existing);
        }
    }
    state.counters["cores_busy"] = wall > 0 ? cpu / wall : 0;
}

// The same photos exported once, full size, to JPEG through the window's export queue.
void queueExport(benchmark::State& state) {
    application();
    const auto files = photos(int(state.range(0)));
    const fs::path out = folder() / "queue";
    double cpu = 0, wall = 0;
    for (auto _ : state) {
        fs::remove_all(out);
        auto engine = std::make_shared<Engine>();
        ExportQueue queue(Scheduler::application(), ExportQueue::engineRender(engine), BatchRunner::defaultWidth());
        QEventLoop loop;
        queue.onFinished = [&](const ExportJob&) { loop.quit(); };
        std::vector<ExportTask> tasks;
        for (const auto& f : files) {
            ExportTask t;
            t.source = urlOf(f);
            t.dest = out / f.filename();
            tasks.push_back(std::move(t));
        }
        const double c0 = cpuSeconds();
        const auto t0 = std::chrono::steady_clock::now();
        queue.enqueue("bench", std::move(tasks));
        loop.exec();
        wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        cpu += cpuSeconds() - c0;
        if (!queue.jobs()[0].failed.empty()) state.SkipWithError("an export failed");
    }
    state.counters["cores_busy"] = wall > 0 ? cpu / wall : 0;
}

// One developed photo (3500 pixels long, the working size of a 2000 × 2500 spec) measured
// once and cut to one spec: the parts of a retail export after the photo's render.
void retailPrepare(benchmark::State& state) {
    const Image photo = productShot(3500, 2333, {0.08f, 0.15f, 0.45f});
    for (auto _ : state) {
        auto prepared = Retail::prepare(photo);
        benchmark::DoNotOptimize(prepared);
    }
}

void retailRender(benchmark::State& state) {
    const auto prepared = Retail::prepare(productShot(3500, 2333, {0.08f, 0.15f, 0.45f}));
    const RetailerSpec& spec = RetailerSpec::builtIns()[std::size_t(state.range(0))];
    for (auto _ : state) {
        auto picture = Retail::render(prepared, spec).flattened();
        benchmark::DoNotOptimize(picture);
        state.SetLabel(bench::pixelDigest(picture));
    }
}

// One spec's picture written as its file: the Amazon image's JPEG, the cutout's PNG (its
// rows filtered across the cores, then compressed whole on one).
void retailWrite(benchmark::State& state) {
    const RetailerSpec& spec = RetailerSpec::builtIns()[std::size_t(state.range(0))];
    const Image picture = Retail::render(Retail::prepare(productShot(3500, 2333, {0.08f, 0.15f, 0.45f})), spec).flattened();
    const fs::path dir = folder() / "write";
    for (auto _ : state) {
        state.PauseTiming();
        fs::remove_all(dir);
        fs::create_directories(dir);
        state.ResumeTiming();
        auto file = Retail::writeNew(picture, spec, dir, "product");
        benchmark::DoNotOptimize(file);
    }
}

}  // namespace
}  // namespace retail_bench
}  // namespace k58

BENCHMARK(k58::retail_bench::ghostPreview)->Unit(benchmark::kMillisecond);
BENCHMARK(k58::retail_bench::colourwayPreview)->Unit(benchmark::kMillisecond);
BENCHMARK(k58::retail_bench::retailPrepare)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(k58::retail_bench::retailRender)->Arg(0)->Arg(6)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(k58::retail_bench::retailWrite)->Arg(0)->Arg(6)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(k58::retail_bench::consistencyCheck)->Arg(100)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);
BENCHMARK(k58::retail_bench::retailExport)->Args({4, 0})->Args({20, 0})->Args({100, 0})->Args({100, 1})->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);
BENCHMARK(k58::retail_bench::queueExport)->Arg(20)->Arg(100)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);
