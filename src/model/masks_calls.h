#pragma once
// What the other features and views ask of the masks and the photo tools (white and film base
// pickers, brush, retouch), without the masks model's table: an edit to that state then
// recompiles only the masks' own files and the views that show them.
#include <QMetaObject>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "edit/mask_layer.h"
#include "edit/portrait_settings.h"
#include "model/brush_scroll.h"
#include "model/model_row_fwd.h"
#include "model/model_types.h"

class QObject;

namespace k58::masks_calls {

bool pickingWhite(const ModelState& model);
void setPickingWhite(ModelState& model, bool on);
bool pickingFilmBase(const ModelState& model);
void setPickingFilmBase(ModelState& model, bool on);
bool brushMode(const ModelState& model);
void setBrushMode(ModelState& model, bool on);
bool retouchMode(const ModelState& model);
// Resizes the retouch spot by `factor`.
void resizeSpot(ModelState& model, double factor);
bool maskPainting(const ModelState& model);
// The brush's key: starts painting the selected mask, or stops (MasksModel::brushKey).
void brushKey(ModelState& model);
void startRemoving(ModelState& model);
bool maskSelected(const ModelState& model);
void toggleRetouch(ModelState& model);
// Whether the open photo looks like a scanned negative, or like log footage.
bool looksNegative(const ModelState& model);
void setLooksNegative(ModelState& model, bool looks);
bool looksLog(const ModelState& model);
void setLooksLog(ModelState& model, bool looks);
bool showMaskOverlay(const ModelState& model);
void setShowMaskOverlay(ModelState& model, bool on);
std::optional<Uuid> selectedMaskID(const ModelState& model);
void setSelectedMaskID(ModelState& model, std::optional<Uuid> id);
const ImageRef& subjectMask(const ModelState& model);
void setSubjectMask(ModelState& model, ImageRef mask);
bool maskLoading(const ModelState& model);
const ImageRef& skyMask(const ModelState& model);
bool skyLoading(const ModelState& model);
void setFaceShapes(ModelState& model, std::optional<std::vector<FaceShape>> faces);
// The picture point a view point samples (MasksModel::sourcePoint).
std::optional<Point> sourcePoint(const ModelState& model, Point view);
void ensureMask(ModelState& model);
void ensureSky(ModelState& model);
void ensureLayerMasks(ModelState& model);
void addMask(ModelState& model, MaskPart::Kind kind);
void addRemoval(ModelState& model, const std::vector<Point>& points, double radius);
// What the window gives the model to bring an inspector section into view.
std::function<void(const std::string& section)>& scrollInspectorTo(ModelState& model);
// Runs `then` after every write of an observed row of the masks, while `context` lives.
QMetaObject::Connection onChanged(ModelState& model, QObject* context, std::function<void()> then);
bool peopleLoading(const ModelState& model);
void addSpot(ModelState& model, Point at, std::optional<Point> source = std::nullopt);
std::optional<Uuid> selectedSpot(const ModelState& model);
std::optional<Uuid> selectedPartID(const ModelState& model);
void setMaskBrushSize(ModelState& model, double size);
void maskPaint(ModelState& model, Point at, bool newStroke);
void setSelectedPartID(ModelState& model, std::optional<Uuid> id);
std::optional<MaskPart> selectedPart(const ModelState& model);
void addPart(ModelState& model, MaskPart::Kind kind, MaskPart::Mode mode);
// Sets the selected colour part to the colour at a picture point.
void pickMaskColour(ModelState& model, Point picture);
void setMaskPainting(ModelState& model, bool on);
double brushSize(const ModelState& model);
void setBrushSize(ModelState& model, double size);
// Whether the event resized the brush (MasksModel::scrollBrushSize).
bool scrollBrushSize(ModelState& model, const BrushScroll& event);
bool brushPainting(const ModelState& model);
bool photoToolTakesDrags(const ModelState& model);
// Finds the faces of the open photo on a worker, once.
void ensureFaces(ModelState& model);
const std::optional<std::vector<FaceShape>>& faceShapes(const ModelState& model);
const ImageRef& peopleMask(const ModelState& model);
const std::vector<ImageRef>& subjectInstances(const ModelState& model);
ModelRow pickingWhiteRow();
ModelRow pickingFilmBaseRow();
ModelRow brushModeRow();
ModelRow retouchModeRow();
ModelRow maskLoadingRow();
ModelRow looksNegativeRow();
ModelRow looksLogRow();

}  // namespace k58::masks_calls
