// The open photo's edit history as named steps: jumping to one and keeping one as a snapshot.
#include "model/model_state.h"
#include "model/edit_model.h"
#include "model/snapshots_model.h"

#include "tools/snapshot_rules.h"

namespace k58 {

std::vector<HistoryStep> SnapshotsModel::historySteps() const {
    return k58::historySteps(HistoryList{m_.undoStack(), m_.settings(), m_.redoStack()}, m_.looks());
}

void SnapshotsModel::jumpToHistory(int index) {
    m_.editModel().commit();
    const int n = int(m_.undoStack().size());
    // The edit's own steps only: a rating made in between belongs to the library's history,
    // and counting it here would land short of the step clicked.
    for (int i = index; i < n; ++i) m_.editModel().undoEdit();
    for (int i = n; i < index; ++i) m_.editModel().redoEdit();
}

void SnapshotsModel::pinHistory(int index) {
    if (!m_.currentURL()) return;
    m_.editModel().commit();
    const HistoryList list{m_.undoStack(), m_.settings(), m_.redoStack()};
    if (index < 0 || index >= list.size()) return;
    const EditSettings& step = list[index];
    if (auto held = snapshotHolding(m_.snapshots(), step, false)) {
        m_.showToast("\u201C" + m_.snapshots()[*held].name + "\u201D already holds that step");
        return;
    }
    std::string name = index == 0 ? "As opened" : describeChange(list[index - 1], step, m_.looks());
    auto snapshotsNow = m_.snapshots();
    snapshotsNow.push_back(makeSnapshot(name, step, SnapshotKind::history));
    m_.setSnapshots(std::move(snapshotsNow));
    bool saved = saveSnapshots();
    refreshSnapshotThumbs();
    if (saved) m_.showToast("Pinned \u201C" + name + "\u201D to the snapshots");
}

std::set<int> SnapshotsModel::pinnedHistorySteps() const {
    return pinnedSteps(HistoryList{m_.undoStack(), m_.settings(), m_.redoStack()}, m_.snapshots());
}

}  // namespace k58
