// The generated setters of the Colour tab's state and the handlers of its rows, which keep
// the preview and the colour volume in step.
#include "model/colour_model.h"
#include "model/colour_calls.h"
#include "model/masks_calls.h"

#include "model/render_model.h"
#include "model/model_row_type.h"

namespace k58 {

// Makes the tab's setters from the header's row table and says what else must follow a write. The
// table's last column picks the handler: `old` rows get the value from before the write and can
// compare, `now` rows get nothing, and `no` rows have no handler. Since `changed` comes after the
// handler, listeners find the dependent state already in step. The free functions further down
// reach the same ColourModel through the core, so their writes pass through these setters and
// handlers too.
#define K58_COLOUR_SETTER(...) K58_ROW_SETTER(ColourModel, __VA_ARGS__)
K58_COLOUR_ROWS(K58_COLOUR_SETTER)
#undef K58_COLOUR_SETTER

// ---- handlers of rows whose writes keep other state in step ----

void ColourModel::showRangeWritten(const bool& old) {
    // The row already holds the new value here, so writing true over true asks for no render.
    if (old != showRange()) core_calls::renderModel(m_).requestRender();
}

void ColourModel::soloPinIDWritten(const std::optional<Uuid>& old) {
    if (old != soloPinID()) core_calls::renderModel(m_).requestRender();
}

// The selection matters to the preview only while the range is shown. With it off, going from one
// pin to another renders nothing; turning it on later asks for the render through
// showRangeWritten.
void ColourModel::selectedPinIDWritten(const std::optional<Uuid>& old) {
    if (showRange() && old != selectedPinID()) core_calls::renderModel(m_).requestRender();
}

// A new target drops the selected and the solo pin, while writing the same target again keeps
// both. The clearing goes through the setters, so the pins' own handlers decide whether a render
// is needed, and `changed` for both pin rows comes before the one for the target.
void ColourModel::colourTargetWritten(const std::optional<Uuid>& old) {
    if (old == colourTarget()) return;
    setSelectedPinID(std::nullopt);
    setSoloPinID(std::nullopt);
}

// A camera drag may write at every step: equal cameras draw nothing, and requests made during a
// drawing end in one more drawing.
void ColourModel::volumeCameraWritten(const VolumeCamera& old) {
    if (!(old == volumeCamera())) requestVolumeRender();
}

void ColourModel::showBeforeCloudWritten(const bool& old) {
    if (old != showBeforeCloud()) requestVolumeRender();
}

// No old value to compare, so even a write of the same value asks for a drawing.
void ColourModel::showReferenceWritten() { requestVolumeRender(); }

void ColourModel::referenceCloudWritten() {
    // Dropped before the request, so that the drawing it leads to cannot take up the shared copy
    // of the previous reference.
    volumeReference_.reset();
    requestVolumeRender();
}

// Drops only the model's hold on the shared copy; a drawing still under way keeps its own. No
// drawing is requested here, unlike for the reference, so code that writes the cloud must ask for
// one itself if the picture is to follow.
void ColourModel::cloudWritten() { volumeCloud_.reset(); }

namespace colour_calls {

void refreshPalette(ModelState& model, double delaySeconds) { core_calls::colourModel(model).refreshPalette(delaySeconds); }
void resetColourState(ModelState& model, const QUrl& url) { core_calls::colourModel(model).resetColourState(url); }
void tabDidChange(ModelState& model, PanelTab from) { core_calls::colourModel(model).tabDidChange(from); }
void setScope(ModelState& model, ScopeKind kind) { core_calls::colourModel(model).setScope(kind); }
void setColourTarget(ModelState& model, std::optional<Uuid> target) {
    core_calls::colourModel(model).setColourTarget(std::move(target));
}
bool pinSelected(const ModelState& model) { return core_calls::colourModel(model).selectedPinID().has_value(); }
void arrowKey(ModelState& model, int dx, int dy, bool big) { core_calls::colourModel(model).arrowKey(dx, dy, big); }
void setPinTool(ModelState& model, PinTool tool) { core_calls::colourModel(model).setPinTool(tool); }
void deletePin(ModelState& model) { core_calls::colourModel(model).deletePin(); }
bool showRange(const ModelState& model) { return core_calls::colourModel(model).showRange(); }
void setShowRange(ModelState& model, bool on) { core_calls::colourModel(model).setShowRange(on); }
void resetColour(ModelState& model) { core_calls::colourModel(model).resetColour(); }
void setVolumeExpanded(ModelState& model, bool on) { core_calls::colourModel(model).setVolumeExpanded(on); }
bool volumeExpanded(const ModelState& model) { return core_calls::colourModel(model).volumeExpanded(); }
// Hands out the row as a ModelRow, so a caller can recognise its changes without naming
// ColourProp.
ModelRow volumeExpandedRow() { return ColourProp::volumeExpanded; }

bool hasCloud(const ModelState& model) { return bool(core_calls::colourModel(model).cloud()); }
// Cloud and input key go together, so no key stays behind for a cloud that is gone. The shared
// copy for the volume goes too, through cloudWritten; cloudPreKey and cloudPreCube stay.
void forgetCloud(ModelState& model) {
    core_calls::colourModel(model).setCloud(std::nullopt);
    core_calls::colourModel(model).setCloudInputKey(std::nullopt);
}
void refreshCloud(ModelState& model) { core_calls::colourModel(model).refreshCloud(); }
int cloudVersion(const ModelState& model) { return core_calls::colourModel(model).cloudVersion(); }
// Calls the operation that also redraws; storeVolumeSize alone would change the row and leave the
// picture at the old size.
void setVolumeSize(ModelState& model, Size size) { core_calls::colourModel(model).setVolumeSize(size); }
void setVolumeConversion(ModelState& model, std::function<QImage(const QImage&)> convert) {
    core_calls::colourModel(model).setVolumeConversion(std::move(convert));
}
// A reference, not a copy: copy the colour first if its old value is needed after a change to the
// edit.
const ColorEdit& targetColour(const ModelState& model) { return core_calls::colourModel(model).targetColour(); }
Uuid addPin(ModelState& model, const Vec3& lab, std::optional<Point> spot) { return core_calls::colourModel(model).addPin(lab, spot); }
void dragPin(ModelState& model, const Uuid& id, const ColorPin& from, double dx, double dy) {
    core_calls::colourModel(model).dragPin(id, from, dx, dy);
}

// Returns none, with pins and selection untouched, when there is no cloud or it has no colour
// around the point. Otherwise the id may be that of an existing pin, since addPin selects a pin
// already on that colour instead of adding another.
std::optional<Uuid> addPinAround(ModelState& model, Point at) {
    ColourModel& colour = core_calls::colourModel(model);
    if (!colour.cloud()) return std::nullopt;
    auto input = colour.cloud()->inputAround(at);
    if (!input) return std::nullopt;
    // The cloud is asked with the point as given, but the pin's spot is stored as
    // masks_calls::sourcePoint returns it.
    return colour.addPin(colour.pinLab(*input), masks_calls::sourcePoint(model, at));
}

void updatePin(ModelState& model, const Uuid& id, const std::function<void(ColorPin&)>& change) {
    core_calls::colourModel(model).updatePin(id, change);
}
void updateHarmony(ModelState& model, bool commit, const std::function<void(Harmony&)>& change) {
    core_calls::colourModel(model).updateHarmony(commit, change);
}
void setGamutWall(ModelState& model, GamutWall wall) { core_calls::colourModel(model).setGamutWall(wall); }
VolumeCamera volumeCamera(const ModelState& model) { return core_calls::colourModel(model).volumeCamera(); }
void setVolumeCamera(ModelState& model, const VolumeCamera& camera) { core_calls::colourModel(model).setVolumeCamera(camera); }
std::optional<Uuid> selectedPin(const ModelState& model) { return core_calls::colourModel(model).selectedPinID(); }
void setSoloPin(ModelState& model, std::optional<Uuid> pin) { core_calls::colourModel(model).setSoloPinID(pin); }
std::optional<Uuid> addPinAtPicture(ModelState& model, Point picture) { return core_calls::colourModel(model).addPinAtPicture(picture); }
void addPinFromPalette(ModelState& model, int index) { core_calls::colourModel(model).addPinFromPalette(index); }
void nudgePin(ModelState& model, int dx, int dy, bool big) { core_calls::colourModel(model).nudgePin(dx, dy, big); }
void addLayer(ModelState& model, const std::string& lookID) { core_calls::colourModel(model).addLayer(lookID); }
void setSkinEven(ModelState& model, double amount) { core_calls::colourModel(model).setSkinEven(amount); }
// Gives 0 both without a cloud and for one with no colours; hasCloud tells the two apart. The
// cloud is bound by reference, so counting does not copy its colours.
std::size_t cloudColours(const ModelState& model) {
    const auto& cloud = core_calls::colourModel(model).cloud();
    return cloud ? cloud->after.size() : 0;
}
bool hasReferenceCloud(const ModelState& model) { return core_calls::colourModel(model).referenceCloud().has_value(); }
// Refers to the model's own list, so a later write of the palette changes what the caller sees.
const std::vector<PaletteColor>& palette(const ModelState& model) { return core_calls::colourModel(model).colorPalette(); }
const QImage& volumeImage(const ModelState& model) { return core_calls::colourModel(model).volumeImage(); }
int volumeGPUFrames(const ModelState& model) { return core_calls::colourModel(model).volumeGPUFrames(); }
std::optional<double> gamutOutside(const ModelState& model) { return core_calls::colourModel(model).gamutOutside(); }
// The polygon must be in the coordinates that `projection` gives, as the colours are projected
// with it and then tested against the polygon.
void lassoSelect(ModelState& model, const std::vector<Point>& polygon, const VolumeProjection& projection) {
    core_calls::colourModel(model).lassoSelect(polygon, projection);
}
const std::optional<std::vector<int>>& lassoIndices(const ModelState& model) { return core_calls::colourModel(model).lassoIndices(); }
bool hasLassoRange(const ModelState& model) { return core_calls::colourModel(model).lassoRange().has_value(); }
void pinLasso(ModelState& model) { core_calls::colourModel(model).pinLasso(); }

}  // namespace colour_calls

}  // namespace k58

#include "moc_colour_model.cpp"  // here, so the target's shared meta-object unit skips this header
