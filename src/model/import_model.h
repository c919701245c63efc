#pragma once
// Import, import rules and watched folders.
// Owned by the window's model (ModelState::importModel()); its observed state lives in the model's
// table, so views read that and call the operations here.
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "model/app_model_state.h"

namespace k58 {

struct ImportCopies;
struct ImportSettings;
struct RuleSources;
class ModelState;

class ImportModel {
public:
    explicit ImportModel(ModelState& model);
    ~ImportModel();
    ImportModel(const ImportModel&) = delete;
    ImportModel& operator=(const ImportModel&) = delete;

    // ---- the strip's and the grid's thumbnails (thumb_pump.cpp) ----
    void stopWatching();

    // ---- import (import.cpp) ----
    // Saves the settings, plans against the catalogue's signatures and copies on a worker,
    // publishing importProgress; false when nothing was started (the toast says why, or an
    // import is already running). The finish records the import, gives the photos the
    // settings' look and preset and the rules, shows the last import and reports.
    // `finished`, when given, is called once the import has let go of the files (copied,
    // failed or stopped); not when nothing was started.
    bool runImport(const std::vector<std::filesystem::path>& files, const ImportSettings& settings,
                   std::function<void()> finished = {});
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

private:
    // The model and its working parts reach the fields below.
    friend class ModelState;
    friend class AppModel;
    friend struct ModelParts;
    ModelState& m_;
    RuleSources ruleSources() const;
    void finishImport(ImportCopies copies, const ImportSettings& settings, int duplicates);
    std::function<void()> importFinished_;
    std::shared_ptr<std::stop_source> importStop_;
    std::unique_ptr<QObject> watcher_;
};

}  // namespace k58
