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
#include "video/test_clip.h"
#include "video/video_track.h"
#include "video/video_export.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <sched.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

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

extern char** environ;

// The speed rows of a graded export as a person runs it, beside FFmpeg's own pipeline on the
// same clip in the same run: the 4-second 1080p24 S-Log3 test clip made from the bundled
// sample (`k58 --make-test-clip samples/sample.jpg clip.mov --log slog3 --seconds 4`),
// exported by the executable (`k58 --render-video clip out --look golden-hour-400 [--film]
// --set logProfile=slog3 [--codec C]`), one process a run. Counters: fps (frames a second of
// wall time), cpu_s (the child's processor seconds), peak_mb (its largest resident size),
// busy_cores (cpu_s over the wall) and wait_cores (the seconds its threads were ready to run
// but waited for a core, over the wall): on a shared machine a run whose busy and waiting
// cores add up to more than it was given is held back by the others' load, one whose sum
// stays below them by a part of its own that runs alone.
// Pin the cores with taskset; QUILLFERN_VECTOR=avx2 holds the kernels to that width.
// The FFmpeg rows are skipped, saying so, where no `ffmpeg` is on the PATH:
//   ffmpegLut264: `ffmpeg -i clip -vf lut3d=<the look's S-Log3 cube from --video-lut> -c:v libx264`
//                 with the export's encoder settings (preset fast, high profile, CRF 18);
//   ffmpegX265:   `ffmpeg -i <our ProRes 422 export> -c:v libx265` with the export's settings
//                 (preset fast, CRF 20, 10-bit 4:2:0, x265's pool on the cores given):
//                 FFmpeg's own encode of the same frames.

