// The look maker's tools: the LUT inspector's measures of a 65-point cube (wanted under 50 ms),
// its smoothing, a blend of two looks, and the stress test of 20 photos at preview size.
#include <benchmark/benchmark.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include <QUrl>

#include "colour/lut_builder.h"
#include "engine/engine.h"
#include "engine/stress_sample.h"
#include "looks/look_blend.h"
#include "looks/lut_stats.h"
#include "platform/codec.h"
#include "synthetic_photo.h"

namespace fs = std::filesystem;
using namespace k58;

namespace look_tools_bench {
namespace {

// A look of some character: warm highlights, cool shadows, a gentle S.
Vec3 graded(const Vec3& c) {
    Vec3 out;
    for (int i = 0; i < 3; ++i) out[i] = c[i] + 0.12 * std::sin(c[i] * 6.283) * (0.5 - c[i]);
    out[0] += 0.04 * c[0];
    out[2] += 0.04 * (1 - c[2]);
    return out;
}

Look look(int n) {
    Look l;
    l.id = "bench-" + std::to_string(n);
    l.name = l.id;
    l.cube = ColourCube(n, LUTBuilder::bake(n, graded));
    return l;
}

void BM_LUTStatsAnalyse(benchmark::State& state) {
    const int n = int(state.range(0));
    const auto cube = LUTBuilder::bake(n, graded);
    for (auto _ : state) benchmark::DoNotOptimize(LUTStats::analyse(cube, n));
}
BENCHMARK(BM_LUTStatsAnalyse)->Arg(33)->Arg(65)->Unit(benchmark::kMillisecond);

void BM_LUTStatsSmoothed(benchmark::State& state) {
    const int n = int(state.range(0));
    const auto cube = LUTBuilder::bake(n, graded);
    for (auto _ : state) benchmark::DoNotOptimize(LUTStats::smoothed(cube, n, 60));
}
BENCHMARK(BM_LUTStatsSmoothed)->Arg(33)->Arg(65)->Unit(benchmark::kMillisecond);

void BM_BlendCube(benchmark::State& state) {
    const Look a = look(17), b = look(65);
    for (auto _ : state) benchmark::DoNotOptimize(LookBlend::cube(a, b, 0.4));
}
BENCHMARK(BM_BlendCube)->Unit(benchmark::kMillisecond);

// 20 photos of 2400 × 1600 in a private folder, judged one after another as a run does.
void BM_StressTest20Photos(benchmark::State& state) {
    const fs::path folder = fs::temp_directory_path() / ("k58-stress-bench-" + std::to_string(::getpid()));
    fs::create_directories(folder);
    std::vector<QUrl> urls;
    for (int i = 0; i < 20; ++i) {
        const fs::path file = folder / ("photo" + std::to_string(i) + ".jpg");
        writeImage(bench::syntheticPhoto(2400 - 20 * i, 1600), file, WriteOptions{});
        urls.push_back(QUrl::fromLocalFile(QString::fromStdString(file.string())));
    }
    Engine engine;
    const Look tested = look(33);
    for (auto _ : state) {
        int judged = 0;
        for (const QUrl& url : urls)
            if (StressTest::judgePhoto(url, tested, engine, {})) ++judged;
        if (judged != 20) state.SkipWithError("a photo was not judged");
    }
    std::error_code ec;
    fs::remove_all(folder, ec);
}
BENCHMARK(BM_StressTest20Photos)->Unit(benchmark::kSecond)->Iterations(2);

}  // namespace
}  // namespace look_tools_bench
