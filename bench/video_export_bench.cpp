// Exporting a 10-second 1920 × 1080 clip at 30 frames a second graded with the built-in
// "golden-hour-400" look and its film settings, as `k58 --render-video … --look
// golden-hour-400 --film`: to H.264 (real time is 30 frames a second) and to ProRes 422 (twice
// real time is 60). The counter "fps" is frames exported per second of wall-clock time.
#include "colour/look.h"
#include "edit/edit_settings.h"
#include "engine/engine.h"
#include "looks/look_library.h"
#include "platform/video_reader.h"
#include "platform/video_writer.h"
#include "process_memory.h"
#include "synthetic_photo.h"
#include "video/clip_grade.h"
#include "video/video_track.h"
#include "video/video_export.h"

#include <benchmark/benchmark.h>

#include <filesystem>

#include <QUrl>

namespace video_export_bench {
namespace {

using namespace k58;

constexpr int kFrames = 300;

// The source clip, written once per run of the benchmarks: a picture that drifts, in ProRes 422 HQ.
const std::filesystem::path& sourceClip() {
    static const std::filesystem::path path = [] {
        const auto folder = std::filesystem::temp_directory_path() / "k58-bench";
        std::filesystem::create_directories(folder);
        const auto p = folder / "clip-1080p30.mov";
        if (std::filesystem::exists(p)) return p;
        VideoWriterOptions o;
        o.encoding = VideoEncoding::prores422HQ;
        o.size = {1920, 1080};
        o.frameRate = {30, 1};
        VideoWriter writer(p, o);
        const Image base = bench::syntheticPhoto(1920, 1080).flattened();
        for (int i = 0; i < kFrames; ++i) {
            const float gain = 0.8f + 0.2f * float(i % 60) / 60.0f;
            writer.write(base.applied([gain](float* px, std::size_t n) {
                for (std::size_t k = 0; k < n; ++k) px[4 * k] *= gain;
            }), i);
        }
        writer.finish();
        return p;
    }();
    return path;
}

// The look and its film settings, as "--look golden-hour-400 --film" gives them.
bool filmLook(VideoExportJob& job) {
    for (const LookLibrary::LookEntry& e : LookLibrary::catalogue())
        if (e.look.id == "golden-hour-400") job.look = LookLibrary::withCube(e);
    if (!job.look) return false;
    job.settings.lookID = job.look->id;
    if (job.look->film) job.look->film->apply(job.settings);
    job.settings.filmOn = true;
    return true;
}

// The processor time of one frame's steps (every thread's, so it stays meaningful on a busy
// machine): decoding and converting it, grading it, converting it for the encoder (which
// runs the grade's last colour work), handing it to the encoder (whose own threads work on).
void frameSteps(benchmark::State& state) {
    VideoExportJob job;
    if (!filmLook(job)) {
        state.SkipWithError("the built-in look golden-hour-400 is missing (set QUILLFERN_LOOKS)");
        return;
    }
    const Engine engine;
    auto reader = VideoReader::open(sourceClip());
    const SourceInfo info = VideoClip::info(QUrl::fromLocalFile(QString::fromStdString(sourceClip().string())));
    // 0: the export's grade; 1: the live form playback takes; 2: the export's without grain;
    // 3: with the classic grain in place of the particles.
    if (state.range(0) == 2) job.settings.grain = 0;
    if (state.range(0) == 3) job.settings.grainType = GrainType::classic;
    ClipGrade grade(engine, info, 1, {1920, 1080}, job.settings, job.look);
    grade.setLive(state.range(0) == 1);
    VideoWriterOptions o;
    o.encoding = VideoEncoding::h264;
    o.size = {1920, 1080};
    VideoWriter writer(sourceClip().parent_path() / "steps.mp4", o);
    (void)grade.snapshot();  // the cubes are baked once per clip
    int n = 0;
    double decode = 0, graded = 0, prepared = 0, written = 0;
    for (auto _ : state) {
        double t = bench::cpuSeconds();
        auto lap = [&](double& into) {
            const double now = bench::cpuSeconds();
            into += now - t;
            t = now;
        };
        auto f = reader->next();
        if (!f) {
            reader->seek(0);
            f = reader->next();
        }
        const Image picture = f->picture();
        lap(decode);
        const Image out = grade.render(picture, f->time);
        lap(graded);
        VideoWriter::Frame frame = writer.prepare(out);
        lap(prepared);
        writer.write(std::move(frame), n);
        lap(written);
        ++n;
    }
    writer.cancel();
    state.counters["decode_ms"] = decode / n * 1000;
    state.counters["grade_ms"] = graded / n * 1000;
    state.counters["prepare_ms"] = prepared / n * 1000;
    state.counters["encode_ms"] = written / n * 1000;
}

void exportClip(benchmark::State& state, VideoCodec codec, bool grain = true) {
    VideoExportJob job;
    job.source = sourceClip();
    job.to = job.source.parent_path() / (codec == VideoCodec::h264 ? "graded.mp4" : "graded.mov");
    job.codec = codec;
    if (!filmLook(job)) {
        state.SkipWithError("the built-in look golden-hour-400 is missing (set QUILLFERN_LOOKS)");
        return;
    }
    if (!grain) job.settings.grain = 0;
    const Engine engine;
    std::int64_t frames = 0;
    for (auto _ : state) frames += VideoClip::exportClip(job, engine).frames;
    state.counters["fps"] = benchmark::Counter(double(frames), benchmark::Counter::kIsRate);
}

void exportH264(benchmark::State& state) { exportClip(state, VideoCodec::h264); }
void exportProRes422(benchmark::State& state) { exportClip(state, VideoCodec::prores422); }
// The same look and film with the grain at 0: what the rest of the path costs.
void exportH264WithoutGrain(benchmark::State& state) { exportClip(state, VideoCodec::h264, false); }
void exportProRes422WithoutGrain(benchmark::State& state) { exportClip(state, VideoCodec::prores422, false); }

}  // namespace

BENCHMARK(frameSteps)->Arg(0)->Arg(1)->Arg(2)->Arg(3)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(exportH264)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(exportProRes422)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(exportH264WithoutGrain)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(exportProRes422WithoutGrain)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
}  // namespace video_export_bench
