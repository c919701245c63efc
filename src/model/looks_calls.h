#pragma once
// What the other features and views ask of the looks, without the looks model's table: an
// edit to the looks' state then recompiles only the looks' own files and the views that show
// them. The look list is read by many (history names, print, import rules, menus), so it is
// here with the few operations they start.
#include <QMetaObject>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "colour/look.h"
#include "model/model_row_fwd.h"

class QObject;
class QUrl;

namespace k58 {
struct LUTInspectRequest;
struct PresentedRow;
}  // namespace k58

namespace k58::looks_calls {

const std::vector<Look>& looks(const ModelState& model);
void setLooks(ModelState& model, std::vector<Look> looks);
// Renders every look on the open photo after `delaySeconds` (LooksModel::refreshLookThumbs).
void refreshLookThumbs(ModelState& model, double delaySeconds);
void leaveLookEditing(ModelState& model);
void selectLook(ModelState& model, const std::optional<std::string>& id);
void stepLook(ModelState& model, int step);
void saveLook(ModelState& model, const std::string& name);
void turnFilmOn(ModelState& model);
void importCubes(ModelState& model, const std::vector<std::filesystem::path>& files);
// Whether a match to a reference photo is being worked out.
bool matching(const ModelState& model);
void setMatching(ModelState& model, bool matching);
int builderRequest(const ModelState& model);
void setBuilderRequest(ModelState& model, int request);
bool learningStyle(const ModelState& model);
bool savingLook(const ModelState& model);
void setSavingLook(ModelState& model, bool on);
void setExportingLUTs(ModelState& model, bool on);
// Opens the look versions sheet on `look`.
void setVersionsLook(ModelState& model, std::optional<Look> look);
// Opens the cube inspector on a look or a cube file (LooksModel::inspectLUT).
void inspectLUT(ModelState& model, const std::optional<std::string>& lookID,
                const std::optional<std::filesystem::path>& file);
// The look a look pack sheet opens with ticked.
// Shows a long look job's progress bar (title, fraction done, status line).
void showLookWork(ModelState& model, std::string title, double fraction, std::string status);
void runStressTest(ModelState& model, const std::vector<QUrl>& urls);
void setPackPreselect(ModelState& model, std::optional<std::string> lookID);
// Runs `then` after every write of an observed row of the looks, while `context` lives.
QMetaObject::Connection onChanged(ModelState& model, QObject* context, std::function<void()> then);
// Appends the looks' sheets and whether each is up.
void sheetFlags(const ModelState& model, SheetFlags& out);
ModelRow looksRow();
ModelRow savingLookRow();
ModelRow inspectingLUTRow();
// The LUT inspector's request; null when none is open.
const LUTInspectRequest* inspectingLUT(const ModelState& model);
ModelRow matchingRow();
ModelRow builderRequestRow();

// The row of that name as the sheet presenter reads it; throws std::invalid_argument for a
// name that raises none of the looks' sheets.
PresentedRow presented(std::string_view name);

}  // namespace k58::looks_calls
