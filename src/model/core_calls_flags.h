#pragma once
// The core's calls for the derived flags stored as state (undo, the menus, the changed sections,
// ...), each row X(name, setter, type) as the messages section of the core's table has it.
#include <string>
#include <vector>

#include "model/core_calls_messages_rows.h"
#include "model/feature_calls.h"
#include "model/model_row_fwd.h"
#include "model/model_types.h"

namespace k58::core_calls {

K58_CORE_CALLS_FLAGS(K58_CORE_CALL_DECLARE)

// The Adjust tab's sections, of those changedSections names (ModelState::adjustSectionKeys).
const SectionSet& adjustSectionKeys();
// Brings the menus' flags in step with the state (ModelState::refreshMenuFlags).
void refreshMenuFlags(ModelState& model);
// The sections whose rules are the field table's, in inspector order (ModelState::sectionKeys).
const std::vector<std::string>& sectionKeys();

}  // namespace k58::core_calls
