// Shooting tethered through the camera interface, with the simulated camera:
// - a 24-megapixel raw frame from the shutter's full press to its file in the tether folder
//   with the set's edit and look stored for it and its strip thumbnail made (the steps the
//   window takes for a frame that lands; the goal is 1 s on 8 cores);
// - one live-view frame: the camera's JPEG decoded and graded with a look (30 fps needs
//   33 ms);
// - the live check of one frame against a reference already measured (the goal is 200 ms).
//   The consistency measure here is a stand-in (means of the middle and the border): the
//   frame's render at 600 pixels is what it costs;
// - the same check as the window runs it: the photo rendered by the engine's processed
//   render and measured by the consistency measure (the product found by its mask).
#include "camera/camera_browser.h"
#include "camera/live_check.h"
#include "camera/live_jpeg.h"
#include "camera/live_view.h"
#include "camera/simulated_camera.h"
#include "camera/sony.h"
#include "camera/studio_set.h"
#include "edit/edit_store.h"
#include "edit/edit_keys.h"
#include "engine/decode.h"
#include "engine/engine.h"
#include "library/photo_library.h"
#include "library/thumb_cache.h"
#include "model/camera_model.h"
#include "looks/look_library.h"
#include "support/dng_writer.h"

#include <benchmark/benchmark.h>

#include <QImage>
#include <QUrl>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace camera_bench {
namespace {

using namespace k58;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

QUrl urlOf(const fs::path& p) { return QUrl::fromLocalFile(QString::fromStdString(p.string())); }

// A 6000 × 4000 raw frame (a DNG under a camera's name), written once.
fs::path rawFrames() {
    const fs::path dir = fs::temp_directory_path() / "k58-bench" / "camera-24mp-v2";
    if (fs::exists(dir / "done")) return dir;
    fs::create_directories(dir);
    test::DngSpec spec;
    spec.width = 6000;
    spec.height = 4000;
    spec.make = "SONY";
    spec.model = "ILCE-7M4";
    spec.scene = [](double u, double v) {
        const double product = std::hypot(u - 0.5, v - 0.55) < 0.2 ? 1.0 : 0.0;
        return std::array<double, 3>{0.55 - 0.3 * product + 0.1 * u, 0.55 - 0.15 * product, 0.5 + 0.1 * v};
    };
    test::writeDng(dir / "DSC00001.DNG", spec);
    // More frames of the same bytes for the shutter to make in turn (the camera names each
    // anew, so each is a new frame); links, not copies.
    for (int i = 2; i <= 6; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "DSC%05d.DNG", i);
        fs::create_hard_link(dir / "DSC00001.DNG", dir / name);
    }
    std::ofstream(dir / "done") << "x";
    return dir;
}

struct LookEdit {
    Look look;
    EditSettings edit;
};
LookEdit setLook() {
    setenv("QUILLFERN_LOOKS", K58_BENCH_LOOKS, 0);
    LookEdit out;
    for (const LookLibrary::LookEntry& e : LookLibrary::catalogue())
        if (e.look.id == "golden-hour-400") out.look = LookLibrary::withCube(e);
    out.edit.lookID = out.look.id;
    if (out.look.film) out.look.film->apply(out.edit);
    out.edit.filmOn = true;
    out.edit.exposure = 0.3;
    return out;
}

// Seconds spent decoding and baking cubes, of the renders below.
double decodeSeconds = 0, cubeSeconds = 0, processSeconds = 0;

std::optional<Image> rendered(const Engine& engine, const QUrl& url, const EditSettings& edit, const Look* look,
                              double longEdge) {
    const SourceInfo info = SourceInfo::read(url);
    const DecodeKey key = edit.decodeKey(info.isRAW);
    const auto start = Clock::now();
    Image decoded = Decoding::decode(url, int(longEdge), key);
    const auto baking = Clock::now();
    decodeSeconds += std::chrono::duration<double>(baking - start).count();
    const Cubes cubes = engine.cubes(edit, look, nullptr);
    const auto processing = Clock::now();
    cubeSeconds += std::chrono::duration<double>(processing - baking).count();
    std::optional<Image> out = engine.process(std::move(decoded), edit, cubes, info, key);
    if (out) *out = out->flattened();
    processSeconds += std::chrono::duration<double>(Clock::now() - processing).count();
    return out;
}

