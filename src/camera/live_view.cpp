/*
 * Runs live view as a coroutine that fetches a frame, has a worker grade and draw it, stores the
 * picture and reports the change. Settings and look are read afresh for each graded frame and
 * handed to the worker as copies, while the grader is shared and keeps its cubes between frames.
 * The running flag is the only stop signal, so the loop tests it again after waiting for a frame
 * or a drawing. The text methods only read the state the loop leaves behind.
 */
#include "camera/live_view.h"

#include "camera/camera_browser.h"
#include "engine/engine.h"
#include "engine/render_ops.h"

#include <algorithm>
#include <chrono>
#include <cstdio>

#include <QUrl>

namespace k58 {

// The fields not reset here, the look id among them, pass through. Because the grader compares
// this reduced edit, moving the sharpening or the crop in the window does not bake new cubes.
EditSettings liveEdit(const EditSettings& renderSettings) {
    EditSettings live = renderSettings;
    live.sharpening = 0;
    live.grain = 0;
    live.halation = 0;
    live.bloom = 0;
    live.brush = BrushLayer{};
    live.spots.clear();
    live.crop = CropSettings{};
    live.masks.clear();
    return live;
}

SourceInfo liveSourceInfo(Extent frame) {
    SourceInfo info;
    info.url = QUrl::fromLocalFile("/live.jpg");
    info.isRAW = false;
    info.asShotKelvin = 5500;
    info.asShotTint = 0;
    info.pixelSize = {double(frame.width), double(frame.height)};
    info.seed = 0;
    return info;
}

std::optional<QImage> LiveGrader::drawn(const Image& frame) { return Offscreen::render(frame); }

std::optional<QImage> LiveGrader::grade(const Image& frame, const EditSettings& live, const Look* look) {
    const std::optional<std::string> lookID = look ? std::optional(look->id) : std::nullopt;
    // The first call bakes because no edit is stored yet. A look counts as unchanged while its id
    // is the same, and having no look is a key of its own.
    if (!lastEdit_ || !(*lastEdit_ == live) || lastLook_ != lookID) {
        cubes_ = engine_.cubes(live, look, nullptr);
        lastEdit_ = live;
        lastLook_ = lookID;
        ++bakes_;
    }
    ProcessOptions options;
    options.stage.raw = RenderStage::crop;
    std::optional<Image> graded = engine_.process(frame, live, cubes_, liveSourceInfo(frame.extent()), std::nullopt, options);
    if (!graded) return std::nullopt;
    return Offscreen::render(*graded);
}

// The browser and the engine are held by reference and must outlive the view; the engine must also
// outlive a drawing still on a worker, which shares the grader.
LiveView::LiveView(CameraBrowser& browser, std::shared_ptr<CameraDevice> camera, const Engine& engine, Sources sources)
    : browser_(browser), camera_(std::move(camera)), sources_(std::move(sources)),
      grader_(std::make_shared<LiveGrader>(engine)), scope_(browser.scope().scheduler()) {}

LiveView::~LiveView() { running_ = false; }

void LiveView::changed() {
    if (changed_) changed_();
}

void LiveView::start() {
    if (running_) return;
    running_ = true;
    scope_.spawn(loop());
}

CameraTask<> LiveView::loop() {
    Scheduler& scheduler = scope_.scheduler();
    MonotonicClock::time_point last = scheduler.now();
    while (running_) {
        std::optional<Image> frame = co_await browser_.sonyLiveFrame(camera_);
        if (!running_) break;
        if (!frame) {
            ++failures_;
            changed();
            co_await CameraPause(Millis(250));
            continue;
        }
        // Taken once per frame, so a switch made while this frame is being drawn applies from the
        // next one.
        failures_ = 0;
        // Read on the main thread; the grading itself on a worker, one frame at a time.
        const bool grade = graded_;
        std::optional<EditSettings> live;
        std::optional<Look> look;
        if (grade) {
            live = liveEdit(sources_.renderSettings ? sources_.renderSettings() : EditSettings());
            if (live->lookID && sources_.look) look = sources_.look(*live->lookID);
        }
        auto picture = std::make_shared<Image>(std::move(*frame));
        // The closure holds shared pointers and copies and nothing of the view itself, so the
        // worker does not touch the view's fields. A frame that cannot be graded is shown as the
        // camera sent it.
        std::function<std::optional<QImage>()> draw = [grader = grader_, picture, live, look]() -> std::optional<QImage> {
            if (live) {
                if (auto graded = grader->grade(*picture, *live, look ? &*look : nullptr)) return graded;
            }
            return LiveGrader::drawn(*picture);
        };
        OnWorker<std::optional<QImage>> drawing(std::move(draw));
        std::optional<QImage> shown = co_await drawing;
        if (!running_) break;
        // A frame that could not be drawn leaves the previous picture in place.
        if (shown) frame_ = std::move(*shown);
        const MonotonicClock::time_point now = scheduler.now();
        // The floor of a millisecond keeps the division finite. The rate is smoothed: from 0,
        // frames 0.1 s apart give 2, then 3.6, and close in on 10. Misses do not move the last
        // time, so their pauses lower the next value.
        const double dt = std::max(0.001, std::chrono::duration<double>(now - last).count());
        fps_ = 0.8 * fps_ + 0.2 / dt;
        last = now;
        changed();
    }
    running_ = false;
}

std::string LiveView::placeholder() const {
    if (frame_) return {};
    // Eight pauses of 250 ms lie before the ninth miss, so the second text takes at least two
    // seconds to appear.
    return failures_ < 9 ? "Starting live view\u2026" : "No live view from the camera. Is it connected in PC Remote mode?";
}

std::string LiveView::lookName() const {
    const EditSettings settings = sources_.renderSettings ? sources_.renderSettings() : EditSettings();
    if (settings.lookID && sources_.look)
        if (auto look = sources_.look(*settings.lookID)) return look->name;
    return "No look";
}

std::string LiveView::fpsText() const {
    char text[32];
    std::snprintf(text, sizeof text, "%.0f fps", fps_);
    return text;
}

std::string LiveView::windowTitle(const std::optional<std::string>& cameraName) {
    return "Live View \u2014 " + (cameraName && !cameraName->empty() ? *cameraName : std::string("Camera"));
}

void LiveView::takePicture() { browser_.takePicture(camera_); }

}  // namespace k58
