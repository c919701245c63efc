#pragma once
// Merging photos: HDR, panorama and focus stack.
// Owned by the window's model (ModelState::mergeModel()); its observed state lives in the model's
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

namespace k58 {

class ModelState;

class MergeModel {
public:
    explicit MergeModel(ModelState& model);
    ~MergeModel();
    MergeModel(const MergeModel&) = delete;
    MergeModel& operator=(const MergeModel&) = delete;

    // ---- merging photos: HDR, panorama and focus stack (merge.cpp) ----
    // The selected photos in strip order, clips and virtual copies left out.
    std::vector<QUrl> mergeTargets() const;
    // Merges the targets off the main thread into a new file beside the first, one merge at a
    // time, publishing its progress; the result joins the strip after its sources and opens.
    void merge(MergeKind kind);
    // Stops the merge under way; nothing is written.
    void cancelMerge();

private:
    // The model and its working parts reach the fields below.
    friend class ModelState;
    friend class AppModel;
    friend struct ModelParts;
    ModelState& m_;
    std::shared_ptr<std::stop_source> mergeStop_;
    std::uint64_t mergeRun_ = 0;  // which merge a late progress report belongs to
};

}  // namespace k58
