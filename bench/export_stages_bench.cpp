// Where the CPU of a 24-megapixel raw export with a film look goes: the processor time
// (every thread's, so it stays meaningful on a busy machine) of the decode, each render
// stage and the JPEG encode, with the peak memory of each and of the run. The look is the
// built-in "golden-hour-400" with its film settings, as `k58 --render … --look
// golden-hour-400 --film`.
#include "colour/look.h"
#include "edit/edit_settings.h"
#include "engine/decode.h"
#include "engine/engine.h"
#include "engine/stage_runner.h"
#include "looks/look_library.h"
#include "platform/codec.h"
#include "process_memory.h"

#include <benchmark/benchmark.h>

#include <QUrl>
#include <algorithm>
#include <filesystem>
#include <string>

namespace {

using namespace k58;

std::filesystem::path bigDngPath() { return std::filesystem::temp_directory_path() / "k58-bench" / "24mp.dng"; }

void exportStagesCpu(benchmark::State& state) {
    const auto in = bigDngPath();
    if (!std::filesystem::exists(in)) {
        state.SkipWithError("run exportRawWithFilm first: it writes the 24-megapixel DNG");
        return;
    }
    const QUrl url = QUrl::fromLocalFile(QString::fromStdString(in.string()));
    Look look;
    for (const LookLibrary::LookEntry& e : LookLibrary::catalogue())
        if (e.look.id == "golden-hour-400") look = LookLibrary::withCube(e);
    EditSettings s;
    s.lookID = look.id;
    if (look.film) look.film->apply(s);
    s.filmOn = true;
    const Engine engine;
    for (auto _ : state) {
        bench::resetPeakRss();
        const SourceInfo info = SourceInfo::read(url);
        const DecodeKey key = s.decodeKey(info.isRAW);
        double t = bench::cpuSeconds();
        // Each step's processor seconds, and the most memory resident while it ran.
        auto lap = [&](const std::string& name) {
            const double now = bench::cpuSeconds();
            state.counters[name] += now - t;
            state.counters[name + " MB"] = double(bench::peakRssKb()) / 1024;
            bench::resetPeakRss();
            t = now;
        };
        Image decoded = Decoding::decode(url, std::nullopt, key);
        lap("decode");
        const Cubes cubes = engine.cubes(s, &look, nullptr);
        StageLog log;
        log.afterStage = [&](std::string_view stage) { lap(std::string(stage)); };
        ProcessOptions o;
        o.log = &log;
        lap("setup");
        auto out = engine.process(std::move(decoded), s, cubes, info, key, o);
        WriteOptions w;
        w.quality = 0.92;
        writeImage(*out, in.parent_path() / "stages.jpg", w);
        lap("encode");
        double peak = 0;
        for (const auto& [name, value] : state.counters)
            if (name.ends_with(" MB")) peak = std::max(peak, double(value));
        state.counters["peak_MB"] = peak;
    }
}

}  // namespace

BENCHMARK(exportStagesCpu)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
