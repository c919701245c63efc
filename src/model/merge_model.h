#pragma once
// Merging photos: HDR, panorama and focus stack.
// Owned by the window's model (ModelState::mergeModel()); it keeps the merge's state in its own
// table below and announces writes with `changed`, so views of merging include this and the
// core (model_state.h) and nothing of the other features.
#include <QObject>
#include <QUrl>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "model/feature_rows.h"
#include "tools/merge_kind.h"

namespace k58 {

class ModelState;

// The merge's state: X(name, setter, type, initial, kind, handler), as feature_rows.h reads it.
#define K58_MERGE_ROWS(X)                                                                    \
    X(showingMerge, setShowingMerge, std::optional<MergeKind>, std::nullopt, obs, no)       \
    X(mergeProgress, setMergeProgress, std::optional<double>, std::nullopt, obs, no)

K58_FEATURE_STATE(MergeProp, MergeState, K58_MERGE_ROWS)

class MergeModel : public QObject {
    Q_OBJECT

public:
    K58_FEATURE_MODEL(Merge, K58_MERGE_ROWS)

    // ---- merging photos: HDR, panorama and focus stack (merge.cpp) ----
    // The selected photos in strip order, clips and virtual copies left out.
    std::vector<QUrl> mergeTargets() const;
    // Merges the targets off the main thread into a new file beside the first, one merge at a
    // time, publishing its progress; the result joins the strip after its sources and opens.
    void merge(MergeKind kind);
    // Stops the merge under way; nothing is written.
    void cancelMerge();

Q_SIGNALS:
    // Every write of an observed row.
    void changed(MergeProp prop);

private:
    // The model and its working parts reach the fields below.
    friend class ModelState;
    friend class AppModel;
    friend struct ModelParts;
    ModelState& m_;
    std::shared_ptr<std::stop_source> mergeStop_;
    std::uint64_t mergeRun_ = 0;  // which merge a late progress report belongs to
    MergeState state_;
};

namespace core_calls {
// The core's MergeModel (ModelState::mergeModel), for a view that holds only the core.
MergeModel& mergeModel(const ModelState& model);
}  // namespace core_calls

}  // namespace k58
