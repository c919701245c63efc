// The found masks of a 24-megapixel photo (the astronaut portrait enlarged into a 6000 × 4000
// frame): faces with landmarks, the people mask, the subject, and the guided refinement of a
// found mask at full size and of a snapped layer at preview size. Each reports the process's
// CPU time per run beside the wall time.
#include <benchmark/benchmark.h>

#include "engine/guided_refine.h"
#include "engine/vision_masks.h"
#include "platform/codec.h"
#include "platform/filters.h"
#include "platform/vision.h"
#include "process_memory.h"

#include <thread>

namespace vision_bench {
namespace {

using namespace k58;

const Image& portrait24() {
    static const Image photo = [] {
        const Image face = readImage(std::filesystem::path(K58_BENCH_FIXTURES) / "vision" / "astronaut.jpg");
        const Image big = resampleLanczos(face, {4000, 4000});
        Image frame = Image::constant({6000, 4000}, 0.35f, 0.33f, 0.3f);
        float* d = frame.mutableData();
        const float* s = big.flattened().data();
        for (int y = 0; y < 4000; ++y)
            std::copy(s + std::size_t(y) * 4000 * 4, s + std::size_t(y + 1) * 4000 * 4, d + (std::size_t(y) * 6000 + 1000) * 4);
        return frame;
    }();
    return photo;
}

template <class F>
void timed(benchmark::State& state, F&& work, vision::Model model = vision::Model::faceDetector) {
    if (!vision::modelAvailable(model)) {
        state.SkipWithError("the vision models are missing: run scripts/setup-deps and build again");
        return;
    }
    const Image& photo = portrait24();
    work(photo);  // the models load once, outside the timing
    double cpu = 0;
    for (auto _ : state) {
        const double start = bench::cpuSeconds();
        work(photo);
        cpu += (bench::cpuSeconds() - start) * 1e3;
    }
    state.counters["cpu_ms"] = benchmark::Counter(cpu / double(state.iterations()));
}

void BM_FacesOf24MP(benchmark::State& state) {
    timed(state, [](const Image& p) { benchmark::DoNotOptimize(vision::findFaces(p)); });
}
void BM_PeopleOf24MP(benchmark::State& state) {
    timed(state, [](const Image& p) { benchmark::DoNotOptimize(peopleMask(p)); });
}
void BM_SubjectOf24MP(benchmark::State& state) {
    timed(state, [](const Image& p) { benchmark::DoNotOptimize(foundSubjects(p)); });
}
void BM_RefinePeopleAt24MP(benchmark::State& state) {
    static const std::optional<Image> people = peopleMask(portrait24());
    timed(state, [](const Image& p) {
        if (people) benchmark::DoNotOptimize(guidedRefine(*people, p, 0.003, 0.0012).flattened());
    });
}
void BM_SnapAtPreview(benchmark::State& state) {
    static const Image preview = resampleArea(portrait24(), {1600, 1067});
    static const std::optional<Image> people = peopleMask(preview);
    timed(state, [](const Image&) {
        if (people) benchmark::DoNotOptimize(snapMask(*people, preview, 0.0155).flattened());
    });
}

// Search analysis's own networks on a 640-pixel thumbnail: the object labels (the detector at
// 512 × 512) and one face's print (a 112-pixel crop and its mirror image).
const Image& thumbnail640() {
    static const Image thumb = resampleArea(portrait24(), {640, 427});
    return thumb;
}
void BM_ObjectLabelsOf640(benchmark::State& state) {
    timed(state, [](const Image&) { benchmark::DoNotOptimize(vision::objectLabels(thumbnail640(), 0.3f)); },
          vision::Model::objects);
}
void BM_FacePrintOf640(benchmark::State& state) {
    static const std::optional<std::vector<vision::Face>> faces = vision::findFaces(thumbnail640());
    timed(state, [](const Image&) {
        if (faces && !faces->empty()) benchmark::DoNotOptimize(vision::facePrint(thumbnail640(), faces->front()));
    }, vision::Model::faceEmbedding);
}

// The object labels of 8 thumbnails at once, one thread each, the way a batch of background
// reading asks for them: photos a second and CPU per photo (the copies' memory shows in the
// whole process's peak).
void BM_ObjectLabelsOnThreads(benchmark::State& state) {
    if (!vision::modelAvailable(vision::Model::objects)) {
        state.SkipWithError("the vision models are missing: run scripts/setup-deps and build again");
        return;
    }
    const int threads = int(state.range(0));
    auto run = [&] {
        std::vector<std::thread> pool;
        for (int t = 0; t < threads; ++t)
            pool.emplace_back([] { benchmark::DoNotOptimize(vision::objectLabels(thumbnail640(), 0.3f)); });
        for (auto& t : pool) t.join();
    };
    run();
    double cpu = 0;
    for (auto _ : state) {
        const double start = bench::cpuSeconds();
        run();
        cpu += (bench::cpuSeconds() - start) * 1e3;
    }
    state.counters["photos/s"] = benchmark::Counter(double(threads) * double(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["cpu_ms_per_photo"] = cpu / double(state.iterations()) / threads;
}
BENCHMARK(BM_ObjectLabelsOnThreads)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);

BENCHMARK(BM_FacesOf24MP)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ObjectLabelsOf640)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FacePrintOf640)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PeopleOf24MP)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SubjectOf24MP)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RefinePeopleAt24MP)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SnapAtPreview)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace vision_bench
