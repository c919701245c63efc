// The end of an export: a 24-megapixel working-space picture converted to sRGB and written
// as a JPEG (quality 0.92, optimised Huffman tables), or to Display P3 as a 16-bit TIFF, in
// wall time and the processor time
// of every thread; the decode of such a JPEG (with its sRGB profile) back to the working
// space; and the raw decode of the 24-megapixel DNG the export benchmarks write.
#include "platform/codec.h"
#include "platform/large_buffer_reuse.h"
#include "pixel_digest.h"
#include "process_memory.h"
#include "synthetic_photo.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <filesystem>

namespace {

using namespace k58;

// The synthetic photo with grain-like noise, so the coder has detail to code as in a photo.
Image noisyPhoto(int w, int h) {
    Image smooth = bench::syntheticPhoto(w, h);
    std::vector<float> px = smooth.readBack();
    std::uint32_t state = 1;
    for (std::size_t i = 0; i < px.size(); ++i) {
        if (i % 4 == 3) continue;
        state = state * 1664525u + 1013904223u;
        px[i] = std::max(0.0f, px[i] * (1.0f + (float(state >> 8) / 16777216.0f - 0.5f) * 0.1f));
    }
    return Image::fromPixels({w, h}, std::move(px));
}

void write24mp(benchmark::State& state, const WriteOptions& w, const char* name) {
    const Image image = noisyPhoto(6000, 4000);
    const auto out = std::filesystem::temp_directory_path() / name;
    for (auto _ : state) {
        const double t = bench::cpuSeconds();
        writeImage(image, out, w);
        state.counters["cpu_s"] = bench::cpuSeconds() - t;
    }
    state.counters["file_MB"] = double(std::filesystem::file_size(out)) / 1e6;
    std::filesystem::remove(out);
}

void jpegWrite24mp(benchmark::State& state) {
    WriteOptions w;
    w.quality = 0.92;
    write24mp(state, w, "k58-bench-encode.jpg");
}
BENCHMARK(jpegWrite24mp)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// The full-size output of the "Full size + web" preset: 16-bit Display P3 TIFF.
void tiffWrite24mp(benchmark::State& state) {
    WriteOptions w;
    w.format = ImageFormat::tiff;
    w.colourSpace = ColourSpace::displayP3;
    write24mp(state, w, "k58-bench-encode.tiff");
}
BENCHMARK(tiffWrite24mp)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// A batch's first step for each photo: the whole JPEG read into the working space.
void jpegDecode24mp(benchmark::State& state) {
    const auto in = std::filesystem::temp_directory_path() / "k58-bench-decode.jpg";
    {
        WriteOptions w;
        w.quality = 0.92;
        writeImage(noisyPhoto(6000, 4000), in, w);
    }
    // As in a batch, each decode takes the frame the one before freed.
    const LargeBufferReuse reuse(std::size_t(1) << 30);
    Image image = readImage(in);
    double cpu = 0;
    for (auto _ : state) {
        image = Image();
        const double t = bench::cpuSeconds();
        image = readImage(in);
        benchmark::DoNotOptimize(image.data());
        cpu += bench::cpuSeconds() - t;
    }
    state.SetLabel(bench::pixelDigest(image));  // untimed: the pixels' bits, to compare builds
    state.counters["cpu_ms"] = cpu * 1000 / double(state.iterations());
    std::filesystem::remove(in);
}
BENCHMARK(jpegDecode24mp)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

void rawDecode24mp(benchmark::State& state) {
    const auto in = std::filesystem::temp_directory_path() / "k58-bench" / "24mp.dng";
    if (!std::filesystem::exists(in)) {
        state.SkipWithError("run exportRawWithFilm first: it writes the 24-megapixel DNG");
        return;
    }
    for (auto _ : state) {
        bench::resetPeakRss();
        const long before = bench::rssKb();
        const double t = bench::cpuSeconds();
        const Image image = readRaw(in, RawDecodeOptions{});
        benchmark::DoNotOptimize(image.data());
        state.counters["cpu_s"] = bench::cpuSeconds() - t;
        state.counters["peak_MB_above_start"] = double(bench::peakRssKb() - before) / 1024;
    }
}
BENCHMARK(rawDecode24mp)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace
