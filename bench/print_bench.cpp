// Print and proofing: switching soft proofing on and off in the preview (the cube baked for a
// new profile, and a frame with and without it), a contact sheet of 200 photos and a web
// gallery of 200, on 8 cores (the CPU column is the whole process's, for a machine others share).
// The photos are 24-megapixel JPEGs (hard links of one).
#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QUrl>
#include <tbb/global_control.h>

#include <atomic>
#include <filesystem>
#include <string>
#include <vector>

#include "edit/edit_settings.h"
#include "engine/engine.h"
#include "engine/render_ops.h"
#include "platform/codec.h"
#include "print/proof_settings.h"
#include "print/proofing.h"
#include "print/soft_proof.h"
#include "synthetic_photo.h"

namespace k58 {
namespace print_bench {
namespace {

namespace fs = std::filesystem;

fs::path folder() {
    static const fs::path dir = [] {
        fs::path d = fs::temp_directory_path() / "k58-bench-print";
        fs::create_directories(d / "support");
        setenv("QUILLFERN_SUPPORT", (d / "support").c_str(), 1);
        return d;
    }();
    return dir;
}

QGuiApplication& application() {
    static int argc = 1;
    static char name[] = "k58_bench";
    static char* argv[] = {name, nullptr};
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    static QGuiApplication* app =
        QCoreApplication::instance() ? nullptr : new QGuiApplication(argc, argv);
    return app ? *app : *qobject_cast<QGuiApplication*>(QCoreApplication::instance());
}

std::vector<ProofItem> photos(int n) {
    const fs::path first = folder() / "photo-0.jpg";
    if (!fs::exists(first)) writeImage(bench::syntheticPhoto(6000, 4000), first, WriteOptions{});
    std::vector<ProofItem> out;
    for (int i = 0; i < n; ++i) {
        const fs::path p = folder() / ("photo-" + std::to_string(i) + ".jpg");
        if (!fs::exists(p)) fs::create_hard_link(first, p);
        ProofItem item;
        item.url = QUrl::fromLocalFile(QString::fromStdString(p.string()));
        item.rating = i % 6;
        out.push_back(std::move(item));
    }
    return out;
}

const char* kPress = "/usr/share/color/icc/ghostscript/default_cmyk.icc";

ProofSettings pressProof(bool gamutWarning) {
    ProofSettings s;
    s.profilePath = kPress;
    s.gamutWarning = gamutWarning;
    return s;
}

// The first frame after a new profile, intent or paper is chosen pays for the cube: one round
// trip of the 33-point lattice through the profile (two with the gamut warning).
void softProofCubeBaked(benchmark::State& state) {
    if (!fs::exists(kPress)) return state.SkipWithError("no press profile (libgs-common)");
    bool flip = false;
    for (auto _ : state) {
        ProofSettings s = pressProof(state.range(0) != 0);
        s.intent = (flip = !flip) ? ProofSettings::Intent::perceptual : ProofSettings::Intent::relative;
        benchmark::DoNotOptimize(SoftProof::cube(s, 33));
    }
}
BENCHMARK(softProofCubeBaked)->ArgName("gamutWarning")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// A preview frame of a 2000-pixel proxy, rendered with the default recipe and drawn into
// display bytes, with soft proofing off and on (the cube of unchanged settings, as after the
// switch: looked up, then applied with the drawing).
void previewFrame(benchmark::State& state) {
    if (!fs::exists(kPress)) return state.SkipWithError("no press profile (libgs-common)");
    const bool proofing = state.range(0) != 0;
    const Image proxy = Offscreen::bake(bench::syntheticPhoto(2000, 1333));
    const Engine engine;
    const EditSettings settings;
    const SourceInfo info;
    const ProofSettings proof = pressProof(true);
    SoftProof::cube(proof, 33);  // made when soft proofing was last on with these settings
    std::vector<std::uint8_t> bytes(std::size_t(2000) * 1333 * 4);
    for (auto _ : state) {
        auto picture = engine.process(proxy, settings, engine.cubes(settings, nullptr, nullptr), info, std::nullopt);
        if (proofing) {
            const auto cube = SoftProof::cube(proof, 33);
            picture = SoftProof::apply(*picture, *cube);
        }
        Offscreen::displayBytes(*picture, bytes.data(), 2000, 1333, 2000 * 4, false);
        benchmark::DoNotOptimize(bytes.data());
    }
}
BENCHMARK(previewFrame)->ArgName("proofing")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void contactSheet200(benchmark::State& state) {
    application();
    tbb::global_control cores(tbb::global_control::max_allowed_parallelism, 8);
    const auto items = photos(200);
    ProofOptions o;
    o.ratings = true;
    o.watermark = "PROOF";
    const Engine engine;
    for (auto _ : state) {
        std::atomic<int> steps{0};
        if (!Proofing::contactSheet(items, o, engine, folder() / "sheet.pdf", [&](double) { ++steps; }))
            state.SkipWithError("stopped");
        if (steps != 200) state.SkipWithError("progress missing");
    }
}
BENCHMARK(contactSheet200)->Unit(benchmark::kSecond)->MeasureProcessCPUTime()->UseRealTime()->Iterations(1);

void webGallery200(benchmark::State& state) {
    application();
    tbb::global_control cores(tbb::global_control::max_allowed_parallelism, 8);
    const auto items = photos(200);
    ProofOptions o;
    o.title = "Bench";
    o.watermark = "PROOF";
    const Engine engine;
    for (auto _ : state) {
        fs::remove_all(folder() / "gallery");
        std::atomic<int> steps{0};
        if (!Proofing::webGallery(items, o, engine, folder() / "gallery", [&](double) { ++steps; }))
            state.SkipWithError("stopped");
        if (steps != 200) state.SkipWithError("progress missing");
    }
}
BENCHMARK(webGallery200)->Unit(benchmark::kSecond)->MeasureProcessCPUTime()->UseRealTime()->Iterations(1);

}  // namespace
}  // namespace print_bench
}  // namespace k58
