#pragma once
// Grade snapshots and mixing, the edit history as named steps, compare, survey and the reference,
// camera matches and the match session's state.
// Owned by the window's model (ModelState::snapshotsModel()); it keeps that state in its own
// table below and announces writes with `changed`, so views of the snapshots include this and
// the core (model_state.h) and nothing of the other features.
#include <QImage>
#include <QObject>
#include <QUrl>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <stop_token>
#include <string>
#include <vector>

#include "colour/camera_match.h"
#include "colour/grade_snapshot.h"
#include "edit/edit_group.h"
#include "model/feature_rows.h"
#include "model/match_session.h"
#include "model/model_types.h"
#include "platform/tasks.h"
#include "tools/history_steps.h"

namespace k58 {

class ModelState;

using IdImageMap = std::map<Uuid, QImage>;
using GroupSet = std::set<EditGroup>;

// The snapshots' state: X(name, setter, type, initial, kind, handler), as feature_rows.h
// reads it.
#define K58_SNAPSHOTS_ROWS(X)                                                                       \
    X(snapshots, setSnapshots, std::vector<GradeSnapshot>, {}, obs, no)                            \
    X(snapshotThumbs, setSnapshotThumbs, IdImageMap, {}, obs, no)                                  \
    X(currentThumb, setCurrentThumb, QImage, {}, obs, no)                                          \
    X(renamingSnapshot, setRenamingSnapshot, std::optional<GradeSnapshot>, std::nullopt, obs, no)  \
    X(mixing, setMixing, std::optional<GradeSnapshot>, std::nullopt, obs, no)                      \
    X(mixAmount, setMixAmount, double, 0, obs, no)                                                 \
    X(mixGroups, setMixGroups, std::optional<GroupSet>, std::nullopt, obs, no)                     \
    X(mixBase, setMixBase, std::optional<EditSettings>, std::nullopt, plain, no)                   \
    X(snapshotThumbTask, setSnapshotThumbTask, TaskHandle, {}, plain, no)                          \
    X(surveyGeneration, setSurveyGeneration, int, 0, plain, no)                                    \
    X(referenceGeneration, setReferenceGeneration, int, 0, plain, no)                              \
    X(cameraMatchList, setCameraMatchList, std::vector<CameraMatch>, {}, obs, no)                  \
    X(matchingCameras, setMatchingCameras, bool, false, obs, no)                                   \
    X(lastCameraMatch, setLastCameraMatch, std::optional<CameraMatch>, std::nullopt, obs, no)      \
    X(matchSession, setMatchSession, std::optional<MatchSession>, std::nullopt, obs, no)

K58_FEATURE_STATE(SnapshotsProp, SnapshotsState, K58_SNAPSHOTS_ROWS)

class SnapshotsModel : public QObject {
    Q_OBJECT

public:
    K58_FEATURE_MODEL(Snapshots, K58_SNAPSHOTS_ROWS)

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

Q_SIGNALS:
    // Every write of an observed row.
    void changed(SnapshotsProp prop);

private:
    // The model and its working parts reach the fields below.
    friend class ModelState;
    friend class AppModel;
    friend struct ModelParts;
    ModelState& m_;
    // Writes the open photo's snapshots; false, with a toast, when the file could not be written.
    bool saveSnapshots();
    SnapshotsState state_;
};

namespace core_calls {
// The core's SnapshotsModel (ModelState::snapshotsModel), for a view that holds only the core.
SnapshotsModel& snapshotsModel(const ModelState& model);
}  // namespace core_calls

}  // namespace k58
