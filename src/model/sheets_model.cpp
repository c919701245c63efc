// The generated setters of the sheets' flags.
#include "model/sheets_model.h"
#include "model/sheets_calls.h"

#include "model/presented_row.h"
#include "model/model_row_type.h"

#include <stdexcept>
#include <string>
#include <type_traits>

namespace k58 {

// K58_SHEETS_ROWS applies the macro it is handed to each row of the sheets, passing the row's name
// and its setter first. Here that defines the setters; further down the same list builds the
// lookups by name, so a row added to the list reaches those without an edit here.
#define K58_SHEETS_SETTER(...) K58_ROW_SETTER(SheetsModel, __VA_ARGS__)
K58_SHEETS_ROWS(K58_SHEETS_SETTER)
#undef K58_SHEETS_SETTER

namespace {

// T is deduced from the setter's parameter, so the row's type picks the branch at compile time and
// the macro in raise can expand this for flags and for the optional row alike.
template <typename T>
bool raiseFlag(SheetsModel& sheets, void (SheetsModel::*set)(T)) {
    if constexpr (std::is_same_v<T, bool>) {
        (sheets.*set)(true);
        return true;
    } else {
        // An optional row can't be raised without a value to hold, so nothing is written and the
        // caller gets the same false as for an unknown name.
        return false;
    }
}

// Being noreturn lets the functions that return a value end in this call with no return after it.
[[noreturn]] void noFlag(std::string_view name) { throw std::invalid_argument("no sheets flag " + std::string(name)); }

// A row that isn't a bool has a valid name but no plain flag to read, so asking for
// namingForProject throws just as an unknown name does. The test must be if constexpr: an optional
// doesn't convert implicitly to bool, so the first return would not compile for it.
template <typename T>
bool readFlag(const T& value, std::string_view name) {
    if constexpr (std::is_same_v<T, bool>) return value;
    else noFlag(name);
}

template <typename T>
void writeFlag(SheetsModel& sheets, void (SheetsModel::*set)(T), bool up, std::string_view name) {
    if constexpr (std::is_same_v<T, bool>) (sheets.*set)(up);
    else noFlag(name);
}

// A flag is up while true; an item (the project being named) while it holds a name, which
// tells it apart.
template <typename T>
PresentedRow presentedRow(ModelRow row, const T& (SheetsModel::*get)() const, void (SheetsModel::*set)(T)) {
    // The closures capture only member pointers and find the sheets model anew from the state
    // passed in, so a PresentedRow isn't tied to one model.
    if constexpr (std::is_same_v<T, bool>) {
        // The last member stays empty because a bool row has no item to tell apart.
        return {row, [get](const ModelState& m) { return (core_calls::sheetsModel(m).*get)(); },
                [set](ModelState& m) { (core_calls::sheetsModel(m).*set)(false); }, {}};
    } else {
        // The last closure dereferences the optional, so it may be called only while the one
        // before it that tests has_value gives true. When the name goes from "a" to "b" the row
        // stays up throughout, and only this string shows that the item changed.
        return {row, [get](const ModelState& m) { return (core_calls::sheetsModel(m).*get)().has_value(); },
                [set](ModelState& m) { (core_calls::sheetsModel(m).*set)(std::nullopt); },
                [get](const ModelState& m) { return std::string(*(core_calls::sheetsModel(m).*get)()); }};
    }
}

}  // namespace

PresentedRow sheets_calls::presented(std::string_view name) {
// #row turns the row's name into text, so the match is exact and case-sensitive. The same token
// also names the SheetsProp value and the getter, which must therefore be spelled alike.
#define K58_SHEETS_PRESENTED(row, setter, ...) \
    if (name == #row) return presentedRow(SheetsProp::row, &SheetsModel::row, &SheetsModel::setter);
    K58_SHEETS_ROWS(K58_SHEETS_PRESENTED)
#undef K58_SHEETS_PRESENTED
    throw std::invalid_argument("no sheets row " + std::string(name));
}

bool sheets_calls::flag(const ModelState& model, std::string_view name) {
#define K58_SHEETS_FLAG(row, ...) \
    if (name == #row) return readFlag(core_calls::sheetsModel(model).row(), name);
    K58_SHEETS_ROWS(K58_SHEETS_FLAG)
#undef K58_SHEETS_FLAG
    noFlag(name);
}

// The return in the expansion ends the search at the matching row; without it a successful write
// would run on into noFlag and throw.
void sheets_calls::setFlag(ModelState& model, std::string_view name, bool up) {
#define K58_SHEETS_SET_FLAG(row, setter, ...) \
    if (name == #row) return writeFlag(core_calls::sheetsModel(model), &SheetsModel::setter, up, name);
    K58_SHEETS_ROWS(K58_SHEETS_SET_FLAG)
#undef K58_SHEETS_SET_FLAG
    noFlag(name);
}

bool sheets_calls::raise(ModelState& model, std::string_view flag) {
    SheetsModel& sheets = core_calls::sheetsModel(model);
// The macro's parameter is called name here because the function's own argument is flag. If the
// two shared a name, the preprocessor would replace both sides of the comparison.
#define K58_SHEETS_RAISE(name, setter, ...) \
    if (flag == #name) return raiseFlag(sheets, &SheetsModel::setter);
    K58_SHEETS_ROWS(K58_SHEETS_RAISE)
#undef K58_SHEETS_RAISE
    return false;
}

bool sheets_calls::showingPalette(const ModelState& model) { return core_calls::sheetsModel(model).showingPalette(); }
ModelRow sheets_calls::row(std::string_view name) {
#define K58_SHEETS_ROW_NAMED(row, ...) \
    if (name == #row) return SheetsProp::row;
    K58_SHEETS_ROWS(K58_SHEETS_ROW_NAMED)
#undef K58_SHEETS_ROW_NAMED
    throw std::invalid_argument("no sheets row " + std::string(name));
}
// Only the presence of a value counts, so an empty folder string still reads as naming.
bool sheets_calls::namingForProject(const ModelState& model) { return core_calls::sheetsModel(model).namingForProject().has_value(); }
void sheets_calls::setNamingForProject(ModelState& model, std::optional<std::string> folder) {
    core_calls::sheetsModel(model).setNamingForProject(std::move(folder));
}
ModelRow sheets_calls::paletteRow() { return SheetsProp::showingPalette; }
// Passing context as the receiver makes Qt drop the connection when that object is destroyed, so
// `then` isn't called after it. The lambda turns the signal's SheetsProp into the ModelRow that
// callers know.
QMetaObject::Connection sheets_calls::onChanged(ModelState& model, QObject* context, std::function<void(ModelRow)> then) {
    return QObject::connect(&core_calls::sheetsModel(model), &SheetsModel::changed, context,
                            [then = std::move(then)](SheetsProp p) { then(p); });
}
void sheets_calls::setShowingPalette(ModelState& model, bool showing) { core_calls::sheetsModel(model).setShowingPalette(showing); }
bool sheets_calls::showingHistory(const ModelState& model) { return core_calls::sheetsModel(model).showingHistory(); }
void sheets_calls::setShowingHistory(ModelState& model, bool showing) { core_calls::sheetsModel(model).setShowingHistory(showing); }
ModelRow sheets_calls::showingHistoryRow() { return SheetsProp::showingHistory; }
ModelRow sheets_calls::lensProfileRow() { return SheetsProp::showingLensProfile; }
ModelRow sheets_calls::missingFoldersRow() { return SheetsProp::showingMissingFolders; }
void sheets_calls::setShowingShotList(ModelState& model, bool showing) { core_calls::sheetsModel(model).setShowingShotList(showing); }
// This is a reference, not a copy: a caller that needs the folder after the next
// setNamingForProject must copy it first.
const std::optional<std::string>& sheets_calls::projectBeingNamed(const ModelState& model) {
    return core_calls::sheetsModel(model).namingForProject();
}

void sheets_calls::setShowingPackSheet(ModelState& model, bool showing) {
    core_calls::sheetsModel(model).setShowingPackSheet(showing);
}

// Entries are added after whatever `out` already holds. This list is written by hand, unlike the
// macro lookups, so a new row has to be added here as well. The optional row is reported through
// has_value, although flag throws for that name.
void sheets_calls::sheetFlags(const ModelState& model, SheetFlags& out) {
    const SheetsModel& s = core_calls::sheetsModel(model);
    out.insert(out.end(), {
                           {"showingShortcuts", s.showingShortcuts()},
                           {"showingPackSheet", s.showingPackSheet()},
                           {"showingPromoSheet", s.showingPromoSheet()},
                           {"showingCameraMatch", s.showingCameraMatch()},
                           {"showingStressTest", s.showingStressTest()},
                           {"showingPhotosLibrary", s.showingPhotosLibrary()},
                           {"showingPalette", s.showingPalette()},
                           {"showingDeliver", s.showingDeliver()},
                           {"showingCamera", s.showingCamera()},
                           {"showingImportRules", s.showingImportRules()},
                           {"showingMissingFolders", s.showingMissingFolders()},
                           {"showingPrint", s.showingPrint()},
                           {"showingVariations", s.showingVariations()},
                           {"showingBlend", s.showingBlend()},
                           {"showingChartCalibration", s.showingChartCalibration()},
                           {"showingShotList", s.showingShotList()},
                           {"showingSets", s.showingSets()},
                           {"showingRetail", s.showingRetail()},
                           {"showingConsistency", s.showingConsistency()},
                           {"showingLint", s.showingLint()},
                           {"showingGhost", s.showingGhost()},
                           {"showingColourways", s.showingColourways()},
                           {"showingLensProfile", s.showingLensProfile()},
                           {"showingCameraLUTs", s.showingCameraLUTs()},
                           {"showingAutomation", s.showingAutomation()},
                           {"showingProject", s.showingProject()},
                           {"showingNewProject", s.showingNewProject()},
                           {"namingForProject", s.namingForProject().has_value()},
                           {"showingWhatsNew", s.showingWhatsNew()}});
}

}  // namespace k58

#include "moc_sheets_model.cpp"  // here, so the target's shared meta-object unit skips this header
