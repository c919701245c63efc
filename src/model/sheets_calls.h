#pragma once
// What the other features and views ask of the sheets' flags, without their model's table: an
// edit to a flag then recompiles only the sheets' own files and the views that show them.
#include <string_view>

#include "model/model_state.h"

namespace k58::sheets_calls {

void setShowingPackSheet(ModelState& model, bool showing);
void setShowingPalette(ModelState& model, bool showing);
bool showingHistory(const ModelState& model);
void setShowingHistory(ModelState& model, bool showing);
// Raises the sheet whose flag is the row named `flag`; false when no such flag is a sheet's.
bool raise(ModelState& model, std::string_view flag);
// Appends the sheets and whether each is up.
void sheetFlags(const ModelState& model, SheetFlags& out);

}  // namespace k58::sheets_calls
