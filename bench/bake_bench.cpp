// Baking a 33³ render cube: the cost the render path pays on every edit change.
#include "colour/color_bands.h"
#include "colour/lut_builder.h"

#include <benchmark/benchmark.h>

#include <cmath>

namespace bake_bench {
namespace {

using k58::Vec3;

// Stand-in for a heavy grade: P3 → OKLCh, band-weighted chroma and hue moves with skin kept,
// a tone shaping in lightness, back to P3; a few hundred flops and four transcendental calls.
Vec3 heavyGrade(const Vec3& c) {
    Vec3 lch = k58::encodedToLCh(c, k58::CS::p3ToSRGB);
    const k58::BandWeights w = k58::bandWeights(lch[2]);
    const double k = k58::skinLikeness(lch);
    lch[1] *= 1.0 + 0.3 * (w[0] + w[5] - w[3]) * (1 - k);
    lch[2] = std::fmod(lch[2] + 10 * w[4] - 6 * w[1] + 360, 360.0);
    lch[0] += 0.04 * std::sin(6.283185307179586 * lch[0]);
    const Vec3 out = k58::lchToEncoded(lch, k58::CS::srgbToP3);
    const Vec3 lin = k58::CS::toLinear(out);
    const double y = k58::dot(k58::CS::lumaP3, lin);
    return k58::CS::toEncoded(Vec3{lin[0] * 0.9 + y * 0.1, lin[1] * 0.9 + y * 0.1, lin[2] * 0.9 + y * 0.1});
}

void bakeRenderCube(benchmark::State& state) {
    const int threads = static_cast<int>(state.range(0));  // 0: all cores
    for (auto _ : state) {
        std::vector<float> cube = k58::LUTBuilder::bake(33, heavyGrade, threads);
        benchmark::DoNotOptimize(cube.data());
    }
    state.counters["points/s"] = benchmark::Counter(33.0 * 33 * 33, benchmark::Counter::kIsIterationInvariantRate);
}

}  // namespace

// threads:1 is one thread, threads:0 all cores.
BENCHMARK(bakeRenderCube)->Arg(1)->ArgName("threads")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(bakeRenderCube)->Arg(0)->ArgName("threads")->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace bake_bench
