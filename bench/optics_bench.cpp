// The correction stages one by one, on a 1600-pixel preview proxy and on a 24-megapixel
// frame: negative conversion, lateral chromatic aberration, defringe, log footage and the
// post-crop vignette, each rendered into memory as the next stage would need it; and the
// measurement of chromatic aberration, which runs while the user waits.
#include "edit/edit_settings.h"
#include "engine/chromatic_aberration.h"
#include "engine/defringe.h"
#include "engine/log_footage.h"
#include "engine/negative.h"
#include "engine/post_crop_vignette.h"
#include "engine/source_info.h"
#include "engine/stage_context.h"
#include "platform/parallel.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <map>

namespace optics_bench {
namespace {

using namespace k58;

// Bars and rings with hard edges over a smooth wash: something for the edge stages to find.
Image scene(int w, int h) {
    std::vector<float> px(std::size_t(w) * std::size_t(h) * 4);
    parallelFor(std::size_t(h), [&](std::size_t row) {
        const float v = float(row) / float(h);
        for (int x = 0; x < w; ++x) {
            float* p = &px[(row * std::size_t(w) + std::size_t(x)) * 4];
            const float u = float(x) / float(w);
            const bool bar = int(std::floor(u * 40)) % 2 == 0 && int(std::floor(v * 7)) % 3 == 0;
            const float lift = bar ? 0.7f : 0.0f;
            p[0] = 0.05f + 0.3f * u + lift;
            p[1] = 0.08f + 0.25f * v + lift;
            p[2] = 0.1f + 0.1f * std::sin(30 * u * v) + lift;
            p[3] = 1;
        }
    });
    return Image::fromPixels({w, h}, std::move(px));
}

const Image& frame(int size) {
    static std::map<int, Image> made;
    auto it = made.find(size);
    if (it == made.end()) it = made.emplace(size, size == 0 ? scene(1600, 1067) : scene(6000, 4000)).first;
    return it->second;
}

EditSettings corrections() {
    EditSettings s;
    s.negative.enabled = true;
    s.negative.base = {0.85, 0.55, 0.32};
    s.removeCA = true;
    s.caRed = 12.5;
    s.caBlue = -8;
    s.defringePurple = 60;
    s.defringeGreen = 40;
    s.logProfile = LogProfile::slog3;
    s.postVignette = -40;
    return s;
}

template <typename Fn>
void run(benchmark::State& state, Fn stage) {
    const Image& img = frame(int(state.range(0)));
    SourceInfo info;
    StageContext ctx;
    ctx.working = ctx.uncropped = img.extent();
    ctx.unit = img.extent().longEdge() / 1600.0;
    ctx.info = &info;
    const EditSettings s = corrections();
    for (auto _ : state) {
        Image out = stage(img, s, ctx).flattened();
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["Mpx"] = double(img.extent().pixelCount()) / 1e6;
}

void negativeConversion(benchmark::State& state) { run(state, negativeStage); }
void lateralAberration(benchmark::State& state) { run(state, lateralCAStage); }
void defringing(benchmark::State& state) { run(state, defringeStage); }
void logFootage(benchmark::State& state) { run(state, logFootageStage); }
void postCropVignette(benchmark::State& state) { run(state, postCropVignetteStage); }

// The measurement reads the picture back at 2400 pixels, whatever its size.
void measureAberration(benchmark::State& state) {
    const Image fringed = lateralCA(frame(int(state.range(0))), -0.0012, 0.0008).flattened();
    for (auto _ : state) benchmark::DoNotOptimize(measureCA(fringed));
}

}  // namespace

#define OPTICS_CASE(fn) BENCHMARK(fn)->Unit(benchmark::kMillisecond)->UseRealTime()->Arg(0)->Arg(1)->Iterations(3)
OPTICS_CASE(negativeConversion);
OPTICS_CASE(lateralAberration);
OPTICS_CASE(defringing);
OPTICS_CASE(logFootage);
OPTICS_CASE(postCropVignette);
OPTICS_CASE(measureAberration);
#undef OPTICS_CASE
}  // namespace optics_bench
