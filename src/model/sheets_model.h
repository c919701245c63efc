#pragma once
// Which of the window's sheets and panels are shown: one flag a sheet, true while it is up.
// Owned by the window's model (ModelState::sheetsModel()); it keeps the flags in its own table
// below and announces writes with `changed`, so the sheets and the commands that open them
// include this and the core (model_state.h) and nothing of the other features.
#include <QObject>

#include <cstdint>
#include <optional>
#include <string>

#include "model/feature_rows.h"

namespace k58 {

// The sheets' state: X(name, setter, type, initial, kind, handler), as feature_rows.h reads it.
#define K58_SHEETS_ROWS(X)                                                                      \
    X(showingPackSheet, setShowingPackSheet, bool, false, obs, no)                              \
    X(showingPromoSheet, setShowingPromoSheet, bool, false, obs, no)                            \
    X(showingCameraMatch, setShowingCameraMatch, bool, false, obs, no)                          \
    X(showingStressTest, setShowingStressTest, bool, false, obs, no)                            \
    X(showingVariations, setShowingVariations, bool, false, obs, no)                            \
    X(showingBlend, setShowingBlend, bool, false, obs, no)                                      \
    X(showingChartCalibration, setShowingChartCalibration, bool, false, obs, no)                \
    X(showingCameraLUTs, setShowingCameraLUTs, bool, false, obs, no)                            \
    X(showingLensProfile, setShowingLensProfile, bool, false, obs, no)                          \
    X(showingPhotosLibrary, setShowingPhotosLibrary, bool, false, obs, no)                      \
    X(showingMissingFolders, setShowingMissingFolders, bool, false, obs, no)                    \
    X(showingImportRules, setShowingImportRules, bool, false, obs, no)                          \
    X(showingDeliver, setShowingDeliver, bool, false, obs, no)                                  \
    X(showingPrint, setShowingPrint, bool, false, obs, no)                                      \
    X(showingCamera, setShowingCamera, bool, false, obs, no)                                    \
    X(showingShotList, setShowingShotList, bool, false, obs, no)                                \
    X(showingSets, setShowingSets, bool, false, obs, no)                                        \
    X(showingRetail, setShowingRetail, bool, false, obs, no)                                    \
    X(showingConsistency, setShowingConsistency, bool, false, obs, no)                          \
    X(showingLint, setShowingLint, bool, false, obs, no)                                        \
    X(showingGhost, setShowingGhost, bool, false, obs, no)                                      \
    X(showingColourways, setShowingColourways, bool, false, obs, no)                            \
    X(showingProject, setShowingProject, bool, false, obs, no)                                  \
    X(showingNewProject, setShowingNewProject, bool, false, obs, no)                            \
    X(namingForProject, setNamingForProject, std::optional<std::string>, std::nullopt, obs, no) \
    X(showingAutomation, setShowingAutomation, bool, false, obs, no)                            \
    X(showingWhatsNew, setShowingWhatsNew, bool, false, obs, no)                                \
    X(showingPalette, setShowingPalette, bool, false, obs, no)                                  \
    X(showingHistory, setShowingHistory, bool, false, obs, no)                                  \
    X(showingShortcuts, setShowingShortcuts, bool, false, obs, no)

K58_FEATURE_STATE(SheetsProp, SheetsState, K58_SHEETS_ROWS)

class SheetsModel : public QObject {
    Q_OBJECT

public:
    SheetsModel() = default;
    SheetsModel(const SheetsModel&) = delete;
    SheetsModel& operator=(const SheetsModel&) = delete;

    K58_FEATURE_ROWS_OPENING(Sheets, K58_SHEETS_ROWS)

Q_SIGNALS:
    // Every write of a flag.
    void changed(SheetsProp prop);

private:
    SheetsState state_;
};

class ModelState;

namespace core_calls {
// The core's SheetsModel (ModelState::sheetsModel), for a view that holds only the core.
SheetsModel& sheetsModel(const ModelState& model);
}  // namespace core_calls

}  // namespace k58
