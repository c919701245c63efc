// Look packs, promo pictures, video and camera LUTs and look versions from the window: the
// inputs are taken on the main thread, the work runs on a worker, the outcome comes back as
// a toast and a reveal.
#include "model/packs_model.h"
#include "model/model_handle.h"

#include "model/catalogue_model.h"
#include "model/edit_model.h"
#include "model/export_model.h"
#include "model/looks_calls.h"
#include "library/photo_item.h"
#include "model/core_calls.h"
#include "model/core_calls_edit_settings.h"
#include "model/core_calls_toast.h"
#include "model/core_calls_has_photo.h"
#include "model/core_calls_photos.h"
#include "model/core_calls_current_url.h"
#include "model/core_calls_current_index.h"
#include "model/core_calls_selection.h"
#include "model/core_services.h"
#include "model/render_model.h"
#include "model/snapshots_calls.h"

#include "edit/edit_settings.h"
#include "engine/engine.h"
#include "looks/look_library.h"
#include "looks/look_versions.h"
#include "looks/pack_options.h"
#include "packs/camera_luts.h"
#include "packs/look_pack.h"
#include "packs/look_sample.h"
#include "packs/promo_job.h"
#include "packs/video_lut.h"

#include <cstdlib>
#include <QPointer>

#include <algorithm>
#include <atomic>

