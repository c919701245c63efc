// The heaviest look export: a pack of 12 looks on 8 sample photos, with every format and
// picture (previews, promo slides, title cards, cover, grids, slider videos when this build
// makes them) and the zip. Target: under a minute on 8 cores, every core busy.
#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "engine/engine.h"
#include "looks/look_library.h"
#include "offscreen_app.h"
#include "packs/look_pack.h"
#include "platform/codec.h"
#include "synthetic_photo.h"

namespace fs = std::filesystem;
using namespace k58;

namespace look_pack_bench {
namespace {

double cpuSeconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + 1e-6 * double(u.ru_utime.tv_usec + u.ru_stime.tv_usec);
}

// Eight 12-megapixel JPEGs, written once.
std::vector<QUrl> samplePhotos(const fs::path& folder) {
    std::vector<QUrl> urls;
    fs::create_directories(folder);
    for (int i = 0; i < 8; ++i) {
        const fs::path file = folder / ("sample-" + std::to_string(i) + ".jpg");
        if (!fs::exists(file)) {
            // Portrait and landscape both, as a seller's photos come.
            const Image photo = i % 3 == 2 ? bench::syntheticPhoto(3000, 4000) : bench::syntheticPhoto(4000, 3000);
            writeImage(photo, file, WriteOptions{});
        }
        urls.push_back(QUrl::fromLocalFile(QString::fromStdString(file.string())));
    }
    return urls;
}

void lookPack(benchmark::State& state) {
    bench::offscreenApp();
    setenv("QUILLFERN_LOOKS", K58_BENCH_LOOKS, 0);
    const fs::path root = bench::benchFolder() / "pack";
    LookPack::Inputs in;
    std::vector<Look> looks = LookLibrary::builtIn();
    while (looks.size() < 12) looks.push_back(looks[looks.size() % 18]);  // never fewer than twelve
    looks.resize(12);
    for (std::size_t i = 0; i < looks.size(); ++i) looks[i].name += " " + std::to_string(i + 1);
    in.looks = looks;
    in.samples = samplePhotos(root / "photos");
    in.options.name = "Benchmark Pack";
    in.options.author = "K-58";
    in.options.dctl = in.options.videoLog = true;
    in.options.sliderVideo = std::getenv("K58_BENCH_NO_VIDEO") == nullptr;
    const Engine engine;
    double longestGap = 0;
    for (auto _ : state) {
        const fs::path out = root / "out";
        fs::remove_all(out);
        fs::create_directories(out);
        auto last = std::chrono::steady_clock::now();
        double gap = 0;
        const double cpuBefore = cpuSeconds();
        const auto wallBefore = std::chrono::steady_clock::now();
        const bool trace = std::getenv("K58_BENCH_TRACE") != nullptr;
        const auto report = LookPack::build(in, engine, out, [&](double f, const std::string& s) {
            const auto now = std::chrono::steady_clock::now();
            if (trace)
                std::fprintf(stderr, "%7.2f s  %.3f  %s\n", std::chrono::duration<double>(now - wallBefore).count(), f, s.c_str());
            gap = std::max(gap, std::chrono::duration<double>(now - last).count());
            last = now;
        });
        const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallBefore).count();
        longestGap = std::max(longestGap, gap);
        state.counters["files"] = report.files;
        state.counters["problems"] = double(report.problems.size());
        state.counters["busy cores"] = (cpuSeconds() - cpuBefore) / wall;
        state.counters["cores"] = double(std::thread::hardware_concurrency());
    }
    state.counters["longest progress gap s"] = longestGap;
    std::error_code ec;
    fs::remove_all(root, ec);  // a pack and its photos are a few hundred megabytes
}

}  // namespace

BENCHMARK(lookPack)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);
}  // namespace look_pack_bench
