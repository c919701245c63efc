#pragma once
// Printing, client proofs (contact sheets and web galleries) and soft proofing.
// Owned by the window's model (ModelState::printModel()); its observed state (`proofing`,
// `proof`, `printing`, `proofSheet`) lives in the studio model's table and `showingPrint` in
// the sheets model's, so views read those and call the operations here. The window sets the panels it asks with.
#include <QObject>

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "model/model_part.h"
#include "model/model_types.h"
#include "platform/tasks.h"
#include "print/client_proof.h"
#include "print/print_layout.h"
#include "print/printer_profiles.h"
#include "print/proof_settings.h"

class QPrinter;

namespace k58 {

class ModelState;
struct ExportJob;

class PrintModel : public QObject {
    Q_OBJECT
public:
    K58_MODEL_PART(PrintModel)

    // ---- printing ----
    // The selected stills when two or more are selected, else the open photo; strip order.
    std::vector<QUrl> printTargets() const;
    // The printer every job copies its paper from: the page setup chosen stays for the run.
    QPrinter& printer();
    // The whole sheet of paper of the printer, in points.
    Size paperSize();
    // The part of it the printer can print on, in points from the paper's top left: where a
    // job lays its cells out.
    Rect printableArea();
    // The caption a target is printed with: its file name and its edit's look.
    std::string printCaptionOf(const QUrl& photo) const;
    // Saves the layout, renders the targets off the main thread (progress in `printing`),
    // then asks with printPanel (none: no panel) or writes `toPDF` without one, and prints off
    // the main thread. One job at a time; nothing rendered prints nothing, and says so.
    void printPhotos(const PrintLayout& layout, const std::optional<std::filesystem::path>& toPDF = std::nullopt);
    // Stops the job being prepared; nothing is printed.
    void cancelPrint();
    // Whether a job is being prepared or sent (the printer is in use).
    bool printBusy() const { return printRun_ != 0; }
    // Set by the window: the print dialog on the printer; false when cancelled.
    std::function<bool(QPrinter&)> printPanel;
    // Set by the window: the page setup dialog on the printer.
    std::function<void(QPrinter&)> pageSetupPanel;
    void pageSetup();

    // ---- client proofs ----
    std::vector<QUrl> proofURLs() const;
    // The items of the photos: the live edit of the open photo, the stored one (or the
    // defaults) of the others, their looks and ratings.
    std::vector<ProofItem> proofItems(const std::vector<QUrl>& urls) const;
    // The title a proof sheet proposes: what the library shows, else "Contact sheet".
    std::string proposedProofTitle() const;
    // Asks where (chooseProofDestination), then writes the proof off the main thread as a job
    // of the export queue, with progress; cancelling the job stops it and removes what it wrote.
    void makeProof(ProofKind kind, const ProofOptions& options);
    // Stops a running proof; false when `job` is not one.
    bool cancelProof(const Uuid& job);
    // The proofs' jobs, shown in the export queue after its own.
    const std::vector<ExportJob>& proofJobs() const { return proofJobs_; }
    void clearFinishedProofs();
    // Set by the window: the PDF file (contact sheet) or the gallery folder; none: cancelled.
    std::function<std::optional<std::filesystem::path>(ProofKind kind, const std::string& proposedName)>
        chooseProofDestination;

    // ---- soft proofing ----
    // The printer profiles to choose from as last listed (none before the first listing, which
    // asking starts). Profiles are read off the window's thread: a file that blocks or a slow
    // disk never holds the window.
    const std::vector<SoftProof::Profile>& profiles();
    // Lists them again on a worker; profilesChanged() when the list is in.
    void refreshProfiles();
    // What reading the chosen profile (`proof.profilePath`) gave; none while it is being read
    // or when no profile is chosen. Asking starts the reading for a path not read yet;
    // profilesChanged() when it is done.
    const SoftProof::ProfileCheck* chosenProfile();
    // Forgets what was read, so the next ask reads the chosen file again (the file may have
    // changed since: a sheet that opens asks afresh).
    void recheckChosenProfile();
    // Replaces the settings and stores them under "proof.settings".
    void changeProof(const ProofSettings& settings);
    // Turns soft proofing on or off (the first listed profile when none is usable).
    void toggleProof();
    // Asks for a profile file (chooseProfileFile), adds and chooses it.
    void addProofProfile();
    void addProofProfile(const std::filesystem::path& file);
    // Asks where (choosePrintFile), then writes the open photo converted for the profile.
    void exportForPrint();
    std::function<std::optional<std::filesystem::path>(const std::string& message)> chooseProfileFile;
    std::function<std::optional<std::filesystem::path>(const std::string& proposedName, const std::string& message)>
        choosePrintFile;

Q_SIGNALS:
    // The profile list or what the chosen profile is has been read.
    void profilesChanged();

private:
    friend class ModelState;
    friend class AppModel;
    ModelState& m_;
    void reveal(const std::filesystem::path& file);
    void publishJobs();
    void updateJob(const Uuid& id, const std::function<void(ExportJob&)>& change);
    std::shared_ptr<QPrinter> printer_;
    std::vector<ExportJob> proofJobs_;
    std::shared_ptr<std::stop_source> printStop_;
    std::uint64_t printRun_ = 0, printRuns_ = 0;
    std::map<Uuid, std::shared_ptr<std::stop_source>> proofStops_;
    std::vector<SoftProof::Profile> profiles_;
    bool listed_ = false, listing_ = false, listAgain_ = false;
    std::optional<std::pair<std::string, SoftProof::ProfileCheck>> chosen_;
    std::optional<std::string> checking_;
    std::uint64_t checkRun_ = 0;
};

namespace core_calls {
// The core's PrintModel (ModelState::printModel), for a view that holds only the core.
PrintModel& printModel(const ModelState& model);
}  // namespace core_calls

}  // namespace k58
