#pragma once
// Import, import rules and watched folders.
// Owned by the window's model (ModelState::importModel()); it keeps the import's and the watched
// folder's state in its own table below and announces writes with `changed`; views read it
// through import_calls.h.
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

#include "import/import_rules.h"
#include "model/feature_rows.h"
#include "model/model_types.h"
#include "platform/tasks.h"

namespace k58 {

struct ImportCopies;
struct ImportSettings;
struct RuleSources;
class ModelState;

// The import's state: X(name, setter, type, initial, kind, handler), as feature_rows.h reads it.
#define K58_IMPORT_ROWS(X)                                                                     \
    X(importing, setImporting, bool, false, obs, no)                                          \
    X(importProgress, setImportProgress, std::optional<Progress>, std::nullopt, obs, no)      \
    X(watchedFolder, setWatchedFolder, std::optional<QUrl>, std::nullopt, obs, no)            \
    X(watchApplyEdit, setWatchApplyEdit, bool, true, obs, no)                                 \
    X(watchFollow, setWatchFollow, bool, true, obs, no)                                       \
    X(importRules, setImportRules, std::vector<ImportRule>, {}, obs, no)

K58_FEATURE_STATE(ImportProp, ImportState, K58_IMPORT_ROWS)

class ImportModel : public QObject {
    Q_OBJECT

public:
    K58_FEATURE_MODEL(Import, K58_IMPORT_ROWS)

    // ---- the strip's and the grid's thumbnails (thumb_pump.cpp) ----
    void stopWatching();

    // ---- import (import.cpp) ----
    // Saves the settings, plans against the catalogue's signatures and copies on a worker,
    // publishing importProgress; false when nothing was started (the toast says why, or an
    // import is already running). The finish records the import, gives the photos the
    // settings' look and preset and the rules, shows the last import and reports.
    // `finished`, when given, is called once the import has let go of the files (copied,
    // failed or stopped); not when nothing was started. A `note` ends the import's toast
    // ("Imported 2 files; NOTE"), so whoever handed the files over need not show a second.
    bool runImport(const std::vector<std::filesystem::path>& files, const ImportSettings& settings,
                   std::function<void()> finished = {}, std::string note = {});
    // Stops the running import after the file being copied (which is left out).
    void cancelImport();
    // Applies the enabled import rules; the number of photos a rule matched. The marks they
    // give are one library undo step.
    int applyImportRules(const std::vector<QUrl>& urls);
    void saveImportRules();

    // ---- watched folders (watch.cpp) ----
    // Asks for a folder (watchFolderPanel), opens it and watches it.
    void watchFolder();
    // Stops the current watch, then watches `folder`; none only stops.
    void startWatching(const std::optional<QUrl>& folder);
    // Brings the photos that arrived in the watched folder into the strip.
    void checkWatchedFolder();
    static constexpr Millis watchDelay{700};
    // Set by the window: asks for the folder to watch.
    std::function<std::optional<QUrl>()> watchFolderPanel;

Q_SIGNALS:
    // Every write of an observed row.
    void changed(ImportProp prop);

private:
    // The model and its working parts reach the fields below.
    friend class ModelState;
    friend class AppModel;
    friend struct ModelParts;
    ModelState& m_;
    RuleSources ruleSources() const;
    void finishImport(ImportCopies copies, const ImportSettings& settings, int duplicates, const std::string& note);
    std::function<void()> importFinished_;
    std::shared_ptr<std::stop_source> importStop_;
    std::unique_ptr<QObject> watcher_;
    ImportState state_;
};

namespace core_calls {
// The core's ImportModel (ModelState::importModel), for a view that holds only the core.
ImportModel& importModel(const ModelState& model);
}  // namespace core_calls

}  // namespace k58
