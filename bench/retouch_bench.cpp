// Retouch spots: finding a source for a spot on a 24-megapixel photo (a click on the main
// thread: the target is under 100 ms), the same after forty earlier spots, and drawing the
// spots of an edit into a preview proxy as each step of a spot drag does.
#include "engine/spot_retouch.h"
#include "synthetic_photo.h"

#include <benchmark/benchmark.h>

namespace retouch_bench {
namespace {

using namespace k58;

const Image& photo24() {
    static const Image img = bench::syntheticPhoto(6000, 4000);
    return img;
}

const Image& proxy() {
    static const Image img = bench::syntheticPhoto(2400, 1600);
    return img;
}

// Forty spots of 1.5 % spread over the picture, heal and clone in turn.
std::vector<RetouchSpot> spots() {
    std::vector<RetouchSpot> out;
    for (int i = 0; i < 40; ++i) {
        RetouchSpot s;
        s.heal = i % 2 == 0;
        s.x = 0.1 + 0.8 * double(i % 8) / 7;
        s.y = 0.15 + 0.7 * double(i / 8) / 4;
        s.sx = s.x + 0.04;
        s.sy = s.y - 0.03;
        s.radius = 0.015;
        out.push_back(s);
    }
    return out;
}

void BM_FindSource24MP(benchmark::State& state) {
    const Image& img = photo24();
    const double radius = double(state.range(0)) / 1000;
    for (auto _ : state) benchmark::DoNotOptimize(findSource(img, 0.43, 0.57, radius));
}
BENCHMARK(BM_FindSource24MP)->Arg(15)->Arg(3)->Arg(120)->Unit(benchmark::kMillisecond);

void BM_FindSourceAfterSpots24MP(benchmark::State& state) {
    const Image& img = photo24();
    const auto list = spots();
    for (auto _ : state) benchmark::DoNotOptimize(findSourceAfter(img, list, 0.5, 0.5, 0.015));
}
BENCHMARK(BM_FindSourceAfterSpots24MP)->Unit(benchmark::kMillisecond);

void BM_DrawSpotsOnProxy(benchmark::State& state) {
    const Image& img = proxy();
    auto list = spots();
    list.resize(std::size_t(state.range(0)));
    for (auto _ : state) {
        list.back().x += 1e-4;  // the dragged spot moves
        benchmark::DoNotOptimize(retouch(img, list));
    }
}
BENCHMARK(BM_DrawSpotsOnProxy)->Arg(1)->Arg(40)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace retouch_bench
