#pragma once
// What the window lends the scripting commands on the session bus.
#include "automation/automation_service.h"

namespace k58 {

class ModelState;

AutomationHost automationHost(ModelState& model);

}  // namespace k58
