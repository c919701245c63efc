// The generated setters of the snapshots' state.
#include "model/snapshots_model.h"
#include "model/snapshots_calls.h"

#include "model/presented_row.h"
#include "model/model_row_type.h"

#include <stdexcept>

namespace k58 {

// Puts the class name in front of a row's columns and passes them on as they stand; variadic, so
// it need not know how many there are.
#define K58_SNAPSHOTS_SETTER(...) K58_ROW_SETTER(SnapshotsModel, __VA_ARGS__)
// Expands to one setter for each row of the table, so a new row needs no setter written by hand
// here.
K58_SNAPSHOTS_ROWS(K58_SNAPSHOTS_SETTER)
#undef K58_SNAPSHOTS_SETTER

SnapshotsModel::SnapshotsModel(ModelState& model) : m_(model) {}

SnapshotsModel::~SnapshotsModel() = default;

namespace snapshots_calls {

// Without a `kind` the model falls back on `before`.
void autoSnapshot(ModelState& model, const std::string& before, const std::optional<std::string>& kind) {
    core_calls::snapshotsModel(model).autoSnapshot(before, kind);
}
void refreshSnapshotThumbs(ModelState& model) { core_calls::snapshotsModel(model).refreshSnapshotThumbs(); }
void setReference(ModelState& model, const std::optional<QUrl>& url) { core_calls::snapshotsModel(model).setReference(url); }
void toggleSnapshots(ModelState& model) { core_calls::snapshotsModel(model).toggleSnapshots(); }
void takeSnapshot(ModelState& model) { core_calls::snapshotsModel(model).takeSnapshot(); }
void renameSnapshot(ModelState& model, const GradeSnapshot& snapshot, const std::string& name) {
    core_calls::snapshotsModel(model).renameSnapshot(snapshot, name);
}
// A refresh skips snapshots that have a picture, so the map is emptied first to make it render
// them all. Without snapshots it returns early, and the tile of the current edit is not drawn
// either.
void redrawSnapshotThumbs(ModelState& model) {
    SnapshotsModel& snapshots = core_calls::snapshotsModel(model);
    if (snapshots.snapshots().empty()) return;
    snapshots.setSnapshotThumbs({});
    snapshots.refreshSnapshotThumbs();
}
// Neither commits, as `endMix` does, nor puts the base back, as `cancelMix` does.
void dropMix(ModelState& model) {
    core_calls::snapshotsModel(model).setMixing(std::nullopt);
    core_calls::snapshotsModel(model).setMixBase(std::nullopt);
}
void startSurvey(ModelState& model) { core_calls::snapshotsModel(model).startSurvey(); }
void endSurvey(ModelState& model) { core_calls::snapshotsModel(model).endSurvey(); }
const std::vector<CameraMatch>& cameraMatchList(const ModelState& model) {
    return core_calls::snapshotsModel(model).cameraMatchList();
}
// The row functions turn a property into a `ModelRow`, so callers can name the row without seeing
// `SnapshotsProp`.
ModelRow cameraMatchListRow() { return SnapshotsProp::cameraMatchList; }
bool matchingCameras(const ModelState& model) { return core_calls::snapshotsModel(model).matchingCameras(); }
ModelRow matchingCamerasRow() { return SnapshotsProp::matchingCameras; }
std::vector<HistoryStep> historySteps(const ModelState& model) { return core_calls::snapshotsModel(model).historySteps(); }
void jumpToHistory(ModelState& model, int index) { core_calls::snapshotsModel(model).jumpToHistory(index); }
void pinHistory(ModelState& model, int index) { core_calls::snapshotsModel(model).pinHistory(index); }
std::set<int> pinnedHistorySteps(const ModelState& model) { return core_calls::snapshotsModel(model).pinnedHistorySteps(); }
// Appends without clearing, so several features can fill one list. The name must stay the one
// `presented` answers to.
void sheetFlags(const ModelState& model, SheetFlags& out) {
    out.push_back({"renamingSnapshot", core_calls::snapshotsModel(model).renamingSnapshot().has_value()});
}
// A plain bool, for callers that know `MatchSession` only by its forward declaration and could not
// look into the optional.
bool matchSessionOpen(const ModelState& model) { return core_calls::snapshotsModel(model).matchSession().has_value(); }
ModelRow matchSessionRow() { return SnapshotsProp::matchSession; }

// Points into the model's own state and not to a copy: read it before the name editor closes or
// moves to another snapshot.
const GradeSnapshot* renamingSnapshot(const ModelState& model) {
    const auto& snapshot = core_calls::snapshotsModel(model).renamingSnapshot();
    return snapshot ? &*snapshot : nullptr;
}
PresentedRow presented(std::string_view name) {
#define K58_SNAPSHOTS(m) core_calls::snapshotsModel(m)
    // The last argument gives the id of the snapshot being renamed as the item's text. It reads
    // through the optional, so it needs one to be set.
    if (name == "renamingSnapshot")
        return K58_PRESENTED_ITEM(K58_SNAPSHOTS, SnapshotsProp, renamingSnapshot, setRenamingSnapshot,
                                  core_calls::snapshotsModel(m).renamingSnapshot()->id.text());
#undef K58_SNAPSHOTS
    // A wrong name is an error of the caller and throws, rather than giving a row that would never
    // show a sheet.
    throw std::invalid_argument("no snapshots sheet row " + std::string(name));
}
ModelRow renamingSnapshotRow() { return SnapshotsProp::renamingSnapshot; }
void setRenamingSnapshot(ModelState& model, const std::optional<GradeSnapshot>& snapshot) {
    core_calls::snapshotsModel(model).setRenamingSnapshot(snapshot);
}
// The model's list itself: setting the snapshots replaces its elements, so copy one to keep it
// past such a call.
const std::vector<GradeSnapshot>& snapshots(const ModelState& model) { return core_calls::snapshotsModel(model).snapshots(); }
ModelRow snapshotsRow() { return SnapshotsProp::snapshots; }
void setSnapshots(ModelState& model, const std::vector<GradeSnapshot>& snapshots) {
    core_calls::snapshotsModel(model).setSnapshots(snapshots);
}
const std::optional<GradeSnapshot>& mixing(const ModelState& model) { return core_calls::snapshotsModel(model).mixing(); }
// No group set means the whole grade is mixed. Any set counts as a limit, for instance one holding
// just the crop.
bool mixesSomeGroups(const ModelState& model) { return core_calls::snapshotsModel(model).mixGroups().has_value(); }
// Sets the snapshot outright, whereas `SnapshotsModel::compare` turns compare off when asked for
// the same one twice.
void setCompareSnapshot(ModelState& model, const std::optional<Uuid>& id) { core_calls::snapshotsModel(model).setCompareSnapshot(id); }
void setCameraMatchList(ModelState& model, const std::vector<CameraMatch>& matches) {
    core_calls::snapshotsModel(model).setCameraMatchList(matches);
}
const std::optional<MatchSession>& matchSession(const ModelState& model) { return core_calls::snapshotsModel(model).matchSession(); }
void setMatchSession(ModelState& model, const std::optional<MatchSession>& session) {
    core_calls::snapshotsModel(model).setMatchSession(session);
}
// Spares the caller the full `GradeSnapshot` type, which passing an empty optional to
// `setRenamingSnapshot` would need.
void stopRenamingSnapshot(ModelState& model) { core_calls::snapshotsModel(model).setRenamingSnapshot(std::nullopt); }

}  // namespace snapshots_calls

}  // namespace k58

#include "moc_snapshots_model.cpp"  // here, so the target's shared meta-object unit skips this header
