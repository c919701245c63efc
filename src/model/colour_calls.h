#pragma once
// What the other features and views ask of the Colour tab, without its model's table: an edit
// to the tab's state then recompiles only the tab's own files and the views that show it.
#include <optional>

#include "model/model_state.h"

namespace k58::colour_calls {

// The hue families of the photo measured afresh after `delaySeconds`.
void refreshPalette(ModelState& model, double delaySeconds);
// The photo changed: the tab's pins, cloud and palette start over for `url`.
void resetColourState(ModelState& model, const QUrl& url);
void tabDidChange(ModelState& model, PanelTab from);
void setScope(ModelState& model, ScopeKind kind);
void setColourTarget(ModelState& model, std::optional<Uuid> target);
// Whether the colour volume fills the centre beside the photo, and its row.
bool volumeExpanded(const ModelState& model);
ModelRow volumeExpandedRow();

}  // namespace k58::colour_calls
