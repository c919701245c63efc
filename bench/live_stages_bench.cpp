// The live preview's costliest stages on a 1600-pixel proxy, each with the processor time of
// every thread (so the figure means something on a busy machine) beside the wall time.
#include "engine/engine.h"
#include "pixel_digest.h"
#include "synthetic_photo.h"

#include <benchmark/benchmark.h>
#include <sys/resource.h>

namespace {

using namespace k58;

double cpuSeconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

const Image& proxy() {
    static const Image made = bench::syntheticPhoto(1600, 1067);
    return made;
}

template <class Work>
void timed(benchmark::State& state, Work work) {
    double cpu = 0;
    Image out;
    for (auto _ : state) {
        const double t = cpuSeconds();
        out = work().flattened();
        cpu += cpuSeconds() - t;
        benchmark::DoNotOptimize(out.data());
    }
    state.SetLabel(bench::pixelDigest(out));  // untimed: the pixels' bits, to compare builds
    state.counters["cpu_ms"] = cpu * 1000 / double(state.iterations());
}

void toneShadows(benchmark::State& state) {
    timed(state, [] { return Engine::tone(proxy(), 0, 20, false, 1); });
}

void displayP3Encode(benchmark::State& state) {
    timed(state, [] { return Engine::inSpace(proxy(), PixelSpace::displayP3); });
}

}  // namespace

BENCHMARK(toneShadows)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(displayP3Encode)->Unit(benchmark::kMillisecond)->UseRealTime();