namespace k58 {

namespace {

// Tests and scripted runs (a private support folder) leave the user's file manager alone.
bool scriptedRun() {
    // A variable that is set but empty counts as unset: a value of "" gives false, and files are
    // still revealed.
    const char* env = std::getenv("QUILLFERN_SUPPORT");
    return env && *env;
}

}  // namespace


namespace fs = std::filesystem;

PacksModel::PacksModel(ModelState& model) : m_(model) {}
PacksModel::~PacksModel() = default;

std::vector<Look> PacksModel::ownLooks() const {
    std::vector<Look> out;
    for (const Look& l : looks_calls::looks(m_))
        if (l.isMine) out.push_back(l);
    return out;
}

// Pairs each photo with its catalogue record and leaves the choice to the free function of the
// same name. Both buildPack and makePromo call this before their worker starts, so the worker gets
// a finished list and never reads the photo list itself.
std::vector<QUrl> PacksModel::packSamples() const {
    std::vector<SampleCandidate> candidates;
    candidates.reserve(core_calls::photos(m_).size());
    // One candidate per photo, in list order, so the current index passed below points at the same
    // photo in both lists.
    for (const PhotoItem& p : core_calls::photos(m_)) candidates.push_back({p.url, core_calls::catalogueModel(m_).meta(p.url)});
    std::optional<std::size_t> current;
    // A negative index is treated as no current photo. Cast to std::size_t, -1 would become a huge
    // position.
    if (core_calls::currentIndex(m_) && *core_calls::currentIndex(m_) >= 0) current = std::size_t(*core_calls::currentIndex(m_));
    // The k58:: is needed: inside the class the plain name finds this member, which takes no
    // arguments.
    return k58::packSamples(candidates, core_calls::selection(m_), current);
}

// Everything the build needs is copied into `inputs` here, so changes in the window while the
// worker runs don't reach the pack. The call returns at once with the stop source; the result
// comes later through `done`, for failure as well as success, unless the model has gone by then.
std::shared_ptr<std::stop_source> PacksModel::buildPack(const std::vector<Look>& looks, const PackOptions& options, const fs::path& folder,
                                 PackProgress progress, std::function<void(PackOutcome)> done) {
    LookPack::Inputs inputs;
    inputs.looks = looks;
    inputs.samples = packSamples();
    inputs.options = options;
    inputs.matches = snapshots_calls::cameraMatchList(m_);
    ModelHandle self(m_);
    Scheduler* scheduler = &core_calls::scheduler(m_);
    // Raised before the job is handed over and lowered in its closing task, so running() covers
    // the wait for a worker as well as the work.
    ++running_;
    // Shared with the worker, so a caller may drop the returned pointer without ending or
    // upsetting the build.
    auto stop = std::make_shared<std::stop_source>();
    scheduler->detach(TaskPriority::userInitiated, [self, scheduler, inputs = std::move(inputs), folder,
                                                    engine = core_calls::engine(m_), progress, done, stop, this] {
        PackOutcome outcome;
        // Each report is its own main-thread task; one that lands after the end is dropped.
        auto finished = std::make_shared<std::atomic<bool>>(false);
        // The posted task copies what it uses, since it can run after the worker function and its
        // locals are gone.
        auto report = [&](double fraction, const std::string& status) {
            scheduler->post([progress, fraction, status, finished] {
                if (!finished->load() && progress) progress(fraction, status);
            });
        };
        // A failure becomes the outcome's message with `ok` left false, so the closing task below
        // is still posted and the running count still comes down.
        try {
            const LookPack::Report r = LookPack::build(inputs, *engine, folder, report, stop->get_token());
            outcome.ok = true;
            outcome.message = LookPack::madeMessage(inputs.options, r);
            outcome.shown = r.zip ? *r.zip : r.folder;
        } catch (const std::exception& e) {
            outcome.message = e.what();
        }
        scheduler->post([self, outcome = std::move(outcome), done, finished, this] {
            // Set before the model check, so that late reports stay silent even when the window
            // has closed.
            finished->store(true);
            // `this` is a plain pointer to a part the model owns, so no member may be touched
            // until the handle shows the model is still there.
            if (!self) return;
            --running_;
            core_calls::showToast(*self, outcome.message);
            if (outcome.ok && outcome.shown && !scriptedRun() && core_calls::exportModel(*self).revealFiles) core_calls::exportModel(*self).revealFiles({*outcome.shown});
            if (done) done(outcome);
        });
    });
    return stop;
}

std::shared_ptr<std::stop_source> PacksModel::makePromo(const std::optional<std::string>& brand, bool carousel, bool video, bool split,
                                 const fs::path& folder, std::function<void(std::string)> done) {
    // The commit comes before the settings are read, so the job carries the edit as the commit
    // leaves it.
    core_calls::editModel(m_).commit();
    PromoJob job;
    job.samples = packSamples();
    job.look = core_calls::look(m_, core_calls::settings(m_).lookID);
    job.edit = core_calls::settings(m_);
    job.openPhoto = core_calls::currentURL(m_);
    job.brand = brand;
    job.carousel = carousel;
    job.video = video;
    job.split = split;
    job.folder = folder;
    ModelHandle self(m_);
    Scheduler* scheduler = &core_calls::scheduler(m_);
    ++running_;
    auto stop = std::make_shared<std::stop_source>();
    scheduler->detach(TaskPriority::userInitiated, [self, scheduler, stop, job = std::move(job), engine = core_calls::engine(m_), done, this] {
        PromoResult result = k58::makePromo(job, *engine, stop->get_token());
        scheduler->post([self, result = std::move(result), done, this] {
            if (!self) return;
            --running_;
            const std::string message = promoMessage(result);
            core_calls::showToast(*self, message);
            // Goes by the files listed, not by a success flag: a run that ends early but lists two
            // files reveals those two.
            if (!result.made.empty() && !scriptedRun() && core_calls::exportModel(*self).revealFiles) core_calls::exportModel(*self).revealFiles(result.made);
            if (done) done(message);
        });
    });
    return stop;
}

void PacksModel::exportVideoLUTs(const std::vector<LogProfile>& inputs, VideoLUT::Format format, int size) {
    core_calls::editModel(m_).commit();
    // With no chooser set, or the panel cancelled, this ends without a toast; the commit above has
    // already happened.
    if (!chooseFolder) return;
    const auto folder = chooseFolder("Choose a folder for the LUTs", "Export Here");
    if (!folder) return;
    // Read once the panel has closed and then copied into the writer, which works on that copy.
    const EditSettings s = core_calls::renderModel(m_).renderSettings();
    std::optional<Look> look = core_calls::look(m_, s.lookID);
    const std::string name = look ? look->name : std::string("K-58 grade");
    writeLUTs(
        [s, look, name, inputs, format, size, engine = core_calls::engine(m_), folder = *folder] {
            // The pointer is to the closure's own copy of the look, so it stays valid for the
            // whole write; it is null when the edit has no look.
            return VideoLUT::write(s, look ? &*look : nullptr, name, inputs, format, size, *engine, folder);
        },
        [](std::size_t n) { return "Saved " + std::to_string(n) + " LUT" + (n == 1 ? "" : "s"); },
        "Couldn't write the LUTs.");
}

// Shared by both LUT exports. `write` runs on the worker and must hold its own copies of what it
// reads; `savedMessage` runs afterwards in the result callback, with the number of files written.
void PacksModel::writeLUTs(std::function<std::vector<fs::path>()> write,
                           std::function<std::string(std::size_t)> savedMessage, const char* failure) {
    ModelHandle self(m_);
    ++running_;
    core_calls::scheduler(m_).run<std::vector<fs::path>>(
        TaskPriority::userInitiated, std::move(write),
        [self, this, savedMessage = std::move(savedMessage)](TaskResult<std::vector<fs::path>> r) {
            if (!self) return;
            // Lowered before the result is examined, so a failed write also counts as ended.
            --running_;
            if (!r.value) {
                core_calls::showToast(*self, r.error);
                return;
            }
            core_calls::showToast(*self, savedMessage(r.value->size()));
            // An empty list is still a success: the video export then says "Saved 0 LUTs", and
            // nothing is revealed.
            if (!r.value->empty() && !scriptedRun() && core_calls::exportModel(*self).revealFiles)
                core_calls::exportModel(*self).revealFiles(*r.value);
        },
        failure);
}

void PacksModel::exportCameraLUTs(const std::vector<CameraLUTTarget>& targets) {
    // Checked before the commit and the panel, so a call with nothing to write leaves the edit
    // alone and asks nothing.
    if (targets.empty() || !core_calls::hasPhoto(m_)) return;
    core_calls::editModel(m_).commit();
    if (!chooseFolder) return;
    const auto chosen = chooseFolder("Choose where the camera LUTs go", "Export Here");
    if (!chosen) return;
    const EditSettings s = core_calls::renderModel(m_).renderSettings();
    std::optional<Look> look = core_calls::look(m_, s.lookID);
    const std::string name = look ? look->name : std::string("K-58 grade");
    // The files go one level below the chosen folder, in a folder named from the look, or from the
    // fallback name when there is none.
    const fs::path folder = *chosen / CameraLUTs::folderName(name);
    writeLUTs(
        [s, look, name, targets, engine = core_calls::engine(m_), folder] {
            return CameraLUTs::write(s, look ? &*look : nullptr, name, targets, *engine, folder);
        },
        [](std::size_t n) { return CameraLUTs::savedMessage(n); }, "Couldn't write the camera LUTs.");
}

void PacksModel::restoreLookVersion(const Look& look, const std::string& version) {
    try {
        // Comes first because it may throw: the look list is then still untouched, and the handler
        // only shows the reason.
        const Look restored = LookLibrary::restore(look, version);
        std::vector<Look> list = looks_calls::looks(m_);
        auto it = std::find_if(list.begin(), list.end(), [&](const Look& l) { return l.id == look.id; });
        // Replaced in place, so the order holds: restoring B in A, B, C keeps it second. A look no
        // longer in the list is added at the end.
        if (it != list.end()) *it = restored;
        else list.push_back(restored);
        looks_calls::setLooks(m_, std::move(list));
        // The photo is redrawn only when its edit uses this look; the thumbnails below are
        // refreshed either way.
        if (core_calls::settings(m_).lookID == restored.id) core_calls::renderModel(m_).refreshDisplay();
        looks_calls::refreshLookThumbs(m_, 0);
        core_calls::showToast(m_, LookLibrary::restoredMessage(look.name, version, restored.version));
    } catch (const std::exception& e) {
        core_calls::showToast(m_, e.what());
    }
}

}  // namespace k58
