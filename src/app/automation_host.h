#pragma once
// What the window lends the scripting commands on the session bus.
#include "automation/automation_service.h"

namespace k58 {

class AppModel;

AutomationHost automationHost(AppModel& model);

}  // namespace k58
