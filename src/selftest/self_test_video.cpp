// The clip checks: a clip opened in the editor, its timeline frames, a graded and log-decoded
// seek, playing and pausing; and the trim turned into the part an export covers.
#include "selftest/self_test.h"

#include "edit/edit_settings.h"
#include "engine/engine.h"
#include "model/core_services.h"
#include "model/edit_model.h"
#include "model/core_calls_has_photo.h"
#include "model/core_calls_photo_info.h"
#include "model/core_calls_rendering.h"
#include "model/photos_model.h"
#include "model/video_calls.h"
#include "platform/tasks.h"
#include "platform/uuid.h"
#include "video/video_export.h"
#include "video/video_track.h"

#include <cmath>
#include <memory>

namespace k58 {

Task SelfTest::videoTests(ModelState& model) {
    const auto clip = value("--video");
    if (!clip) co_return;
    const Shown before = shown(model);
    core_calls::photosModel(model).open({QUrl::fromLocalFile(QString::fromStdString(*clip))});
    const bool opened = co_await waitFor(20, [&model] {
        return core_calls::info(model) && core_calls::info(model)->isVideo && core_calls::hasPhoto(model) && !core_calls::isLoading(model);
    });
    check(opened, "a clip opens in the editor");
    const bool thumbnails = co_await waitFor(10, [&model] { return video_calls::hasVideoThumbs(model); });
    check(thumbnails, "timeline thumbnails");
    change(model, [](EditSettings& s) {
        s.lookID = "nocturne-cine";
        s.logProfile = LogProfile::slog3;
        s.gateWeave = 50;
        s.flicker = 50;
    });
    core_calls::editModel(model).commit();
    const int mark = core_calls::renderCount(model);
    video_calls::seekVideo(model, 1.0);
    const bool seeked = co_await waitFor(10, [&model, mark] {
        return core_calls::renderCount(model) > mark && std::abs(video_calls::videoTime(model) - 1) < 0.05;
    });
    check(seeked, "seeking shows that frame");
    video_calls::play(model);
    check(video_calls::isPlaying(model), "graded playback starts");
    co_await sleep(1.2);
    video_calls::pausePlayback(model);
    check(!video_calls::isPlaying(model) && video_calls::videoTime(model) > 0, format("pausing keeps the playhead (%.2f s)", video_calls::videoTime(model)));
    // The groups after this one work on the photos the run opened with.
    co_await reopen(model, before);
}

Task SelfTest::trimTests(ModelState& model) {
    EditSettings whole;
    check(!VideoClip::trimRange(whole, 4), "an untrimmed clip exports whole");
    EditSettings trimmed;
    trimmed.trimStart = 0.5;
    trimmed.trimEnd = 1.5;
    const auto range = VideoClip::trimRange(trimmed, 4);
    check(range && std::abs(range->start - 0.5) < 0.01 && std::abs(range->length() - 1.0) < 0.01,
          "a trimmed clip exports from its in point to its out point");
    const auto clip = value("--video");
    if (!clip) co_return;

    VideoExportJob job;
    job.source = *clip;
    job.settings = trimmed;
    job.codec = VideoCodec::h264;
    job.longEdge = 640;
    job.to = outputFolder() / ("trimmed-" + Uuid::random().text().substr(0, 4) + ".mov");
    // Off the window's thread, like every export; the run waits for it.
    struct Outcome {
        bool done = false;
        std::string error;
    };
    auto outcome = std::make_shared<Outcome>();
    core_calls::scheduler(model).run<bool>(
        TaskPriority::userInitiated,
        [job, engine = core_calls::engine(model)] {
            VideoClip::exportClip(job, *engine);
            return true;
        },
        [outcome](TaskResult<bool> r) {
            outcome->error = r.value ? std::string() : (r.error.empty() ? "The video export failed." : r.error);
            outcome->done = true;
        });
    // Named, and the outcome held by reference: a shared pointer copied into a lambda that is
    // a temporary of the co_await expression is released twice by this compiler's coroutines.
    std::function<bool()> finished = [&outcome] { return outcome->done; };
    co_await waitFor(300, finished);
    if (!outcome->done || !outcome->error.empty()) {
        ++failures;
        print("FAIL  trimmed export: " + (outcome->done ? outcome->error : std::string("it did not finish")));
        co_return;
    }
    const auto written = VideoClip::track(job.to);
    const double seconds = written ? written->duration : 0;
    check(written && std::abs(seconds - 1) < 0.15, format("a trimmed clip's export is that long (%.2f s)", seconds));
}

}  // namespace k58