namespace video_export_bench {
namespace {

using namespace k58;
namespace fs = std::filesystem;

constexpr int kLogFrames = 96;

// The executable the runs start: K58_BENCH_EXE names another build's (a baseline) in place of
// this build's, as the other process benches take it.
std::string k58Exe() {
    const char* other = std::getenv("K58_BENCH_EXE");
    return other && *other ? other : K58_EXE;
}

// This run's own folder under the temporary folder, removed when the bench ends: two benches
// run at once would otherwise write and time each other's outputs.
struct RunFolder {
    fs::path path;
    RunFolder() {
        std::string pattern = (fs::temp_directory_path() / "k58-video-bench-XXXXXX").string();
        if (!::mkdtemp(pattern.data())) {
            std::perror("k58 video bench: no folder for its outputs");
            std::exit(1);
        }
        path = pattern;
        fs::create_directories(path / "support");
        // The children find the built-in looks and keep to a support folder of their own.
        setenv("QUILLFERN_LOOKS", K58_BENCH_LOOKS, 0);
        setenv("QUILLFERN_SUPPORT", (path / "support").c_str(), 1);
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    }
    ~RunFolder() {
        std::error_code ec;
        fs::remove_all(path, ec);
    }
};

const fs::path& runFolder() {
    static const RunFolder folder;
    return folder.path;
}

const fs::path& logClip() {
    static const fs::path clip = [] {
        const fs::path p = runFolder() / "slog3-1080p24.mov";
        if (!fs::exists(p)) VideoClip::makeTestClip(fs::path(K58_BENCH_SAMPLES) / "sample.jpg", p, LogProfile::slog3, 4, true);
        return p;
    }();
    return clip;
}

struct ChildRun {
    bool ok = false;
    double wall = 0, cpu = 0, peakMb = 0, waited = 0;
};

// The seconds each live thread of `pid` has waited, ready, for a core (the kernel's schedstat:
// time on a core, time waiting in a run queue, slices), kept by thread as last read.
void readWaits(pid_t pid, std::map<std::string, double>& waits) {
    std::error_code ec;
    for (const fs::directory_entry& task : fs::directory_iterator("/proc/" + std::to_string(pid) + "/task", ec)) {
        std::ifstream in(task.path() / "schedstat");
        double onCore = 0, waiting = 0;
        if (in >> onCore >> waiting) waits[task.path().filename().string()] = waiting / 1e9;
    }
}

// One process, run to its end; `exe` looked up on the PATH when it has no slash.
ChildRun runChild(std::vector<std::string> args) {
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t quiet;
    posix_spawn_file_actions_init(&quiet);
    posix_spawn_file_actions_addopen(&quiet, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&quiet, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    ChildRun run;
    pid_t pid = 0;
    const auto t0 = std::chrono::steady_clock::now();
    const int spawned = posix_spawnp(&pid, argv[0], &quiet, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&quiet);
    if (spawned != 0) return run;
    int status = 0;
    rusage u{};
    // Sampled every 20 ms until the child ends: a thread's last few milliseconds before it
    // ends go unread.
    std::map<std::string, double> waits;
    for (;;) {
        const pid_t ended = wait4(pid, &status, WNOHANG, &u);
        if (ended == pid) break;
        if (ended != 0) return run;
        readWaits(pid, waits);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    for (const auto& [thread, seconds] : waits) run.waited += seconds;
    run.wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    run.cpu = double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
    run.peakMb = double(u.ru_maxrss) / 1024;
    run.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return run;
}

bool ffmpegInstalled() {
    static const bool found = runChild({"ffmpeg", "-v", "quiet", "-version"}).ok;
    return found;
}

// Times `args` once an iteration, and states its figures as the counters.
void timeRuns(benchmark::State& state, const std::vector<std::string>& args, int frames) {
    double wall = 0, cpu = 0, peak = 0, waited = 0;
    for (auto _ : state) {
        const ChildRun run = runChild(args);
        if (!run.ok) {
            state.SkipWithError(("failed: " + args[0] + " " + args[1]).c_str());
            return;
        }
        state.SetIterationTime(run.wall);
        wall += run.wall;
        cpu += run.cpu;
        waited += run.waited;
        peak = std::max(peak, run.peakMb);
    }
    const double n = double(state.iterations());
    state.counters["fps"] = wall > 0 ? frames * n / wall : 0;
    state.counters["cpu_s"] = cpu / n;
    state.counters["peak_mb"] = peak;
    state.counters["busy_cores"] = wall > 0 ? cpu / wall : 0;
    state.counters["wait_cores"] = wall > 0 ? waited / wall : 0;
}

std::vector<std::string> exportArgs(const fs::path& out, bool film, const char* codec) {
    std::vector<std::string> args{k58Exe(), "--render-video", logClip().string(), out.string(), "--look", "golden-hour-400",
                                  "--set", "logProfile=slog3"};
    if (film) args.push_back("--film");
    if (codec) args.insert(args.end(), {"--codec", codec});
    return args;
}

// 0: H.264 with the look; 1: with its film as well; 2: ProRes 422; 3: HEVC.
void gradedExport(benchmark::State& state) {
    const int row = int(state.range(0));
    const fs::path out = runFolder() / (row <= 1 ? "graded.mp4" : row == 2 ? "graded-prores.mov" : "graded-hevc.mov");
    timeRuns(state, exportArgs(out, row == 1, row == 2 ? "prores422" : row == 3 ? "hevc" : nullptr), kLogFrames);
}

// A still of one frame of the clip with the look's film, as `k58 --render CLIP OUT.tif --time 2
// --look golden-hour-400 --film --set logProfile=slog3` writes it: its grain makes the clip's
// whole field, which an export makes once for all its frames.
void clipFrameStill(benchmark::State& state) {
    timeRuns(state,
             {k58Exe(), "--render", logClip().string(), (runFolder() / "frame.tif").string(), "--time", "2", "--look",
              "golden-hour-400", "--film", "--set", "logProfile=slog3"},
             1);
}

void ffmpegLut264(benchmark::State& state) {
    if (!ffmpegInstalled()) {
        state.SkipWithError("ffmpeg is not installed: its pipeline is not measured");
        return;
    }
    const fs::path luts = runFolder() / "luts";
    fs::create_directories(luts);
    const fs::path cube = luts / "Golden Hour 400 \u2013 SLog3.cube";
    if (!fs::exists(cube) &&
        !runChild({k58Exe(), "--video-lut", luts.string(), "--input", "slog3", "--look", "golden-hour-400"}).ok) {
        state.SkipWithError("the look's S-Log3 cube could not be written");
        return;
    }
    // lut3d reads its file name after "file=": the path's own colons and quotes escaped.
    std::string escaped;
    for (char c : cube.string()) {
        if (c == ':' || c == '\\' || c == '\'') escaped += '\\';
        escaped += c;
    }
    timeRuns(state,
             {"ffmpeg", "-y", "-v", "error", "-i", logClip().string(), "-vf", "lut3d=file='" + escaped + "'", "-c:v", "libx264",
              "-preset", "fast", "-profile:v", "high", "-crf", "18", "-pix_fmt", "yuv420p", (runFolder() / "ffmpeg.mp4").string()},
             kLogFrames);
}

// x265's pool sets its threads' affinity to every core of the machine, leaving the cores the
// bench was pinned to; the export keeps its pool to them, so the yardstick is held there too.
int coresGiven() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (::sched_getaffinity(0, sizeof set, &set) != 0) return int(std::max(1u, std::thread::hardware_concurrency()));
    return CPU_COUNT(&set);
}

void ffmpegX265(benchmark::State& state) {
    if (!ffmpegInstalled()) {
        state.SkipWithError("ffmpeg is not installed: its pipeline is not measured");
        return;
    }
    const fs::path frames = runFolder() / "graded-frames.mov";
    if (!fs::exists(frames) && !runChild(exportArgs(frames, false, "prores422")).ok) {
        state.SkipWithError("the graded frames could not be exported");
        return;
    }
    timeRuns(state,
             {"ffmpeg", "-y", "-v", "error", "-i", frames.string(), "-c:v", "libx265", "-preset", "fast", "-crf", "20",
              "-pix_fmt", "yuv420p10le", "-x265-params", "log-level=error:pools=" + std::to_string(coresGiven()), "-tag:v", "hvc1",
              (runFolder() / "ffmpeg-hevc.mov").string()},
             kLogFrames);
}

}  // namespace

BENCHMARK(gradedExport)->Arg(0)->Arg(1)->Arg(2)->Arg(3)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
BENCHMARK(clipFrameStill)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
BENCHMARK(ffmpegLut264)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
BENCHMARK(ffmpegX265)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
}  // namespace video_export_bench
