#pragma once
// What the other features and views ask of export, without the export model's table: an edit to
// that state then recompiles only the export's own files and the views that show it.
#include <QMetaObject>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "engine/export_metadata.h"
#include "export/export_preset.h"
#include "model/feature_calls.h"
#include "model/model_row_fwd.h"
#include "model/model_types.h"

class QObject;

namespace k58 {
class DefaultsStore;
class ExportQueue;
struct ExportJob;
struct ExportOptions;
struct PresentedRow;
}  // namespace k58

// The rows here, each X(name, setter, type) as the export's table has them.
#define K58_EXPORT_CALL_ROWS(X)                                       \
    X(exportRequest, setExportRequest, std::optional<ExportRequest>) \
    X(exportJobs, setExportJobs, std::vector<ExportJob>)             \
    X(exportPresets, setExportPresets, std::vector<ExportPreset>)    \
    X(exportProgress, setExportProgress, std::optional<Progress>)    \
    X(showingQueue, setShowingQueue, bool)                           \
    X(lastClientPicks, setLastClientPicks, std::optional<std::string>) \
    X(lastDelivery, setLastDelivery, std::optional<QUrl>)

namespace k58::export_calls {

K58_EXPORT_CALL_ROWS(K58_CALL_DECLARE)

// Runs `then` with the row after every write of an observed row of the export's, while
// `context` lives.
QMetaObject::Connection onChanged(ModelState& model, QObject* context, std::function<void(ModelRow)> then);
// The export sheet's row, as the sheet presenter reads it.
PresentedRow presentedRequest();
// Appends the export sheet and whether it is up.
void sheetFlags(const ModelState& model, SheetFlags& out);

// The export model's operations (ExportModel says what each does).
std::optional<Uuid> enqueueExport(ModelState& model, const std::vector<QUrl>& urls, const std::vector<ExportOutput>& outputs,
                                  const std::string& title, const std::optional<std::filesystem::path>& folder);
void exportPhotos(ModelState& model, const std::vector<QUrl>& urls, const ExportOptions& options,
                  const std::optional<std::filesystem::path>& folder);
void saveExportPreset(ModelState& model, const std::string& name, const std::vector<ExportOutput>& outputs);
void cancelExport(ModelState& model, const Uuid& job);
void clearFinishedExports(ModelState& model);
std::optional<ExportMetadata> exportMetadata(const ModelState& model, const QUrl& url);
ExportQueue& exportQueue(ModelState& model);
ExportOptions loadDefaultExportOptions(const DefaultsStore& defaults);
void saveDefaultExportOptions(DefaultsStore& defaults, const ExportOptions& options);
void pasteClientPicks(ModelState& model, const std::optional<std::string>& text = std::nullopt);
std::vector<QUrl> deliveryTargets(const ModelState& model);
void deliver(ModelState& model, const std::vector<QUrl>& urls, const ExportPreset& preset, const std::string& client,
             const std::string& note, bool zip, const std::filesystem::path& to);
// What the window sets: the export folder's question and showing written files.
std::function<std::optional<std::filesystem::path>(const ExportDestinationRequest&)>& chooseExportDestination(ModelState& model);
std::function<void(const std::vector<std::filesystem::path>&)>& revealFiles(ModelState& model);

}  // namespace k58::export_calls
