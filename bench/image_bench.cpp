// The image layer's costs: a run of colour kernels fused into one pass against one pass
// per kernel, and the neighbourhood filters at preview size.
#include "platform/filters.h"
#include "platform/image.h"
#include "platform/plane.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

namespace image_bench {
namespace {

using k58::Image;

// A w × h photo, every pixel different.
Image photoOf(int w, int h) {
    std::vector<float> px(std::size_t(w) * std::size_t(h) * 4);
    for (std::size_t i = 0; i < px.size(); ++i) px[i] = (i % 4 == 3) ? 1.0f : float((i * 2654435761u) % 1000) / 1000.0f;
    return Image::fromPixels({w, h}, std::move(px));
}

// A preview-sized photo.
Image photo() { return photoOf(1600, 1067); }

// The bits of `values`, one number (FNV-1a over the floats).
unsigned long long digestOf(const std::vector<float>& values) {
    std::uint64_t digest = 1469598103934665603ull;
    for (float v : values) {
        std::uint32_t bits;
        std::memcpy(&bits, &v, 4);
        digest = (digest ^ bits) * 1099511628211ull;
    }
    return digest;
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

// The grain's tone range: a picture (1600 wide, or 6000 × 4000) brought down to 200 pixels
// on its long edge, flattened or with a colour kernel still pending. The label digests the
// result's bits, so a faster kernel can be checked to give the same values.
void lanczosTo200(benchmark::State& state) {
    const int w = int(state.range(0)), h = w * 2 / 3;
    const bool pending = state.range(1) == 1;
    Image source = photoOf(w, h);
    if (pending) source = source.applied(toneKernel());
    const k58::Extent out = k58::fitLongEdge(source.extent(), 200);
    std::vector<float> got;
    for (auto _ : state) {
        const Image small = k58::resampleLanczos(source, out);
        got = small.readBack();
        benchmark::DoNotOptimize(got.data());
    }
    const unsigned long long digest = digestOf(got);
    char label[40];
    std::snprintf(label, sizeof label, "%s %016llx", pending ? "pending" : "flat", digest);
    state.SetLabel(label);
}
BENCHMARK(lanczosTo200)->Args({1600, 0})->Args({1600, 1})->Args({6000, 0})->Args({6000, 1})->Unit(benchmark::kMillisecond);

// One channel brought down as tone brings its luminance down (to an eighth) and by half, from
// a preview and from a 24-MP photo. The label digests the result's bits.
void lanczosPlane(benchmark::State& state) {
    const int w = int(state.range(0)), h = w * 2 / 3, by = int(state.range(1));
    k58::Plane source = k58::Plane::uninitialised({w, h});
    for (std::size_t i = 0; i < source.extent().pixelCount(); ++i) source.data()[i] = float((i * 2654435761u) % 1000) / 1000.0f;
    const k58::Extent out{w / by, h / by};
    std::vector<float> got;
    for (auto _ : state) {
        const k58::Plane small = k58::resampleLanczos(source, out);
        got.assign(small.data(), small.data() + out.pixelCount());
        benchmark::DoNotOptimize(got.data());
    }
    char label[24];
    std::snprintf(label, sizeof label, "%016llx", digestOf(got));
    state.SetLabel(label);
}
BENCHMARK(lanczosPlane)->Args({1600, 8})->Args({6000, 8})->Args({1600, 2})->Unit(benchmark::kMillisecond);

// The area mean a retail photo is measured at: 3500 × 2333 down to 1024 × 682 (uneven factors),
// flattened. The label digests the result's bits, so a faster kernel can be checked to give
// the same values.
void areaMean(benchmark::State& state) {
    const Image source = photoOf(3500, 2333);
    std::vector<float> got;
    for (auto _ : state) {
        got = k58::resampleArea(source, {1024, 682}).readBack();
        benchmark::DoNotOptimize(got.data());
    }
    const unsigned long long digest = digestOf(got);
    char label[24];
    std::snprintf(label, sizeof label, "%016llx", digest);
    state.SetLabel(label);
}
BENCHMARK(areaMean)->Unit(benchmark::kMillisecond);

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
}  // namespace image_bench
