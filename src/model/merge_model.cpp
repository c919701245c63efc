// The generated setters of the merge's state.
#include "model/merge_model.h"
#include "model/merge_calls.h"

#include "model/model_row_type.h"

namespace k58 {

// Puts the class in front of each row's fields, so a row added to K58_MERGE_ROWS gets its setter
// here without further code.
#define K58_MERGE_SETTER(...) K58_ROW_SETTER(MergeModel, __VA_ARGS__)
K58_MERGE_ROWS(K58_MERGE_SETTER)
#undef K58_MERGE_SETTER

MergeModel::MergeModel(ModelState& model) : m_(model) {}

MergeModel::~MergeModel() = default;

// Builds the whole target list to count it, so the number follows the same filter merge uses.
std::size_t merge_calls::mergeTargetCount(const ModelState& model) { return core_calls::mergeModel(model).mergeTargets().size(); }
// The state is an optional kind: holding any kind means the sheet is up, and nullopt means no
// merge is shown.
bool merge_calls::showingMerge(const ModelState& model) { return core_calls::mergeModel(model).showingMerge().has_value(); }
void merge_calls::setShowingMerge(ModelState& model, std::optional<MergeKind> kind) {
    core_calls::mergeModel(model).setShowingMerge(kind);
}
void merge_calls::merge(ModelState& model, MergeKind kind) { core_calls::mergeModel(model).merge(kind); }
std::optional<double> merge_calls::mergeProgress(const ModelState& model) { return core_calls::mergeModel(model).mergeProgress(); }
void merge_calls::setMergeProgress(ModelState& model, std::optional<double> progress) {
    core_calls::mergeModel(model).setMergeProgress(progress);
}
void merge_calls::cancelMerge(ModelState& model) { core_calls::mergeModel(model).cancelMerge(); }
ModelRow merge_calls::mergeProgressRow() { return MergeProp::mergeProgress; }

// Appends without clearing, so flags already in the list stay. The text repeats the row's name
// from K58_MERGE_ROWS by hand and does not follow a rename.
void merge_calls::sheetFlags(const ModelState& model, SheetFlags& out) {
    out.push_back({"showingMerge", core_calls::mergeModel(model).showingMerge().has_value()});
}

}  // namespace k58

#include "moc_merge_model.cpp"  // here, so the target's shared meta-object unit skips this header
