// The generated setters of the masks' and tools' state and the handlers of its rows, which
// keep the preview in step.
#include "model/masks_model.h"
#include "model/masks_calls.h"

#include "model/model_state.h"
#include "model/render_model.h"
#include "model/model_row.h"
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

namespace masks_calls {

void resizeSpot(ModelState& model, double factor) { model.masksModel().resizeSpot(factor); }
bool maskPainting(const ModelState& model) { return model.masksModel().maskPainting(); }
void brushKey(ModelState& model) { model.masksModel().brushKey(); }
void startRemoving(ModelState& model) { model.masksModel().startRemoving(); }
bool maskSelected(const ModelState& model) { return model.masksModel().selectedMaskID().has_value(); }

bool pickingWhite(const ModelState& model) { return model.masksModel().pickingWhite(); }
void setPickingWhite(ModelState& model, bool on) { model.masksModel().setPickingWhite(on); }
bool pickingFilmBase(const ModelState& model) { return model.masksModel().pickingFilmBase(); }
void setPickingFilmBase(ModelState& model, bool on) { model.masksModel().setPickingFilmBase(on); }
bool brushMode(const ModelState& model) { return model.masksModel().brushMode(); }
void setBrushMode(ModelState& model, bool on) { model.masksModel().setBrushMode(on); }
bool retouchMode(const ModelState& model) { return model.masksModel().retouchMode(); }
void toggleRetouch(ModelState& model) { model.masksModel().toggleRetouch(); }
bool looksNegative(const ModelState& model) { return model.masksModel().looksNegative(); }
void setLooksNegative(ModelState& model, bool looks) { model.masksModel().setLooksNegative(looks); }
bool looksLog(const ModelState& model) { return model.masksModel().looksLog(); }
void setLooksLog(ModelState& model, bool looks) { model.masksModel().setLooksLog(looks); }
bool showMaskOverlay(const ModelState& model) { return model.masksModel().showMaskOverlay(); }
void setShowMaskOverlay(ModelState& model, bool on) { model.masksModel().setShowMaskOverlay(on); }
std::optional<Uuid> selectedMaskID(const ModelState& model) { return model.masksModel().selectedMaskID(); }
void setSelectedMaskID(ModelState& model, std::optional<Uuid> id) { model.masksModel().setSelectedMaskID(std::move(id)); }
const ImageRef& subjectMask(const ModelState& model) { return model.masksModel().subjectMask(); }
void setSubjectMask(ModelState& model, ImageRef mask) { model.masksModel().setSubjectMask(std::move(mask)); }
bool maskLoading(const ModelState& model) { return model.masksModel().maskLoading(); }
const ImageRef& skyMask(const ModelState& model) { return model.masksModel().skyMask(); }
bool skyLoading(const ModelState& model) { return model.masksModel().skyLoading(); }
void setFaceShapes(ModelState& model, std::optional<std::vector<FaceShape>> faces) {
    model.masksModel().setFaceShapes(std::move(faces));
}
std::optional<Point> sourcePoint(const ModelState& model, Point view) { return model.masksModel().sourcePoint(view); }
void ensureMask(ModelState& model) { model.masksModel().ensureMask(); }
void ensureSky(ModelState& model) { model.masksModel().ensureSky(); }
void ensureLayerMasks(ModelState& model) { model.masksModel().ensureLayerMasks(); }
void addMask(ModelState& model, MaskPart::Kind kind) { model.masksModel().addMask(kind); }
void addRemoval(ModelState& model, const std::vector<Point>& points, double radius) {
    model.masksModel().addRemoval(points, radius);
}
std::function<void(const std::string& section)>& scrollInspectorTo(ModelState& model) {
    return model.masksModel().scrollInspectorTo;
}
QMetaObject::Connection onChanged(ModelState& model, QObject* context, std::function<void()> then) {
    return QObject::connect(&model.masksModel(), &MasksModel::changed, context,
                            [then = std::move(then)](MasksProp) { then(); });
}
ModelRow pickingWhiteRow() { return MasksProp::pickingWhite; }
ModelRow pickingFilmBaseRow() { return MasksProp::pickingFilmBase; }
ModelRow brushModeRow() { return MasksProp::brushMode; }
ModelRow retouchModeRow() { return MasksProp::retouchMode; }
ModelRow maskLoadingRow() { return MasksProp::maskLoading; }
ModelRow looksNegativeRow() { return MasksProp::looksNegative; }
ModelRow looksLogRow() { return MasksProp::looksLog; }

bool peopleLoading(const ModelState& model) { return model.masksModel().peopleLoading(); }
void addSpot(ModelState& model, Point at, std::optional<Point> source) { model.masksModel().addSpot(at, source); }
std::optional<Uuid> selectedSpot(const ModelState& model) { return model.masksModel().selectedSpot(); }
std::optional<Uuid> selectedPartID(const ModelState& model) { return model.masksModel().selectedPartID(); }
void setMaskBrushSize(ModelState& model, double size) { model.masksModel().setMaskBrushSize(size); }
void maskPaint(ModelState& model, Point at, bool newStroke) { model.masksModel().maskPaint(at, newStroke); }
void setSelectedPartID(ModelState& model, std::optional<Uuid> id) { model.masksModel().setSelectedPartID(id); }

std::optional<MaskPart> selectedPart(const ModelState& model) { return model.masksModel().selectedPart(); }
void addPart(ModelState& model, MaskPart::Kind kind, MaskPart::Mode mode) { model.masksModel().addPart(kind, mode); }
void pickMaskColour(ModelState& model, Point picture) { model.masksModel().pickMaskColour(picture); }
void setMaskPainting(ModelState& model, bool on) { model.masksModel().setMaskPainting(on); }
double brushSize(const ModelState& model) { return model.masksModel().brushSize(); }
void setBrushSize(ModelState& model, double size) { model.masksModel().setBrushSize(size); }
bool scrollBrushSize(ModelState& model, const BrushScroll& event) { return model.masksModel().scrollBrushSize(event); }
bool brushPainting(const ModelState& model) { return model.masksModel().brushPainting(); }
bool photoToolTakesDrags(const ModelState& model) { return model.masksModel().photoToolTakesDrags(); }
void ensureFaces(ModelState& model) { model.masksModel().ensureFaces(); }
const std::optional<std::vector<FaceShape>>& faceShapes(const ModelState& model) { return model.masksModel().faceShapes(); }
const ImageRef& peopleMask(const ModelState& model) { return model.masksModel().peopleMask(); }
const std::vector<ImageRef>& subjectInstances(const ModelState& model) { return model.masksModel().subjectInstances(); }

}  // namespace masks_calls

}  // namespace k58

#include "moc_masks_model.cpp"  // here, so the target's shared meta-object unit skips this header
