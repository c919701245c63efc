// The observable table's own life: the environment it is built on and the current model.
#include "model/model_state.h"
#include "model/app_model_state.h"

#include "edit/prefs.h"
#include "engine/engine.h"
#include "model/model_parts.h"
#include "model/catalogue_model.h"
#include "model/colour_model.h"
#include "model/edit_model.h"
#include "model/export_model.h"
#include "model/import_model.h"
#include "model/lab_model.h"
#include "model/library_model.h"
#include "model/looks_model.h"
#include "model/masks_model.h"
#include "model/match_model.h"
#include "model/merge_model.h"
#include "model/projects_model.h"
#include "model/packs_model.h"
#include "model/lightroom_model.h"
#include "model/print_model.h"
#include "model/camera_model.h"
#include "model/photos_model.h"
#include "model/render_model.h"
#include "model/search_model.h"
#include "model/sheets_model.h"
#include "model/snapshots_model.h"
#include "model/video_model.h"
#include "model/studio_model.h"
#include "model/core_ids.h"
#include "model/model_row.h"

#include <cstddef>
#include <iterator>
#include <type_traits>
#include <utility>

namespace k58 {

void ModelDeleter::operator()(ModelState* model) const { delete model; }

ModelOwner makeModelState(ModelEnvironment environment, QObject* parent) {
    // The two owners have different deleters and do not convert, so the pointer is released from
    // one and handed to the other.
    return ModelOwner(ModelState::make(std::move(environment), parent).release());
}

// Each feature's model must name the list's id type and announce its rows with it.
#define K58_FEATURE_TABLE_CHECK(table, Ids, Model, accessor, ROWS, sheets)                          \
    static_assert(std::is_same_v<Model::Prop, Ids>, #Model " names another table's ids");           \
    static_assert(std::is_same_v<decltype(&Model::changed), void (Model::*)(Ids)>,                  \
                  #Model "'s notice carries another table's ids");                                \
    static_assert(std::is_same_v<decltype(std::declval<const ModelState&>().accessor()), Model&>, \
                  #accessor " is not " #Model);
K58_FEATURE_TABLES(K58_FEATURE_TABLE_CHECK)
#undef K58_FEATURE_TABLE_CHECK

// Here, where every feature model is complete already, so no other source reads their tables.
std::string_view ModelState::nameOf(ModelRow row) {
#define K58_ROW_NAME(name, ...) std::string_view(#name),
// Each array is filled from the same row list as its ids, in the same order, so a row's index is
// also its name's position. The lookup below does not check the index: it must be under the
// table's count.
#define K58_FEATURE_NAMES(table, Ids, Model, accessor, ROWS, sheets)     \
    static constexpr std::string_view table##Names[] = {ROWS(K58_ROW_NAME)}; \
    static_assert(std::size(table##Names) == std::size_t(Ids::count));
    K58_FEATURE_TABLES(K58_FEATURE_NAMES)
#undef K58_FEATURE_NAMES
#undef K58_ROW_NAME
    switch (row.table) {
        // The cast picks the overload for core ids; passing the row itself would call this
        // function again.
        case ModelRow::Table::core: return nameOf(Prop(row.index));
#define K58_FEATURE_NAME_CASE(table, ...) \
    case ModelRow::Table::table: return table##Names[row.index];
        K58_FEATURE_TABLES(K58_FEATURE_NAME_CASE)
#undef K58_FEATURE_NAME_CASE
        case ModelRow::Table::count: break;
    }
    return {};
}

// This is what turns a feature's id into a row: the video table's id 3 becomes {Table::video, 3}.
// The index is cast so that the two-argument constructor is used, not the template one, which
// calls rowOf itself.
#define K58_FEATURE_ROW_OF(table_, Ids, ...) \
    ModelRow rowOf(Ids prop) { return {ModelRow::Table::table_, std::uint16_t(prop)}; }
K58_FEATURE_TABLES(K58_FEATURE_ROW_OF)
#undef K58_FEATURE_ROW_OF

std::uint16_t rowCount(ModelRow::Table table) {
    // Relies on each id enum ending in `count`, one past its last row. The `count` table gives 0,
    // so a loop over it does nothing.
    switch (table) {
        case ModelRow::Table::core: return core::kRowCount;
#define K58_FEATURE_ROW_COUNT(table, Ids, ...) \
    case ModelRow::Table::table: return std::uint16_t(Ids::count);
        K58_FEATURE_TABLES(K58_FEATURE_ROW_COUNT)
#undef K58_FEATURE_ROW_COUNT
        case ModelRow::Table::count: break;
    }
    return 0;
}

// Makes one connection per feature table, so the feature models must exist by now. Each connection
// keeps its own copy of `then`, and the id it receives becomes a row through rowOf. A second call
// with the same context adds a second set, and `then` runs twice per write.
void onFeatureRowChanged(ModelState& model, QObject* context, const std::function<void(ModelRow)>& then) {
#define K58_FEATURE_ON_CHANGED(table, Ids, Model, accessor, ...) \
    QObject::connect(&model.accessor(), &Model::changed, context, [then](Ids p) { then(p); });
    K58_FEATURE_TABLES(K58_FEATURE_ON_CHANGED)
#undef K58_FEATURE_ON_CHANGED
}

// A QPointer turns null by itself when the model is destroyed, so current() does not return a dead
// one.
QPointer<ModelState> ModelState::current_;

// stateData_ is declared before state_, which refers into it, and that order must stay. The
// scheduler and defaults are borrowed, so they must outlive the model. The engine, the parts and
// the feature models are still null when this returns; their accessors dereference them unchecked.
ModelState::ModelState(ModelEnvironment environment, QObject* parent)
    : QObject(parent),
      stateData_(std::make_unique<AppModelState>()),
      state_(*stateData_),
      scheduler_(environment.scheduler ? environment.scheduler : &Scheduler::application()),
      defaults_(environment.defaults ? environment.defaults : &Prefs::shared()),
      sliderHold_(std::make_shared<Hold>()) {
    wallClock_ = environment.wallClock ? environment.wallClock : [] { return std::chrono::system_clock::now(); };
}

// Defined here because the header only declares the feature models, and their owners need the
// complete types to delete them. Members go in reverse order: sheets_ first, studio_ after the
// other feature models, then the parts, and the state last.
ModelState::~ModelState() = default;

ModelState* ModelState::current() { return current_.data(); }

bool ModelState::sliderHeld() const { return sliderHold_->held(); }

// ModelParts' throttles and its drag listener use this same hold.
void ModelState::setSliderHeld(bool held) {
    if (held) sliderHold_->press();
    else sliderHold_->release();
}

}  // namespace k58
