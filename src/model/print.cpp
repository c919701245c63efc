// Printing, client proofs and soft proofing from the window: the photos gathered on the main
// thread, the rendering and writing on workers, the results reported back as toasts and jobs.
#include "model/print_model.h"
#include "model/model_handle.h"

#include "model/catalogue_model.h"
#include "model/edit_model.h"
#include "model/export_model.h"
#include "model/core_calls.h"
#include "model/core_calls_edit_settings.h"
#include "model/core_calls_toast.h"
#include "model/core_calls_has_photo.h"
#include "model/core_calls_photo_list.h"
#include "model/core_calls_photos.h"
#include "model/core_calls_current_url.h"
#include "model/core_calls_view_mode.h"
#include "model/core_calls_current_index.h"
#include "model/core_calls_selection.h"
#include "model/core_services.h"
#include "model/photos_model.h"
#include "model/render_model.h"
#include "model/looks_calls.h"
#include "model/studio_model.h"
#include "model/library_model_calls.h"

#include "edit/photo_url.h"
#include "edit/photo_meta.h"
#include "engine/engine.h"
#include "library/library_source.h"
#include "platform/defaults_store.h"
#include "platform/error.h"
#include "print/print_file.h"
#include "print/printing.h"
#include "print/proofing.h"

#include <QPointer>
#include <QPageLayout>
#include <QPrinter>

#include <algorithm>
#include <utility>
#include <cmath>

