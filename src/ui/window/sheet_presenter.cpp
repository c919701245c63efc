#include "ui/window/sheet_presenter.h"

#include "model/looks_model.h"
#include "model/snapshots_model.h"
#include "model/sheets_model.h"
#include "ui/controls/binding.h"

#include <algorithm>

namespace k58 {

namespace {

// How the presenter reads and clears one property; the identity tells items apart ("" for
// flags, which have none).
struct Presenting {
    ModelRow prop;
    std::function<bool(const ModelState&)> set;
    std::function<void(ModelState&)> clear;
    std::function<std::string(const ModelState&)> identity;
};

// The core's rows, and those of the looks, snapshots and sheets models (whose rows their sheets present).
#define K58_CORE(m) m
#define K58_LOOKS(m) m.looksModel()
#define K58_SNAPSHOTS(m) m.snapshotsModel()
#define K58_SHEETS(m) m.sheetsModel()
#define K58_FLAG_OF(Of, Table, name, setter)                                                         \
    Presenting{Table::name, [](const ModelState& m) { return Of(m).name(); },                          \
               [](ModelState& m) { Of(m).setter(false); }, {}}
#define K58_ITEM_OF(Of, Table, name, setter, id)                                                     \
    Presenting{Table::name, [](const ModelState& m) { return Of(m).name().has_value(); },              \
               [](ModelState& m) { Of(m).setter(std::nullopt); }, [](const ModelState& m) { return id; }}
#define K58_FLAG(name, setter) K58_FLAG_OF(K58_CORE, ModelState::Prop, name, setter)
#define K58_ITEM(name, setter, id) K58_ITEM_OF(K58_CORE, ModelState::Prop, name, setter, id)
#define K58_LOOKS_FLAG(name, setter) K58_FLAG_OF(K58_LOOKS, LooksProp, name, setter)
#define K58_LOOKS_ITEM(name, setter, id) K58_ITEM_OF(K58_LOOKS, LooksProp, name, setter, id)
#define K58_SNAPSHOTS_ITEM(name, setter, id) K58_ITEM_OF(K58_SNAPSHOTS, SnapshotsProp, name, setter, id)
#define K58_SHEETS_FLAG(name, setter) K58_FLAG_OF(K58_SHEETS, SheetsProp, name, setter)
#define K58_SHEETS_ITEM(name, setter, id) K58_ITEM_OF(K58_SHEETS, SheetsProp, name, setter, id)

const std::vector<Presenting>& table() {
    static const std::vector<Presenting> list{
        K58_LOOKS_FLAG(savingLook, setSavingLook),
        K58_ITEM(exportRequest, setExportRequest, m.exportRequest()->id.text()),
        K58_LOOKS_FLAG(exportingLUTs, setExportingLUTs),
        K58_SHEETS_FLAG(showingShortcuts, setShowingShortcuts),
        K58_FLAG(importing, setImporting),
        K58_ITEM(groupSheet, setGroupSheet, std::to_string(int(*m.groupSheet()))),
        K58_ITEM(proofSheet, setProofSheet, std::to_string(int(*m.proofSheet()))),
        K58_SHEETS_FLAG(showingPackSheet, setShowingPackSheet),
        K58_SHEETS_FLAG(showingPromoSheet, setShowingPromoSheet),
        K58_SHEETS_FLAG(showingCameraMatch, setShowingCameraMatch),
        K58_SHEETS_FLAG(showingPhotosLibrary, setShowingPhotosLibrary),
        K58_SHEETS_FLAG(showingMissingFolders, setShowingMissingFolders),
        K58_SHEETS_FLAG(showingImportRules, setShowingImportRules),
        K58_SHEETS_FLAG(showingDeliver, setShowingDeliver),
        K58_SHEETS_FLAG(showingCamera, setShowingCamera),
        K58_SHEETS_FLAG(showingShotList, setShowingShotList),
        K58_SHEETS_FLAG(showingSets, setShowingSets),
        K58_SHEETS_FLAG(showingRetail, setShowingRetail),
        K58_SHEETS_FLAG(showingConsistency, setShowingConsistency),
        K58_SHEETS_FLAG(showingLint, setShowingLint),
        K58_SHEETS_FLAG(showingGhost, setShowingGhost),
        K58_SHEETS_FLAG(showingColourways, setShowingColourways),
        K58_SHEETS_FLAG(showingLensProfile, setShowingLensProfile),
        K58_SHEETS_FLAG(showingCameraLUTs, setShowingCameraLUTs),
        K58_SHEETS_FLAG(showingAutomation, setShowingAutomation),
        K58_SHEETS_FLAG(showingWhatsNew, setShowingWhatsNew),
        K58_SHEETS_FLAG(showingProject, setShowingProject),
        K58_SHEETS_FLAG(showingNewProject, setShowingNewProject),
        K58_SHEETS_ITEM(namingForProject, setNamingForProject, *m.sheetsModel().namingForProject()),
        K58_SHEETS_FLAG(showingPalette, setShowingPalette),
        K58_SHEETS_FLAG(showingChartCalibration, setShowingChartCalibration),
        K58_SHEETS_FLAG(showingVariations, setShowingVariations),
        K58_SHEETS_FLAG(showingBlend, setShowingBlend),
        K58_SHEETS_FLAG(showingPrint, setShowingPrint),
        K58_SHEETS_FLAG(showingStressTest, setShowingStressTest),
        K58_LOOKS_ITEM(versionsLook, setVersionsLook, m.looksModel().versionsLook()->id),
        K58_LOOKS_ITEM(inspectingLUT, setInspectingLUT, m.looksModel().inspectingLUT()->id.text()),
        K58_LOOKS_ITEM(lightroomHandoff, setLightroomHandoff, m.looksModel().lightroomHandoff()->id.text()),
        K58_LOOKS_ITEM(lookWork, setLookWork, m.looksModel().lookWork()->title),
        // The rename alert hangs on the window the same way.
        K58_SNAPSHOTS_ITEM(renamingSnapshot, setRenamingSnapshot, m.snapshotsModel().renamingSnapshot()->id.text()),
    };
    return list;
}

#undef K58_SHEETS_ITEM
#undef K58_SHEETS_FLAG
#undef K58_SNAPSHOTS_ITEM
#undef K58_LOOKS_ITEM
#undef K58_LOOKS_FLAG
#undef K58_ITEM
#undef K58_FLAG
#undef K58_ITEM_OF
#undef K58_FLAG_OF
#undef K58_SHEETS
#undef K58_SNAPSHOTS
#undef K58_LOOKS
#undef K58_CORE

const Presenting* find(ModelRow prop) {
    for (const Presenting& e : table())
        if (e.prop == prop) return &e;
    return nullptr;
}

std::string identityOf(const Presenting& e, const ModelState& m) { return e.identity ? e.identity(m) : std::string(); }

}  // namespace

const std::vector<ModelRow>& SheetPresenter::presentingProps() {
    static const std::vector<ModelRow> props = [] {
        std::vector<ModelRow> out;
        for (const Presenting& e : table()) out.push_back(e.prop);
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

void SheetPresenter::answeredElsewhere(ModelRow prop) { elsewhere_.insert(prop); }

void SheetPresenter::lowerUnanswered(ModelRow prop) {
    const Presenting* e = find(prop);
    if (!e || factories_.count(prop) || elsewhere_.count(prop) || !e->set(model_)) return;
    e->clear(model_);
}

void SheetPresenter::registerSheet(ModelRow prop, Factory make) {
    if (!isPresenting(prop)) return;
    factories_[prop] = std::move(make);
    changed(prop);
}

void SheetPresenter::changed(ModelRow prop) {
    const Presenting* e = find(prop);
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
        waiting_.erase(std::remove(waiting_.begin(), waiting_.end(), prop), waiting_.end());
        return;
    }
    if (currentProp_) {
        if (std::find(waiting_.begin(), waiting_.end(), prop) == waiting_.end()) waiting_.push_back(prop);
        return;
    }
    present(prop);
}

void SheetPresenter::present(ModelRow prop) {
    const Presenting* e = find(prop);
    QDialog* sheet = factories_.at(prop)(window_);
    if (!sheet) return;
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->setWindowModality(Qt::WindowModal);
    current_ = sheet;
    currentProp_ = prop;
    currentIdentity_ = identityOf(*e, model_);
    std::string identity = currentIdentity_;
    connect(sheet, &QDialog::finished, this, [this, prop, identity] { closed(prop, identity); });
    sheet->open();
    Q_EMIT presented(prop, sheet);
}

void SheetPresenter::closed(ModelRow prop, const std::string& identity) {
    if (currentProp_ != prop) return;
    currentProp_.reset();
    current_ = nullptr;
    const Presenting* e = find(prop);
    // Closing resets the property, unless it already names another item.
    if (e->set(model_) && identityOf(*e, model_) == identity) e->clear(model_);
    next();
}

void SheetPresenter::next() {
    while (!waiting_.empty() && !currentProp_) {
        ModelRow p = waiting_.front();
        waiting_.pop_front();
        if (find(p)->set(model_)) present(p);
    }
}

}  // namespace k58
