#pragma once
// What the other features and views ask of the Colour tab, without its model's table: an edit
// to the tab's state then recompiles only the tab's own files and the views that show it.
#include <cstdint>
#include <functional>
#include <optional>

#include "edit/color_edit.h"

#include "model/model_state.h"

namespace k58 {
struct VolumeCamera;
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

}  // namespace k58::colour_calls
