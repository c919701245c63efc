// The generated setters of the looks' state and the handler of the looks row, which keeps the
// look registries and the menu flags in step.
#include "model/looks_model.h"
#include "model/looks_calls.h"

#include "colour/look_registry.h"
#include "engine/engine.h"
#include "model/model_state.h"
#include "model/presented_row.h"
#include "model/model_row_type.h"

#include <stdexcept>

namespace k58 {

#define K58_LOOKS_SETTER(...) K58_ROW_SETTER(LooksModel, __VA_ARGS__)
// The row list applies the macro above to its entries, so the setters are generated from the same
// list that declares the rows and are not written by hand.
K58_LOOKS_ROWS(K58_LOOKS_SETTER)
#undef K58_LOOKS_SETTER

void LooksModel::looksWritten() {
    // The remembered bases were worked out from the old list. A look saved again keeps its id, so
    // without this the old base would still be found under it.
    editBases_.clear();
    // The engine has a registry of its own beside the shared one. Both must get the same list, or
    // a look could be known to one and unknown to the other.
    LookRegistry::shared().update(looks());
    m_.engine()->lookRegistry().update(looks());
    m_.refreshMenuFlags();
}

namespace looks_calls {

// Returns the model's own vector, not a copy. To change the list, copy it, edit the copy and pass
// that to setLooks, so that the row's handler runs.
const std::vector<Look>& looks(const ModelState& model) { return model.looksModel().looks(); }
void setLooks(ModelState& model, std::vector<Look> looks) { model.looksModel().setLooks(std::move(looks)); }
void refreshLookThumbs(ModelState& model, double delaySeconds) { model.looksModel().refreshLookThumbs(delaySeconds); }
void leaveLookEditing(ModelState& model) { model.looksModel().leaveLookEditing(); }
void selectLook(ModelState& model, const std::optional<std::string>& id) { model.looksModel().selectLook(id); }
void stepLook(ModelState& model, int step) { model.looksModel().stepLook(step); }
void saveLook(ModelState& model, const std::string& name) { model.looksModel().saveLook(name); }
void turnFilmOn(ModelState& model) { model.looksModel().turnFilmOn(); }
void importCubes(ModelState& model, const std::vector<std::filesystem::path>& files) {
    model.looksModel().importCubes(files);
}
bool matching(const ModelState& model) { return model.looksModel().matching(); }
void setMatching(ModelState& model, bool matching) { model.looksModel().setMatching(matching); }
int builderRequest(const ModelState& model) { return model.looksModel().builderRequest(); }
void setBuilderRequest(ModelState& model, int request) { model.looksModel().setBuilderRequest(request); }
bool learningStyle(const ModelState& model) { return model.looksModel().learningStyle(); }
bool savingLook(const ModelState& model) { return model.looksModel().savingLook(); }
void setSavingLook(ModelState& model, bool on) { model.looksModel().setSavingLook(on); }
void setExportingLUTs(ModelState& model, bool on) { model.looksModel().setExportingLUTs(on); }
// An empty look takes the sheet down, since sheetFlags counts it as up while the row holds a
// value.
void setVersionsLook(ModelState& model, std::optional<Look> look) { model.looksModel().setVersionsLook(std::move(look)); }
void inspectLUT(ModelState& model, const std::optional<std::string>& lookID,
                const std::optional<std::filesystem::path>& file) {
    model.looksModel().inspectLUT(lookID, file);
}
void setPackPreselect(ModelState& model, std::optional<std::string> lookID) {
    model.looksModel().setPackPreselect(std::move(lookID));
}
// The signal says which row changed, but the wrapper drops that, so then must read what it needs
// from the model. Passing context ties the connection to that object: Qt removes it when the
// object is destroyed, so then does not run on something that is gone.
QMetaObject::Connection onChanged(ModelState& model, QObject* context, std::function<void()> then) {
    return QObject::connect(&model.looksModel(), &LooksModel::changed, context,
                            [then = std::move(then)](LooksProp) { then(); });
}
// Rows that hold an optional count as up while they have a value. The six names here match the six
// rows in presented, which finds a sheet by its row name, so a new sheet has to be added in both
// places.
void sheetFlags(const ModelState& model, SheetFlags& out) {
    const LooksModel& l = model.looksModel();
    out.insert(out.end(), {{"savingLook", l.savingLook()},
                           {"exportingLUTs", l.exportingLUTs()},
                           {"versionsLook", l.versionsLook().has_value()},
                           {"inspectingLUT", l.inspectingLUT().has_value()},
                           {"lightroomHandoff", l.lightroomHandoff().has_value()},
                           {"lookWork", l.lookWork().has_value()}});
}
PresentedRow presented(std::string_view name) {
#define K58_LOOKS(m) m.looksModel()
#define K58_LOOKS_FLAG(row, setter) K58_PRESENTED_FLAG(K58_LOOKS, LooksProp, row, setter)
// The id expressions below use m, which comes from the macro's expansion. They dereference the
// row's optional, so they may be evaluated only while the row holds a value.
#define K58_LOOKS_ITEM(row, setter, id) K58_PRESENTED_ITEM(K58_LOOKS, LooksProp, row, setter, id)
    // Most items are told apart by an id, but lookWork by its title. Progress going from 0.2 to
    // 0.6 under one title is therefore still the same item.
    const PresentedRow rows[] = {
        K58_LOOKS_FLAG(savingLook, setSavingLook),
        K58_LOOKS_FLAG(exportingLUTs, setExportingLUTs),
        K58_LOOKS_ITEM(versionsLook, setVersionsLook, m.looksModel().versionsLook()->id),
        K58_LOOKS_ITEM(inspectingLUT, setInspectingLUT, m.looksModel().inspectingLUT()->id.text()),
        K58_LOOKS_ITEM(lightroomHandoff, setLightroomHandoff, m.looksModel().lightroomHandoff()->id.text()),
        K58_LOOKS_ITEM(lookWork, setLookWork, m.looksModel().lookWork()->title),
    };
#undef K58_LOOKS_ITEM
#undef K58_LOOKS_FLAG
#undef K58_LOOKS
    // The match is returned by value, as the table is local to this call.
    for (const PresentedRow& row : rows)
        if (ModelState::nameOf(row.prop) == name) return row;
    // Being a row of the looks is not enough: "matching" is one, but it raises no sheet and ends
    // up here.
    throw std::invalid_argument("no looks sheet row " + std::string(name));
}
// These functions let callers name a row to watch without including the looks model's header,
// where LooksProp is declared.
ModelRow looksRow() { return LooksProp::looks; }
ModelRow savingLookRow() { return LooksProp::savingLook; }
ModelRow inspectingLUTRow() { return LooksProp::inspectingLUT; }
// The pointer leads into the model's own optional, so use it at once and do not keep it: the next
// write of the row can replace or clear the request.
const LUTInspectRequest* inspectingLUT(const ModelState& model) {
    const auto& request = model.looksModel().inspectingLUT();
    return request ? &*request : nullptr;
}
ModelRow matchingRow() { return LooksProp::matching; }
ModelRow builderRequestRow() { return LooksProp::builderRequest; }

// Each call replaces the whole record, so title and status must be passed again with every new
// fraction. It always stores a value, so a fraction of 1 does not take the sheet down; that needs
// the row to be emptied through setLookWork.
void showLookWork(ModelState& model, std::string title, double fraction, std::string status) {
    model.looksModel().setLookWork(LookWork{std::move(title), fraction, std::move(status)});
}
void runStressTest(ModelState& model, const std::vector<QUrl>& urls) { model.looksModel().runStressTest(urls); }

}  // namespace looks_calls

}  // namespace k58

#include "moc_looks_model.cpp"  // here, so the target's shared meta-object unit skips this header
