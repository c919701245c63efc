// The image layer's costs: a run of colour kernels fused into one pass against one pass
// per kernel, and the neighbourhood filters at preview size.
#include "platform/filters.h"
#include "platform/image.h"

#include <benchmark/benchmark.h>

#include <cmath>

namespace {

using k58::Image;

// A preview-sized photo (1600 × 1067), every pixel different.
Image photo() {
    std::vector<float> px(std::size_t(1600) * 1067 * 4);
    for (std::size_t i = 0; i < px.size(); ++i) px[i] = (i % 4 == 3) ? 1.0f : float((i * 2654435761u) % 1000) / 1000.0f;
    return Image::fromPixels({1600, 1067}, std::move(px));
}

k58::ColourKernel exposureKernel(float gain) {
    return [gain](float* p, std::size_t n) {
        for (std::size_t i = 0; i < n * 4; ++i) p[i] *= (i % 4 == 3) ? 1.0f : gain;
    };
}

k58::ColourKernel toneKernel() {
    return [](float* p, std::size_t n) {
        for (std::size_t i = 0; i < n; ++i)
            for (int c = 0; c < 3; ++c) {
                const float v = p[i * 4 + c];
                p[i * 4 + c] = v / (1.0f + v);
            }
    };
}

void colourStages(benchmark::State& state) {
    const bool fused = state.range(0) == 1;
    const Image source = photo();
    for (auto _ : state) {
        Image image = source;
        for (int stage = 0; stage < 8; ++stage) {
            image = image.applied(stage % 2 ? toneKernel() : exposureKernel(1.1f));
            if (!fused) image = image.flattened();
        }
        benchmark::DoNotOptimize(image.flattened().data());
    }
    state.SetLabel(fused ? "fused" : "one pass per stage");
}
BENCHMARK(colourStages)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

void gaussian(benchmark::State& state) {
    const Image source = photo();
    for (auto _ : state) benchmark::DoNotOptimize(k58::gaussianBlur(source, double(state.range(0))).data());
}
BENCHMARK(gaussian)->Arg(2)->Arg(10)->Arg(40)->Unit(benchmark::kMillisecond);

void lanczosHalf(benchmark::State& state) {
    const Image source = photo();
    for (auto _ : state) benchmark::DoNotOptimize(k58::resampleLanczos(source, {800, 533}).data());
}
BENCHMARK(lanczosHalf)->Unit(benchmark::kMillisecond);

void morphology(benchmark::State& state) {
    const Image source = photo();
    for (auto _ : state) benchmark::DoNotOptimize(k58::morphologyMaximum(source, int(state.range(0))).data());
}
BENCHMARK(morphology)->Arg(4)->Arg(16)->Unit(benchmark::kMillisecond);

void colourCube(benchmark::State& state) {
    const Image source = photo();
    k58::ColourCube cube{33, std::vector<float>(33 * 33 * 33 * 4, 0.5f)};
    for (auto _ : state)
        benchmark::DoNotOptimize(k58::applyColourCube(source, cube, k58::CubeSpace::displayP3).flattened().data());
}
BENCHMARK(colourCube)->Unit(benchmark::kMillisecond);

}  // namespace
