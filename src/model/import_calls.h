#pragma once
// What the other features and views ask of import and the watched folder, without the import
// model's table: an edit to that state then recompiles only the import's own files and the
// views that show it.
#include <QMetaObject>
#include <QUrl>

#include <filesystem>
#include <functional>
#include <optional>
#include <vector>

#include "import/import_rules.h"
#include "model/feature_calls.h"
#include "model/model_row_fwd.h"
#include "model/model_types.h"

class QObject;

namespace k58 {
struct ImportSettings;
struct PresentedRow;
}  // namespace k58

// The rows here, each X(name, setter, type) as the import's table has them.
#define K58_IMPORT_CALL_ROWS(X)                                    \
    X(importing, setImporting, bool)                              \
    X(importProgress, setImportProgress, std::optional<Progress>) \
    X(watchedFolder, setWatchedFolder, std::optional<QUrl>)       \
    X(watchApplyEdit, setWatchApplyEdit, bool)                    \
    X(watchFollow, setWatchFollow, bool)                          \
    X(importRules, setImportRules, std::vector<ImportRule>)

namespace k58::import_calls {

K58_IMPORT_CALL_ROWS(K58_CALL_DECLARE)

// Runs `then` with the row after every write of an observed row of the import's, while
// `context` lives.
QMetaObject::Connection onChanged(ModelState& model, QObject* context, std::function<void(ModelRow)> then);
// The import sheet's row, as the sheet presenter reads it.
PresentedRow presentedImporting();
// Appends the import sheet and whether it is up.
void sheetFlags(const ModelState& model, SheetFlags& out);

// The import model's operations (ImportModel says what each does).
bool runImport(ModelState& model, const std::vector<std::filesystem::path>& files, const ImportSettings& settings,
               std::function<void()> finished = {});
int applyImportRules(ModelState& model, const std::vector<QUrl>& urls);
void saveImportRules(ModelState& model);
void watchFolder(ModelState& model);
void startWatching(ModelState& model, const std::optional<QUrl>& folder);
// What the window sets: the question for the folder to watch.
std::function<std::optional<QUrl>()>& watchFolderPanel(ModelState& model);

}  // namespace k58::import_calls
