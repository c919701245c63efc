// The colour volume: one orbit frame of a full colour cloud (117,600 colours, the 420 × 280
// grid) drawn at the large view's size on a dense screen, with the colours before, a
// reference and a gamut wall; one hover hit test over every colour; and the colour cloud of
// a 24-megapixel photo from a photo switch to its publication.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <functional>

#include <QCoreApplication>
#include <QTimer>

#include "colour/gamut_hull.h"
#include "colour/reference_match.h"
#include "colour/volume_renderer.h"
#include "engine/render_ops.h"
#include "model/model_maker.h"
#include "model/core_calls_edit_settings.h"
#include "model/core_calls_tab.h"
#include "model/core_calls.h"
#include "model/core_calls_history.h"
#include "model/core_calls_rendering.h"
#include "model/colour_calls.h"
#include "platform/defaults_store.h"
#include "offscreen_app.h"
#include "open_photo.h"
#include "platform/tasks.h"
#include "synthetic_photo.h"
#include "ui/colour/colour_volume_gestures.h"
#include "ui/photo/screen_colour.h"

namespace fs = std::filesystem;
using namespace k58;

namespace colour_volume_bench {
namespace {

// Colours spread through the volume as a photo's are: a few families with their spread.
ColorCloud fullCloud() {
    ColorCloud c;
    c.width = 420;
    c.height = 280;
    const std::size_t n = std::size_t(c.width) * std::size_t(c.height);
    for (std::size_t i = 0; i < n; ++i) {
        const double t = double(i) / double(n);
        const double l = 0.08 + 0.88 * std::fmod(t * 37.0, 1.0);
        const double ch = 0.22 * std::fmod(t * 91.0, 1.0) * (0.3 + 0.7 * std::sin(t * 13) * std::sin(t * 13));
        const double h = std::fmod(360 * t * 7 + 40 * std::sin(t * 50), 360.0);
        const Vec3 lab = volumeLab({l, ch, h});
        c.after.push_back(lab);
        c.before.push_back({lab[0], lab[1] * 0.8, lab[2] * 0.8});
        c.input.push_back({l, l, l});
        c.afterRGB.push_back(ColorCloud::pack(CS::toEncoded(CS::srgbToP3 * CS::fromOKLab(lab))));
    }
    return c;
}

const ColorCloud& cloud() {
    static const ColorCloud c = fullCloud();
    return c;
}

// One frame of an orbit: the large view (520 points square) at backing scale 2.
void BM_VolumeOrbitFrame(benchmark::State& state) {
    const ReferenceCloud reference = ReferenceMatch::cloud("ref", std::vector<Vec3>(cloud().after.begin(), cloud().after.begin() + 17999));
    const GamutHull hull = GamutHull::rgb(Mat3::identity());
    VolumeCamera camera;
    const int side = int(state.range(0));
    for (auto _ : state) {
        camera.yaw += 0.011;
        auto pic = VolumeRenderer::render(cloud(), camera, true, side, side, &reference, &hull);
        benchmark::DoNotOptimize(pic);
    }
    state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_VolumeOrbitFrame)->Arg(600)->Arg(1040)->Unit(benchmark::kMillisecond)->UseRealTime();

// The hover's hit test over every colour of the cloud, as one pointer event makes it.
void BM_VolumeHoverHitTest(benchmark::State& state) {
    const VolumeProjection projection(VolumeCamera{}, {520, 520});
    const auto points = VolumeGestures::volumePoints(cloud().after);
    double x = 100;
    for (auto _ : state) {
        x = x > 420 ? 100 : x + 3;
        benchmark::DoNotOptimize(VolumeGestures::hitSample(points, {x, 260}, projection));
    }
}
BENCHMARK(BM_VolumeHoverHitTest)->Unit(benchmark::kMicrosecond);

const fs::path& benchFolder() {
    static const fs::path folder = [] {
        fs::path f = fs::temp_directory_path() / ("k58-volume-bench-" + std::to_string(::getpid()));
        fs::create_directories(f / "support");
        setenv("QUILLFERN_SUPPORT", (f / "support").c_str(), 1);
        return f;
    }();
    return folder;
}

// A model with a 24-megapixel photo open (its facts and a proxy), on a hand-run scheduler
// unless another is given.
struct OpenPhoto {
    explicit OpenPhoto(const std::string& name, int proxyEdge, Scheduler* on = nullptr)
        : defaults(benchFolder() / (name + ".json")),
          modelOwner(makeModelState(ModelEnvironment{.scheduler = on ? on : &scheduler, .defaults = &defaults, .wallClock = {}})) {
        proxy = std::make_shared<const Image>(Offscreen::bake(bench::syntheticPhoto(proxyEdge, proxyEdge * 2 / 3)));
        bench::openWithProxy(model, benchFolder() / name, proxy);
    }
    ManualScheduler scheduler;
    DefaultsStore defaults;
    ModelOwner modelOwner = makeModelState();
    ModelState& model = *modelOwner;
    std::shared_ptr<const Image> proxy;
};

// A photo switch on the Colour tab to the new photo's colour cloud: its input read from the
// shown picture of a 24-megapixel photo, the colours before and after, palette and histograms.
void BM_ColourCloudAfterPhotoSwitch(benchmark::State& state) {
    OpenPhoto photo("photo.jpg", 2400);
    ModelState& model = photo.model;
    ManualScheduler& scheduler = photo.scheduler;
    const auto proxy = photo.proxy;
    core_calls::setTab(model, PanelTab::colour);
    scheduler.settle();
    for (auto _ : state) {
        state.PauseTiming();
        colour_calls::forgetCloud(model);
        DisplayBase base;
        base.image = std::make_shared<const Image>(*proxy);
        core_calls::setDisplayBase(model, base);
        state.ResumeTiming();
        colour_calls::refreshCloud(model);
        while (!colour_calls::hasCloud(model) && scheduler.runNextWorker()) scheduler.runPosted();
        scheduler.runPosted();
        benchmark::DoNotOptimize(colour_calls::hasCloud(model));
    }
}
BENCHMARK(BM_ColourCloudAfterPhotoSwitch)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

namespace {

// One step of a pin drag on the Colour tab: the pin's write, the preview frame that shows
// it, then the colour cloud's after side and the volume frame drawn from it. The preview
// part compares with an ordinary slider step (BM_EditToPreview of the model's benchmarks).
void BM_PinDragToPreviewAndVolume(benchmark::State& state) {
    OpenPhoto photo("pin.jpg", 1600);
    ModelState& model = photo.model;
    ManualScheduler& scheduler = photo.scheduler;
    core_calls::setApplyingHistory(model, true);  // no commit timers: the work of the step alone
    core_calls::setTab(model, PanelTab::colour);
    colour_calls::setVolumeSize(model, {520, 520});
    core_calls::setSettings(model, core_calls::settings(model));
    scheduler.settle();
    const Uuid id = colour_calls::addPin(model, volumeLab({0.6, 0.1, 40}), std::nullopt);
    scheduler.settle();
    const ColorPin atPress = colour_calls::targetColour(model).pins.at(0);
    double preview = 0, volume = 0;
    int step = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const int renders = core_calls::renderCount(model), frames = colour_calls::volumeGPUFrames(model);
        colour_calls::dragPin(model, id, atPress, 0, double(++step % 40));
        while (core_calls::renderCount(model) == renders && (scheduler.runNextWorker() || scheduler.runPosted())) {
        }
        const auto shown = std::chrono::steady_clock::now();
        while (colour_calls::volumeGPUFrames(model) == frames && (scheduler.runNextWorker() || scheduler.runPosted())) {
        }
        const auto drawn = std::chrono::steady_clock::now();
        preview += std::chrono::duration<double, std::milli>(shown - start).count();
        volume += std::chrono::duration<double, std::milli>(drawn - start).count();
    }
    state.counters["preview_ms"] = preview / double(state.iterations());
    state.counters["volume_ms"] = volume / double(state.iterations());
    core_calls::setApplyingHistory(model, false);
}
BENCHMARK(BM_PinDragToPreviewAndVolume)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same pin drag on the window's own scheduler (its worker pool and the Qt event loop), so
// the cloud and the volume can run beside the preview render as they do in the window: from
// the pin's write to the preview frame shown and to the volume frame drawn. As in the window,
// the drag is held (the preview's live path) and the volume's picture is turned into the
// screen's colours as the view asks.
void BM_PinDragOnTheWindowsScheduler(benchmark::State& state) {
    bench::offscreenApp();
    OpenPhoto photo("pin-app.jpg", 1600, &Scheduler::application());
    ModelState& model = photo.model;
    core_calls::setApplyingHistory(model, true);
    core_calls::setTab(model, PanelTab::colour);
    (void)screenProfileName();  // looked up on the main thread, as the view does
    colour_calls::setVolumeConversion(model, [](const QImage& image) { return toScreenColours(image); });
    colour_calls::setVolumeSize(model, {520, 520});
    core_calls::setSettings(model, core_calls::settings(model));
    using Clock = std::chrono::steady_clock;
    // Events until `done` holds or the time is up; then until nothing changes for a while.
    // Between events the thread sleeps, as the window's event loop does: a thread polling for
    // them would take a core from the render and the volume. The tick only bounds the wait.
    const auto until = [](const std::function<bool()>& done, double seconds) {
        const auto end = Clock::now() + std::chrono::duration<double>(seconds);
        QTimer tick;
        tick.start(2);
        while (!done() && Clock::now() < end) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        return done();
    };
    const auto quiet = [&] {
        int renders = -1, frames = -1;
        while (renders != core_calls::renderCount(model) || frames != colour_calls::volumeGPUFrames(model)) {
            renders = core_calls::renderCount(model), frames = colour_calls::volumeGPUFrames(model);
            until([] { return false; }, 0.15);
        }
    };
    const Uuid id = colour_calls::addPin(model, volumeLab({0.6, 0.1, 40}), std::nullopt);
    if (!until([&] { return colour_calls::volumeGPUFrames(model) > 0; }, 60)) {
        state.SkipWithError("the volume was never drawn");
        return;
    }
    quiet();
    const ColorPin atPress = colour_calls::targetColour(model).pins.at(0);
    std::vector<double> preview, volume;
    int step = 0;
    core_calls::setSliderHeld(model, true);
    for (auto _ : state) {
        const int renders = core_calls::renderCount(model), clouds = colour_calls::cloudVersion(model), frames = colour_calls::volumeGPUFrames(model);
        const auto start = Clock::now();
        colour_calls::dragPin(model, id, atPress, 0, double(++step % 40));
        std::optional<Clock::time_point> shown, drawn;
        // The step's volume frame: one drawn once the step's cloud is there, or with it (the
        // window is quiet before each step, so no frame of an older cloud comes between).
        until([&] {
            if (!shown && core_calls::renderCount(model) != renders) shown = Clock::now();
            if (!drawn && colour_calls::cloudVersion(model) != clouds && colour_calls::volumeGPUFrames(model) > frames) drawn = Clock::now();
            return shown && drawn;
        }, 10);
        state.PauseTiming();
        if (shown) preview.push_back(std::chrono::duration<double, std::milli>(*shown - start).count());
        if (drawn) volume.push_back(std::chrono::duration<double, std::milli>(*drawn - start).count());
        quiet();
        state.ResumeTiming();
    }
    const auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v.empty() ? 0.0 : v[v.size() / 2];
    };
    core_calls::setSliderHeld(model, false);
    quiet();
    state.counters["preview_ms"] = median(preview);
    state.counters["volume_ms"] = median(volume);
    core_calls::setApplyingHistory(model, false);
}
BENCHMARK(BM_PinDragOnTheWindowsScheduler)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(15);

}  // namespace
}  // namespace colour_volume_bench
