#pragma once
// What the other features and views ask of the Colour tab, without its model's table: an edit
// to the tab's state then recompiles only the tab's own files and the views that show it.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "colour/color_space.h"
#include "edit/color_edit.h"

#include "model/model_row_fwd.h"
#include "model/model_types.h"

class QImage;

namespace k58 {
struct PaletteColor;
struct VolumeCamera;
class VolumeProjection;
enum class GamutWall : std::uint8_t;
}  // namespace k58

namespace k58::colour_calls {

// The hue families of the photo measured afresh after `delaySeconds`.
void refreshPalette(ModelState& model, double delaySeconds);
// The photo changed: the tab's pins, cloud and palette start over for `url`.
void resetColourState(ModelState& model, const QUrl& url);
void tabDidChange(ModelState& model, PanelTab from);
void setScope(ModelState& model, ScopeKind kind);
void setColourTarget(ModelState& model, std::optional<Uuid> target);
// Whether a pin is selected on the Colour tab.
bool pinSelected(const ModelState& model);
// The arrow keys: the crop box in crop mode, the selected pin in the Colour tab, else photos
// sideways and looks up and down (ColourModel::arrowKey).
void arrowKey(ModelState& model, int dx, int dy, bool big);
void setPinTool(ModelState& model, PinTool tool);
// Deletes the selected pin.
void deletePin(ModelState& model);
bool showRange(const ModelState& model);
void setShowRange(ModelState& model, bool on);
void resetColour(ModelState& model);
// Whether the colour volume fills the centre beside the photo, and its row.
bool volumeExpanded(const ModelState& model);
void setVolumeExpanded(ModelState& model, bool on);
ModelRow volumeExpandedRow();
bool hasCloud(const ModelState& model);
// Drops the cloud and the input it was measured from, so the next refresh measures afresh.
void forgetCloud(ModelState& model);
void refreshCloud(ModelState& model);
int cloudVersion(const ModelState& model);
void setVolumeSize(ModelState& model, Size size);
// How the volume's picture becomes the screen's colours (ColourModel::setVolumeConversion).
void setVolumeConversion(ModelState& model, std::function<QImage(const QImage&)> convert);
const ColorEdit& targetColour(const ModelState& model);
Uuid addPin(ModelState& model, const Vec3& lab, std::optional<Point> spot);
void dragPin(ModelState& model, const Uuid& id, const ColorPin& from, double dx, double dy);
// Pins the cloud's colour around a view point (marked on the picture there); none without
// a cloud or a colour there.
std::optional<Uuid> addPinAround(ModelState& model, Point at);
void updatePin(ModelState& model, const Uuid& id, const std::function<void(ColorPin&)>& change);
void updateHarmony(ModelState& model, bool commit, const std::function<void(Harmony&)>& change);
void setGamutWall(ModelState& model, GamutWall wall);
VolumeCamera volumeCamera(const ModelState& model);
void setVolumeCamera(ModelState& model, const VolumeCamera& camera);
std::optional<Uuid> selectedPin(const ModelState& model);
void setSoloPin(ModelState& model, std::optional<Uuid> pin);
// Pins the colour at a picture point and selects the pin (ColourModel::addPinAtPicture).
std::optional<Uuid> addPinAtPicture(ModelState& model, Point picture);
void addPinFromPalette(ModelState& model, int index);
void nudgePin(ModelState& model, int dx, int dy, bool big);
void addLayer(ModelState& model, const std::string& lookID);
void setSkinEven(ModelState& model, double amount);
// How many colours the cloud holds after the edit; 0 without a cloud.
std::size_t cloudColours(const ModelState& model);
bool hasReferenceCloud(const ModelState& model);
const std::vector<PaletteColor>& palette(const ModelState& model);
const QImage& volumeImage(const ModelState& model);
int volumeGPUFrames(const ModelState& model);
std::optional<double> gamutOutside(const ModelState& model);
void lassoSelect(ModelState& model, const std::vector<Point>& polygon, const VolumeProjection& projection);
const std::optional<std::vector<int>>& lassoIndices(const ModelState& model);
bool hasLassoRange(const ModelState& model);
void pinLasso(ModelState& model);

}  // namespace k58::colour_calls
