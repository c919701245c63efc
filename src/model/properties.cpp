// The generated setters of the model's stored state, the change-group table and the row
// handlers that keep neighbouring state in step (render requests, filter revision, ...).
#include "model/app_model.h"
#include "model/app_model_state.h"
#include "model/edit_model.h"
#include "model/photos_model.h"
#include "model/render_model.h"
#include "model/colour_calls.h"
#include "model/lab_model.h"
#include "model/catalogue_model.h"
#include "model/library_model.h"
#include "model/model_parts.h"
#include "model/feature_rows.h"
#include "model/core_ids.h"

#include <array>

namespace k58 {

namespace {

struct RowFacts {
    std::string_view name;
    ChangeGroup group;
};

#define K58_MODEL_GROUP_obs(group) ChangeGroup::group
#define K58_MODEL_GROUP_plain(group) ChangeGroup::none
#define K58_MODEL_FACTS(name, setter, type, init, kind, group, handler) RowFacts{#name, K58_MODEL_GROUP_##kind(group)},
constexpr std::array<RowFacts, core::kRowCount> kRows{K58_MODEL_ROWS(K58_MODEL_FACTS)};
#undef K58_MODEL_FACTS
#undef K58_MODEL_GROUP_plain
#undef K58_MODEL_GROUP_obs

}  // namespace

ChangeGroup ModelState::groupOf(Prop prop) { return kRows[std::size_t(prop)].group; }

std::string_view ModelState::nameOf(Prop prop) { return kRows[std::size_t(prop)].name; }

void ModelState::notify(Prop prop) {
    switch (groupOf(prop)) {
        case ChangeGroup::photos: Q_EMIT photosChanged(prop); break;
        case ChangeGroup::edit: Q_EMIT editChanged(prop); break;
        case ChangeGroup::window: Q_EMIT windowChanged(prop); break;
        case ChangeGroup::messages: Q_EMIT messagesChanged(prop); break;
        case ChangeGroup::photoView: Q_EMIT photoViewChanged(prop); break;
        case ChangeGroup::rendering: Q_EMIT renderingChanged(prop); break;
        case ChangeGroup::none: break;
    }
}

// The class declares a getter and a setter for each row of its lists: as many as the table has
// (each of the table's rows is defined below, so none is missing or of another type).
#define K58_MODEL_COUNT(name, ...) +1
static_assert(0 K58_MODEL_STATE_GETTERS(K58_MODEL_COUNT) == core::kRowCount, "a getter for a row the table lacks");
static_assert(0 K58_MODEL_STATE_SETTERS(K58_MODEL_COUNT) == core::kRowCount, "a setter for a row the table lacks");
#undef K58_MODEL_COUNT

// The getters live here, beside the table's values, which the class's readers do not parse.
#define K58_MODEL_GETTER(name, setter, type, init, kind, group, handler) \
    const type& ModelState::name() const { return state_.name; }
K58_MODEL_ROWS(K58_MODEL_GETTER)
#undef K58_MODEL_GETTER

// Each setter stores, runs the row's handler (the AppModel's), then notifies (observed rows only).
#define K58_MODEL_RUN_no(name)
#define K58_MODEL_RUN_now(name) static_cast<AppModel*>(this)->name##Written();
#define K58_MODEL_RUN_old(name) static_cast<AppModel*>(this)->name##Written(old);
#define K58_MODEL_NOTIFY_obs(name) notify(core::name);
#define K58_MODEL_NOTIFY_plain(name)
#define K58_MODEL_SETTER(name, setter, type, init, kind, group, handler) \
    K58_ROW_SETTER_WITH(ModelState, K58_MODEL_RUN_, K58_MODEL_NOTIFY_, name, setter, type, kind, handler)
K58_MODEL_ROWS(K58_MODEL_SETTER)
#undef K58_MODEL_SETTER
#undef K58_MODEL_RUN_no
#undef K58_MODEL_RUN_now
#undef K58_MODEL_RUN_old
#undef K58_MODEL_NOTIFY_obs
#undef K58_MODEL_NOTIFY_plain

// ---- handlers of rows whose writes keep other state in step ----

void AppModel::photosWritten() {
    photosModel().visiblePhotosStale_ = true;
    libraryModel().setFilterRevision(libraryModel().filterRevision() + 1);
}
void AppModel::editedURLsWritten() { libraryModel().setFilterRevision(libraryModel().filterRevision() + 1); }

void AppModel::displayWritten() {
    // A screen picture of a preview no longer shown is let go of.
    if (display() != renderModel().screenOf_) {
        renderModel().screenOf_ = nullptr;
        renderModel().screen_ = QImage();
    }
    bool has = display() != nullptr;
    if (hasPhoto() != has) setHasPhoto(has);
}

void AppModel::undoStackWritten() { editModel().refreshUndoFlags(); }
void AppModel::redoStackWritten() { editModel().refreshUndoFlags(); }

void AppModel::tabWritten(const PanelTab& old) {
    if (old == tab()) return;
    // The column shown for the tab is the window frame's.
    colour_calls::tabDidChange(*this, old);
}

void AppModel::previewSettingsWritten(const std::optional<EditSettings>& old) {
    if (old != previewSettings()) renderModel().requestRender();
}

void AppModel::bypassedWritten(const SectionSet& old) {
    if (old != bypassed()) renderModel().requestRender();
}

void AppModel::zoomViewportWritten(const Size& old) {
    if (!(old == zoomViewport())) renderModel().requestRender();
}

void AppModel::compareWritten() {
    if (compare() && compareMode() != CompareMode::original) renderModel().requestRender();
}

void AppModel::compareModeWritten(const CompareMode& old) {
    if (old != compareMode()) renderModel().requestRender();
}

void AppModel::showDustWritten(const bool& old) {
    if (old != showDust()) renderModel().requestRender();
}

void AppModel::dustLevelWritten() {
    if (showDust()) renderModel().requestRender();
}


void AppModel::panelModeWritten() {
    if (panelMode() == Workspace::looks) labModel().prepareLookBuilder();
}

void AppModel::displayBaseWritten() {
    if (!displayBase()) setBaseGeneration(baseGeneration() + 1);
}

}  // namespace k58
