/*
 * Creates the view, owned by any parent given, without exposing its class.
 */
#include "ui/colour/colour_volume_slot.h"

#include "ui/colour/colour_volume_view.h"

namespace k58 {

QWidget* makeColourVolume(ModelState& model, bool large, QWidget* parent) {
    return new ColorVolumeView(model, large, parent);
}

}  // namespace k58
