// Construction: the first value of every stored property, the window choices read back,
// the stores of the support folder, the model's engine, the looks, and the two
// process-wide hooks (the current model and the slider-drag callback).
#include "model/app_model.h"
#include "model/app_model_state.h"

#include "edit/field_info.h"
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
#include "model/studio_model.h"
#include "model/projects_model.h"
#include "model/packs_model.h"
#include "model/lightroom_model.h"
#include "model/print_model.h"
#include "model/camera_model.h"
#include "model/retail_model.h"
#include "model/photos_model.h"
#include "model/render_model.h"
#include "model/search_model.h"
#include "model/sheets_model.h"
#include "model/snapshots_model.h"
#include "model/video_model.h"
#include "model/model_parts.h"
#include "looks/look_builder.h"
#include "model/lab_model_host.h"

#include "model/clip_player.h"
#include "export/export_queue.h"

#include "colour/look_registry.h"
#include "edit/edit_store.h"
#include "edit/prefs.h"
#include "engine/engine.h"
#include "library/catalogue_store.h"
#include "library/library_filter.h"
#include "library/library_undo.h"
#include "looks/look_library.h"
#include "platform/defaults_store.h"
#include "platform/error.h"

namespace k58 {

// The feature models are handed this model while it is still being built, so a constructor among
// them may only use the parts made above it. The stores, the catalogue, the engine and the looks
// follow once all of them exist.
AppModel::AppModel(ModelEnvironment environment, QObject* parent) : ModelState(std::move(environment), parent) {
    parts_ = std::make_unique<ModelParts>(*this);
    studio_ = std::make_unique<StudioModel>(*this);
    library_ = std::make_unique<LibraryModel>(*this);
    edit_ = std::make_unique<EditModel>(*this);
    photos_ = std::make_unique<PhotosModel>(*this);
    render_ = std::make_unique<RenderModel>(*this);
    masks_ = std::make_unique<MasksModel>(*this);
    colour_ = std::make_unique<ColourModel>(*this);
    match_ = std::make_unique<MatchModel>(*this);
    snapshots_ = std::make_unique<SnapshotsModel>(*this);
    looks_ = std::make_unique<LooksModel>(*this);
    lab_ = std::make_unique<LabModel>(*this);
    catalogue_ = std::make_unique<CatalogueModel>(*this);
    search_ = std::make_unique<SearchModel>(*this);
    import_ = std::make_unique<ImportModel>(*this);
    print_ = std::make_unique<PrintModel>(*this);
    export_ = std::make_unique<ExportModel>(*this);
    video_ = std::make_unique<VideoModel>(*this);
    merge_ = std::make_unique<MergeModel>(*this);
    projects_ = std::make_unique<ProjectsModel>(*this);
    packs_ = std::make_unique<PacksModel>(*this);
    lightroom_ = std::make_unique<LightroomModel>(*this);
    // CameraModel connects to libraryModel() in its own constructor, so library_ has to be in
    // place by now.
    camera_ = std::make_unique<CameraModel>(*this);
    sheets_ = std::make_unique<SheetsModel>();
    new RetailModel(*this);  // a child of the model, which owns it
    readWindowPreferences();
    // loadStores() writes through snapshots_, import_ and export_, so it cannot move above their
    // construction.
    loadStores();
    catalogueModel().openCatalogue();
    // The feature models are built before this engine is made, so their constructors cannot count
    // on it; refreshLiveCheck() in the camera model returns early when it gets none.
    engine_ = std::make_shared<Engine>();
    loadToken_ = loadTokens_.next();

    // The looks go through their setter, so the look registry and the menu flags follow.
    try {
        // Built-in looks come first and the user's own are appended. If either load throws a
        // QuillfernError, setLooks() is not reached: neither list is installed, the message is
        // kept for the window and construction carries on.
        auto builtIn = LookLibrary::builtIn();
        auto mine = LookLibrary::mine();
        builtIn.insert(builtIn.end(), mine.begin(), mine.end());
        looksModel().setLooks(std::move(builtIn));
    } catch (const QuillfernError& e) {
        setErrorMessage(e.message());
    }

    // Set at the end, so whoever reaches the model through this pointer finds the parts above
    // already made.
    current_ = this;
    // These two are plain copies for the interface scale, taken after the window preferences have
    // been read.
    UIScale::largeText = largeText();
    UIScale::greySurround = surround() == Surround::grey;
}

std::unique_ptr<ModelState> ModelState::make(ModelEnvironment environment, QObject* parent) {
    return std::make_unique<AppModel>(std::move(environment), parent);
}

// The body runs before the members are destroyed, so the catalogue model is still there to close
// what the constructor opened.
AppModel::~AppModel() { catalogueModel().closeCatalogue(); }

// Presets, import rules and export presets are assigned straight into the stored state, past any
// setter, so these writes notify nobody. The camera match list goes through its setter.
void AppModel::loadStores() {
    snapshots_->setCameraMatchList(CameraMatchStore::all());
    state_.presets = PresetStore::all();
    import_->state_.importRules = ImportRuleStore::load();
    export_->state_.exportPresets = ExportPresetStore::all();
}

// Built on the first call and kept for the life of the process, so the returned reference stays
// valid. The keys keep the order of inspectorSections(), and sections without fields are left out.
const std::vector<std::string>& ModelState::sectionKeys() {
    static const std::vector<std::string> keys = [] {
        std::vector<std::string> out;
        for (const InspectorSection& s : inspectorSections())
            if (s.fields) out.emplace_back(s.id);
        return out;
    }();
    return keys;
}

// The same filter narrowed to the adjust tab. Being a set it is for membership tests; the
// inspector's order is lost.
const std::set<std::string>& ModelState::adjustSectionKeys() {
    static const std::set<std::string> keys = [] {
        std::set<std::string> out;
        for (const InspectorSection& s : inspectorSections())
            if (s.fields && s.tab == SectionTab::adjust) out.emplace(s.id);
        return out;
    }();
    return keys;
}

// A photo with nothing stored gives a default edit, so the caller cannot tell the two cases apart.
EditSettings PhotosModel::storedEdit(const QUrl& photo) {
    if (auto stored = EditStore::load(photo)) return *stored;
    return EditSettings();
}

}  // namespace k58
