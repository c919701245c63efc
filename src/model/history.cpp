// The open photo's edit history as named steps: jumping to one and keeping one as a snapshot.
#include "model/app_model.h"

#include "tools/snapshot_rules.h"

namespace k58 {

std::vector<HistoryStep> AppModel::historySteps() const {
    return k58::historySteps(HistoryList{undoStack(), settings(), redoStack()}, looks());
}

void AppModel::jumpToHistory(int index) {
    commit();
    const int n = int(undoStack().size());
    // The edit's own steps only: a rating made in between belongs to the library's history,
    // and counting it here would land short of the step clicked.
    for (int i = index; i < n; ++i) undoEdit();
    for (int i = n; i < index; ++i) redoEdit();
}

void AppModel::pinHistory(int index) {
    if (!currentURL()) return;
    commit();
    const HistoryList list{undoStack(), settings(), redoStack()};
    if (index < 0 || index >= list.size()) return;
    const EditSettings& step = list[index];
    if (auto held = snapshotHolding(snapshots(), step, false)) {
        showToast("\u201C" + snapshots()[*held].name + "\u201D already holds that step");
        return;
    }
    std::string name = index == 0 ? "As opened" : describeChange(list[index - 1], step, looks());
    auto snapshotsNow = snapshots();
    snapshotsNow.push_back(makeSnapshot(name, step, SnapshotKind::history));
    setSnapshots(std::move(snapshotsNow));
    bool saved = saveSnapshots();
    refreshSnapshotThumbs();
    if (saved) showToast("Pinned \u201C" + name + "\u201D to the snapshots");
}

std::set<int> AppModel::pinnedHistorySteps() const {
    return pinnedSteps(HistoryList{undoStack(), settings(), redoStack()}, snapshots());
}

}  // namespace k58
