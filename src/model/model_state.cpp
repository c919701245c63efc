// The observable table's own life: the environment it is built on and the current model.
#include "model/model_state.h"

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

namespace k58 {

// Here, where every feature model is complete already, so no other source reads their tables.
std::string_view ModelState::nameOf(ModelRow row) {
#define K58_ROW_NAME(name, ...) std::string_view(#name),
    static constexpr std::string_view video[] = {K58_VIDEO_ROWS(K58_ROW_NAME)};
    static constexpr std::string_view colour[] = {K58_COLOUR_ROWS(K58_ROW_NAME)};
    static constexpr std::string_view masks[] = {K58_MASKS_ROWS(K58_ROW_NAME)};
    static constexpr std::string_view looks[] = {K58_LOOKS_ROWS(K58_ROW_NAME)};
    static constexpr std::string_view snapshots[] = {K58_SNAPSHOTS_ROWS(K58_ROW_NAME)};
    static constexpr std::string_view sheets[] = {K58_SHEETS_ROWS(K58_ROW_NAME)};
    static constexpr std::string_view projects[] = {K58_PROJECTS_ROWS(K58_ROW_NAME)};
    static constexpr std::string_view merge[] = {K58_MERGE_ROWS(K58_ROW_NAME)};
    static constexpr std::string_view studio[] = {K58_STUDIO_ROWS(K58_ROW_NAME)};
    static constexpr std::string_view exports[] = {K58_EXPORT_ROWS(K58_ROW_NAME)};
    static constexpr std::string_view imports[] = {K58_IMPORT_ROWS(K58_ROW_NAME)};
    static constexpr std::string_view library[] = {K58_LIBRARY_ROWS(K58_ROW_NAME)};
#undef K58_ROW_NAME
    switch (row.table) {
        case ModelRow::Table::core: return nameOf(Prop(row.index));
        case ModelRow::Table::video: return video[row.index];
        case ModelRow::Table::colour: return colour[row.index];
        case ModelRow::Table::masks: return masks[row.index];
        case ModelRow::Table::looks: return looks[row.index];
        case ModelRow::Table::snapshots: return snapshots[row.index];
        case ModelRow::Table::sheets: return sheets[row.index];
        case ModelRow::Table::projects: return projects[row.index];
        case ModelRow::Table::merge: return merge[row.index];
        case ModelRow::Table::studio: return studio[row.index];
        case ModelRow::Table::exports: return exports[row.index];
        case ModelRow::Table::imports: return imports[row.index];
        case ModelRow::Table::library: return library[row.index];
        case ModelRow::Table::count: break;
    }
    return {};
}

std::uint16_t rowCount(ModelRow::Table table) {
    switch (table) {
        case ModelRow::Table::core: return std::uint16_t(ModelState::Prop::count);
        case ModelRow::Table::video: return std::uint16_t(VideoProp::count);
        case ModelRow::Table::colour: return std::uint16_t(ColourProp::count);
        case ModelRow::Table::masks: return std::uint16_t(MasksProp::count);
        case ModelRow::Table::looks: return std::uint16_t(LooksProp::count);
        case ModelRow::Table::snapshots: return std::uint16_t(SnapshotsProp::count);
        case ModelRow::Table::sheets: return std::uint16_t(SheetsProp::count);
        case ModelRow::Table::projects: return std::uint16_t(ProjectsProp::count);
        case ModelRow::Table::merge: return std::uint16_t(MergeProp::count);
        case ModelRow::Table::studio: return std::uint16_t(StudioProp::count);
        case ModelRow::Table::exports: return std::uint16_t(ExportProp::count);
        case ModelRow::Table::imports: return std::uint16_t(ImportProp::count);
        case ModelRow::Table::library: return std::uint16_t(LibraryProp::count);
        case ModelRow::Table::count: break;
    }
    return 0;
}

void onFeatureRowChanged(ModelState& model, QObject* context, const std::function<void(ModelRow)>& then) {
    QObject::connect(&model.videoModel(), &VideoModel::changed, context, [then](VideoProp p) { then(p); });
    QObject::connect(&model.colourModel(), &ColourModel::changed, context, [then](ColourProp p) { then(p); });
    QObject::connect(&model.masksModel(), &MasksModel::changed, context, [then](MasksProp p) { then(p); });
    QObject::connect(&model.looksModel(), &LooksModel::changed, context, [then](LooksProp p) { then(p); });
    QObject::connect(&model.snapshotsModel(), &SnapshotsModel::changed, context, [then](SnapshotsProp p) { then(p); });
    QObject::connect(&model.sheetsModel(), &SheetsModel::changed, context, [then](SheetsProp p) { then(p); });
    QObject::connect(&model.projectsModel(), &ProjectsModel::changed, context, [then](ProjectsProp p) { then(p); });
    QObject::connect(&model.mergeModel(), &MergeModel::changed, context, [then](MergeProp p) { then(p); });
    QObject::connect(&model.studioModel(), &StudioModel::changed, context, [then](StudioProp p) { then(p); });
    QObject::connect(&model.exportModel(), &ExportModel::changed, context, [then](ExportProp p) { then(p); });
    QObject::connect(&model.importModel(), &ImportModel::changed, context, [then](ImportProp p) { then(p); });
    QObject::connect(&model.libraryModel(), &LibraryModel::changed, context, [then](LibraryProp p) { then(p); });
}

QPointer<ModelState> ModelState::current_;

ModelState::ModelState(ModelEnvironment environment, QObject* parent)
    : QObject(parent),
      scheduler_(environment.scheduler ? environment.scheduler : &Scheduler::application()),
      defaults_(environment.defaults ? environment.defaults : &Prefs::shared()),
      sliderHold_(std::make_shared<Hold>()) {
    wallClock_ = environment.wallClock ? environment.wallClock : [] { return std::chrono::system_clock::now(); };
}

ModelState::~ModelState() = default;

ModelState* ModelState::current() { return current_.data(); }

bool ModelState::sliderHeld() const { return sliderHold_->held(); }

void ModelState::setSliderHeld(bool held) {
    if (held) sliderHold_->press();
    else sliderHold_->release();
}

}  // namespace k58
