// The export queue and the batch against the command line: the same 24-megapixel photos
// exported through the window's queue (one task at a time, or as many as it runs at once),
// through "k58 --apply-look … --export" (several photos at once), and by one "k58 --render"
// run each, one after another; the batch and the renders do the same film work. The
// counters give the CPU time per second of wall time.
#include "edit/edit_settings.h"
#include "edit/edit_store.h"
#include "engine/engine.h"
#include "export/batch_runner.h"
#include "export/export_preset.h"
#include "export/export_queue.h"
#include "looks/look_library.h"
#include "platform/codec.h"
#include "synthetic_photo.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QUrl>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <spawn.h>
#include <sys/resource.h>
#include <string>
#include <sys/wait.h>
#include <vector>

extern char** environ;

namespace k58 {
namespace export_queue_bench {
namespace {

namespace fs = std::filesystem;

// A scratch folder, also the private support folder of the runs (never the user's), and the
// repository's built-in looks.
fs::path folder() {
    static const fs::path dir = [] {
        fs::path d = fs::temp_directory_path() / "k58-bench-queue";
        fs::create_directories(d / "support");
        setenv("QUILLFERN_SUPPORT", (d / "support").c_str(), 1);
        setenv("QUILLFERN_LOOKS", K58_BENCH_LOOKS, 0);
        return d;
    }();
    return dir;
}

// n copies of one 24-megapixel JPEG (hard links: the same bytes, read from the cache).
std::vector<fs::path> photos(int n) {
    const fs::path first = folder() / "photo-0.jpg";
    if (!fs::exists(first)) writeImage(bench::syntheticPhoto(6000, 4000), first, WriteOptions{});
    std::vector<fs::path> out{first};
    for (int i = 1; i < n; ++i) {
        const fs::path p = folder() / ("photo-" + std::to_string(i) + ".jpg");
        if (!fs::exists(p)) fs::create_hard_link(first, p);
        out.push_back(p);
    }
    return out;
}

double cpuSeconds(int who) {
    rusage u{};
    getrusage(who, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

QCoreApplication& application() {
    static int argc = 1;
    static char name[] = "k58_bench";
    static char* argv[] = {name, nullptr};
    static QCoreApplication* app = QCoreApplication::instance() ? nullptr : new QCoreApplication(argc, argv);
    return app ? *app : *QCoreApplication::instance();
}

void exportQueue(benchmark::State& state) {
    application();
    const auto files = photos(int(state.range(0)));
    const fs::path out = folder() / "queue";
    double cpu = 0, wall = 0;
    for (auto _ : state) {
        fs::remove_all(out);
        auto engine = std::make_shared<Engine>();
        ExportQueue queue(Scheduler::application(), ExportQueue::engineRender(engine),
                          state.range(1) ? BatchRunner::defaultWidth() : 1);
        QEventLoop loop;
        queue.onFinished = [&](const ExportJob&) { loop.quit(); };
        std::vector<ExportTask> tasks;
        for (const auto& f : files) {
            ExportTask t;
            t.source = QUrl::fromLocalFile(QString::fromStdString(f.string()));
            t.dest = out / f.filename();
            tasks.push_back(std::move(t));
        }
        const double c0 = cpuSeconds(RUSAGE_SELF);
        const auto t0 = std::chrono::steady_clock::now();
        queue.enqueue("bench", std::move(tasks));
        loop.exec();
        wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        cpu += cpuSeconds(RUSAGE_SELF) - c0;
        if (queue.jobs()[0].failed.size() != 0) state.SkipWithError("an export failed");
    }
    state.counters["cores_busy"] = wall > 0 ? cpu / wall : 0;
}

// The executable the runs start: K58_BENCH_EXE names another build's (a baseline) in place
// of this build's.
const char* k58Exe() {
    const char* other = std::getenv("K58_BENCH_EXE");
    return other && *other ? other : K58_EXE;
}

// Runs the executable with arguments and waits; false when it could not start or failed.
bool runK58(std::vector<std::string> args) {
    args.insert(args.begin(), k58Exe());
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawn(&pid, k58Exe(), nullptr, nullptr, argv.data(), environ) != 0) return false;
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Times `round` over the benchmark's iterations with an emptied output folder each time,
// counting the processor time of the child processes it runs against the wall time.
template <typename Round>
void timeChildren(benchmark::State& state, const fs::path& out, Round round) {
    double cpu = 0, wall = 0;
    for (auto _ : state) {
        fs::remove_all(out);
        fs::create_directories(out);
        const double c0 = cpuSeconds(RUSAGE_CHILDREN);
        const auto t0 = std::chrono::steady_clock::now();
        round();
        wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        cpu += cpuSeconds(RUSAGE_CHILDREN) - c0;
    }
    state.counters["cores_busy"] = wall > 0 ? cpu / wall : 0;
}

// Like work on both sides: every photo carries the look with its film on (the edit a photo
// has after the film look was picked in the window, the same edit "--render … --look L
// --film" builds), and both sides write one full-size JPEG with the single render's options.
// The batch itself only sets the look (its film settings are not copied), so the edits are
// stored first; the look it gives is the one they hold.
constexpr const char* filmLook = "golden-hour-400";
constexpr const char* filmPreset = "Bench film JPEG";

void prepareFilmBatch(const std::vector<fs::path>& files) {
    EditSettings edit;
    edit.lookID = filmLook;
    for (const auto& entry : LookLibrary::catalogue())
        if (entry.look.id == filmLook && entry.look.film) entry.look.film->apply(edit);
    edit.filmOn = true;
    for (const auto& f : files) EditStore::save(edit, QUrl::fromLocalFile(QString::fromStdString(f.string())));
    ExportPreset preset;
    preset.name = filmPreset;
    preset.outputs.emplace_back();  // the single render's options: JPEG, sRGB, full size
    ExportPresetStore::save({preset}, ExportPresetStore::file());
}

// The batch's real path, one process: "--apply-look L --export P --out DIR" and the photos.
void filmBatch(benchmark::State& state) {
    const auto files = photos(int(state.range(0)));
    prepareFilmBatch(files);
    const fs::path out = folder() / "film-batch";
    timeChildren(state, out, [&] {
        std::vector<std::string> args{"--apply-look", filmLook, "--export", filmPreset, "--out", out.string()};
        for (const auto& f : files) args.push_back(f.string());
        if (!runK58(args)) state.SkipWithError("the batch failed");
    });
    if (std::distance(fs::directory_iterator(out), fs::directory_iterator()) != long(files.size()))
        state.SkipWithError("the batch wrote another count of files than photos");
}

// A serial loop of single renders: one "k58 --render … --look L --film" process a photo, in turn.
void filmRenders(benchmark::State& state) {
    const auto files = photos(int(state.range(0)));
    const fs::path out = folder() / "film-cli";
    timeChildren(state, out, [&] {
        for (const auto& f : files)
            if (!runK58({"--render", f.string(), (out / f.filename()).string(), "--look", filmLook, "--film"}))
                state.SkipWithError("a render failed");
    });
}

void commandLineRenders(benchmark::State& state) {
    const auto files = photos(int(state.range(0)));
    const fs::path out = folder() / "cli";
    timeChildren(state, out, [&] {
        for (const auto& f : files)
            if (!runK58({"--render", f.string(), (out / f.filename()).string()})) state.SkipWithError("a render failed");
    });
}

}  // namespace
}  // namespace export_queue_bench
}  // namespace k58

// Second argument: 0 one task at a time, 1 the window's width.
BENCHMARK(k58::export_queue_bench::exportQueue)->Args({50, 0})->Args({50, 1})->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);
BENCHMARK(k58::export_queue_bench::filmBatch)->Arg(16)->Arg(50)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);
BENCHMARK(k58::export_queue_bench::filmRenders)->Arg(16)->Arg(50)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);
BENCHMARK(k58::export_queue_bench::commandLineRenders)->Arg(50)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);
