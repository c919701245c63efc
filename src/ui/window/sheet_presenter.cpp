/*
 * Turns presenting properties in the model into window-modal dialogs, one at a time. A table
 * gives, for a property, how to test it, clear it and name its item; registered factories build
 * the dialogs. Model changes arrive in changed(), which opens, replaces, rejects or queues a
 * sheet, and a finished dialog comes back through closed(), which clears the property and lets
 * next() take the queue on. currentProp_ marks the slot as taken, so it must be emptied before
 * another sheet is presented.
 */
#include "ui/window/sheet_presenter.h"

#include "model/core_calls_edit.h"
#include "model/core_ids_edit.h"
#include "model/looks_calls.h"
#include "model/presented_row.h"
#include "model/sheets_calls.h"
#include "model/snapshots_calls.h"
#include "model/studio_calls.h"
#include "model/export_calls.h"
#include "model/import_calls.h"
#include "ui/controls/binding.h"

#include <algorithm>

namespace k58 {

namespace {

// The core's group sheet, as the features' calls give their sheets' rows.
PresentedRow groupSheetRow() {
    // The identity reads the optional without a test, so it may be asked only while the property
    // is set; the callers below check that first.
    return {core::groupSheet, [](const ModelState& m) { return core_calls::groupSheet(m).has_value(); },
            [](ModelState& m) { core_calls::setGroupSheet(m, std::nullopt); },
            [](const ModelState& m) { return std::to_string(int(*core_calls::groupSheet(m))); }};
}

// Built on first use and not changed afterwards, which keeps the pointers that find() returns
// valid. A property has to be listed here to be watched or to accept a sheet.
const std::vector<PresentedRow>& table() {
    static const std::vector<PresentedRow> list{
        looks_calls::presented("savingLook"),
        export_calls::presentedRequest(),
        looks_calls::presented("exportingLUTs"),
        sheets_calls::presented("showingShortcuts"),
        import_calls::presentedImporting(),
        groupSheetRow(),
        studio_calls::presentedProofSheet(),
        sheets_calls::presented("showingPackSheet"),
        sheets_calls::presented("showingPromoSheet"),
        sheets_calls::presented("showingCameraMatch"),
        sheets_calls::presented("showingPhotosLibrary"),
        sheets_calls::presented("showingMissingFolders"),
        sheets_calls::presented("showingImportRules"),
        sheets_calls::presented("showingDeliver"),
        sheets_calls::presented("showingCamera"),
        sheets_calls::presented("showingShotList"),
        sheets_calls::presented("showingSets"),
        sheets_calls::presented("showingRetail"),
        sheets_calls::presented("showingConsistency"),
        sheets_calls::presented("showingLint"),
        sheets_calls::presented("showingGhost"),
        sheets_calls::presented("showingColourways"),
        sheets_calls::presented("showingLensProfile"),
        sheets_calls::presented("showingCameraLUTs"),
        sheets_calls::presented("showingAutomation"),
        sheets_calls::presented("showingWhatsNew"),
        sheets_calls::presented("showingProject"),
        sheets_calls::presented("showingNewProject"),
        sheets_calls::presented("namingForProject"),
        sheets_calls::presented("showingPalette"),
        sheets_calls::presented("showingChartCalibration"),
        sheets_calls::presented("showingVariations"),
        sheets_calls::presented("showingBlend"),
        sheets_calls::presented("showingPrint"),
        sheets_calls::presented("showingStressTest"),
        looks_calls::presented("versionsLook"),
        looks_calls::presented("inspectingLUT"),
        looks_calls::presented("lightroomHandoff"),
        looks_calls::presented("lookWork"),
        // The rename alert hangs on the window the same way.
        snapshots_calls::presented("renamingSnapshot"),
    };
    return list;
}

const PresentedRow* find(ModelRow prop) {
    for (const PresentedRow& e : table())
        if (e.prop == prop) return &e;
    return nullptr;
}

// A plain flag may have no identity function; its empty identity stays equal, so setting it again
// does not rebuild the sheet.
std::string identityOf(const PresentedRow& e, const ModelState& m) { return e.identity ? e.identity(m) : std::string(); }

}  // namespace

const std::vector<ModelRow>& SheetPresenter::presentingProps() {
    static const std::vector<ModelRow> props = [] {
        std::vector<ModelRow> out;
        for (const PresentedRow& e : table()) out.push_back(e.prop);
        return out;
    }();
    return props;
}

bool SheetPresenter::isPresenting(ModelRow prop) { return find(prop) != nullptr; }

SheetPresenter::SheetPresenter(ModelState& model, QWidget* window) : QObject(window), model_(model), window_(window) {
    for (ModelRow p : presentingProps())
        ModelBinder::of(model_).watch(this, p, [this, p] { changed(p); });
    // A flag raised before the window was made (a restored session, a launch option) once
    // every sheet has been registered.
    QMetaObject::invokeMethod(
        this, [this] { for (ModelRow p : presentingProps()) lowerUnanswered(p); }, Qt::QueuedConnection);
}

// For a property already raised at startup, this has to be called before the constructor's queued
// pass runs, or that pass lowers it.
void SheetPresenter::answeredElsewhere(ModelRow prop) { elsewhere_.insert(prop); }

void SheetPresenter::lowerUnanswered(ModelRow prop) {
    const PresentedRow* e = find(prop);
    // Runs from the event queue, so the conditions are tested again: by now a sheet may be
    // registered or the property already reset.
    if (!e || factories_.count(prop) || elsewhere_.count(prop) || !e->set(model_)) return;
    e->clear(model_);
}

void SheetPresenter::registerSheet(ModelRow prop, Factory make) {
    if (!isPresenting(prop)) return;
    factories_[prop] = std::move(make);
    // Opens the sheet at once if the property is already up. When a sheet for it is showing the
    // same item, that one stays and the new factory serves the next opening.
    changed(prop);
}

// Decides by three things: whether a factory exists, whether the property is set, and whether its
// own or another sheet holds the slot.
void SheetPresenter::changed(ModelRow prop) {
    const PresentedRow* e = find(prop);
    if (!e) return;
    if (!factories_.count(prop)) {
        // Put down after the change that raised it has been told to everyone.
        if (e->set(model_) && !elsewhere_.count(prop))
            QMetaObject::invokeMethod(this, [this, prop] { lowerUnanswered(prop); }, Qt::QueuedConnection);
        return;
    }
    const bool set = e->set(model_);
    if (currentProp_ == prop) {
        if (!set) {
            // Code set the property back: the sheet goes.
            if (current_) current_->reject();
            return;
        }
        std::string id = identityOf(*e, model_);
        if (id == currentIdentity_) return;
        // Another item: a sheet for it replaces this one.
        QPointer<QDialog> old = current_;
        // The slot is emptied and the old dialog's signals are cut before the reject. Otherwise
        // its finished signal would run closed(), and next() could open a waiting sheet just
        // before this replacement is presented.
        currentProp_.reset();
        current_ = nullptr;
        if (old) {
            old->disconnect(this);
            old->reject();
        }
        present(prop);
        return;
    }
    if (!set) {
        // A property reset while it waits loses its place; set again, it joins at the end.
        waiting_.erase(std::remove(waiting_.begin(), waiting_.end(), prop), waiting_.end());
        return;
    }
    if (currentProp_) {
        // Repeated changes do not queue a property twice. With A showing, raising B, C and B again
        // leaves B, C.
        if (std::find(waiting_.begin(), waiting_.end(), prop) == waiting_.end()) waiting_.push_back(prop);
        return;
    }
    present(prop);
}

// Expects a registered factory, a set property and a free slot, as changed() and next() ensure.
void SheetPresenter::present(ModelRow prop) {
    const PresentedRow* e = find(prop);
    QDialog* sheet = factories_.at(prop)(window_);
    // A factory may decline with null. Nothing is recorded then, so the slot stays free and next()
    // can try the following property.
    if (!sheet) return;
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->setWindowModality(Qt::WindowModal);
    current_ = sheet;
    currentProp_ = prop;
    currentIdentity_ = identityOf(*e, model_);
    // The closure needs the identity this dialog was opened with, because currentIdentity_ is
    // overwritten by later sheets.
    std::string identity = currentIdentity_;
    // Connected before open(), with the current fields already filled in, so a dialog that
    // finishes early is still handled by closed().
    connect(sheet, &QDialog::finished, this, [this, prop, identity] { closed(prop, identity); });
    sheet->open();
    Q_EMIT presented(prop, sheet);
}

void SheetPresenter::closed(ModelRow prop, const std::string& identity) {
    if (currentProp_ != prop) return;
    // Freed before the property is cleared: a change reported back from that clear must not find
    // this sheet current, or changed() would reject it again.
    currentProp_.reset();
    current_ = nullptr;
    const PresentedRow* e = find(prop);
    // Closing resets the property, unless it already names another item.
    if (e->set(model_) && identityOf(*e, model_) == identity) e->clear(model_);
    next();
}

void SheetPresenter::next() {
    // Goes on past properties that were reset or whose factory declined, and stops as soon as one
    // sheet takes the slot.
    while (!waiting_.empty() && !currentProp_) {
        ModelRow p = waiting_.front();
        waiting_.pop_front();
        if (find(p)->set(model_)) present(p);
    }
}

}  // namespace k58
