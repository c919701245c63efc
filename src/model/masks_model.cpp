// The generated setters of the masks' and tools' state and the handlers of its rows, which
// keep the preview in step.
#include "model/masks_model.h"
#include "model/masks_calls.h"

#include "model/core_calls_zoom.h"
#include "model/core_services.h"
#include "model/render_model.h"
#include "model/model_row_type.h"
#include "platform/defaults_store.h"

namespace k58 {

// Puts the class name in front of a table row's arguments, since K58_MASKS_ROWS passes the row
// alone.
#define K58_MASKS_SETTER(...) K58_ROW_SETTER(MasksModel, __VA_ARGS__)
// Expands to a setter for each row, so a new row in the header's table needs no edit here. A row
// marked old also needs a handler like those below, named after the row with Written added.
K58_MASKS_ROWS(K58_MASKS_SETTER)
#undef K58_MASKS_SETTER

// ---- handlers of rows whose writes keep other state in step ----

void MasksModel::brushModeWritten(const bool& old) {
    // The row already holds the new value when this runs, and old is what it replaced. Writing
    // false over false therefore costs no render.
    if (old == brushMode()) return;
    core_calls::renderModel(m_).requestRender();
    if (core_calls::zoom(m_) == ZoomMode::actual) core_calls::renderModel(m_).requestZoomRender();
}

void MasksModel::retouchModeWritten(const bool& old) {
    // Unlike brushModeWritten, this asks for the ordinary render only, not for the one at actual
    // size.
    if (old != retouchMode()) core_calls::renderModel(m_).requestRender();
}

void MasksModel::selectedMaskIDWritten(const std::optional<Uuid>& old) {
    // With the overlay hidden, the selection does not change the picture. Going from layer A to
    // layer B then draws nothing, and showMaskOverlayWritten asks for the render once the overlay
    // is turned on.
    if (!showMaskOverlay() || old == selectedMaskID()) return;
    core_calls::renderModel(m_).requestRender();
    if (core_calls::zoom(m_) == ZoomMode::actual) core_calls::renderModel(m_).requestZoomRender();
}

// The overlay choice is written, and the photo redrawn, only when it changes.
void MasksModel::showMaskOverlayWritten(const bool& old) {
    if (old == showMaskOverlay()) return;
    // The key names the stored choice: renaming it would leave choices already saved under the old
    // name unread.
    core_calls::defaults(m_).set("showMaskOverlay", showMaskOverlay());
    core_calls::renderModel(m_).requestRender();
    if (core_calls::zoom(m_) == ZoomMode::actual) core_calls::renderModel(m_).requestZoomRender();
}

namespace masks_calls {

// These functions only forward, so a write made through them runs the same generated setter,
// handler and changed signal as one made on MasksModel itself.
void resizeSpot(ModelState& model, double factor) { core_calls::masksModel(model).resizeSpot(factor); }
bool maskPainting(const ModelState& model) { return core_calls::masksModel(model).maskPainting(); }
void brushKey(ModelState& model) { core_calls::masksModel(model).brushKey(); }
void startRemoving(ModelState& model) { core_calls::masksModel(model).startRemoving(); }
// Tests the id alone; it does not look the layer up in the edit.
bool maskSelected(const ModelState& model) { return core_calls::masksModel(model).selectedMaskID().has_value(); }

bool pickingWhite(const ModelState& model) { return core_calls::masksModel(model).pickingWhite(); }
void setPickingWhite(ModelState& model, bool on) { core_calls::masksModel(model).setPickingWhite(on); }
bool pickingFilmBase(const ModelState& model) { return core_calls::masksModel(model).pickingFilmBase(); }
void setPickingFilmBase(ModelState& model, bool on) { core_calls::masksModel(model).setPickingFilmBase(on); }
bool brushMode(const ModelState& model) { return core_calls::masksModel(model).brushMode(); }
void setBrushMode(ModelState& model, bool on) { core_calls::masksModel(model).setBrushMode(on); }
bool retouchMode(const ModelState& model) { return core_calls::masksModel(model).retouchMode(); }
// Other features get the toggle and no plain setter for this mode, so the clean-up that goes with
// turning the tool on or off is not skipped.
void toggleRetouch(ModelState& model) { core_calls::masksModel(model).toggleRetouch(); }
bool looksNegative(const ModelState& model) { return core_calls::masksModel(model).looksNegative(); }
void setLooksNegative(ModelState& model, bool looks) { core_calls::masksModel(model).setLooksNegative(looks); }
bool looksLog(const ModelState& model) { return core_calls::masksModel(model).looksLog(); }
void setLooksLog(ModelState& model, bool looks) { core_calls::masksModel(model).setLooksLog(looks); }
bool showMaskOverlay(const ModelState& model) { return core_calls::masksModel(model).showMaskOverlay(); }
void setShowMaskOverlay(ModelState& model, bool on) { core_calls::masksModel(model).setShowMaskOverlay(on); }
std::optional<Uuid> selectedMaskID(const ModelState& model) { return core_calls::masksModel(model).selectedMaskID(); }
void setSelectedMaskID(ModelState& model, std::optional<Uuid> id) { core_calls::masksModel(model).setSelectedMaskID(std::move(id)); }
// Hands out a reference, not a copy: take a copy of the ImageRef to keep the mask beyond the next
// write of the row, for instance in a worker.
const ImageRef& subjectMask(const ModelState& model) { return core_calls::masksModel(model).subjectMask(); }
// Writes the mask row alone. The instances and the loading and failed flags stay as they are, and
// no display base is dropped or render requested, as the completion of ensureMask does.
void setSubjectMask(ModelState& model, ImageRef mask) { core_calls::masksModel(model).setSubjectMask(std::move(mask)); }
bool maskLoading(const ModelState& model) { return core_calls::masksModel(model).maskLoading(); }
const ImageRef& skyMask(const ModelState& model) { return core_calls::masksModel(model).skyMask(); }
bool skyLoading(const ModelState& model) { return core_calls::masksModel(model).skyLoading(); }
// No value makes the next ensureFaces search again, while an empty list stands as searched with no
// faces found and stops it.
void setFaceShapes(ModelState& model, std::optional<std::vector<FaceShape>> faces) {
    core_calls::masksModel(model).setFaceShapes(std::move(faces));
}
std::optional<Point> sourcePoint(const ModelState& model, Point view) { return core_calls::masksModel(model).sourcePoint(view); }
// Can be called repeatedly: it returns at once when the mask exists, is being searched for or has
// failed, or when there is no proxy. The result arrives later through the rows, not on return.
void ensureMask(ModelState& model) { core_calls::masksModel(model).ensureMask(); }
void ensureSky(ModelState& model) { core_calls::masksModel(model).ensureSky(); }
void ensureLayerMasks(ModelState& model) { core_calls::masksModel(model).ensureLayerMasks(); }
void addMask(ModelState& model, MaskPart::Kind kind) { core_calls::masksModel(model).addMask(kind); }
void addRemoval(ModelState& model, const std::vector<Point>& points, double radius) {
    core_calls::masksModel(model).addRemoval(points, radius);
}
// Gives the field itself, so the window assigns its function through this reference. Until then it
// is empty, and calling an empty std::function throws, so test it before the call.
std::function<void(const std::string& section)>& scrollInspectorTo(ModelState& model) {
    return core_calls::masksModel(model).scrollInspectorTo;
}
// Qt ends the connection when context is destroyed, so whatever then captures must live at least
// as long as context.
QMetaObject::Connection onChanged(ModelState& model, QObject* context, std::function<void()> then) {
    // The row that changed is not passed on, so then runs once per write: a finished subject
    // search writes maskLoading, subjectMask and subjectInstances, which makes three runs. Rows
    // marked plain, such as maskFailed, do not trigger it.
    return QObject::connect(&core_calls::masksModel(model), &MasksModel::changed, context,
                            [then = std::move(then)](MasksProp) { then(); });
}
// The row functions let a view name a row to watch without including the masks' table; the
// conversion from MasksProp to ModelRow happens here. Each row offered this way is marked obs in
// the table, as a plain row would announce nothing.
ModelRow pickingWhiteRow() { return MasksProp::pickingWhite; }
ModelRow pickingFilmBaseRow() { return MasksProp::pickingFilmBase; }
ModelRow brushModeRow() { return MasksProp::brushMode; }
ModelRow retouchModeRow() { return MasksProp::retouchMode; }
ModelRow maskLoadingRow() { return MasksProp::maskLoading; }
ModelRow looksNegativeRow() { return MasksProp::looksNegative; }
ModelRow looksLogRow() { return MasksProp::looksLog; }

bool peopleLoading(const ModelState& model) { return core_calls::masksModel(model).peopleLoading(); }
// The default for source stands only in the header's declaration, since C++ does not allow it to
// be repeated here.
void addSpot(ModelState& model, Point at, std::optional<Point> source) { core_calls::masksModel(model).addSpot(at, source); }
std::optional<Uuid> selectedSpot(const ModelState& model) { return core_calls::masksModel(model).selectedSpot(); }
std::optional<Uuid> selectedPartID(const ModelState& model) { return core_calls::masksModel(model).selectedPartID(); }
// The brush of mask layers has a size separate from brushSize below: they start at 5 and 6, and
// setting one leaves the other alone.
void setMaskBrushSize(ModelState& model, double size) { core_calls::masksModel(model).setMaskBrushSize(size); }
void maskPaint(ModelState& model, Point at, bool newStroke) { core_calls::masksModel(model).maskPaint(at, newStroke); }
// Changes the part only: the selected layer stays, and since this row has no handler, the write
// itself asks for no render.
void setSelectedPartID(ModelState& model, std::optional<Uuid> id) { core_calls::masksModel(model).setSelectedPartID(id); }

// Returns a copy, so changing it does not touch the edit; changes to a part go through
// MasksModel::updatePart.
std::optional<MaskPart> selectedPart(const ModelState& model) { return core_calls::masksModel(model).selectedPart(); }
void addPart(ModelState& model, MaskPart::Kind kind, MaskPart::Mode mode) { core_calls::masksModel(model).addPart(kind, mode); }
void pickMaskColour(ModelState& model, Point picture) { core_calls::masksModel(model).pickMaskColour(picture); }
void setMaskPainting(ModelState& model, bool on) { core_calls::masksModel(model).setMaskPainting(on); }
double brushSize(const ModelState& model) { return core_calls::masksModel(model).brushSize(); }
void setBrushSize(ModelState& model, double size) { core_calls::masksModel(model).setBrushSize(size); }
bool scrollBrushSize(ModelState& model, const BrushScroll& event) { return core_calls::masksModel(model).scrollBrushSize(event); }
bool brushPainting(const ModelState& model) { return core_calls::masksModel(model).brushPainting(); }
bool photoToolTakesDrags(const ModelState& model) { return core_calls::masksModel(model).photoToolTakesDrags(); }
void ensureFaces(ModelState& model) { core_calls::masksModel(model).ensureFaces(); }
// Check for a value before reading the list: none means no search has finished, while an empty
// list means no faces were found.
const std::optional<std::vector<FaceShape>>& faceShapes(const ModelState& model) { return core_calls::masksModel(model).faceShapes(); }
const ImageRef& peopleMask(const ModelState& model) { return core_calls::masksModel(model).peopleMask(); }
// An empty list does not tell whether the search is still to come, is running or found nothing;
// maskLoading tells whether it is running.
const std::vector<ImageRef>& subjectInstances(const ModelState& model) { return core_calls::masksModel(model).subjectInstances(); }

}  // namespace masks_calls

}  // namespace k58

#include "moc_masks_model.cpp"  // here, so the target's shared meta-object unit skips this header
