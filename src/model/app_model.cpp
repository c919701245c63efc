// Construction: the first value of every stored property, the window choices read back,
// the stores of the support folder, the model's engine, the looks, and the two
// process-wide hooks (the current model and the slider-drag callback).
#include "model/app_model.h"
#include "model/model_parts.h"
#include "looks/look_builder.h"
#include "model/lab_host.h"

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

QPointer<AppModel> AppModel::current_;

AppModel::AppModel(ModelEnvironment environment, QObject* parent)
    : QObject(parent),
      scheduler_(environment.scheduler ? environment.scheduler : &Scheduler::application()),
      defaults_(environment.defaults ? environment.defaults : &Prefs::shared()) {
    parts_ = std::make_unique<Parts>(*this);
    wallClock_ = environment.wallClock ? environment.wallClock : [] { return std::chrono::system_clock::now(); };
    readWindowPreferences();
    loadStores();
    openCatalogue();
    engine_ = std::make_shared<Engine>();
    loadToken_ = loadTokens_.next();

    // The looks go through their setter, so the look registry and the menu flags follow.
    try {
        auto builtIn = LookLibrary::builtIn();
        auto mine = LookLibrary::mine();
        builtIn.insert(builtIn.end(), mine.begin(), mine.end());
        setLooks(std::move(builtIn));
    } catch (const QuillfernError& e) {
        setErrorMessage(e.message());
    }

    current_ = this;
    UIScale::largeText = largeText();
    UIScale::greySurround = surround() == Surround::grey;
}

AppModel::~AppModel() { closeCatalogue(); }

AppModel* AppModel::current() { return current_.data(); }

void AppModel::loadStores() {
    state_.cameraMatchList = CameraMatchStore::all();
    state_.presets = PresetStore::all();
    state_.importRules = ImportRuleStore::load();
    state_.exportPresets = ExportPresetStore::all();
}

// After a slider drag, the few renders that draw differently while dragging run once more.
void AppModel::onDragEnded() {
    bool render = (tab() == PanelTab::masks && showMaskOverlay()) ||
                  (settings().grain > 0 && settings().grainType == GrainType::particle);
    if (!render) return;
    requestRender();
    if (zoom() == ZoomMode::actual) requestZoomRender();
}

const std::vector<std::string>& AppModel::sectionKeys() {
    static const std::vector<std::string> keys{"light",    "color",   "presence",  "curve",  "grading", "mixer",
                                               "detail",   "lens",    "vignette",  "retouch", "portrait",
                                               "fexposure", "grain",  "dust",      "glow",   "filmcolour", "lab",
                                               "print"};
    return keys;
}

const std::set<std::string>& AppModel::adjustSectionKeys() {
    static const std::set<std::string> keys = [] {
        std::set<std::string> out;
        for (const auto& k : sectionKeys())
            if (!EditSettings::filmSections().count(k)) out.insert(k);
        return out;
    }();
    return keys;
}

EditSettings AppModel::storedEdit(const QUrl& photo) {
    if (auto stored = EditStore::load(photo)) return *stored;
    return EditSettings();
}

}  // namespace k58
