#pragma once
// What the other features and views ask of the Colour tab, without its model's table: an edit
// to the tab's state then recompiles only the tab's own files and the views that show it.
#include <optional>

#include "edit/color_edit.h"

#include "model/model_state.h"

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

}  // namespace k58::colour_calls
