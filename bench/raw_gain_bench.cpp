// A raw photo's white balance and exposure beneath its base contrast as the frames of a drag
// have it: the gains one step further each frame (an exposure drag), or the same gains each
// frame (a drag of any later control), on a 1600-pixel frame and on a picture of a few pixels,
// where only the making of the curve's tables is left. Beside it, what a raw frame runs and a
// JPEG one does not: that gain against the plain one, and tone's roll-off of raw highlights.
#include "process_memory.h"
#include "engine/tone.h"
#include "engine/white_balance.h"
#include "pixel_digest.h"
#include "synthetic_photo.h"

#include <benchmark/benchmark.h>

namespace raw_gain_bench {
namespace {

using namespace k58;

const Image& frame() {
    static const Image made = bench::syntheticPhoto(1600, 1067);
    return made;
}

const Image& few() {
    static const Image made = bench::syntheticPhoto(4, 2);
    return made;
}

// 0: the gains change each frame; 1: they stay. Range 1: the 1600-pixel frame (0: a few pixels).
void rawGainDragging(benchmark::State& state) {
    const bool changing = state.range(0) == 0;
    const Image& picture = state.range(1) ? frame() : few();
    double cpu = 0;
    int step = 0;
    Image out;
    for (auto _ : state) {
        const double e = changing ? 1.2 + 0.01 * (step++ % 40) : 1.2;
        const double t = bench::cpuSeconds();
        out = gainedBeneathBaseContrast(picture, {e * 1.1, e, e * 0.9}).flattened();
        cpu += bench::cpuSeconds() - t;
        benchmark::DoNotOptimize(out.data());
    }
    state.SetLabel(bench::pixelDigest(out));
    state.counters["cpu_ms"] = cpu * 1000 / double(state.iterations());
}

// 0: the plain gains of a JPEG's frame; 1: the gains beneath the raw curve; 2: tone's roll-off,
// which a raw frame runs with highlights and shadows at 0; 3: both in one pass, the roll-off in
// its own kernel after the gains'; 4: both in the gains' kernel.
void rawOnlyWork(benchmark::State& state) {
    const int which = int(state.range(0));
    const std::array<double, 3> gains{1.32, 1.2, 1.08};
    double cpu = 0;
    Image out;
    for (auto _ : state) {
        const double t = bench::cpuSeconds();
        out = (which == 0   ? gained(frame(), gains)
               : which == 1 ? gainedBeneathBaseContrast(frame(), gains)
               : which == 2 ? Tone::tone(frame(), 0, 0, true, 1)
               : which == 3 ? Tone::tone(gainedBeneathBaseContrast(frame(), gains), 0, 0, true, 1)
                            : gainedBeneathBaseContrast(frame(), gains, true))
                  .flattened();
        cpu += bench::cpuSeconds() - t;
        benchmark::DoNotOptimize(out.data());
    }
    state.SetLabel(bench::pixelDigest(out));
    state.counters["cpu_ms"] = cpu * 1000 / double(state.iterations());
}

// The same work on a picture that stays in the core's cache, so the figure is the kernels'
// own: 0 the plain gains, 1 the gains beneath the curve (one gain for the three), 2 three
// gains, 3 the roll-off, 4 the roll-off of the picture twice as bright, where most groups roll.
void rawKernelsInCache(benchmark::State& state) {
    static const Image small = bench::syntheticPhoto(128, 64);
    static const Image bright = gained(small, {2.0, 2.0, 2.0}).flattened();
    const int which = int(state.range(0));
    const std::array<double, 3> one{1.2, 1.2, 1.2}, three{1.32, 1.2, 1.08};
    Image out;
    for (auto _ : state) {
        out = (which == 0   ? gained(small, one)
               : which == 1 ? gainedBeneathBaseContrast(small, one)
               : which == 2 ? gainedBeneathBaseContrast(small, three)
                            : Tone::tone(which == 3 ? small : bright, 0, 0, true, 1))
                  .flattened();
        benchmark::DoNotOptimize(out.data());
    }
    state.SetLabel(bench::pixelDigest(out));
}

}  // namespace

BENCHMARK(rawKernelsInCache)->Unit(benchmark::kMicrosecond)->UseRealTime()->Arg(0)->Arg(1)->Arg(2)->Arg(3)->Arg(4);
BENCHMARK(rawOnlyWork)->Unit(benchmark::kMillisecond)->UseRealTime()->Arg(0)->Arg(1)->Arg(2)->Arg(3)->Arg(4);
BENCHMARK(rawGainDragging)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Args({0, 0})
    ->Args({1, 0})
    ->Args({0, 1})
    ->Args({1, 1});

}  // namespace raw_gain_bench
