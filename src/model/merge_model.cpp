// The generated setters of the merge's state.
#include "model/merge_model.h"

namespace k58 {

#define K58_MERGE_SETTER(...) K58_ROW_SETTER(MergeModel, __VA_ARGS__)
K58_MERGE_ROWS(K58_MERGE_SETTER)
#undef K58_MERGE_SETTER

MergeModel::MergeModel(ModelState& model) : m_(model) {}

MergeModel::~MergeModel() = default;

}  // namespace k58

#include "moc_merge_model.cpp"  // here, so the target's shared meta-object unit skips this header
