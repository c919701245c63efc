#pragma once
// The core's calls for the inspector's sections and the workspace, as the window section of the
// core's table has them (the inspector's tab: core_calls_tab.h; the window's layout and
// appearance: core_calls_window.h). Declared by hand, not from the rows' list
// (core_calls_workspace_rows.h); core_calls.cpp checks that the two agree.
#include <string>
#include <vector>

#include "model/model_row_fwd.h"
#include "model/model_types.h"

namespace k58::core_calls {

const SectionSet& editSections(const ModelState& model);
void setEditSections(ModelState& model, SectionSet value);
const Workspace& panelMode(const ModelState& model);
void setPanelMode(ModelState& model, Workspace value);
const std::vector<std::string>& quickKeys(const ModelState& model);
void setQuickKeys(ModelState& model, std::vector<std::string> value);
const bool& showingFindControl(const ModelState& model);
void setShowingFindControl(ModelState& model, bool value);
const std::string& dialBank(const ModelState& model);
void setDialBank(ModelState& model, std::string value);
const bool& autoAdvance(const ModelState& model);
void setAutoAdvance(ModelState& model, bool value);

// Opens the tab's inspector sections the edit changes and closes its others.
void openEditedSections(ModelState& model);

}  // namespace k58::core_calls
