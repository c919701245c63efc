#include "ui/colour/colour_volume_slot.h"

namespace k58 {

QWidget* makeColourVolume(AppModel&, bool, QWidget*) { return nullptr; }

}  // namespace k58
