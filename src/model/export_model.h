#pragma once
// Export, export presets, client picks and delivery.
// Owned by the window's model (ModelState::exportModel()); it keeps the export's state in its own
// table below and announces writes with `changed`; views read it through export_calls.h.
#include <QObject>
#include <QUrl>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "edit/edit_settings.h"
#include "engine/export_metadata.h"
#include "export/export_job.h"
#include "export/export_preset.h"
#include "model/feature_rows.h"
#include "model/model_types.h"
#include "model/export_model.h"

namespace k58 {

class ExportQueue;
class DefaultsStore;
class ModelState;

// The export's state: X(name, setter, type, initial, kind, handler), as feature_rows.h reads it.
#define K58_EXPORT_ROWS(X)                                                                          \
    X(exportRequest, setExportRequest, std::optional<ExportRequest>, std::nullopt, obs, no)        \
    X(exportRunning, setExportRunning, bool, false, plain, no)                                     \
    X(exportJobs, setExportJobs, std::vector<ExportJob>, {}, obs, no)                              \
    X(exportPresets, setExportPresets, std::vector<ExportPreset>, {}, obs, no)                     \
    X(exportProgress, setExportProgress, std::optional<Progress>, std::nullopt, obs, no)           \
    X(showingQueue, setShowingQueue, bool, false, obs, no)                                         \
    X(lastClientPicks, setLastClientPicks, std::optional<std::string>, std::nullopt, obs, no)      \
    X(lastDelivery, setLastDelivery, std::optional<QUrl>, std::nullopt, obs, no)

K58_FEATURE_STATE(ExportProp, ExportState, K58_EXPORT_ROWS)

class ExportModel : public QObject {
    Q_OBJECT

public:
    K58_FEATURE_MODEL(Export, K58_EXPORT_ROWS)

    // ---- export (export.cpp) ----
    // Queues one job of photos × outputs, fixed now, into `folder`, or where
    // chooseExportDestination answers (none: no job). Offline photos are left out with a toast.
    std::optional<Uuid> enqueueExport(const std::vector<QUrl>& urls, const std::vector<ExportOutput>& outputs,
                                      const std::string& title, const std::optional<std::filesystem::path>& folder);
    // One output of the options; their suffix after the name.
    void exportPhotos(const std::vector<QUrl>& urls, const ExportOptions& options,
                      const std::optional<std::filesystem::path>& folder);
    // Adds a preset of the user's with these outputs, its name trimmed (a blank one adds
    // nothing; names may repeat), and stores the user's presets.
    void saveExportPreset(const std::string& name, const std::vector<ExportOutput>& outputs);
    void cancelExport(const Uuid& job);
    void clearFinishedExports();
    // Shows the queue's jobs and the print model's proof jobs after them.
    void republishJobs();
    std::string exportName(const QUrl& url, const ExportOutput& output, int index) const;
    std::optional<ExportMetadata> exportMetadata(const QUrl& url) const;
    ExportQueue& exportQueue();
    static std::filesystem::path uniqueURL(const std::filesystem::path& file);
    static ExportOptions loadDefaultExportOptions(const DefaultsStore& defaults);
    static void saveDefaultExportOptions(DefaultsStore& defaults, const ExportOptions& options);
    // Set by the window: asks for the export folder, or for the one file when `singleFile`.
    std::function<std::optional<std::filesystem::path>(const ExportDestinationRequest&)> chooseExportDestination;
    // Set by the window: shows written files in the file manager.
    std::function<void(const std::vector<std::filesystem::path>&)> revealFiles;

    // ---- client picks and delivery (delivery.cpp) ----
    // Flags the photos shown that the pasted names match (the clipboard's text without one)
    // and gathers them in "Client picks – TITLE", as one library step; then shows them.
    void pasteClientPicks(const std::optional<std::string>& text = std::nullopt);
    // The selected photos when two or more are selected, else the picks shown; strip order.
    std::vector<QUrl> deliveryTargets() const;
    // Makes the client's dated folder in `to` and queues the export of the photos into it
    // with the preset; the job's end writes the note, zips and reports (finishDelivery).
    void deliver(const std::vector<QUrl>& urls, const ExportPreset& preset, const std::string& client,
                 const std::string& note, bool zip, const std::filesystem::path& to);
    // The end of a job that is a delivery; false when it is an ordinary export.
    bool finishDelivery(const ExportJob& job);
    const std::map<Uuid, PendingDelivery>& pendingDeliveries() const { return pendingDeliveries_; }

Q_SIGNALS:
    // Every write of an observed row.
    void changed(ExportProp prop);

private:
    // The model and its working parts reach the fields below.
    friend class ModelState;
    friend class AppModel;
    friend struct ModelParts;
    ModelState& m_;
    EditSettings editForExport(const QUrl& url) const;
    void publishExports();
    void exportJobFinished(const ExportJob& job);
    std::unique_ptr<ExportQueue> exportQueue_;
    std::map<Uuid, PendingDelivery> pendingDeliveries_;
    ExportState state_;
};

namespace core_calls {
// The core's ExportModel (ModelState::exportModel), for a view that holds only the core.
ExportModel& exportModel(const ModelState& model);
}  // namespace core_calls

}  // namespace k58
