// The open photo's edit history as named steps: jumping to one and keeping one as a snapshot.
#include "model/core_calls_history.h"
#include "model/core_calls_edit_settings.h"
#include "model/core_calls_toast.h"
#include "model/core_calls_current_url.h"
#include "model/edit_model.h"
#include "model/snapshots_model.h"
#include "model/looks_calls.h"

#include "library/history_store.h"
#include "tools/snapshot_rules.h"

#include <QUrl>

namespace k58 {

namespace {

// The name a tool gave the step into `list[index]`, if any.
std::optional<std::string> givenName(const HistoryNames::Table& names, const HistoryList& list, int index,
                                     std::vector<std::string>& keys) {
    // A name belongs to the change between two neighbouring states, so step 3 is looked up under
    // the keys of states 2 and 3, and step 0 has none. `keys` is filled on the first lookup and
    // reused, so the caller must pass the same vector only with the same list.
    if (names.empty() || index < 1 || index >= list.size()) return std::nullopt;
    if (keys.empty()) {
        keys.reserve(std::size_t(list.size()));
        for (int i = 0; i < list.size(); ++i) keys.push_back(HistoryNames::key(list[i]));
    }
    auto it = names.find({keys[std::size_t(index - 1)], keys[std::size_t(index)]});
    return it == names.end() ? std::nullopt : std::optional<std::string>(it->second);
}

HistoryNames::Table namesOfOpenPhoto(const ModelState& m) {
    const auto url = core_calls::currentURL(m);
    return url ? HistoryNames::load(*url) : HistoryNames::Table{};
}

}  // namespace

std::vector<HistoryStep> SnapshotsModel::historySteps() const {
    // The states run from the undo stack through the current settings to the redo stack, so with
    // three undo entries the current state has index 3.
    const HistoryList list{core_calls::undoStack(m_), core_calls::settings(m_), core_calls::redoStack(m_)};
    std::vector<HistoryStep> steps = k58::historySteps(list, looks_calls::looks(m_));
    const HistoryNames::Table names = namesOfOpenPhoto(m_);
    std::vector<std::string> keys;
    for (HistoryStep& step : steps)
        if (auto name = givenName(names, list, step.id, keys)) step.label = *name;
    return steps;
}

void SnapshotsModel::jumpToHistory(int index) {
    // Committing can add a step, so it comes before the undo stack is counted. From step 5, index
    // 2 takes three undos and index 7 two redos; the current step itself takes none.
    core_calls::editModel(m_).commit();
    const int n = int(core_calls::undoStack(m_).size());
    // The edit's own steps only: a rating made in between belongs to the library's history,
    // and counting it here would land short of the step clicked.
    for (int i = index; i < n; ++i) core_calls::editModel(m_).undoEdit();
    for (int i = n; i < index; ++i) core_calls::editModel(m_).redoEdit();
}

void SnapshotsModel::pinHistory(int index) {
    if (!core_calls::currentURL(m_)) return;
    // The pending change is committed first, so the list built next includes it and `index` is
    // checked against the final count.
    core_calls::editModel(m_).commit();
    const HistoryList list{core_calls::undoStack(m_), core_calls::settings(m_), core_calls::redoStack(m_)};
    if (index < 0 || index >= list.size()) return;
    const EditSettings& step = list[index];
    if (auto held = snapshotHolding(snapshots(), step, false)) {
        core_calls::showToast(m_, "\u201C" + snapshots()[*held].name + "\u201D already holds that step");
        return;
    }
    std::vector<std::string> keys;
    const auto given = givenName(namesOfOpenPhoto(m_), list, index, keys);
    // The first state has no predecessor to compare with, so it gets a fixed name before
    // `list[index - 1]` is reached; otherwise a tool's name goes before a described change.
    std::string name = index == 0 ? "As opened" : given ? *given : describeChange(list[index - 1], step, looks_calls::looks(m_));
    auto snapshotsNow = snapshots();
    snapshotsNow.push_back(makeSnapshot(name, step, SnapshotKind::history));
    setSnapshots(std::move(snapshotsNow));
    // The list is set first because saving takes no list of its own. If saving fails, the snapshot
    // stays in the model and the success toast is left out.
    bool saved = saveSnapshots();
    refreshSnapshotThumbs();
    if (saved) core_calls::showToast(m_, "Pinned \u201C" + name + "\u201D to the snapshots");
}

std::set<int> SnapshotsModel::pinnedHistorySteps() const {
    return pinnedSteps(HistoryList{core_calls::undoStack(m_), core_calls::settings(m_), core_calls::redoStack(m_)}, snapshots());
}

}  // namespace k58
