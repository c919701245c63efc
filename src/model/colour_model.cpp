// The generated setters of the Colour tab's state and the handlers of its rows, which keep
// the preview and the colour volume in step.
#include "model/colour_model.h"
#include "model/colour_calls.h"
#include "model/masks_calls.h"

#include "model/model_state.h"
#include "model/render_model.h"
#include "model/model_row.h"

namespace k58 {

#define K58_COLOUR_SETTER(...) K58_ROW_SETTER(ColourModel, __VA_ARGS__)
K58_COLOUR_ROWS(K58_COLOUR_SETTER)
#undef K58_COLOUR_SETTER

// ---- handlers of rows whose writes keep other state in step ----

void ColourModel::showRangeWritten(const bool& old) {
    if (old != showRange()) m_.renderModel().requestRender();
}

void ColourModel::soloPinIDWritten(const std::optional<Uuid>& old) {
    if (old != soloPinID()) m_.renderModel().requestRender();
}

void ColourModel::selectedPinIDWritten(const std::optional<Uuid>& old) {
    if (showRange() && old != selectedPinID()) m_.renderModel().requestRender();
}

void ColourModel::colourTargetWritten(const std::optional<Uuid>& old) {
    if (old == colourTarget()) return;
    setSelectedPinID(std::nullopt);
    setSoloPinID(std::nullopt);
}

void ColourModel::volumeCameraWritten(const VolumeCamera& old) {
    if (!(old == volumeCamera())) requestVolumeRender();
}

void ColourModel::showBeforeCloudWritten(const bool& old) {
    if (old != showBeforeCloud()) requestVolumeRender();
}

void ColourModel::showReferenceWritten() { requestVolumeRender(); }

void ColourModel::referenceCloudWritten() {
    volumeReference_.reset();
    requestVolumeRender();
}

void ColourModel::cloudWritten() { volumeCloud_.reset(); }

namespace colour_calls {

void refreshPalette(ModelState& model, double delaySeconds) { model.colourModel().refreshPalette(delaySeconds); }
void resetColourState(ModelState& model, const QUrl& url) { model.colourModel().resetColourState(url); }
void tabDidChange(ModelState& model, PanelTab from) { model.colourModel().tabDidChange(from); }
void setScope(ModelState& model, ScopeKind kind) { model.colourModel().setScope(kind); }
void setColourTarget(ModelState& model, std::optional<Uuid> target) {
    model.colourModel().setColourTarget(std::move(target));
}
bool pinSelected(const ModelState& model) { return model.colourModel().selectedPinID().has_value(); }
void arrowKey(ModelState& model, int dx, int dy, bool big) { model.colourModel().arrowKey(dx, dy, big); }
void setPinTool(ModelState& model, PinTool tool) { model.colourModel().setPinTool(tool); }
void deletePin(ModelState& model) { model.colourModel().deletePin(); }
bool showRange(const ModelState& model) { return model.colourModel().showRange(); }
void setShowRange(ModelState& model, bool on) { model.colourModel().setShowRange(on); }
void resetColour(ModelState& model) { model.colourModel().resetColour(); }
void setVolumeExpanded(ModelState& model, bool on) { model.colourModel().setVolumeExpanded(on); }
bool volumeExpanded(const ModelState& model) { return model.colourModel().volumeExpanded(); }
ModelRow volumeExpandedRow() { return ColourProp::volumeExpanded; }

bool hasCloud(const ModelState& model) { return bool(model.colourModel().cloud()); }
void forgetCloud(ModelState& model) {
    model.colourModel().setCloud(std::nullopt);
    model.colourModel().setCloudInputKey(std::nullopt);
}
void refreshCloud(ModelState& model) { model.colourModel().refreshCloud(); }
int cloudVersion(const ModelState& model) { return model.colourModel().cloudVersion(); }
void setVolumeSize(ModelState& model, Size size) { model.colourModel().setVolumeSize(size); }
void setVolumeConversion(ModelState& model, std::function<QImage(const QImage&)> convert) {
    model.colourModel().setVolumeConversion(std::move(convert));
}
const ColorEdit& targetColour(const ModelState& model) { return model.colourModel().targetColour(); }
Uuid addPin(ModelState& model, const Vec3& lab, std::optional<Point> spot) { return model.colourModel().addPin(lab, spot); }
void dragPin(ModelState& model, const Uuid& id, const ColorPin& from, double dx, double dy) {
    model.colourModel().dragPin(id, from, dx, dy);
}

std::optional<Uuid> addPinAround(ModelState& model, Point at) {
    ColourModel& colour = model.colourModel();
    if (!colour.cloud()) return std::nullopt;
    auto input = colour.cloud()->inputAround(at);
    if (!input) return std::nullopt;
    return colour.addPin(colour.pinLab(*input), masks_calls::sourcePoint(model, at));
}

void updatePin(ModelState& model, const Uuid& id, const std::function<void(ColorPin&)>& change) {
    model.colourModel().updatePin(id, change);
}
void updateHarmony(ModelState& model, bool commit, const std::function<void(Harmony&)>& change) {
    model.colourModel().updateHarmony(commit, change);
}
void setGamutWall(ModelState& model, GamutWall wall) { model.colourModel().setGamutWall(wall); }
VolumeCamera volumeCamera(const ModelState& model) { return model.colourModel().volumeCamera(); }
void setVolumeCamera(ModelState& model, const VolumeCamera& camera) { model.colourModel().setVolumeCamera(camera); }
std::optional<Uuid> selectedPin(const ModelState& model) { return model.colourModel().selectedPinID(); }
void setSoloPin(ModelState& model, std::optional<Uuid> pin) { model.colourModel().setSoloPinID(pin); }
std::optional<Uuid> addPinAtPicture(ModelState& model, Point picture) { return model.colourModel().addPinAtPicture(picture); }
void addPinFromPalette(ModelState& model, int index) { model.colourModel().addPinFromPalette(index); }
void nudgePin(ModelState& model, int dx, int dy, bool big) { model.colourModel().nudgePin(dx, dy, big); }
void addLayer(ModelState& model, const std::string& lookID) { model.colourModel().addLayer(lookID); }
void setSkinEven(ModelState& model, double amount) { model.colourModel().setSkinEven(amount); }
std::size_t cloudColours(const ModelState& model) {
    const auto& cloud = model.colourModel().cloud();
    return cloud ? cloud->after.size() : 0;
}
bool hasReferenceCloud(const ModelState& model) { return model.colourModel().referenceCloud().has_value(); }
const std::vector<PaletteColor>& palette(const ModelState& model) { return model.colourModel().colorPalette(); }
const QImage& volumeImage(const ModelState& model) { return model.colourModel().volumeImage(); }
int volumeGPUFrames(const ModelState& model) { return model.colourModel().volumeGPUFrames(); }
std::optional<double> gamutOutside(const ModelState& model) { return model.colourModel().gamutOutside(); }
void lassoSelect(ModelState& model, const std::vector<Point>& polygon, const VolumeProjection& projection) {
    model.colourModel().lassoSelect(polygon, projection);
}
const std::optional<std::vector<int>>& lassoIndices(const ModelState& model) { return model.colourModel().lassoIndices(); }
bool hasLassoRange(const ModelState& model) { return model.colourModel().lassoRange().has_value(); }
void pinLasso(ModelState& model) { model.colourModel().pinLasso(); }

}  // namespace colour_calls

}  // namespace k58

#include "moc_colour_model.cpp"  // here, so the target's shared meta-object unit skips this header
