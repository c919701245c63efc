// Merges of full-size photos: an HDR merge and a focus stack of three 24-MP frames and a
// panorama of five, each from files to a written result, with the process's peak memory; and
// the panorama's frames kept in halves and read back.
// Run one at a time (--benchmark_filter) so the peak belongs to that merge.
#include <benchmark/benchmark.h>

#include <QUrl>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <mutex>
#include <random>

#include <tbb/parallel_for.h>

#include "platform/codec.h"
#include "platform/filters.h"
#include "pixel_digest.h"
#include "process_memory.h"
#include "tools/focus_stack.h"
#include "tools/merge.h"
#include "tools/merge_internal.h"

namespace k58::bench {
namespace merge_bench {
namespace {

namespace fs = std::filesystem;

// A textured scene at a quarter of the size asked: rectangles of many sizes on a ramp.
Image mergeScene(int w, int h, unsigned seed) {
    const int sw = w / 4, sh = h / 4;
    std::vector<float> px(std::size_t(sw) * sh * 4);
    for (int y = 0; y < sh; ++y)
        for (int x = 0; x < sw; ++x) {
            float* p = &px[(std::size_t(y) * sw + x) * 4];
            p[0] = 0.1f + 0.3f * float(x) / sw, p[1] = 0.15f + 0.2f * float(y) / sh, p[2] = 0.2f, p[3] = 1;
        }
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> u(0, 1);
    for (int i = 0; i < 4000; ++i) {
        const int rw = 2 + int(u(rng) * u(rng) * sw / 10), rh = 2 + int(u(rng) * u(rng) * sh / 10);
        const int x0 = int(u(rng) * sw), y0 = int(u(rng) * sh);
        const float t = 0.02f + 0.98f * u(rng) * u(rng);
        for (int y = y0; y < std::min(sh, y0 + rh); ++y)
            for (int x = x0; x < std::min(sw, x0 + rw); ++x) {
                float* p = &px[(std::size_t(y) * sw + x) * 4];
                p[0] = t * 0.9f, p[1] = t, p[2] = t * 0.8f;
            }
    }
    return Image::fromPixels({sw, sh}, std::move(px));
}

Image gained(const Image& image, float gain) {
    return image.applied([gain](float* p, std::size_t n) {
        for (std::size_t i = 0; i < n; ++i)
            for (int c = 0; c < 3; ++c) p[i * 4 + c] = std::min(p[i * 4 + c] * gain, 1.0f);
    });
}

QUrl urlOf(const fs::path& p) { return QUrl::fromLocalFile(QString::fromStdString(p.string())); }

fs::path folder() {
    const fs::path f = fs::temp_directory_path() / "k58-merge-bench";
    fs::create_directories(f);
    return f;
}

// Frames written once and kept in the temporary folder (so a timed run only merges): 16-bit
// TIFFs as a raw converter would leave them.
std::vector<QUrl> frames(const std::string& kind) {
    const int n = kind == "pano" ? 5 : 3;
    std::vector<QUrl> urls;
    bool all = true;
    for (int i = 0; i < n; ++i) {
        const fs::path p = folder() / (kind + "-" + std::to_string(i) + ".tif");
        all = all && fs::exists(p);
        urls.push_back(urlOf(p));
    }
    if (all) return urls;
    urls.clear();
    WriteOptions o;
    o.format = ImageFormat::tiff;
    if (kind == "pano") {
        // Five frames across a wide scene, each overlapping the next by a third.
        const Image wide = mergeScene(4000 * 4 + 6000, 4000, 5);
        for (int i = 0; i < 5; ++i) {
            const fs::path p = folder() / ("pano-" + std::to_string(i) + ".tif");
            writeImage(resampleLanczos(crop(wide, {i * 1000, 0, 1500, 1000}), {6000, 4000}), p, o);
            urls.push_back(urlOf(p));
        }
    } else {
        const Image scene = resampleLanczos(mergeScene(6000, 4000, 3), {6000, 4000});
        for (int i = 0; i < 3; ++i) {
            const fs::path p = folder() / (kind + "-" + std::to_string(i) + ".tif");
            const Image frame = kind == "hdr" ? gained(scene, float(0.25 * (1 << (2 * i))))
                                              : (i == 1 ? scene : gaussianBlur(scene, 1.5 * i));
            writeImage(frame, p, o);
            urls.push_back(urlOf(p));
        }
    }
    return urls;
}

void report(benchmark::State& state) {
    state.counters["peak_MB"] = double(peakRssKb()) / 1024.0;
}

// With K58_MERGE_PHASES set, each stretch between two of the merge's steps (its progress
// reports at whole twentieths, and the end) is printed to stderr with its wall time, the
// process's processor time and their ratio: how many cores that step kept busy.
class Phases {
public:
    MergeRun run() {
        MergeRun r;
        if (!std::getenv("K58_MERGE_PHASES")) return r;
        last_ = now();
        r.progress = [this](double fraction) {
            const std::lock_guard lock(mutex_);
            // The write's bands report as they go: they are summed into the stretch to 1.
            const double twentieths = fraction * 20;
            if (fraction < 1 && std::abs(twentieths - std::round(twentieths)) > 1e-6) return;
            const Mark m = now();
            const double wall = m.wall - last_.wall, cpu = m.cpu - last_.cpu;
            std::fprintf(stderr, "phase to %.3f: wall %.3f s, cpu %.3f s, cpu/wall %.2f\n", fraction, wall, cpu,
                         wall > 0 ? cpu / wall : 0.0);
            last_ = m;
        };
        return r;
    }

private:
    struct Mark {
        double wall = 0, cpu = 0;
    };
    static Mark now() {
        timespec t{};
        clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
        return {std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count(),
                double(t.tv_sec) + double(t.tv_nsec) / 1e9};
    }
    std::mutex mutex_;
    Mark last_;
};

void BM_MergeHdrThree24MP(benchmark::State& state) {
    const auto urls = frames("hdr");
    Phases phases;
    for (auto _ : state) Merge::hdr(urls, true, folder() / "out-HDR.tif", phases.run());
    report(state);
}
BENCHMARK(BM_MergeHdrThree24MP)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_FocusStackThree24MP(benchmark::State& state) {
    const auto urls = frames("focus");
    Phases phases;
    for (auto _ : state) FocusStack::merge(urls, folder() / "out-Stack.tif", phases.run());
    report(state);
}
BENCHMARK(BM_FocusStackThree24MP)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_PanoramaFive24MP(benchmark::State& state) {
    const auto urls = frames("pano");
    Phases phases;
    for (auto _ : state) Merge::panorama(urls, folder() / "out-Pano.tif", phases.run());
    report(state);
}
BENCHMARK(BM_PanoramaFive24MP)->Unit(benchmark::kMillisecond)->Iterations(1);

// A warped 24-MP frame as the panorama keeps it, in half floats, and read back a band at a
// time as the blend reads it. The label is a digest of the floats read back.
void BM_HalfFrame24MP(benchmark::State& state) {
    const Image frame = resampleLanczos(mergeScene(6000, 4000, 7), {6000, 4000});
    Image back = Image::uninitialised(frame.extent());
    float* px = back.mutableData();
    for (auto _ : state) {
        const merge_detail::HalfPicture half = merge_detail::HalfPicture::of(frame);
        constexpr int band = 32;
        tbb::parallel_for(0, (half.h + band - 1) / band, [&](int b) {
            const int y0 = b * band, y1 = std::min(half.h, y0 + band);
            half.rows(y0, y1, px + std::size_t(y0) * std::size_t(half.w) * 4);
        });
    }
    state.SetLabel(pixelDigest(back));
}
BENCHMARK(BM_HalfFrame24MP)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

}  // namespace
}  // namespace merge_bench
}  // namespace k58::bench
