// The end of an export: a 24-megapixel working-space picture converted to sRGB and written
// as a JPEG (quality 0.92, optimised Huffman tables), or to Display P3 as a 16-bit TIFF, in
// wall time and the processor time
// of every thread; the JPEG encoder alone from 8-bit rows; the decode of such a JPEG (with
// its sRGB profile) back to the working space; and the raw decode of the 24-megapixel DNG
// the export benchmarks write.
#include "platform/codec.h"
#include "platform/jpeg_internal.h"
#include "platform/large_buffer_reuse.h"
#include "pixel_digest.h"
#include "process_memory.h"
#include "synthetic_photo.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <vector>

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

// The encoder alone, from 8-bit rows to the file's bytes in memory: a film export's frame,
// its grain giving every block detail to code (a few megabytes at quality 0.92). The label
// is a digest of the bytes, to compare builds.
void jpegEncode24mp(benchmark::State& state) {
    constexpr int w = 6000, h = 4000;
    std::vector<std::uint8_t> rgba(std::size_t(w) * h * 4);
    std::uint32_t noise = 7;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int c = 0; c < 4; ++c) {
                noise = noise * 1664525u + 1013904223u;
                const int base = c == 3 ? 255 : (x * (2 + c) / 24 + y * (3 - c) / 16) % 224 + 16;
                rgba[(std::size_t(y) * w + x) * 4 + c] =
                    std::uint8_t(c == 3 ? 255 : std::clamp(base + int(noise >> 28) - 8, 0, 255));
            }
    detail::JpegSource source;
    source.size = {w, h};
    source.rows = [&](int y0, int y1, std::uint8_t* dst) {
        std::memcpy(dst, rgba.data() + std::size_t(y0) * w * 4, std::size_t(y1 - y0) * w * 4);
    };
    std::vector<std::uint8_t> file;
    // A destination large enough from the start, as the file's buffer is: libjpeg's memory
    // destination would otherwise grow by copying.
    constexpr unsigned long room = 32ul << 20;
    unsigned char* const held = static_cast<unsigned char*>(std::malloc(room));
    double cpu = 0;
    for (auto _ : state) {
        unsigned char* buffer = held;
        unsigned long length = room;
        const double t = bench::cpuSeconds();
        const bool ok = detail::encodeJpeg(source, 0.92, [&](jpeg_compress_struct& info) {
            jpeg_mem_dest(&info, &buffer, &length);
        });
        cpu += bench::cpuSeconds() - t;
        if (!ok) state.SkipWithError("the encode failed");
        file.assign(buffer, buffer + length);
        if (buffer != held) std::free(buffer);
    }
    std::free(held);
    std::uint64_t digest = 1469598103934665603ull;
    for (const std::uint8_t b : file) digest = (digest ^ b) * 1099511628211ull;
    char text[20];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(digest));
    state.SetLabel(text);
    state.counters["cpu_ms"] = cpu * 1000 / double(state.iterations());
    state.counters["file_MB"] = double(file.size()) / 1e6;
}
BENCHMARK(jpegEncode24mp)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

// The full-size output of the "Full size + web" preset: 16-bit Display P3 TIFF.
void tiffWrite24mp(benchmark::State& state) {
    WriteOptions w;
    w.format = ImageFormat::tiff;
    w.colourSpace = ColourSpace::displayP3;
    write24mp(state, w, "k58-bench-encode.tiff");
}
BENCHMARK(tiffWrite24mp)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// The linear half-float TIFF a merge writes, from 128-row bands of working floats: opaque (RGB,
// colour unpremultiplied: the argument 0) and with alpha (1). The label is a digest of the
// coded pixels, to compare builds.
void halfTiffWrite24mp(benchmark::State& state) {
    const Image image = noisyPhoto(6000, 4000);
    const auto out = std::filesystem::temp_directory_path() / "k58-bench-half.tif";
    const std::size_t row = std::size_t(image.width()) * 4;
    const ImageRows rows{image.extent(), 128, [&](int y0, int y1, float* dst) {
                             std::copy_n(image.data() + std::size_t(y0) * row, std::size_t(y1 - y0) * row, dst);
                             return true;
                         }};
    LinearTiffOptions options;
    options.alpha = state.range(0) != 0;
    for (auto _ : state) {
        const double t = bench::cpuSeconds();
        if (!writeLinearHalfTiff(rows, out, true, options)) state.SkipWithError("the write gave up");
        state.counters["cpu_s"] = bench::cpuSeconds() - t;
    }
    // The coded strips: the bytes before the file's directory (the profile after it carries
    // the time it was made).
    std::uint64_t digest = 1469598103934665603ull;
    std::FILE* f = std::fopen(out.c_str(), "rb");
    unsigned char head[8] = {};
    if (f && std::fread(head, 1, 8, f) == 8) {
        const long directory = long(head[4]) | long(head[5]) << 8 | long(head[6]) << 16 | long(head[7]) << 24;
        for (long i = 8; i < directory; ++i) digest = (digest ^ std::uint64_t(std::fgetc(f))) * 1099511628211ull;
    }
    if (f) std::fclose(f);
    char text[20];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(digest));
    state.SetLabel(text);
    state.counters["file_MB"] = double(std::filesystem::file_size(out)) / 1e6;
    std::filesystem::remove(out);
}
BENCHMARK(halfTiffWrite24mp)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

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
