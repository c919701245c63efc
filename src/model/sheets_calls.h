#pragma once
// What the other features and views ask of the sheets' flags, without their model's table: an
// edit to a flag then recompiles only the sheets' own files and the views that show them.
#include <QMetaObject>

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "model/model_row_fwd.h"

class QObject;

namespace k58 {
struct PresentedRow;
}  // namespace k58

namespace k58::sheets_calls {

void setShowingPackSheet(ModelState& model, bool showing);
bool showingPalette(const ModelState& model);
void setShowingPalette(ModelState& model, bool showing);
ModelRow paletteRow();
// The sheets' row of that name; throws std::invalid_argument for a name the sheets lack.
ModelRow row(std::string_view name);
bool namingForProject(const ModelState& model);
// The folder whose project is being named, if one is.
const std::optional<std::string>& projectBeingNamed(const ModelState& model);
// Asks for a name for the project that `folder` will be (none puts the question down).
void setNamingForProject(ModelState& model, std::optional<std::string> folder);
// Runs `then` with the row after every write of an observed row of the sheets, while
// `context` lives.
QMetaObject::Connection onChanged(ModelState& model, QObject* context, std::function<void(ModelRow)> then);
bool showingHistory(const ModelState& model);
void setShowingHistory(ModelState& model, bool showing);
ModelRow showingHistoryRow();
ModelRow lensProfileRow();
ModelRow missingFoldersRow();
void setShowingShotList(ModelState& model, bool showing);
// Raises the sheet whose flag is the row named `flag`; false when no such flag is a sheet's.
bool raise(ModelState& model, std::string_view flag);
// The flag of that name, and writing it; both throw std::invalid_argument for a name that is
// no flag of the sheets.
bool flag(const ModelState& model, std::string_view name);
void setFlag(ModelState& model, std::string_view name, bool up);
// Appends the sheets and whether each is up.
void sheetFlags(const ModelState& model, SheetFlags& out);

// The row of that name as the sheet presenter reads it; throws std::invalid_argument for a
// name that raises none of the sheets.
PresentedRow presented(std::string_view name);

}  // namespace k58::sheets_calls