namespace k58 {

namespace fs = std::filesystem;

namespace {

// The photo's path on disk, with fileOnly applied to the address first. Callers take its file name
// for messages and proposed names, or the whole path for a job's failed sources.
fs::path localPathPrint(const QUrl& url) { return fs::path(fileOnly(url).toLocalFile().toStdString()); }

// Whether a gallery may be written into `folder`: a new folder, an empty one or an earlier
// gallery (only its page and its two folders); anything else of the user's stays untouched.
bool galleryFolderFree(const fs::path& folder) {
    std::error_code ec;
    if (!fs::exists(folder, ec)) return true;
    if (!fs::is_directory(folder, ec)) return false;
    // Only the names at the top level are looked at: index.html beside photos and thumbs passes,
    // and one extra notes.txt refuses the folder.
    for (const auto& entry : fs::directory_iterator(folder, ec)) {
        const std::string name = entry.path().filename().string();
        if (name != "index.html" && name != "photos" && name != "thumbs") return false;
    }
    // A folder that can't be opened gives an iterator already at its end, so the loop above runs
    // no times; without this test it would pass for an empty folder.
    return !ec;
}

}  // namespace

PrintModel::PrintModel(ModelState& model) : m_(model) {}


// Only asks the workers to stop and doesn't wait for them. A job may therefore end after this
// object is gone, which is why the completions test their handle before they touch the model.
PrintModel::~PrintModel() {
    if (printStop_) printStop_->request_stop();
    for (auto& [id, stop] : proofStops_) stop->request_stop();
}

// ---- printing ----

std::vector<QUrl> PrintModel::printTargets() const { return k58::printTargets(core_calls::photos(m_), core_calls::selection(m_), core_calls::currentURL(m_)); }

// Made on first use and kept, so the paper chosen in page setup carries over to the next job. It
// is shared so that a running job can hold it too.
QPrinter& PrintModel::printer() {
    if (!printer_) printer_ = std::make_shared<QPrinter>(QPrinter::HighResolution);
    return *printer_;
}

// In points, 72 to the inch: an A4 sheet comes out as about 595 by 842.
Size PrintModel::paperSize() {
    const QSizeF paper = printer().pageLayout().fullRect(QPageLayout::Point).size();
    return {paper.width(), paper.height()};
}

// The page less the printer's minimum margins, in points from the top left corner. With A4 and
// margins of 12 all round it is at (12, 12) and measures 571 by 818. The units are set on a copy
// of the layout, so the printer's own layout is unchanged.
Rect PrintModel::printableArea() {
    QPageLayout page = printer().pageLayout();
    page.setUnits(QPageLayout::Point);
    const QMarginsF m = page.minimumMargins();
    const QRectF full = page.fullRect(QPageLayout::Point);
    return {{m.left(), m.top()}, {full.width() - m.left() - m.right(), full.height() - m.top() - m.bottom()}};
}

std::string PrintModel::printCaptionOf(const QUrl& photo) const {
    const std::optional<QUrl> current = core_calls::currentURL(m_);
    // The open photo is captioned from the live settings, any other from its stored edit, the same
    // choice printPhotos makes for the pixels.
    const EditSettings settings = current && *current == photo ? core_calls::settings(m_) : PhotosModel::storedEdit(photo);
    const std::optional<Look> look = core_calls::look(m_, settings.lookID);
    return printCaption(photo, look ? &*look : nullptr);
}

void PrintModel::pageSetup() {
    // A job being prepared uses this same printer, so its paper can't be changed from here until
    // that job is over.
    if (printBusy() || !pageSetupPanel) return;
    pageSetupPanel(printer());
}

// Runs in stages: the model is read here, the pages are rendered on a worker, the print panel is
// shown back on the window's thread, and a second worker draws and sends them. A `toPDF` path
// skips the panel.
void PrintModel::printPhotos(const PrintLayout& layout, const std::optional<fs::path>& toPDF) {
    core_calls::editModel(m_).commit();
    // Saved before the checks below, so the layout is remembered even when there is nothing to
    // print or another job is busy.
    layout.save(core_calls::defaults(m_));
    const std::vector<QUrl> targets = printTargets();
    if (targets.empty()) return;
    // One job at a time: two would share the printer and mix their progress.
    if (printBusy()) {
        core_calls::showToast(m_, "A print job is still being prepared.");
        return;
    }
    // Called for its effect: it makes the printer if there is none yet, so the shared pointer
    // copied next isn't null. It needs `this->` because the local of the same name hides the
    // method from there on.
    this->printer();
    const std::shared_ptr<QPrinter> printer = printer_;
    // The printer outlives the job, so the format and file name set for one PDF would still be
    // there for the next job; both branches set the output anew.
    if (toPDF) {
        printer->setOutputFormat(QPrinter::PdfFormat);
        printer->setOutputFileName(QString::fromStdString(toPDF->string()));
    } else if (printer->outputFormat() == QPrinter::PdfFormat && !printer->outputFileName().isEmpty()) {
        printer->setOutputFileName(QString());  // back to the printer after a PDF job
    }
    // Measured once the output has been chosen above, and again after the print panel, which can
    // change the paper.
    const Size page = useImageableArea(*printer);

    // From here to the look lookup everything the worker needs is copied out of the model, so a
    // change made in the window during rendering doesn't reach the pages.
    const std::optional<QUrl> current = core_calls::currentURL(m_);
    const EditSettings live = core_calls::settings(m_);
    const std::vector<Look> looks = looks_calls::looks(m_);
    const ProofSettings proof = core_calls::studioModel(m_).proof();
    const std::shared_ptr<Engine> engine = core_calls::engine(m_);
    // Called from the worker, so it holds its own copies and doesn't read the model.
    PrintSettingsOf settingsOf = [current, live](const QUrl& url) {
        return current && *current == url ? live : PhotosModel::storedEdit(url);
    };
    // Gives no look both when the edit names none and when its id isn't in the copied list.
    PrintLookOf lookOf = [looks](const std::optional<std::string>& id) -> std::optional<Look> {
        if (!id) return std::nullopt;
        for (const Look& l : looks)
            if (l.id == *id) return l;
        return std::nullopt;
    };

    auto stop = std::make_shared<std::stop_source>();
    printStop_ = stop;
    // Numbers this job. Callbacks compare their own number with printRun_, which `release` sets
    // back to 0: when run 3 has been released, a progress post still queued from it finds 0 and is
    // dropped.
    const std::uint64_t run = printRun_ = ++printRuns_;
    core_calls::studioModel(m_).setPrinting(0.0);
    ModelHandle self(m_);
    Scheduler* scheduler = &core_calls::scheduler(m_);
    // Called during rendering on the worker, so it touches nothing itself and posts to the
    // scheduler; the handle and run number are tested when the post runs.
    auto progress = [self, scheduler, run](double p) {
        scheduler->post([self, run, p] {
            // The run number alone isn't enough here: it stays set while the panel is open and the
            // pages are sent, and a late post would bring back the progress that the completion
            // has cleared.
            if (self && core_calls::printModel(*self).printRun_ == run && core_calls::studioModel(*self).printing())
                core_calls::studioModel(*self).setPrinting(p);
        });
    };
    const std::string title = printJobTitle(targets);
    const bool pdf = toPDF.has_value();
    core_calls::scheduler(m_).run<PrintRender>(
        TaskPriority::userInitiated,
        [=, token = stop->get_token()] {
            return renderForPrint(targets, layout, page, proof, settingsOf, lookOf, *engine, progress, token);
        },
        [self, run, printer, layout, title, pdf](TaskResult<PrintRender> done) {
            if (!self || core_calls::printModel(*self).printRun_ != run) return;
            PrintModel& pm = core_calls::printModel(*self);
            // The rendering progress ends here, but the run number and stop source stay until
            // `release`, because the panel and the sending still belong to this job.
            core_calls::studioModel(*self).setPrinting(std::nullopt);
            // Each way out of the job has to call this, or printRun_ would keep naming a job that
            // is over. It clears the fields only if they still belong to this run.
            auto release = [self, run] {
                if (self && core_calls::printModel(*self).printRun_ == run) {
                    core_calls::printModel(*self).printRun_ = 0;
                    core_calls::printModel(*self).printStop_.reset();
                }
            };
            // The order of the tests matters: without a value there is no result to look into, and
            // a stopped render is reported as stopped before its items are counted.
            if (!done.value) {
                release();
                core_calls::showToast(*self, done.error);
                return;
            }
            if (done.value->stopped) {
                release();
                core_calls::showToast(*self, "Stopped printing; nothing was printed.");
                return;
            }
            // Nothing rendered: no blank sheet of good paper, and a reason.
            if (done.value->items.empty()) {
                release();
                const auto n = done.value->failed.size();
                core_calls::showToast(*self, n == 1 ? "Couldn't print: the photo couldn't be rendered."
                                       : "Couldn't print: none of the photos could be rendered.");
                return;
            }
            // A PDF's destination is already known, so it isn't asked about. Declining the panel
            // drops the rendered pages without a message; with no panel set the job goes straight
            // to the printer.
            if (!pdf && pm.printPanel && !pm.printPanel(*printer)) {
                release();
                return;
            }
            const std::size_t failed = done.value->failed.size();
            // The dialog may have changed the paper: the photos are placed on the page it chose.
            // Its choices are read here; the pages are drawn and sent on a worker.
            const auto document = std::make_shared<const PrintDocument>(std::move(done.value->items), layout,
                                                                        useImageableArea(*printer), done.value->colour);
            const PrintDestination destination = printDestination(*printer);
            core_calls::scheduler(*self).run<std::string>(
                TaskPriority::userInitiated,
                [document, destination, title] {
                    // An empty string means the document was sent, any other text is the reason it
                    // wasn't. This keeps a refusal by printDocument apart from a task that gave no
                    // value at all.
                    std::string why;
                    return printDocument(destination, *document, title, why) ? std::string() : why;
                },
                [self, release, failed](TaskResult<std::string> sent) {
                    // Comes before the test of `self` because it makes that test itself.
                    release();
                    if (!self) return;
                    if (!sent.value) core_calls::showToast(*self, sent.error);
                    else if (!sent.value->empty()) core_calls::showToast(*self, "Couldn't print: " + *sent.value + ".");
                    else if (failed > 0)
                        core_calls::showToast(*self, "Couldn't print " + std::to_string(failed) + (failed == 1 ? " photo" : " photos") +
                                        ": they couldn't be rendered.");
                },
                "Couldn't print.");
        },
        "Couldn't prepare the pages.");
}

// Only sends the request; the toast and the tidying up come from the job's completion. The token
// is handed to the rendering, not to the later sending of the pages.
void PrintModel::cancelPrint() {
    if (printStop_) printStop_->request_stop();
}

// ---- client proofs ----

std::vector<QUrl> PrintModel::proofURLs() const {
    return k58::proofURLs(core_calls::photos(m_), core_calls::selection(m_), core_calls::photosModel(m_).visibleIndices());
}

// A snapshot of the photos in the order given, one item for each address, so the writer can work
// without the model. The look is found from the settings, which therefore have to be filled in
// first.
std::vector<ProofItem> PrintModel::proofItems(const std::vector<QUrl>& urls) const {
    std::vector<ProofItem> items;
    const std::optional<QUrl> current = core_calls::currentURL(m_);
    for (const QUrl& url : urls) {
        ProofItem item;
        item.url = url;
        item.settings = current && *current == url ? core_calls::settings(m_) : PhotosModel::storedEdit(url);
        item.look = core_calls::look(m_, item.settings.lookID);
        item.rating = core_calls::catalogueModel(m_).meta(url).rating;
        items.push_back(std::move(item));
    }
    return items;
}

// The library source's title if it has one, otherwise the title a fresh ProofOptions starts with.
std::string PrintModel::proposedProofTitle() const {
    if (library_model_calls::librarySource(m_)) {
        const std::string title = library_model_calls::librarySource(m_)->title();
        if (!title.empty()) return title;
    }
    return ProofOptions().title;
}

void PrintModel::publishJobs() { core_calls::exportModel(m_).republishJobs(); }

// Changes the job with this id and publishes the list. If the job has been cleared meanwhile,
// nothing is changed or published.
void PrintModel::updateJob(const Uuid& id, const std::function<void(ExportJob&)>& change) {
    for (ExportJob& job : proofJobs_)
        if (job.id == id) {
            change(job);
            publishJobs();
            return;
        }
}

// Writes a contact sheet as one PDF, or a web gallery as a folder. Nothing is listed as a job
// until a destination is chosen and has passed the checks; from then on the job is updated by its
// id.
void PrintModel::makeProof(ProofKind kind, const ProofOptions& options) {
    core_calls::editModel(m_).commit();
    const std::vector<QUrl> urls = proofURLs();
    if (urls.empty()) return;
    // The edits of the moment Make was pressed, before the panel.
    std::vector<ProofItem> items = proofItems(urls);
    const bool sheet = kind == ProofKind::contactSheet;
    if (!chooseProofDestination) return;
    const auto to = chooseProofDestination(kind, sheet ? options.title + ".pdf" : options.title);
    if (!to || to->empty()) return;
    // Only a gallery needs this test, since it fills a folder; a contact sheet is a single file.
    if (!sheet && !galleryFolderFree(*to)) {
        core_calls::showToast(m_, "\u201c" + to->filename().string() + "\u201d already holds other files. Name a new folder for the gallery.");
        return;
    }
    if (core_calls::isLibraryPhoto(m_, *to)) {
        core_calls::showToast(m_, "That would replace a photo of your library. Choose another name.");
        return;
    }

    ExportJob job;
    job.id = Uuid::random();
    job.title = sheet ? "Contact sheet" : "Web gallery";
    job.total = int(items.size());
    // Listed before the worker starts, so that its first progress post finds a job to update.
    proofJobs_.push_back(job);
    publishJobs();

    auto stop = std::make_shared<std::stop_source>();
    proofStops_[job.id] = stop;
    ModelHandle self(m_);
    Scheduler* scheduler = &core_calls::scheduler(m_);
    const Uuid id = job.id;
    const int total = job.total;
    auto progress = [self, scheduler, id, total](double f) {
        // A fraction such as 0/0 would pass through clamp unchanged, and converting it to int is
        // undefined.
        if (!std::isfinite(f)) return;
        // Rounded down, so a photo counts when it is complete: 0.55 of 7 photos is 3.85 and shows
        // as 3.
        const int done = int(std::clamp(f, 0.0, 1.0) * total);
        scheduler->post([self, id, done] {
            // The count doesn't go backwards: a post that arrives after the completion has set
            // `done` to the total leaves it there.
            if (self) core_calls::printModel(*self).updateJob(id, [done](ExportJob& j) { j.done = std::max(j.done, done); });
        });
    };
    const std::shared_ptr<Engine> engine = core_calls::engine(m_);
    const fs::path dest = *to;
    // What the writer gave: none when it was stopped, else the photos it could not show.
    using Made = std::optional<std::vector<Proofing::ProofGap>>;
    core_calls::scheduler(m_).run<Made>(
        TaskPriority::userInitiated,
        [items = std::move(items), options, engine, dest, progress, sheet, token = stop->get_token()]() -> Made {
            if (!sheet) return Proofing::webGallery(items, options, *engine, dest, progress, token);
            // The contact sheet reports only whether it was finished, so its false becomes the
            // "stopped" value and its true an empty list of gaps.
            if (!Proofing::contactSheet(items, options, *engine, dest, progress, token)) return std::nullopt;
            return std::vector<Proofing::ProofGap>();
        },
        [self, id, total, dest, sheet](TaskResult<Made> done) {
            if (!self) return;
            PrintModel& pm = core_calls::printModel(*self);
            // From here cancelProof finds nothing to stop for this job and returns false.
            pm.proofStops_.erase(id);
            // Two optionals are nested: the outer one is empty when the task failed, the inner one
            // when it was stopped. A failure therefore leaves both `ok` and `stopped` false, and
            // the code below tells three cases apart.
            const bool ok = done.value && done.value->has_value();
            const bool stopped = done.value && !done.value->has_value();
            const fs::path output = sheet ? dest : dest / "index.html";
            const std::vector<Proofing::ProofGap> gaps = ok ? **done.value : std::vector<Proofing::ProofGap>();
            pm.updateJob(id, [&](ExportJob& j) {
                // Set to the total however the job ended, so that a failed or stopped one doesn't
                // look as if it were still going.
                j.done = total;
                j.finished = true;
                j.cancelled = stopped;
                // Only a file that was made is listed: the queue's "open" must not point at nothing.
                if (ok) j.outputs = {output};
                if (!done.value) {
                    j.failed = {"all"};
                    j.reasons = {done.error};
                }
                // `failed` and `reasons` grow together, so the same index in both speaks of the
                // same photo.
                for (const Proofing::ProofGap& gap : gaps) {
                    j.failed.push_back(localPathPrint(gap.url).filename().string());
                    j.reasons.push_back(gap.reason);
                    j.failedSources.push_back(localPathPrint(gap.url));
                }
            });
            if (stopped) {
                core_calls::showToast(*self, sheet ? "Stopped the contact sheet; nothing was written." : "Stopped the web gallery; nothing was written.");
                return;
            }
            if (!ok) {
                core_calls::showToast(*self, sheet ? "Couldn't make the contact sheet." : "Couldn't make the gallery.");
                return;
            }
            // A contact sheet gives no gaps, so the other branch can speak of the gallery alone.
            // One gap is named by its file, three are given as "3 photos".
            if (gaps.empty()) core_calls::showToast(*self, sheet ? "Made the contact sheet" : "Made the web gallery");
            else
                core_calls::showToast(*self, "Made the web gallery without " +
                                (gaps.size() == 1 ? "\u201c" + localPathPrint(gaps.front().url).filename().string() + "\u201d"
                                                  : std::to_string(gaps.size()) + " photos") +
                                ", which couldn't be exported.");
            pm.reveal(output);
        },
        sheet ? "Couldn't write the PDF." : "Couldn't make the gallery.");
}

// Returns whether there was a running proof to stop. Its entry stays until the completion erases
// it, so asking twice does no harm and returns true both times.
bool PrintModel::cancelProof(const Uuid& job) {
    auto it = proofStops_.find(job);
    if (it == proofStops_.end()) return false;
    it->second->request_stop();
    return true;
}

// Jobs still running are kept, as their progress and completion look them up by id.
void PrintModel::clearFinishedProofs() {
    std::erase_if(proofJobs_, [](const ExportJob& j) { return j.finished; });
}

void PrintModel::reveal(const fs::path& file) {
    if (core_calls::exportModel(m_).revealFiles) core_calls::exportModel(m_).revealFiles({file});
}

// ---- soft proofing ----

const std::vector<SoftProof::Profile>& PrintModel::profiles() {
    // The first call starts the listing and returns what there is so far, possibly nothing;
    // profilesChanged says when to ask again.
    if (!listed_ && !listing_) refreshProfiles();
    return profiles_;
}

void PrintModel::refreshProfiles() {
    // One listing at a time; a request meanwhile lists once more when it is in.
    if (listing_) {
        listAgain_ = true;
        return;
    }
    listing_ = true;
    QPointer<PrintModel> self(this);
    core_calls::scheduler(m_).run<std::vector<SoftProof::Profile>>(
        TaskPriority::utility, [added = core_calls::studioModel(m_).proof().added] { return SoftProof::profiles(added); },
        [self](TaskResult<std::vector<SoftProof::Profile>> listed) {
            if (!self) return;
            // Cleared before the repeat below, which would otherwise find a listing still running
            // and only set the flag again.
            self->listing_ = false;
            // Set even when the listing failed, so that profiles() doesn't start a new one at
            // every call. The list from before is kept in that case.
            self->listed_ = true;
            if (listed.value) self->profiles_ = std::move(*listed.value);
            if (std::exchange(self->listAgain_, false)) self->refreshProfiles();
            Q_EMIT self->profilesChanged();
        });
}

// Returns null when no profile is chosen or while its file is being read; profilesChanged follows
// when the check is in. The pointer leads into `chosen_`, so it mustn't be kept past the next
// check or recheckChosenProfile.
const SoftProof::ProfileCheck* PrintModel::chosenProfile() {
    const std::optional<std::string>& path = core_calls::studioModel(m_).proof().profilePath;
    if (!path) return nullptr;
    if (chosen_ && chosen_->first == *path) return &chosen_->second;
    // Views may ask repeatedly while the file is being read; the same path doesn't start a second
    // check.
    if (checking_ == *path) return nullptr;
    checking_ = *path;
    const std::uint64_t run = ++checkRun_;
    QPointer<PrintModel> self(this);
    core_calls::scheduler(m_).run<SoftProof::ProfileCheck>(
        TaskPriority::userInitiated, [file = *path] { return SoftProof::check(file); },
        [self, run, file = *path](TaskResult<SoftProof::ProfileCheck> read) {
            // Only the latest check counts. If profile A is chosen and then B, A's result arrives
            // with run 1 while checkRun_ is 2 and is dropped.
            if (!self || self->checkRun_ != run) return;
            self->checking_.reset();
            SoftProof::ProfileCheck c;
            // A failed read is kept as a result with a problem, so the next call returns it and
            // doesn't read the file again.
            if (read.value) c = std::move(*read.value);
            else c.problem = "\u201c" + fs::path(file).filename().string() + "\u201d can't be read";
            self->chosen_ = std::make_pair(file, std::move(c));
            Q_EMIT self->profilesChanged();
        });
    return nullptr;
}

void PrintModel::recheckChosenProfile() {
    chosen_.reset();
    checking_.reset();
    // Makes a check still under way out of date, so its result can't fill `chosen_` after the
    // reset; the next chosenProfile() reads the file anew.
    ++checkRun_;
}

// Applies the settings and stores them as the user's choice; toggleProof calls setProof alone when
// its choice isn't to be kept.
void PrintModel::changeProof(const ProofSettings& settings) {
    core_calls::studioModel(m_).setProof(settings);
    settings.save(core_calls::defaults(m_));
}

void PrintModel::toggleProof() {
    if (!core_calls::hasPhoto(m_)) return;
    if (core_calls::studioModel(m_).proofing()) {
        core_calls::studioModel(m_).setProofing(false);
        return;
    }
    const ProofSettings& proof = core_calls::studioModel(m_).proof();
    const auto path = SoftProof::profileToProofWith(proof.profilePath, proof.added);
    if (path != core_calls::studioModel(m_).proof().profilePath) {
        // Chosen for this run only: the stored choice stays until the user picks one.
        ProofSettings s = core_calls::studioModel(m_).proof();
        s.profilePath = path;
        core_calls::studioModel(m_).setProof(s);
    }
    if (!path) {
        core_calls::showToast(m_, "No printer profiles found. Add your paper's profile (.icc) first.");
        return;
    }
    // Crop mode is left before proofing is switched on, so the two aren't on together from here.
    if (core_calls::cropMode(m_)) core_calls::renderModel(m_).toggleCrop();
    core_calls::studioModel(m_).setProofing(true);
}

void PrintModel::addProofProfile() {
    if (!chooseProfileFile) return;
    const auto file = chooseProfileFile("Choose a printer or paper profile (from your paper maker or print lab)");
    if (file && !file->empty()) addProofProfile(*file);
}

void PrintModel::addProofProfile(const fs::path& file) {
    const auto described = SoftProof::describe(file);
    if (!described) {
        core_calls::showToast(m_, "That isn't a printer profile.");
        return;
    }
    const ProofSettings added = core_calls::studioModel(m_).proof().adding(file.string());
    // The list first, so the views the change notifies show the new profile; the folders are
    // listed again on a worker.
    const bool named = std::any_of(profiles_.begin(), profiles_.end(),
                                   [&](const SoftProof::Profile& p) { return p.name == described->name; });
    if (!named) {
        profiles_.push_back(*described);
        std::stable_sort(profiles_.begin(), profiles_.end(), [](const SoftProof::Profile& a, const SoftProof::Profile& b) {
            return SoftProof::nameOrder(a.name, b.name);
        });
    }
    changeProof(added);
    // Has to come after changeProof: the listing takes the added files from the stored settings,
    // and the new one must be among them.
    refreshProfiles();
}

// Needs an open photo and a chosen profile, and does nothing without them. The profile, intent,
// settings and look are copied before the task starts, so later changes in the window don't affect
// the file.
void PrintModel::exportForPrint() {
    const std::optional<QUrl> url = core_calls::currentURL(m_);
    if (!core_calls::currentIndex(m_) || !url || !core_calls::studioModel(m_).proof().profilePath) return;
    core_calls::editModel(m_).commit();
    const fs::path profile = *core_calls::studioModel(m_).proof().profilePath;
    const auto described = SoftProof::describe(profile);
    // If the profile can't be described, the plain word "print" stands in for its name in the
    // proposed file name and the panel's message.
    const std::string name = described ? described->name : "print";
    const ProofSettings::Intent intent = core_calls::studioModel(m_).proof().intent;
    const std::string proposed = SoftProof::printFileName(localPathPrint(*url).filename().string(), name);
    if (!choosePrintFile) return;
    const auto to = choosePrintFile(proposed, SoftProof::exportPanelMessage(name, intent));
    if (!to || to->empty()) return;
    if (core_calls::isLibraryPhoto(m_, *to)) {
        core_calls::showToast(m_, "That would replace a photo of your library. Choose another name.");
        return;
    }
    const EditSettings settings = core_calls::renderModel(m_).renderSettings();
    const std::optional<Look> look = core_calls::look(m_, settings.lookID);
    const std::shared_ptr<Engine> engine = core_calls::engine(m_);
    core_calls::showToast(m_, "Exporting for print\u2026");
    ModelHandle self(m_);
    const fs::path dest = *to;
    const QUrl source = *url;
    core_calls::scheduler(m_).run<bool>(
        TaskPriority::userInitiated,
        [engine, source, settings, look, profile, intent, dest] {
            const auto image = engine->processed(source, settings, look ? &*look : nullptr, std::nullopt);
            // Thrown on the worker, this ends the task without a value, and the completion shows
            // the error as a toast.
            if (!image) throw QuillfernError("Couldn't render the photo.");
            return SoftProof::exportForPrint(*image, profile, intent, dest);
        },
        [self, dest](TaskResult<bool> done) {
            if (!self) return;
            if (!done.value) {
                core_calls::showToast(*self, done.error);
                return;
            }
            if (!*done.value) return;
            core_calls::showToast(*self, "Saved for print: " + dest.filename().string());
            core_calls::printModel(*self).reveal(dest);
        },
        "Saving the print file failed.");
}

}  // namespace k58

#include "moc_print_model.cpp"
