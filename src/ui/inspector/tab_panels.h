#pragma once
// The panels the inspector shows for its tabs: the Edit tab (whole, or its two halves side by
// side when spread), the Film tab (whole, or the switch above its two halves) and the Colour
// tab (beside the colour volume when spread). None for the tabs whose panels come with their
// own features.
#include "ui/controls/window_frame.h"

class QWidget;

namespace k58 {

class ModelState;

QWidget* makeTabPanel(ModelState& model, InspectorTab tab, bool spread);

}  // namespace k58
