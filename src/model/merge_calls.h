#pragma once
// What the other features and views ask of merging, without the merge model's table: an edit
// to the merge's state then recompiles only its own files and the views that show it.
#include <optional>

#include "model/model_row_fwd.h"
#include "tools/merge_kind.h"

namespace k58::merge_calls {

// How many photos a merge would take (MergeModel::mergeTargets).
std::size_t mergeTargetCount(const ModelState& model);
bool showingMerge(const ModelState& model);
void setShowingMerge(ModelState& model, std::optional<MergeKind> kind);
void merge(ModelState& model, MergeKind kind);
// How far the running merge is, 0...1; none while no merge runs.
std::optional<double> mergeProgress(const ModelState& model);
void setMergeProgress(ModelState& model, std::optional<double> progress);
void cancelMerge(ModelState& model);
ModelRow mergeProgressRow();
// Appends the merge's sheet and whether it is up.
void sheetFlags(const ModelState& model, SheetFlags& out);

}  // namespace k58::merge_calls
