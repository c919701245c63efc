#pragma once
// The core's calls for the derived flags stored as state (undo, the menus, the changed sections,
// ...), as the messages section of the core's table has them. Declared by hand, not from the
// rows' list (core_calls_messages_rows.h); core_calls.cpp checks that the two agree.
#include <string>
#include <vector>

#include "model/model_row_fwd.h"
#include "model/model_types.h"

namespace k58::core_calls {

const bool& canUndo(const ModelState& model);
void setCanUndo(ModelState& model, bool value);
const bool& canRedo(const ModelState& model);
void setCanRedo(ModelState& model, bool value);
const MenuFlags& menuFlags(const ModelState& model);
void setMenuFlags(ModelState& model, MenuFlags value);
const LookPick& lookPick(const ModelState& model);
void setLookPick(ModelState& model, LookPick value);
const SectionSet& changedSections(const ModelState& model);
void setChangedSections(ModelState& model, SectionSet value);
const bool& filmIsOn(const ModelState& model);
void setFilmIsOn(ModelState& model, bool value);

// The Adjust tab's sections, of those changedSections names (ModelState::adjustSectionKeys).
const SectionSet& adjustSectionKeys();
// Brings the menus' flags in step with the state (ModelState::refreshMenuFlags).
void refreshMenuFlags(ModelState& model);
// The sections whose rules are the field table's, in inspector order (ModelState::sectionKeys).
const std::vector<std::string>& sectionKeys();

}  // namespace k58::core_calls
