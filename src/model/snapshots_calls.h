#pragma once
// What the other features and views ask of the snapshots, the history, compare and the camera
// matches, without their model's table: an edit to that state then recompiles only their own
// files and the views that show them.
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "model/model_row_fwd.h"
#include "platform/uuid.h"

class QUrl;

namespace k58 {
struct CameraMatch;
struct GradeSnapshot;
struct HistoryStep;
struct MatchSession;
struct PresentedRow;
}  // namespace k58

namespace k58::snapshots_calls {

// Keeps the edit as an automatic snapshot "Before " + `before` (SnapshotsModel::autoSnapshot).
void autoSnapshot(ModelState& model, const std::string& before,
                  const std::optional<std::string>& kind = std::nullopt);
void refreshSnapshotThumbs(ModelState& model);
void setReference(ModelState& model, const std::optional<QUrl>& url);
void toggleSnapshots(ModelState& model);
void takeSnapshot(ModelState& model);
void renameSnapshot(ModelState& model, const GradeSnapshot& snapshot, const std::string& name);
// Draws the open photo's snapshot thumbnails again from nothing, when it has any.
void redrawSnapshotThumbs(ModelState& model);
// Forgets a mix in progress and the edit it started from, leaving the edit as it is.
void dropMix(ModelState& model);
// Closes the snapshot name editor, if open.
void stopRenamingSnapshot(ModelState& model);
// The snapshot whose name is being edited; null when none is.
const GradeSnapshot* renamingSnapshot(const ModelState& model);
// Opens the name editor on `snapshot`, or closes it.
void setRenamingSnapshot(ModelState& model, const std::optional<GradeSnapshot>& snapshot);
const std::vector<GradeSnapshot>& snapshots(const ModelState& model);
ModelRow snapshotsRow();
void setSnapshots(ModelState& model, const std::vector<GradeSnapshot>& snapshots);
// The snapshot being mixed into the edit, and whether the mix is limited to some groups.
const std::optional<GradeSnapshot>& mixing(const ModelState& model);
bool mixesSomeGroups(const ModelState& model);
void setCompareSnapshot(ModelState& model, const std::optional<Uuid>& id);
ModelRow renamingSnapshotRow();
// Opens the survey of the selected photos (SnapshotsModel::startSurvey).
void startSurvey(ModelState& model);
void endSurvey(ModelState& model);
const std::vector<CameraMatch>& cameraMatchList(const ModelState& model);
void setCameraMatchList(ModelState& model, const std::vector<CameraMatch>& matches);
ModelRow cameraMatchListRow();
// Whether the camera matches are being learned, and its row.
bool matchingCameras(const ModelState& model);
ModelRow matchingCamerasRow();
std::vector<HistoryStep> historySteps(const ModelState& model);
void jumpToHistory(ModelState& model, int index);
void pinHistory(ModelState& model, int index);
std::set<int> pinnedHistorySteps(const ModelState& model);
// Appends the snapshots' sheets and whether each is up.
void sheetFlags(const ModelState& model, SheetFlags& out);
// Whether a match session runs, and its row.
bool matchSessionOpen(const ModelState& model);
const std::optional<MatchSession>& matchSession(const ModelState& model);
void setMatchSession(ModelState& model, const std::optional<MatchSession>& session);
ModelRow matchSessionRow();

// The row of that name as the sheet presenter reads it; throws std::invalid_argument for a
// name that raises none of the snapshots' sheets.
PresentedRow presented(std::string_view name);

}  // namespace k58::snapshots_calls