void tetheredFrameToLibrary(benchmark::State& state) {
    const fs::path frames = rawFrames();
    const LookEdit set = setLook();
    const Engine engine;
    ManualScheduler scheduler;
    auto usb = std::make_unique<SimulatedCameraBrowser>(scheduler);
    SimulatedCameraSpec spec;
    spec.folder = frames;
    auto camera = std::make_shared<SimulatedCamera>(scheduler, spec);
    usb->plugIn(camera);
    CameraBrowser browser(scheduler, std::move(usb));
    browser.start();
    scheduler.settle();
    const fs::path tether = fs::temp_directory_path() / "k58-bench" / "camera-tether";
    fs::remove_all(tether);
    std::optional<QImage> thumbnail;
    Clock::time_point landed;
    double landing = 0, thumbnailing = 0;
    browser.onTetheredFile = [&](const fs::path& file) {
        landed = Clock::now();
        // As the window takes a frame that lands: the set's edit with the frame's own crop,
        // then the strip thumbnail rendered with it.
        const QUrl url = urlOf(file);
        const EditSettings edit = setEditFor(set.edit, EditSettings());
        EditStore::save(edit, url);
        thumbnail = PhotoLibrary::editedThumbnail(url, edit, &set.look, engine, ThumbCache::maxPixel);
        thumbnailing += std::chrono::duration<double>(Clock::now() - landed).count();
    };
    browser.startTethering(camera, tether);
    for (int i = 0; i < 4; ++i) scheduler.advance(Millis(300), true);
    double total = 0;
    for (auto _ : state) {
        thumbnail.reset();
        browser.takePicture(camera);
        scheduler.runPosted();
        // The half press's 300 ms go by; the time runs from the full press.
        const auto start = Clock::now();
        scheduler.advance(Millis(300), false);
        scheduler.settle();
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        total += seconds;
        landing += std::chrono::duration<double>(landed - start).count();
        if (!thumbnail) {
            const auto status = browser.remoteStatus().find(CameraBrowser::key(*camera));
            state.SkipWithError(("the frame did not land: " + (status == browser.remoteStatus().end() ? std::string("no status")
                                                                                                      : status->second))
                                    .c_str());
            break;
        }
        state.SetIterationTime(seconds);
        scheduler.advance(Millis(200), true);
    }
    state.counters["ms_per_frame"] = 1000 * total / double(state.iterations());
    // Of which: the frame fetched and written into the folder, then its edit and thumbnail.
    state.counters["landed_ms"] = 1000 * landing / double(state.iterations());
    state.counters["thumbnail_ms"] = 1000 * thumbnailing / double(state.iterations());
    fs::remove_all(tether);
}

void liveViewFrame(benchmark::State& state) {
    const LookEdit set = setLook();
    const Engine engine;
    LiveGrader grader(engine);
    ManualScheduler scheduler;
    SimulatedCamera camera(scheduler, {});
    // One live-view object as the camera sends it.
    std::vector<std::uint8_t> object;
    camera.requestOpenSession();
    scheduler.settle();
    camera.sendPTPCommand(PTP::command(ptpcode::getObject, {ptpcode::sonyLiveView}), std::nullopt,
                          [&](std::vector<std::uint8_t> data, std::vector<std::uint8_t>, std::optional<std::string>) {
                              object = std::move(data);
                          });
    scheduler.settle();
    const EditSettings live = liveEdit(set.edit);
    double total = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        const auto jpeg = Sony::liveJPEG(object);
        const auto frame = decodeLiveJpeg(*jpeg);
        auto picture = grader.grade(*frame, live, &set.look);
        benchmark::DoNotOptimize(picture);
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        total += seconds;
        state.SetIterationTime(seconds);
    }
    state.counters["ms_per_frame"] = 1000 * total / double(state.iterations());
    state.counters["bakes"] = grader.bakes();
}

LiveMeasure standInMeasure(const Image& image) {
    const Image flat = image.flattened();
    const int w = flat.width(), h = flat.height();
    double y = 0, n = 0, bn = 0;
    std::array<double, 3> centre{}, border{};
    for (int j = 0; j < h; ++j)
        for (int i = 0; i < w; ++i) {
            const float* p = flat.data() + (std::size_t(j) * w + i) * 4;
            const bool inside = i > w / 4 && i < 3 * w / 4 && j > h / 4 && j < 3 * h / 4;
            auto& s = inside ? centre : border;
            for (int c = 0; c < 3; ++c) s[c] += p[c];
            if (inside) {
                y += 0.2126 * p[0] + 0.7152 * p[1] + 0.0722 * p[2];
                ++n;
            } else {
                ++bn;
            }
        }
    return {std::log2(std::max(1e-9, y / n)), {border[0] / bn - border[1] / bn, border[1] / bn - border[2] / bn},
            {centre[0] / n - centre[1] / n, centre[1] / n - centre[2] / n}};
}

