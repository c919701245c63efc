// The generated setters of the studio's state and the handlers that ask the preview again.
#include "model/studio_model.h"

#include "model/model_state.h"
#include "model/render_model.h"

namespace k58 {

#define K58_STUDIO_SETTER(...) K58_ROW_SETTER(StudioModel, __VA_ARGS__)
K58_STUDIO_ROWS(K58_STUDIO_SETTER)
#undef K58_STUDIO_SETTER

StudioModel::StudioModel(ModelState& model) : m_(model) { state_.proof = ProofSettings::load(m_.defaults()); }

StudioModel::~StudioModel() = default;

void StudioModel::proofingWritten(const bool& old) {
    if (old != proofing()) m_.renderModel().requestRender();
}

void StudioModel::proofWritten(const ProofSettings& old) {
    if (proofing() && !(old == proof())) m_.renderModel().requestRender();
}

}  // namespace k58

#include "moc_studio_model.cpp"  // here, so the target's shared meta-object unit skips this header
