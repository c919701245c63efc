#pragma once
// What the other features and views ask of export, without the export model's table: an edit to
// that state then recompiles only the export's own files and the views that show it.
#include <QMetaObject>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "export/export_job.h"
#include "export/export_preset.h"
#include "model/feature_calls.h"
#include "model/model_row.h"
#include "model/model_types.h"

class QObject;

namespace k58 {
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

}  // namespace k58::export_calls
