// The look maker's tools on the window's model: opening the LUT inspector and saving its
// smoothed copy, the look stress test over a set of photos, the small preview render the
// variations and blend sheets draw their tiles with, and saving a blend of two looks.
#include "model/core_calls.h"
#include "model/core_calls_edit_settings.h"
#include "model/core_calls_toast.h"
#include "model/core_calls_photo_source.h"
#include "model/core_services.h"
#include "model/model_handle.h"
#include "model/edit_model.h"
#include "model/looks_model.h"
#include "model/masks_calls.h"

#include "colour/color_pipeline.h"
#include "colour/lut_builder.h"
#include "edit/look_recipe.h"
#include "engine/decode.h"
#include "engine/engine.h"
#include "engine/render_ops.h"
#include "engine/stress_sample.h"
#include "looks/look_blend.h"
#include "looks/look_library.h"
#include "looks/lut_stats.h"
#include "platform/error.h"
#include "model/core_calls_edit_derived.h"
#include "model/core_calls_open_photo.h"

#include <QImage>

#include <cmath>

namespace k58 {

namespace {

std::string curly(const std::string& name) { return "\u201C" + name + "\u201D"; }

}  // namespace

// Opens nothing by itself. It fills the inspectingLUT row, and a value in that row is what
// sheetFlags and presented in looks_model.cpp report as the sheet being up.
void LooksModel::inspectLUT(const std::optional<std::string>& lookID, const std::optional<std::filesystem::path>& file) {
    LUTInspectRequest request;
    request.lookID = lookID;
    request.file = file;
    setInspectingLUT(std::move(request));
}

// The result is the error text, so a filled optional means the save failed and std::nullopt means
// it worked. On failure the list of looks is left as it was and no toast is shown here; the caller
// has the message to show.
std::optional<std::string> LooksModel::saveSmoothedLook(const std::vector<float>& cube, int n, const std::string& name,
                                                      double amount, const std::vector<float>& reference) {
    const std::vector<float> smooth = LUTStats::smoothed(cube, n, amount, reference);
    const std::string title = name + " (smoothed)";
    // For the note the amount is cut to a whole number, so 37.9 reads as 37, while the smoothing
    // above gets the uncut value. NaN and infinity become 0, and the clamp keeps the value within
    // what long long can hold, since casting a double outside that range is undefined.
    const long long whole = std::isfinite(amount) ? static_cast<long long>(std::trunc(std::clamp(amount, -1e9, 1e9))) : 0;
    const std::string note = name + ", smoothed " + std::to_string(whole) + " in the LUT inspector.";
    Look saved;
    try {
        saved = LookLibrary::save(title, note, smooth, n, std::nullopt, name, ColourCube(n, smooth),
                                  LookRecipe(), std::nullopt, "Updated", std::nullopt);
    } catch (const QuillfernError& e) {
        return e.message();
    }
    auto list = looks();
    list.push_back(saved);
    setLooks(std::move(list));
    refreshLookThumbs(0);
    core_calls::showToast(m_, "Saved " + curly(saved.name) + " to My Looks");
    return std::nullopt;
}

// A selected look that the edit has not shaped is tested as it stands. Otherwise the settings and
// the look, if there is one, are baked into a temporary look that is not added to the list. With a
// look called Dune and a shaped edit the name is "Dune (shaped)"; with no look and a shaped edit
// it is "This edit (shaped)".
std::optional<Look> LooksModel::lookUnderTest() const {
    const auto current = core_calls::look(m_, core_calls::settings(m_).lookID);
    const bool shaped = core_calls::lookIsShaped(m_);
    if (current && !shaped) return current;
    Look made;
    made.id = "stress-test";
    made.name = (current ? current->name : std::string("This edit")) + (shaped ? " (shaped)" : "");
    ColorPipeline pipeline(core_calls::settings(m_), current ? &*current : nullptr, LUTDomain::sRGB, true, true, nullptr);
    auto cube = LUTBuilder::bake(pipeline, 33);
    // isMono has to read the samples here, because the next line moves them into the cube. The 33
    // given to ColourCube must stay equal to the size passed to bake.
    made.isMono = LookLibrary::isMono(cube);
    made.cube = ColourCube(33, std::move(cube));
    made.film = FilmPreset::of(core_calls::settings(m_));
    return made;
}

// The look is fixed on the calling thread, the photos are judged one after another in the
// background, and results come back through posted blocks. stressRunning holds the progress while
// a run is on and is empty otherwise, which is also what turns away a second start.
void LooksModel::runStressTest(const std::vector<QUrl>& urls) {
    if (stressRunning()) return;
    const auto tested = lookUnderTest();
    if (!tested) return;
    core_calls::editModel(m_).commit();
    setStressResults({});
    setStressRunning(0.0);
    // An empty set still clears the results of the run before, then goes straight back to idle
    // without starting a task.
    if (urls.empty()) {
        setStressRunning(std::nullopt);
        return;
    }
    // The handle identifies this run. It is kept in the model and captured by the worker, so a
    // posted block can compare the two and tell whether its run is still the current one.
    const TaskHandle task = TaskHandle::make();
    setStressTask(task);
    ModelHandle self(m_);
    Scheduler* scheduler = &core_calls::scheduler(m_);
    core_calls::scheduler(m_).detach(TaskPriority::userInitiated, [self, scheduler, task, urls, look = *tested, engine = core_calls::engine(m_)] {
        const std::size_t count = urls.size();
        std::stop_source stop;
        for (std::size_t i = 0; i < count && !task.isCancelled(); ++i) {
            auto sample = StressTest::judgePhoto(urls[i], look, *engine, {}, stop.get_token());
            if (task.isCancelled()) continue;
            // A photo that does not read is listed as such (no picture), never dropped without a word.
            StressResult result{urls[i], {}, {}};
            if (sample) result = StressResult{urls[i], std::move(sample->thumb), std::move(sample->issues)};
            // Counts photos finished, not started: with four photos the first result posts 0.25
            // and the last 1.0.
            const double progress = double(i + 1) / double(count);
            scheduler->post([self, task, result = std::move(result), progress] {
                // A block can wait in the queue while the model goes away, the run is stopped or
                // another run takes its place. In each case the result must be dropped, or it
                // would land in a list it does not belong to.
                if (!self || task.isCancelled() || !(core_calls::looksModel(*self).stressTask() == task)) return;
                auto list = core_calls::looksModel(*self).stressResults();
                list.push_back(result);
                core_calls::looksModel(*self).setStressResults(std::move(list));
                core_calls::looksModel(*self).setStressRunning(progress);
            });
        }
        // This is posted after a cancelled run as well, so the handle comparison matters: without
        // it an old run ending late would mark a newer one as finished.
        scheduler->post([self, task] {
            if (!self || !(core_calls::looksModel(*self).stressTask() == task)) return;
            core_calls::looksModel(*self).setStressTask({});
            core_calls::looksModel(*self).setStressRunning(std::nullopt);
        });
    });
}

void LooksModel::stopStressTest() {
    if (!stressRunning()) return;
    // Cancelling comes before the handle is replaced, since afterwards the model no longer refers
    // to the running task. Results already listed stay.
    stressTask().cancel();
    setStressTask({});
    setStressRunning(std::nullopt);
}

// Renders the given edit and look without writing to the open photo's settings. Without a proxy or
// frame info, done is called at once, before this function returns; otherwise it is called from
// the completion handler. An empty image stands for any failure.
void LooksModel::previewRender(const EditSettings& edit, const std::optional<Look>& withLook, double longEdge,
                             std::function<void(std::optional<QImage>)> done) {
    if (!core_calls::proxy(m_) || !core_calls::frameInfo(m_)) {
        if (done) done(std::nullopt);
        return;
    }
    const LoadToken token = core_calls::loadToken(m_);
    ModelHandle self(m_);
    core_calls::scheduler(m_).run<std::optional<QImage>>(
        TaskPriority::userInitiated,
        [engine = core_calls::engine(m_), proxy = core_calls::proxy(m_), info = *core_calls::frameInfo(m_), decoded = core_calls::proxyDecoded(m_), edit, withLook, longEdge,
         subject = masks_calls::subjectMask(m_), sky = masks_calls::skyMask(m_)]() -> std::optional<QImage> {
            // Scaling comes first so that the edit is worked out on the small image and not on the
            // full proxy.
            const Image small = Decoding::scaled(*proxy, longEdge);
            ProcessOptions options;
            if (subject) options.mask = *subject;
            if (sky) options.sky = *sky;
            // Points into the closure's own copy of the look, which outlives the render.
            const Look* l = withLook ? &*withLook : nullptr;
            auto rendered = engine->process(small, edit, engine->cubes(edit, l, nullptr), info, decoded, options);
            if (!rendered) return std::nullopt;
            return Offscreen::render(*rendered);
        },
        [self, token, done](TaskResult<std::optional<QImage>> result) {
            if (!done) return;
            // A render made for the photo shown before belongs to no tile of this one.
            if (!self || core_calls::loadToken(*self) != token || !result.value) return done(std::nullopt);
            done(std::move(*result.value));
        });
}

std::vector<float> LooksModel::blendCube(const Look& a, const Look& b, double t) { return LookBlend::cube(a, b, t); }

Look LooksModel::blendedLook(const Look& a, const Look& b, double t, const std::string& name) {
    return LookBlend::look(a, b, t, name);
}

// The blend is stored with its own cube as base and with an empty recipe, because keepRecipe is
// false. addNewLook has already shown the error when it returns nothing. Selecting goes through
// selectLook, which also applies the blend's film if it has one.
void LooksModel::saveBlend(const Look& a, const Look& b, double t, const std::string& name) {
    const auto cube = blendCube(a, b, t);
    const auto saved = addNewLook(name, LookBlend::note(a, b, t), cube, LookBlend::size, LookBlend::film(a, b, t),
                                  LookBlend::source(a, b), ColourCube(LookBlend::size, cube), false);
    if (!saved) return;
    selectLook(saved->id);
    refreshLookThumbs(0);
    core_calls::showToast(m_, "Saved " + curly(name) + " to My Looks");
}

}  // namespace k58
