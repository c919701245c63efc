// The generated setters of the masks' and tools' state and the handlers of its rows, which
// keep the preview in step.
#include "model/masks_model.h"

#include "model/model_state.h"
#include "model/render_model.h"
#include "platform/defaults_store.h"

namespace k58 {

#define K58_MASKS_SETTER(...) K58_ROW_SETTER(MasksModel, __VA_ARGS__)
K58_MASKS_ROWS(K58_MASKS_SETTER)
#undef K58_MASKS_SETTER

// ---- handlers of rows whose writes keep other state in step ----

void MasksModel::brushModeWritten(const bool& old) {
    if (old == brushMode()) return;
    m_.renderModel().requestRender();
    if (m_.zoom() == ZoomMode::actual) m_.renderModel().requestZoomRender();
}

void MasksModel::retouchModeWritten(const bool& old) {
    if (old != retouchMode()) m_.renderModel().requestRender();
}

void MasksModel::selectedMaskIDWritten(const std::optional<Uuid>& old) {
    if (!showMaskOverlay() || old == selectedMaskID()) return;
    m_.renderModel().requestRender();
    if (m_.zoom() == ZoomMode::actual) m_.renderModel().requestZoomRender();
}

// The overlay choice is written, and the photo redrawn, only when it changes.
void MasksModel::showMaskOverlayWritten(const bool& old) {
    if (old == showMaskOverlay()) return;
    m_.defaults().set("showMaskOverlay", showMaskOverlay());
    m_.renderModel().requestRender();
    if (m_.zoom() == ZoomMode::actual) m_.renderModel().requestZoomRender();
}

}  // namespace k58
