#pragma once
// Grade snapshots and mixing, the edit history as named steps, compare, survey and the reference.
// Owned by the window's model (ModelState::snapshotsModel()); its observed state lives in the model's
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
#include "tools/history_steps.h"

namespace k58 {

class ModelState;

class SnapshotsModel {
public:
    explicit SnapshotsModel(ModelState& model);
    ~SnapshotsModel();
    SnapshotsModel(const SnapshotsModel&) = delete;
    SnapshotsModel& operator=(const SnapshotsModel&) = delete;

    // ---- what the render side and the neighbouring features provide (render_requests.cpp) ----
    void refreshSnapshotThumbs();

    // ---- grade snapshots and mixing (snapshots.cpp) ----
    // Keeps the edit as it is as an automatic snapshot "Before " + `before`, before a change
    // that replaces much of it; `kind` is the key a family of changes shares ("look").
    // Commits whenever a photo is open and no mix runs.
    void autoSnapshot(const std::string& before, const std::optional<std::string>& kind = std::nullopt);
    void takeSnapshot();
    void deleteSnapshot(const GradeSnapshot& snapshot);
    void renameSnapshot(const GradeSnapshot& snapshot, const std::string& name);
    void hoverSnapshot(const std::optional<GradeSnapshot>& snapshot);
    // The snapshot's grade with the present crop, as one undo step; no automatic snapshot.
    void applySnapshot(const GradeSnapshot& snapshot);
    void startMix(const GradeSnapshot& snapshot);
    void setMix(double amount);
    void endMix();
    void cancelMix();
    // Compares with the snapshot, or stops comparing when it is the one compared already.
    void compare(const std::optional<GradeSnapshot>& with);
    void copySnapshot(const GradeSnapshot& snapshot);
    void applySnapshotToSelection(const GradeSnapshot& snapshot);
    // The snapshot's grade with the present crop, as one undo step.
    void goBack(const GradeSnapshot& snapshot);
    std::vector<EditGroup> snapshotDifferences(const GradeSnapshot& snapshot) const;
    void restore(const GroupSet& groups, const GradeSnapshot& snapshot);
    void toggleSnapshots();
    // The snapshot of an id among the open photo's.
    std::optional<GradeSnapshot> snapshot(const Uuid& id) const;
    static constexpr double snapshotThumbEdge = 112;

    // ---- the edit history as named steps (history.cpp) ----
    std::vector<HistoryStep> historySteps() const;
    // Makes the step at that position current through undo and redo of the edit alone.
    void jumpToHistory(int index);
    void pinHistory(int index);
    std::set<int> pinnedHistorySteps() const;

    // ---- compare, survey and reference (compare.cpp) ----
    void setCompareSnapshot(const std::optional<Uuid>& id);
    void startSurvey();
    void endSurvey();
    void setReference(const std::optional<QUrl>& url);
    static constexpr std::size_t surveyLimit = 6;
    static constexpr double surveyEdge = 1500;
    static constexpr double referenceEdge = 1800;

private:
    // The model and its working parts reach the fields below.
    friend class ModelState;
    friend class AppModel;
    friend struct ModelParts;
    ModelState& m_;
    // Writes the open photo's snapshots; false, with a toast, when the file could not be written.
    bool saveSnapshots();
};

}  // namespace k58
