#pragma once
// The window's retail tools: the retailer preset list, the retail export (and its cutout
// route), the set consistency check and matching, the lint search and healing, and what the
// ghost mannequin and colourway sheets need of the model (each shot as the preview shows it,
// finished pictures joining the strip). Owned by the window's model (retailModel(model));
// its progress lives in the studio model's table (retailProgress,
// consistencyRunning, lintSearching), the rest here, announced by changed().
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include <QObject>
#include <QUrl>

#include "retail/consistency.h"
#include "retail/lint.h"
#include "retail/photo_render.h"
#include "retail/retailer_spec.h"

namespace k58 {

class ModelState;

class RetailModel : public QObject {
    Q_OBJECT
public:
    explicit RetailModel(ModelState& model);
    ~RetailModel() override;

    // ---- the preset list ----
    // The built-ins, then the user's presets ("Retailer presets.json", read once).
    const std::vector<RetailerSpec>& specList() const { return specs_; }
    // Replaces the list and writes the user's presets.
    void setSpecList(std::vector<RetailerSpec> list);

    // ---- how the tools see a photo ----
    // The engine's render unless a test gave its own.
    PhotoRender photoRender() const;
    void setPhotoRender(PhotoRender render) { render_ = std::move(render); }
    // The photo's edit and look as a tool takes them: the live edit for the open photo, else
    // its stored edit (the default without one), and the look that edit names.
    SetPhoto photoJob(const QUrl& url) const;
    // The photos a tool works on: two or more selected, those in strip order; else the strip.
    std::vector<QUrl> toolPhotos() const;

    // ---- the retail export ----
    // Commits the open edit, copies every photo's edit and look and develops them off the
    // window's thread, one subfolder per preset; progress in retailProgress, a toast at the
    // start and at the end. Nothing for no photos or no presets; one export at a time.
    void exportForRetail(const std::vector<QUrl>& photos, const std::vector<RetailerSpec>& specs,
                         const std::filesystem::path& folder);
    // Stops the running export after the file being written; what was written stays.
    void cancelRetail();
    // Transparent cutouts of `photos` (none: the open photo, or the selection when two or more
    // are selected), clips left out, with the first transparent preset, into a folder the
    // window asks for. Silent when there is nothing to do.
    void exportCutouts(const std::optional<std::vector<QUrl>>& photos = std::nullopt);
    // The folder panel of exportCutouts (the window installs it); none: cancelled.
    std::function<std::optional<std::filesystem::path>(const std::string& message)> cutoutFolderPanel;
    // Shows the finished export folder (none in a private support folder's run).
    std::function<void(const std::filesystem::path& folder)> revealFolder;

    // ---- the set consistency check and matching ----
    const std::vector<ConsistencyResult>& consistency() const { return consistency_; }
    const std::optional<SetMeasure>& consistencyReference() const { return reference_; }
    // The photo the set is measured against: chosen once, when a check starts afresh (the
    // open photo, if it is one of the set), and kept by Check Again and matching; none
    // for the set's middle.
    const std::optional<QUrl>& consistencyReferencePhoto() const { return referencePhoto_; }
    // Measures the set (toolPhotos, clips left out) against the open photo or the set's
    // middle; opens the consistency sheet. "Open a set of photos first." below two photos.
    void checkConsistency();
    // The same check against the reference chosen before (the set's middle when that photo
    // is no longer in the set).
    void checkAgain();
    // Moves the photos' exposure and white balance toward the reference, saves the edits as
    // one step of the library's undo ("Match Set", every photo put back by one Undo, each
    // photo's History naming it), then checks again against the same reference.
    void fixConsistency(const std::vector<QUrl>& photos);
    // Stops the running check or matching; nothing is published or saved.
    void cancelConsistency();

    // ---- lint ----
    const std::vector<LintCandidate>& lintCandidates() const { return lint_; }
    // The photo the candidates were found on.
    const std::optional<QUrl>& lintPhoto() const { return lintPhoto_; }
    // Searches the open photo (not a clip) off the window's thread; opens the lint sheet.
    void findLint();
    void setAccepted(const Uuid& id, bool accepted);
    void untickAll();
    // Heals the approved candidates on the open photo as one undo step ("Healed N specks");
    // nothing when none is approved, no proxy is there or another photo is open now.
    void fixLint(const std::vector<LintCandidate>& approved);

    // ---- finished pictures ----
    // Puts new files right after `source` in the strip (in the order given) and opens the
    // first.
    void addFinished(const std::vector<QUrl>& files, const QUrl& source);

Q_SIGNALS:
    // The preset list, the consistency results or the lint candidates changed.
    void changed();

private:
    ModelState& m_;
    std::vector<RetailerSpec> specs_;
    PhotoRender render_;
    std::shared_ptr<std::stop_source> retailStop_, consistencyStop_, lintStop_;
    std::uint64_t retailRun_ = 0, consistencyRun_ = 0, lintRun_ = 0;
    void runCheck(const std::optional<QUrl>& chosen);
    // Begins a consistency check or match with a fresh stop source; its number.
    std::uint64_t startConsistencyRun();
    // Posts the run's progress while it is the current one.
    std::function<void(int, int)> consistencyProgress(std::uint64_t run);
    // Whether `run` is still the model's current one; if so it ends there (its stop source
    // dropped, the progress taken down).
    static bool endConsistencyRun(ModelState& model, std::uint64_t run);
    std::vector<ConsistencyResult> consistency_;
    std::optional<SetMeasure> reference_;
    std::optional<QUrl> chosenReference_, referencePhoto_;
    std::vector<LintCandidate> lint_;
    std::optional<QUrl> lintPhoto_;
};

// The window model's retail tools, made with it (ModelState owns them).
RetailModel& retailModel(ModelState& model);

}  // namespace k58
