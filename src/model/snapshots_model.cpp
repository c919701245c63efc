// The generated setters of the snapshots' state.
#include "model/snapshots_model.h"

namespace k58 {

#define K58_SNAPSHOTS_SETTER(...) K58_ROW_SETTER(SnapshotsModel, __VA_ARGS__)
K58_SNAPSHOTS_ROWS(K58_SNAPSHOTS_SETTER)
#undef K58_SNAPSHOTS_SETTER

SnapshotsModel::SnapshotsModel(ModelState& model) : m_(model) {}

SnapshotsModel::~SnapshotsModel() = default;

}  // namespace k58
