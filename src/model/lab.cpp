// The window's model hosting the Lab: the Lab's model made on first use, what it asks of the
// application (the open photo, its look list, toasts, pictures rendered without their looks),
// and the ways of opening the Lab on a new look, the open photo, a saved look or a snapshot.
#include <QCoreApplication>
#include <QGuiApplication>
#include <QWindow>

#include "colour/color_pipeline.h"
#include "colour/grade_snapshot.h"
#include "edit/edit_store.h"
#include "edit/prefs.h"
#include "engine/engine.h"
#include "library/photo_library.h"
#include "looks/look_builder.h"
#include "looks/look_library.h"
#include "model/core_calls.h"
#include "model/core_calls_edit_settings.h"
#include "model/core_calls_current_url.h"
#include "model/core_calls_workspace.h"
#include "model/core_services.h"
#include "model/lab_model.h"
#include "model/lab_host.h"
#include "model/lab_model_host.h"
#include "model/looks_model.h"
#include "model/library_model_calls.h"

namespace k58 {


// Makes the Lab's LookBuilder when first asked for and offers the ways into it. The openers first
// settle what happens to work already there, through readyToReplaceBuilderWork() or by adding to
// it, then load a stack and end in presentLookBuilder(). That shows the Lab in its own window if
// one is visible, otherwise in the looks workspace. The host is made before the builder, which
// keeps a plain pointer to it.
LookBuilder& LabModel::builder() {
    if (!builder_) {
        labHost_ = std::make_unique<LabHost>(m_);
        builder_ = std::make_unique<LookBuilder>(labHost_.get(), LookLibrary::supportDirectory(), core_calls::defaults(m_));
        builder_->setScheduler(&core_calls::scheduler(m_));
    }
    return *builder_;
}

// The cheap tests come first, so the question is put only when there is work to lose. A false
// result means the caller must leave the Lab as it is.
bool LabModel::readyToReplaceBuilderWork() {
    LookBuilder& lab = builder();
    if (!lab.dirty()) return true;
    // Dirty but with no layers and at most one variant: nothing worth asking about.
    if (lab.stack().layers.empty() && lab.variants().size() < 2) return true;
    // A self-test run goes on without asking.
    if (QCoreApplication::arguments().contains("--selftest")) return true;
    // With no question set the answer is 2, which falls through to false and cancels the request.
    const int answer = builderQuestion_ ? builderQuestion_("Save \u201c" + lab.stack().name + "\u201d first?",
                                                           "The Lab has changes that aren't saved. Opening another "
                                                           "look there replaces them.")
                                        : 2;
    // A save that fails also returns false, so the work is not replaced.
    if (answer == 0) return bool(lab.save(false));
    return answer == 1;
}

void LabModel::openLookBuilder() {
    LookBuilder& lab = builder();
    // Only an empty Lab that edits no saved look is started afresh; otherwise start() is not
    // called, so no question is needed.
    if (lab.stack().layers.empty() && !lab.editing()) lab.start(LookStack("New Look"), std::nullopt);
    else lab.loadBase(false);
    presentLookBuilder();
}

void LabModel::newLookInBuilder() {
    if (!readyToReplaceBuilderWork()) return;
    builder().start(LookStack("New Look"), std::nullopt);
    presentLookBuilder();
}

void LabModel::openLookBuilderFromPhoto() {
    if (!readyToReplaceBuilderWork()) return;
    const EditSettings& edit = core_calls::settings(m_);
    std::vector<LookLayer> layers;
    if (auto chosen = core_calls::look(m_, edit.lookID)) {
        LookLayer l(chosen->name, LayerKind::look);
        l.lookID = edit.lookID;
        // The look's strength goes into the layer's amount: an edit at strength 60 gives a look
        // layer at 60.
        l.amount = edit.strength;
        layers.push_back(std::move(l));
    }
    LookRecipe shaping(edit);
    // The strength is already carried by the look layer above, so the shaping's own is set to 100
    // and does not count twice.
    shaping.strength = 100;
    EditSettings shaped;
    shaping.apply(shaped);
    // The recipe is tried on default settings without a look; if that changes nothing, the shaping
    // layer is left out.
    if (!ColorPipeline(shaped, nullptr, LUTDomain::sRGB, true, false, nullptr).isIdentity()) {
        LookLayer l("This photo's shaping", LayerKind::adjust);
        l.recipe = shaping;
        layers.push_back(std::move(l));
    }
    const auto url = core_calls::currentURL(m_);
    // An open photo "beach.jpg" gives "beach look"; with none open the stack is called "Photo
    // look".
    const std::string stem = url ? labhost::pathOf(*url).stem().string() : "Photo";
    builder().start(LookStack(stem + " look", std::move(layers)), std::nullopt);
    presentLookBuilder();
}

void LabModel::openLookBuilder(const Look& editing) {
    LookBuilder& lab = builder();
    // The look is already being edited, so its unsaved changes stay and nothing is asked.
    if (lab.editing() && lab.editing()->id == editing.id) {
        presentLookBuilder();
        return;
    }
    if (!readyToReplaceBuilderWork()) return;
    if (editing.folder)
        if (auto entry = LookLibrary::entry(editing); entry && entry->stack) {
            // Passing `editing` along ties the work to the saved look, unlike the fallback below,
            // which starts a new stack.
            lab.start(*entry->stack, editing);
            presentLookBuilder();
            return;
        }
    // Without a saved stack the look becomes the single layer of a new one, referred to by its id.
    LookLayer l(editing.name, LayerKind::look);
    l.lookID = editing.id;
    lab.start(LookStack(editing.name + " (built)", {l}), std::nullopt);
    presentLookBuilder();
}

// Adds to the present work rather than replacing it, so there is no question first.
void LabModel::openLookBuilder(const GradeSnapshot& adding) {
    LookBuilder& lab = builder();
    if (!lab.stack().layers.empty() || lab.editing()) lab.loadBase(false);
    else lab.start(LookStack(adding.name), std::nullopt);
    // Settings that cannot be decoded become the defaults; the layer is still added.
    const EditSettings edit = EditSettings::decode(adding.settingsJSON).value_or(EditSettings());
    LookLayer l(adding.name, LayerKind::snapshot);
    l.lookID = edit.lookID;
    l.recipe = LookRecipe(edit);
    l.note = "From the snapshot \u201c" + adding.name + "\u201d";
    lab.add(l);
    presentLookBuilder();
}

void LabModel::prepareLookBuilder() {
    LookBuilder& lab = builder();
    // An empty stack with two or more variants still counts as work and is not started over.
    if (lab.stack().layers.empty() && !lab.editing() && lab.variants().size() < 2)
        lab.start(LookStack("New Look"), std::nullopt);
    else lab.loadBase(false);
    // The Lab is in one place at a time: docked here, its own window goes.
    if (QWindow* window = lookBuilderWindow()) window->close();
}

// Every choice of the looks workspace readies the Lab there, also when it was already chosen.
bool LabModel::labTakesZoom() const {
    // Tests builder_ itself, since builder() would make the Lab just to answer this; the test must
    // also come before mode() is read.
    return builder_ && !library_model_calls::gridMode(m_) && core_calls::panelMode(m_) == Workspace::looks && builder_->mode() == LookBuilder::Mode::photo;
}

QWindow* LabModel::lookBuilderWindow() {
    // Without a GUI application there are no windows to search.
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return nullptr;
    for (QWindow* window : QGuiApplication::topLevelWindows())
        if (window->isVisible() && window->objectName().contains("look-builder")) return window;
    return nullptr;
}

// With its own window open the Lab comes forward there; otherwise it shows in the main window.
void LabModel::presentLookBuilder() {
    if (lookBuilderWindow()) {
        // Counting up makes each request a new value, so a repeated one still differs from the
        // last.
        core_calls::looksModel(m_).setBuilderRequest(core_calls::looksModel(m_).builderRequest() + 1);
        return;
    }
    // From the library grid too: the grid goes, or the Lab would come up where nobody sees it.
    if (library_model_calls::gridMode(m_)) library_model_calls::setGridMode(m_, false);
    if (core_calls::panelMode(m_) == Workspace::looks) return;
    core_calls::setPanelMode(m_, Workspace::looks);
}

void LabModel::dockLookBuilder() {
    if (QWindow* window = lookBuilderWindow()) window->close();
    if (library_model_calls::gridMode(m_)) library_model_calls::setGridMode(m_, false);
    core_calls::setPanelMode(m_, Workspace::looks);
}

void LabModel::popOutLookBuilder() {
    // Leaves the looks workspace first, so that the Lab is not shown in both places.
    if (core_calls::panelMode(m_) == Workspace::looks) core_calls::setPanelMode(m_, Workspace::edit);
    LookBuilder& lab = builder();
    if (lab.stack().layers.empty() && !lab.editing()) lab.start(LookStack("New Look"), std::nullopt);
    else lab.loadBase(false);
    core_calls::looksModel(m_).setBuilderRequest(core_calls::looksModel(m_).builderRequest() + 1);
}

LabModel::LabModel(ModelState& model) : m_(model) {}

// Defined here because the header only declares LabHost and LookBuilder, and their unique_ptrs
// need the full types. Members go in reverse order, so the builder is destroyed before its host.
LabModel::~LabModel() = default;

}  // namespace k58
