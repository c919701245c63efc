// The generated setters of the snapshots' state.
#include "model/snapshots_model.h"
#include "model/snapshots_calls.h"
#include "model/model_state.h"

#include "model/presented_row.h"

#include <stdexcept>

namespace k58 {

#define K58_SNAPSHOTS_SETTER(...) K58_ROW_SETTER(SnapshotsModel, __VA_ARGS__)
K58_SNAPSHOTS_ROWS(K58_SNAPSHOTS_SETTER)
#undef K58_SNAPSHOTS_SETTER

SnapshotsModel::SnapshotsModel(ModelState& model) : m_(model) {}

SnapshotsModel::~SnapshotsModel() = default;

namespace snapshots_calls {

void autoSnapshot(ModelState& model, const std::string& before, const std::optional<std::string>& kind) {
    model.snapshotsModel().autoSnapshot(before, kind);
}
void refreshSnapshotThumbs(ModelState& model) { model.snapshotsModel().refreshSnapshotThumbs(); }
void setReference(ModelState& model, const std::optional<QUrl>& url) { model.snapshotsModel().setReference(url); }
void toggleSnapshots(ModelState& model) { model.snapshotsModel().toggleSnapshots(); }
void takeSnapshot(ModelState& model) { model.snapshotsModel().takeSnapshot(); }
void startSurvey(ModelState& model) { model.snapshotsModel().startSurvey(); }
const std::vector<CameraMatch>& cameraMatchList(const ModelState& model) {
    return model.snapshotsModel().cameraMatchList();
}
ModelRow cameraMatchListRow() { return SnapshotsProp::cameraMatchList; }
std::vector<HistoryStep> historySteps(const ModelState& model) { return model.snapshotsModel().historySteps(); }
void jumpToHistory(ModelState& model, int index) { model.snapshotsModel().jumpToHistory(index); }
void sheetFlags(const ModelState& model, SheetFlags& out) {
    out.push_back({"renamingSnapshot", model.snapshotsModel().renamingSnapshot().has_value()});
}
bool matchSessionOpen(const ModelState& model) { return model.snapshotsModel().matchSession().has_value(); }
ModelRow matchSessionRow() { return SnapshotsProp::matchSession; }

const GradeSnapshot* renamingSnapshot(const ModelState& model) {
    const auto& snapshot = model.snapshotsModel().renamingSnapshot();
    return snapshot ? &*snapshot : nullptr;
}
PresentedRow presented(std::string_view name) {
#define K58_SNAPSHOTS(m) m.snapshotsModel()
    if (name == "renamingSnapshot")
        return K58_PRESENTED_ITEM(K58_SNAPSHOTS, SnapshotsProp, renamingSnapshot, setRenamingSnapshot,
                                  m.snapshotsModel().renamingSnapshot()->id.text());
#undef K58_SNAPSHOTS
    throw std::invalid_argument("no snapshots sheet row " + std::string(name));
}
ModelRow renamingSnapshotRow() { return SnapshotsProp::renamingSnapshot; }
void setRenamingSnapshot(ModelState& model, const std::optional<GradeSnapshot>& snapshot) {
    model.snapshotsModel().setRenamingSnapshot(snapshot);
}
const std::vector<GradeSnapshot>& snapshots(const ModelState& model) { return model.snapshotsModel().snapshots(); }
ModelRow snapshotsRow() { return SnapshotsProp::snapshots; }
void setSnapshots(ModelState& model, const std::vector<GradeSnapshot>& snapshots) {
    model.snapshotsModel().setSnapshots(snapshots);
}
const std::optional<GradeSnapshot>& mixing(const ModelState& model) { return model.snapshotsModel().mixing(); }
bool mixesSomeGroups(const ModelState& model) { return model.snapshotsModel().mixGroups().has_value(); }
void setCompareSnapshot(ModelState& model, const std::optional<Uuid>& id) { model.snapshotsModel().setCompareSnapshot(id); }
void setCameraMatchList(ModelState& model, const std::vector<CameraMatch>& matches) {
    model.snapshotsModel().setCameraMatchList(matches);
}
const std::optional<MatchSession>& matchSession(const ModelState& model) { return model.snapshotsModel().matchSession(); }
void setMatchSession(ModelState& model, const std::optional<MatchSession>& session) {
    model.snapshotsModel().setMatchSession(session);
}
void stopRenamingSnapshot(ModelState& model) { model.snapshotsModel().setRenamingSnapshot(std::nullopt); }

}  // namespace snapshots_calls

}  // namespace k58

#include "moc_snapshots_model.cpp"  // here, so the target's shared meta-object unit skips this header
