// Object removal of one painted passer-by on a 24-megapixel photo: the preview's render of the
// stage on a 1600-pixel proxy when the window is new and when it comes from the cache, and
// the full-size export's, with the peak memory it adds. The preview must show within a second.
#include "edit/edit_settings.h"
#include "engine/inpaint.h"
#include "engine/remove_objects.h"
#include "engine/render_ops.h"
#include "model/model_maker.h"
#include "platform/tasks.h"
#include "model/core_calls_edit_settings.h"
#include "model/masks_calls.h"
#include "model/core_calls_photo_source.h"
#include "model/core_calls_zoom.h"
#include "model/core_calls_rendering.h"
#include "open_photo.h"
#include "pixel_digest.h"
#include "platform/defaults_store.h"
#include "process_memory.h"
#include "synthetic_photo.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace {

using namespace k58;

// The benchmarks' photo with a fine grain, so patches are not all alike.
Image grainyPhoto(int w, int h) {
    std::vector<float> px = bench::syntheticPhoto(w, h).readBack();
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            std::uint32_t k = std::uint32_t(x) * 73856093u ^ std::uint32_t(y) * 19349663u;
            k = (k ^ (k >> 13)) * 0x5bd1e995u;
            const float g = 0.04f * (float((k >> 8) & 0xff) / 255.0f - 0.5f);
            float* p = &px[4 * (std::size_t(y) * w + x)];
            for (int c = 0; c < 3; ++c) p[c] += g;
        }
    return Image::fromPixels({w, h}, std::move(px));
}

// A person standing in the frame: one stroke from head to feet.
std::vector<RemoveRegion> passerBy() {
    RemoveRegion r;
    r.strokes.push_back({{{0.62, 0.40}, {0.62, 0.55}, {0.63, 0.70}}, 0.025, false});
    return {r};
}

// The cache is emptied before each run, so every run inpaints.
void previewNewWindow(benchmark::State& state) {
    const Image proxy = grainyPhoto(1600, 1067).flattened();
    const auto regions = passerBy();
    Image out;
    for (auto _ : state) {
        state.PauseTiming();
        RemoveCache::shared().clear();
        state.ResumeTiming();
        out = removeObjects(proxy, regions);
        benchmark::DoNotOptimize(out.readBack());
    }
    state.SetLabel(bench::pixelDigest(out.flattened()));  // untimed: the pixels' bits, to compare builds
}

// The same through the window's own path: the stroke added to the open photo's edit, to the
// published preview that shows it (the render of the whole edit from the display base, its
// screen picture and histogram), the preview 1600 pixels wide.
void previewNewWindowInTheModel(benchmark::State& state) {
    const std::filesystem::path folder = std::filesystem::temp_directory_path() / ("k58-removal-bench-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder / "support");
    setenv("QUILLFERN_SUPPORT", (folder / "support").c_str(), 1);
    {
        ManualScheduler scheduler;
        DefaultsStore defaults(folder / "defaults.json");
        ModelOwner owner = makeModelState(ModelEnvironment{&scheduler, &defaults, {}});
        ModelState& model = *owner;
        bench::openWithProxy(model, folder / "photo.jpg", std::make_shared<const Image>(Offscreen::bake(grainyPhoto(1600, 1067))));
        core_calls::setProxyKey(model, core_calls::settings(model).decodeKey(true));
        core_calls::setZoomViewport(model, {1600, 1067});
        scheduler.settle();
        const RemoveRegion painted = passerBy().front();
        for (auto _ : state) {
            state.PauseTiming();
            EditSettings plain = core_calls::settings(model);
            plain.removals.clear();
            core_calls::setSettings(model, plain);
            scheduler.settle();
            RemoveCache::shared().clear();
            state.ResumeTiming();
            const int before = core_calls::renderCount(model);
            masks_calls::addRemoval(model, painted.strokes.front().points, painted.strokes.front().radius);
            while (core_calls::renderCount(model) == before) {
                if (!scheduler.runNextWorker()) break;
                scheduler.runPosted();
            }
        }
        if (RemoveCache::shared().size() != 1) state.SkipWithError("the preview did not inpaint the removal");
    }
    std::filesystem::remove_all(folder);
}

void previewCachedWindow(benchmark::State& state) {
    const Image proxy = grainyPhoto(1600, 1067).flattened();
    const auto regions = passerBy();
    RemoveCache::shared().clear();
    removeObjects(proxy, regions);
    for (auto _ : state) benchmark::DoNotOptimize(removeObjects(proxy, regions).readBack());
}

void exportFullSize(benchmark::State& state) {
    const Image photo = grainyPhoto(6000, 4000).flattened();
    const auto regions = passerBy();
    double peak = 0;
    Image out;
    for (auto _ : state) {
        state.PauseTiming();
        out = {};
        RemoveCache::shared().clear();
        state.ResumeTiming();
        peak = std::max(peak, bench::peakGrowthMb([&] { out = removeObjects(photo, regions); }));
    }
    state.counters["peak_MB"] = peak;
    state.SetLabel(bench::pixelDigest(out.flattened()));
}

// The inpainter alone on its largest window, with a hole a fifth of it across.
void inpaintLargestWindow(benchmark::State& state) {
    const int n = RemoveObjects::maxWindow;
    const std::vector<float> rgba = grainyPhoto(n, n).readBack();
    std::vector<float> rgb(std::size_t(n) * n * 3);
    for (std::size_t i = 0; i < std::size_t(n) * n; ++i)
        for (int c = 0; c < 3; ++c) rgb[3 * i + c] = rgba[4 * i + c];
    Inpaint::Mask hole(std::size_t(n) * n, 0);
    for (int y = n * 2 / 5; y < n * 3 / 5; ++y)
        for (int x = n * 2 / 5; x < n * 3 / 5; ++x) hole[std::size_t(y) * n + x] = 1;
    std::vector<float> out;
    for (auto _ : state) {
        out = Inpaint::fill(rgb, n, n, hole, RemoveObjects::seed);
        benchmark::DoNotOptimize(out.data());
    }
    std::vector<float> rgbaOut(std::size_t(n) * n * 4, 1.0f);
    for (std::size_t i = 0; i < std::size_t(n) * n; ++i)
        for (int c = 0; c < 3; ++c) rgbaOut[4 * i + c] = out[3 * i + c];
    state.SetLabel(bench::pixelDigest(Image::fromPixels({n, n}, std::move(rgbaOut))));
}

}  // namespace

BENCHMARK(previewNewWindow)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(previewNewWindowInTheModel)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(previewCachedWindow)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(exportFullSize)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(inpaintLargestWindow)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