void liveCheckOneFrame(benchmark::State& state) {
    const fs::path frames = rawFrames();
    const fs::path dir = fs::temp_directory_path() / "k58-bench" / "camera-check";
    fs::create_directories(dir);
    fs::copy_file(frames / "DSC00001.DNG", dir / "DSC00001.DNG", fs::copy_options::skip_existing);
    fs::copy_file(frames / "DSC00002.DNG", dir / "DSC00002.DNG", fs::copy_options::skip_existing);
    const LookEdit set = setLook();
    const Engine engine;
    ManualScheduler scheduler;
    LiveChecker checker(
        scheduler,
        [&engine](const QUrl& url, const EditSettings& edit, const Look* look, double longEdge) {
            return rendered(engine, url, edit, look, longEdge);
        },
        [](const Image& image) -> std::optional<LiveMeasure> { return standInMeasure(image); },
        [&set](const QUrl&) -> std::optional<EditSettings> { return set.edit; },
        [&set](const std::string&) -> std::optional<Look> { return set.look; });
    LiveChecker::Frame frame;
    frame.shooting = true;
    frame.open = urlOf(dir / "DSC00002.DNG");
    frame.openEdit = set.edit;
    if (state.range(0) == 1) frame.openEdit.filmOn = false;
    if (state.range(0) == 2) frame.openEdit = EditSettings();
    frame.firstPhoto = urlOf(dir / "DSC00001.DNG");
    checker.refresh(frame);  // the reference is measured once, before
    scheduler.settle();
    if (!checker.liveCheck()) state.SkipWithError("no check");
    double total = 0;
    decodeSeconds = cubeSeconds = processSeconds = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        checker.refresh(frame);
        scheduler.settle();
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        total += seconds;
        state.SetIterationTime(seconds);
    }
    state.counters["ms_per_check"] = 1000 * total / double(state.iterations());
    // Of which the raw frame's decode at 600 pixels.
    state.counters["decode_ms"] = 1000 * decodeSeconds / double(state.iterations());
    state.counters["cubes_ms"] = 1000 * cubeSeconds / double(state.iterations());
    state.counters["process_ms"] = 1000 * processSeconds / double(state.iterations());
}

// The check as the window's model makes it, stage by stage: the render, then the measure.
void liveCheckAsTheWindow(benchmark::State& state) {
    const fs::path frames = rawFrames();
    const fs::path dir = fs::temp_directory_path() / "k58-bench" / "camera-check";
    fs::create_directories(dir);
    fs::copy_file(frames / "DSC00001.DNG", dir / "DSC00001.DNG", fs::copy_options::skip_existing);
    fs::copy_file(frames / "DSC00002.DNG", dir / "DSC00002.DNG", fs::copy_options::skip_existing);
    const LookEdit set = setLook();
    const Engine engine;
    ManualScheduler scheduler;
    double renderSeconds = 0, measureSeconds = 0;
    LiveChecker checker(
        scheduler,
        [&engine, &renderSeconds](const QUrl& url, const EditSettings& edit, const Look* look, double longEdge) {
            const auto start = Clock::now();
            auto out = liveCheckRender(engine, url, edit, look, longEdge);
            renderSeconds += std::chrono::duration<double>(Clock::now() - start).count();
            return out;
        },
        [&measureSeconds](const Image& image) {
            const auto start = Clock::now();
            auto out = liveCheckMeasure(image);
            measureSeconds += std::chrono::duration<double>(Clock::now() - start).count();
            return out;
        },
        [&set](const QUrl&) -> std::optional<EditSettings> { return set.edit; },
        [&set](const std::string&) -> std::optional<Look> { return set.look; });
    LiveChecker::Frame frame;
    frame.shooting = true;
    frame.open = urlOf(dir / "DSC00002.DNG");
    frame.openEdit = set.edit;
    frame.firstPhoto = urlOf(dir / "DSC00001.DNG");
    checker.refresh(frame);  // the reference is measured once, before
    scheduler.settle();
    if (!checker.liveCheck()) state.SkipWithError("no check");
    renderSeconds = measureSeconds = 0;
    double total = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        checker.refresh(frame);
        scheduler.settle();
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        total += seconds;
        state.SetIterationTime(seconds);
    }
    const double n = double(state.iterations());
    state.counters["ms_per_check"] = 1000 * total / n;
    state.counters["render_ms"] = 1000 * renderSeconds / n;
    state.counters["measure_ms"] = 1000 * measureSeconds / n;
}

}  // namespace

BENCHMARK(tetheredFrameToLibrary)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(6);
BENCHMARK(liveViewFrame)->UseManualTime()->Unit(benchmark::kMillisecond);
// 0: the set's look with its film; 1: the look alone; 2: the default edit.
BENCHMARK(liveCheckOneFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10)->Arg(0)->Arg(1)->Arg(2);
BENCHMARK(liveCheckAsTheWindow)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
}  // namespace camera_bench
