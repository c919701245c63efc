#pragma once
// The panels the inspector shows for its tabs: the Edit tab (whole, or its two halves side by
// side when spread) and the Film tab (whole, or the switch above its two halves). None for
// the tabs whose panels come with their own features.
#include "ui/window_frame.h"

class QWidget;

namespace k58 {

class AppModel;

QWidget* makeTabPanel(AppModel& model, InspectorTab tab, bool spread);

}  // namespace k58
