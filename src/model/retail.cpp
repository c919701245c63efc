// The retail tools on the window's model: the retail export and cutouts, the consistency
// check and matching, the lint search and healing, finished pictures in the strip.
#include "model/retail_model.h"

#include "edit/edit_store.h"
#include "edit/photo_url.h"
#include "model/edit_model.h"
#include "library/photo_item.h"
#include "model/model_state.h"
#include "model/photos_model.h"
#include "model/sheets_model.h"
#include "model/studio_model.h"
#include "platform/desktop_open.h"
#include "platform/video.h"
#include "retail/engine_render.h"
#include "retail/finished_image.h"
#include "retail/product_mask.h"
#include "retail/retail_export.h"
#include "retail/retail_store.h"
#include "retail/set_matching.h"

#include <QPointer>

#include <algorithm>

namespace k58 {

namespace fs = std::filesystem;

namespace {

// Runs the retail tools with one pattern: main-thread code commits the open edit, copies each
// photo's settings and look into a job, and hands the job to the scheduler with a progress
// callback and a stop token. Results come back through a QPointer check and a run number, so an
// answer from a superseded run is dropped. Progress lives in the studio model, where a set value,
// even 0.0, means the tool is running. Consistency checking and matching share one run number and
// one stop source, and a finished match starts another check.
bool isClipFile(const QUrl& url) { return Video::isVideo(fs::path(fileOnly(url).toLocalFile().toStdString())); }

std::string fileNameOf(const QUrl& url) { return fs::path(fileOnly(url).toLocalFile().toStdString()).filename().string(); }

// Posts `fn` to the main thread for the run `run` of a tool still current there.
template <class F>
std::function<void(int, int)> progressPoster(Scheduler* scheduler, QPointer<ModelState> self, F apply) {
    // Called from the worker, so it touches nothing of the model itself; the QPointer is tested
    // only inside the posted closure, on the main thread.
    return [scheduler, self, apply](int done, int total) {
        scheduler->post([self, apply, done, total] {
            // 3 of 12 gives 0.25; a total of zero counts as finished and gives 1.0 instead of
            // dividing by zero.
            if (self) apply(*self, total > 0 ? double(done) / total : 1.0);
        });
    };
}

}  // namespace

// Being a direct QObject child of the model is what lets retailModel() find this object again and
// what ends its life with the model's.
RetailModel::RetailModel(ModelState& model) : QObject(&model), m_(model), specs_(RetailStore::startList()) {
    revealFolder = openWithDesktop;
}

// When the parent deletes its children, ModelState's own members are already gone, so this must
// not use m_. It only asks the running jobs to stop; each job holds a shared pointer to its stop
// source and can still read its token afterwards.
RetailModel::~RetailModel() {
    for (auto* stop : {&retailStop_, &consistencyStop_, &lintStop_})
        if (*stop) (*stop)->request_stop();
}

// The tools are made on first use. The new object is handed to its QObject parent, so callers
// never delete it, and later calls return the same one.
RetailModel& retailModel(ModelState& model) {
    if (auto* found = model.findChild<RetailModel*>(QString(), Qt::FindDirectChildrenOnly)) return *found;
    return *new RetailModel(model);
}

void RetailModel::setSpecList(std::vector<RetailerSpec> list) {
    // Moved in before saving, so a failed write still leaves the new list in use and changed() is
    // emitted either way.
    specs_ = std::move(list);
    // The change stands for this run either way; the user learns it will not outlast it.
    if (!RetailStore::save(specs_)) m_.showToast("Couldn't save your retailer presets.");
    Q_EMIT changed();
}

PhotoRender RetailModel::photoRender() const {
    if (render_) return render_;
    return enginePhotoRender(m_.engine());
}

// Gathers all a worker needs by value, so a job never reads the model from its own thread. Callers
// commit the open edit first.
SetPhoto RetailModel::photoJob(const QUrl& url) const {
    SetPhoto job;
    job.url = url;
    const auto open = m_.currentURL();
    // The open photo takes the model's live settings; another photo takes its stored edit, or
    // default settings when it has none.
    job.settings = open && *open == url ? m_.settings() : EditStore::load(url).value_or(EditSettings());
    if (job.settings.lookID) job.look = m_.look(job.settings.lookID);
    return job;
}

std::vector<QUrl> RetailModel::toolPhotos() const {
    std::vector<QUrl> strip, selection;
    for (const PhotoItem& item : m_.photos()) strip.push_back(item.url);
    selection.assign(m_.selection().begin(), m_.selection().end());
    // The qualification is needed: inside the class the plain name finds this member, which takes
    // no arguments and hides the free function.
    return k58::toolPhotos(strip, selection);
}

// ---- the retail export ----

void RetailModel::exportForRetail(const std::vector<QUrl>& photos, const std::vector<RetailerSpec>& specs,
                                  const fs::path& folder) {
    if (photos.empty() || specs.empty()) return;
    // One at a time: the commands are off meanwhile, and a second run would race the first for names.
    if (m_.studioModel().retailProgress()) return;
    // Committed before the loop below, so the jobs are copied from settings with no edit still
    // pending.
    m_.editModel().commit();
    RetailExportJob job;
    job.specs = specs;
    job.folder = folder;
    for (const QUrl& url : photos) {
        SetPhoto p = photoJob(url);
        job.photos.push_back(RetailPhotoJob{p.url, std::move(p.settings), std::move(p.look), std::nullopt});
    }
    // Marks the export as running. The test above looks at whether a value is present, not at its
    // size, so 0.0 already blocks a second run.
    m_.studioModel().setRetailProgress(0.0);
    m_.showToast(retailStartMessage(int(photos.size()), int(specs.size())));

    auto stop = std::make_shared<std::stop_source>();
    retailStop_ = stop;
    // The callbacks compare this number with retailRun_ to tell whether they still belong to the
    // latest export.
    const std::uint64_t run = ++retailRun_;
    QPointer<ModelState> self(&m_);
    Scheduler* scheduler = &m_.scheduler();
    auto progress = progressPoster(scheduler, self, [run](ModelState& m, double p) {
        // The run number alone is not enough: it stays the same when the export ends, so a late
        // report would bring the progress back. Requiring progress to be present prevents that.
        if (retailModel(m).retailRun_ == run && m.studioModel().retailProgress()) m.studioModel().setRetailProgress(p);
    });
    // Fetched here on the main thread, so the worker gets its own copy and never asks the model
    // for it.
    const PhotoRender develop = photoRender();
    m_.scheduler().run<RetailExportOutcome>(
        TaskPriority::userInitiated,
        [job = std::move(job), develop, progress, stop] {
            return runRetailExport(job, develop, progress, stop->get_token());
        },
        [self, run, folder](TaskResult<RetailExportOutcome> done) {
            if (!self) return;
            RetailModel& r = retailModel(*self);
            if (r.retailRun_ != run) return;
            r.retailStop_.reset();
            // Cleared before any of the outcomes below, so failure, a stop and success all make
            // the export available again.
            self->studioModel().setRetailProgress(std::nullopt);
            // No value means the task failed and carries an error text. A stopped run does have a
            // value, with the number of images made, and neither case opens the folder.
            if (!done.value) {
                self->showToast(done.error);
                return;
            }
            if (done.value->stopped) {
                self->showToast("Stopped after " + std::to_string(done.value->made) + " retailer images");
                return;
            }
            self->showToast(retailEndMessage(*done.value));
            if (r.revealFolder) r.revealFolder(folder);
        },
        "Couldn't make the retailer images.");
}

// Only asks. The progress and the stop source stay until the result callback clears them, so a new
// export is refused until the worker has really ended.
void RetailModel::cancelRetail() {
    if (retailStop_) retailStop_->request_stop();
}

// Every check that can end in nothing comes before the folder panel, so the user is not asked for
// a folder in vain.
void RetailModel::exportCutouts(const std::optional<std::vector<QUrl>>& photos) {
    std::vector<QUrl> candidates;
    if (photos) {
        // An explicit list wins over the selection. Without one, zero or one selected photo means
        // the open photo, while three selected means those three from toolPhotos().
        candidates = *photos;
    } else if (m_.selection().size() < 2) {
        if (auto open = m_.currentURL()) candidates.push_back(*open);
    } else {
        candidates = toolPhotos();
    }
    std::erase_if(candidates, isClipFile);
    if (candidates.empty()) return;
    const auto spec = firstCutoutSpec(specs_);
    // Without a transparent preset, or before the window has installed its panel, the command does
    // nothing.
    if (!spec || !cutoutFolderPanel) return;
    // The retail export refuses a second run; asking for a folder first would end in nothing.
    if (m_.studioModel().retailProgress()) {
        m_.showToast("Wait for the retailer images to finish.");
        return;
    }
    const auto folder = cutoutFolderPanel("Choose where the cutouts go");
    if (!folder) return;
    // exportForRetail tests for a running export again, which covers one begun while the panel was
    // open.
    exportForRetail(candidates, {*spec}, *folder);
}

// ---- the consistency check and matching ----

void RetailModel::checkConsistency() { runCheck(m_.currentURL()); }

// Uses the remembered choice and not the photo open now, so moving through the strip between
// checks doesn't change the reference.
void RetailModel::checkAgain() { runCheck(chosenReference_); }

// A stop source cannot be reset once stop has been requested, so each run gets a new one. Raising
// the number makes callbacks of earlier runs stale. A caller that replaces a running check must
// request its stop first, because the old source is dropped here.
std::uint64_t RetailModel::startConsistencyRun() {
    consistencyStop_ = std::make_shared<std::stop_source>();
    return ++consistencyRun_;
}

std::function<void(int, int)> RetailModel::consistencyProgress(std::uint64_t run) {
    return progressPoster(&m_.scheduler(), QPointer<ModelState>(&m_), [run](ModelState& m, double p) {
        // A report is used only from the current run and while it is still shown as running, so
        // one arriving late cannot bring back a finished or cancelled run's progress.
        if (retailModel(m).consistencyRun_ == run && m.studioModel().consistencyRunning())
            m.studioModel().setConsistencyRunning(p);
    });
}

// Result callbacks call this before looking at their value, so a failed run also takes its
// progress down. On false a newer run or a cancel has taken over, and the caller must leave
// without changing anything.
bool RetailModel::endConsistencyRun(ModelState& model, std::uint64_t run) {
    RetailModel& r = retailModel(model);
    if (r.consistencyRun_ != run) return false;
    r.consistencyStop_.reset();
    model.studioModel().setConsistencyRunning(std::nullopt);
    return true;
}

void RetailModel::runCheck(const std::optional<QUrl>& chosen) {
    m_.editModel().commit();
    std::vector<QUrl> set = toolPhotos();
    std::erase_if(set, isClipFile);
    // Counted after clips are removed: two photos and a clip make a set, one photo and a clip do
    // not.
    if (set.size() < 2) {
        m_.showToast("Open a set of photos first.");
        return;
    }
    // Kept as given, even if it is outside the set, so a later Check Again can use it if that
    // photo is in the set then.
    chosenReference_ = chosen;
    const bool inSet = chosen && std::find(set.begin(), set.end(), *chosen) != set.end();
    std::optional<QUrl> reference = inSet ? chosen : std::nullopt;
    std::vector<SetPhoto> jobs;
    for (const QUrl& url : set) jobs.push_back(photoJob(url));
    // Must come before startConsistencyRun, which replaces the source the older job listens to.
    if (consistencyStop_) consistencyStop_->request_stop();
    m_.studioModel().setConsistencyRunning(0.0);
    // Old results go at once, so the sheet doesn't show them as the answer to the new check. If
    // this run fails or is stopped, the list stays empty.
    consistency_.clear();
    referencePhoto_ = reference;
    Q_EMIT changed();
    m_.sheetsModel().setShowingConsistency(true);

    const std::uint64_t run = startConsistencyRun();
    // Copied after startConsistencyRun, so it is this run's source; the job keeps it alive when
    // the member is reset.
    const auto stop = consistencyStop_;
    const auto progress = consistencyProgress(run);
    QPointer<ModelState> self(&m_);
    const PhotoRender render = photoRender();
    m_.scheduler().run<ConsistencyOutcome>(
        TaskPriority::userInitiated,
        [jobs = std::move(jobs), reference, render, progress, stop] {
            return checkSet(jobs, reference, render, progress, stop->get_token());
        },
        [self, run, reference](TaskResult<ConsistencyOutcome> done) {
            if (!self || !endConsistencyRun(*self, run)) return;
            RetailModel& r = retailModel(*self);
            if (!done.value || done.value->stopped) return;
            r.consistency_ = std::move(done.value->results);
            r.reference_ = done.value->reference;
            // A reference photo that could not be measured leaves the set's middle.
            const bool measured = reference && std::any_of(r.consistency_.begin(), r.consistency_.end(),
                                                           [&](const ConsistencyResult& c) { return c.url == *reference; });
            r.referencePhoto_ = measured ? reference : std::nullopt;
            Q_EMIT r.changed();
        });
}

// Needs a reference from an earlier check and no consistency run in progress. The jobs double as a
// snapshot: the result callback compares each photo's present settings with them to notice edits
// made meanwhile.
void RetailModel::fixConsistency(const std::vector<QUrl>& photos) {
    if (!reference_ || photos.empty() || m_.studioModel().consistencyRunning()) return;
    m_.editModel().commit();
    std::vector<SetPhoto> jobs;
    for (const QUrl& url : photos) jobs.push_back(photoJob(url));
    m_.studioModel().setConsistencyRunning(0.0);

    const std::uint64_t run = startConsistencyRun();
    const auto stop = consistencyStop_;
    const auto progress = consistencyProgress(run);
    QPointer<ModelState> self(&m_);
    const PhotoRender render = photoRender();
    // Copied by value, because a later check replaces reference_ while jobs may still be using
    // this one.
    const SetMeasure reference = *reference_;
    const std::string stepName = matchStepName(referencePhoto_ ? std::optional<std::string>(fileNameOf(*referencePhoto_)) : std::nullopt);
    using Matched = std::vector<EditSettings>;
    m_.scheduler().run<Matched>(
        TaskPriority::userInitiated,
        [jobs, reference, render, progress, stop] { return matchSet(jobs, reference, render, progress, stop->get_token()); },
        [self, run, jobs, stop, stepName](TaskResult<Matched> done) {
            if (!self || !endConsistencyRun(*self, run)) return;
            RetailModel& r = retailModel(*self);
            // Matches belong to jobs by index, so a list of another length cannot be applied. Stop
            // is tested here too, since it may be requested after the worker has finished but
            // before this callback runs.
            if (!done.value || stop->stop_requested() || done.value->size() != jobs.size()) {
                if (!done.value) self->showToast(done.error);
                return;
            }
            const auto open = self->currentURL();
            std::vector<std::pair<QUrl, EditSettings>> changes;
            std::vector<std::string> kept;
            for (std::size_t i = 0; i < jobs.size(); ++i) {
                const EditSettings& match = (*done.value)[i];
                const bool isOpen = open && *open == jobs[i].url;
                // An edit the user changed while the set was measured keeps the user's change;
                // a photo nothing could be done for (it did not render) is not counted as matched.
                const EditSettings now = isOpen ? self->settings() : r.photoJob(jobs[i].url).settings;
                if (!(now == jobs[i].settings)) {
                    kept.push_back(fileNameOf(jobs[i].url));
                    continue;
                }
                // Of three photos, one edited meanwhile, one whose match equals its settings and
                // one that differs, only the last is saved: the message gets a count of 1 and one
                // kept name.
                if (match == jobs[i].settings) continue;
                changes.emplace_back(jobs[i].url, match);
            }
            // All changes go in a single call, which is what makes them one undo step for the
            // whole set.
            self->editModel().changeEdits("Match Set", stepName, changes);
            self->showToast(matchedMessage(int(changes.size()), kept));
            r.checkAgain();
        },
        "Couldn't match the photos.");
}

// Unlike the retail export, this doesn't wait for the worker: raising the run number makes its
// result stale, so the progress can be taken down immediately and a new run started.
void RetailModel::cancelConsistency() {
    if (!consistencyStop_) return;
    consistencyStop_->request_stop();
    consistencyStop_.reset();
    ++consistencyRun_;
    m_.studioModel().setConsistencyRunning(std::nullopt);
}

// ---- lint ----

void RetailModel::findLint() {
    const auto open = m_.currentURL();
    if (!open || !m_.hasPhoto() || (m_.info() && m_.info()->isVideo) || isClipFile(*open)) return;
    m_.editModel().commit();
    const SetPhoto job = photoJob(*open);
    if (lintStop_) lintStop_->request_stop();
    lint_.clear();
    // Remembered so that fixLint can refuse to heal these places on a different photo.
    lintPhoto_ = *open;
    Q_EMIT changed();
    m_.studioModel().setLintSearching(true);
    m_.sheetsModel().setShowingLint(true);

    auto stop = std::make_shared<std::stop_source>();
    lintStop_ = stop;
    const std::uint64_t run = ++lintRun_;
    QPointer<ModelState> self(&m_);
    const PhotoRender render = photoRender();
    using Found = std::vector<LintCandidate>;
    m_.scheduler().run<Found>(
        TaskPriority::userInitiated,
        [job, render, stop]() -> Found {
            std::optional<Image> picture;
            try {
                picture = render(job.url, job.settings, job.look ? &*job.look : nullptr, Lint::searchEdge, stop->get_token());
            } catch (...) {
                // A failed render counts as a search that found nothing, so this path shows no
                // error message.
                return {};
            }
            // Checked again after the render, to spare the mask and the search once a newer search
            // has replaced this one.
            if (!picture || stop->stop_requested()) return {};
            return Lint::find(*picture, retailSubjectMask(*picture), Lint::maxCandidates);
        },
        [self, run](TaskResult<Found> done) {
            if (!self) return;
            RetailModel& r = retailModel(*self);
            if (r.lintRun_ != run) return;
            r.lintStop_.reset();
            r.lint_ = done.value ? std::move(*done.value) : Found{};
            Q_EMIT r.changed();
            // Lowered after the candidates are stored and announced, so whoever reacts to the end
            // of the search finds them in place.
            self->studioModel().setLintSearching(false);
        });
}

void RetailModel::setAccepted(const Uuid& id, bool accepted) {
    for (LintCandidate& c : lint_)
        if (c.id == id) c.accepted = accepted;
    Q_EMIT changed();
}

void RetailModel::untickAll() {
    for (LintCandidate& c : lint_) c.accepted = false;
    Q_EMIT changed();
}

void RetailModel::fixLint(const std::vector<LintCandidate>& approved) {
    if (approved.empty() || !m_.proxy()) return;
    // The specks belong to the photo they were found on; another photo open now gets none.
    const auto open = m_.currentURL();
    if (!open || !lintPhoto_ || *open != *lintPhoto_) {
        m_.showToast("These specks were found on another photo. Find them again on this one.");
        return;
    }
    // The spots are worked out before anything is committed, so when none results the edit and its
    // history are left alone.
    EditSettings edit = m_.settings();
    std::vector<RetouchSpot> spots = healSpots(approved, *m_.proxy(), edit.spots, edit.crop);
    if (spots.empty()) return;
    // The commits before and after setSettings bracket the healing: the first closes any pending
    // edit, the second closes this one, so Undo removes the specks alone.
    m_.editModel().commit();
    edit = m_.settings();
    for (RetouchSpot& s : spots) edit.spots.push_back(std::move(s));
    m_.setSettings(std::move(edit));
    m_.editModel().commit();
    // Moving the elements out above leaves the vector's length as it was, so this count is still
    // right.
    m_.showToast(healedMessage(int(spots.size())));
}

// ---- finished pictures ----

void RetailModel::addFinished(const std::vector<QUrl>& files, const QUrl& source) {
    if (files.empty()) return;
    std::vector<PhotoItem> list = m_.photos();
    std::vector<QUrl> urls;
    for (const PhotoItem& item : list) urls.push_back(item.url);
    std::size_t at = finishedInsertIndex(urls, source);
    for (const QUrl& file : files) {
        PhotoItem item;
        item.url = file;
        // With an index of 2, two files land at 2 and 3 and keep their given order. The clamp
        // turns an index past the end into an append.
        list.insert(list.begin() + std::ptrdiff_t(std::min(at, list.size())), item);
        ++at;
    }
    m_.setPhotos(std::move(list));
    for (const QUrl& file : files) m_.photosModel().wantThumb(file);
    const auto& now = m_.photos();
    // Looked up by address in the list the model now holds, since the insert index has moved past
    // the last new file.
    const auto found = std::find_if(now.begin(), now.end(), [&](const PhotoItem& p) { return p.url == files.front(); });
    if (found != now.end()) m_.photosModel().select(int(found - now.begin()));
}

}  // namespace k58

#include "moc_retail_model.cpp"
