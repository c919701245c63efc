#pragma once
// The window's model as its views see it: one observable table of state, confined to the
// main thread, and the feature models that own the operations on it. Views read its
// properties, connect to the change group they show, write through its setters and call the
// operations of the feature they show (editModel(), exportModel(), ...); they keep no copy
// of what it holds. AppModel (app_model.h) builds it.
//
// The core's stored state is the table of app_model_state.h; a feature that owns its state
// (those K58_FEATURE_TABLES lists in model_row.h) keeps a table of its own with one change
// signal (feature_rows.h). In each: every row has a getter `name()` and a setter
// `setName(value)`. Writing an observed row notifies its change group, equal value or not;
// writing a plain row notifies nobody. Rows with a handler run it inside the write,
// after the new value is stored, and only then notify. Derived flags (canUndo, menuFlags,
// changedSections, ...) are written only when their value changes.
#include <QObject>
#include <QPointer>

#include <compare>

#include <filesystem>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "colour/look.h"
#include "edit/edit_group.h"
#include "edit/edit_settings.h"
#include "edit/presets.h"
#include "engine/histogram.h"
#include "engine/source_info.h"
#include "model/model_requests.h"
#include "model/model_row_fwd.h"
#include "model/model_maker.h"
#include "model/cube_key.h"
#include "model/model_types.h"
#include "model/core_calls_edit_rows.h"
#include "model/core_calls_edit_settings_rows.h"
#include "model/core_calls_internal_rows.h"
#include "model/core_calls_messages_rows.h"
#include "model/core_calls_open_photo_rows.h"
#include "model/core_calls_photo_list_rows.h"
#include "model/core_calls_photo_list_set_rows.h"
#include "model/core_calls_photo_source_rows.h"
#include "model/core_calls_photo_view_rows.h"
#include "model/core_calls_rendering_rows.h"
#include "model/core_calls_selection_rows.h"
#include "model/core_calls_window_rows.h"
#include "model/core_calls_workspace_rows.h"
#include "model/wall_time.h"
#include "platform/tasks.h"

namespace k58 {

// The table's values (app_model_state.h), read only by the model's builder and the sources that
// move a row's value out or in (take, prime).
struct AppModelState;
// The photo list (library/photo_item.h), which the sources that read its photos include.
class PhotoList;

class DefaultsStore;
class Engine;
class Hold;
class AppModel;
struct ModelParts;
class PreviewRenderer;
class Redecoder;
class Prefetcher;
class ThumbPump;
class EditModel;
class PhotosModel;
class RenderModel;
class MasksModel;
class ColourModel;
class MatchModel;
class SnapshotsModel;
class LooksModel;
class LabModel;
class CatalogueModel;
class LibraryModel;
class SearchModel;
class ImportModel;
class ExportModel;
class VideoModel;
class MergeModel;
class ProjectsModel;
class PacksModel;
class LightroomModel;
class PrintModel;
class CameraModel;
class SheetsModel;
class StudioModel;

// The core's rows no view reads (core_calls_internal_rows.h), all three sections' lists.
#define K58_MODEL_STATE_INTERNAL(X) K58_CORE_INTERNAL_PHOTOS(X) K58_CORE_INTERNAL_EDIT(X) K58_CORE_INTERNAL_RENDERING(X)

// The class's getters and setters come from the calls' row lists (core_calls_*_rows.h, only
// macros) and the rows above, not from the table (state_rows.h) nor the calls' declarations: a
// row's initial value, kind or handler, or a call added, is no edit to the class's readers.
// properties.cpp defines one of each per row of the table, which checks that each row is here
// once with its type.
#define K58_MODEL_STATE_BOTH(X)        \
    K58_CORE_ROWS_OPEN_PHOTO(X)        \
    K58_CORE_CALLS_PHOTO_SOURCE(X)     \
    K58_CORE_CALLS_EDIT_SETTINGS(X)    \
    K58_CORE_CALLS_EDIT(X)             \
    K58_CORE_CALLS_WINDOW(X)           \
    K58_CORE_CALLS_WORKSPACE(X)        \
    K58_CORE_CALLS_MESSAGES(X)         \
    K58_CORE_CALLS_PHOTO_VIEW(X)       \
    K58_CORE_CALLS_RENDERING(X)        \
    K58_MODEL_STATE_INTERNAL(X)
// The photo list's and the selection's reads and writes are lists of their own.
#define K58_MODEL_STATE_GETTERS(X) K58_CORE_READS_PHOTO_LIST(X) K58_CORE_READS_SELECTION(X) K58_MODEL_STATE_BOTH(X)
#define K58_MODEL_STATE_SETTERS(X) K58_CORE_WRITES_PHOTO_LIST(X) K58_MODEL_STATE_BOTH(X)

class ModelState : public QObject {
    Q_OBJECT

public:
    // Every row of the state, in table order.
    using Prop = CoreProp;
    static ChangeGroup groupOf(Prop prop);
    static std::string_view nameOf(Prop prop);
    // The name of a row of any table, the core's or a feature model's.
    static std::string_view nameOf(ModelRow row);
    static bool isObserved(Prop prop) { return groupOf(prop) != ChangeGroup::none; }
    // A new window model (an AppModel) on that environment.
    static std::unique_ptr<ModelState> make(ModelEnvironment environment = {}, QObject* parent = nullptr);
    // The most recently constructed model that still exists; none in a command-line run.
    static ModelState* current();
#define K58_MODEL_GETTER(name, setter, type) const type& name() const;
#define K58_MODEL_SETTER(name, setter, type) void setter(type value);
    K58_MODEL_STATE_GETTERS(K58_MODEL_GETTER)
    K58_MODEL_STATE_SETTERS(K58_MODEL_SETTER)
#undef K58_MODEL_SETTER
#undef K58_MODEL_GETTER
    const AppModelState& state() const { return state_; }
    Scheduler& scheduler() const { return *scheduler_; }
    DefaultsStore& defaults() const { return *defaults_; }
    const std::shared_ptr<Engine>& engine() const { return engine_; }
    // The identity of the current photo load.
    LoadToken loadToken() const { return loadToken_; }
    const LoadTokens& loadTokens() const { return loadTokens_; }
    // Starts a new photo load: work still tied to the last one goes stale.
    LoadToken beginLoad() { return loadToken_ = loadTokens_.next(); }
    // The wall clock the model was given; none: the system clock.
    const std::function<WallTime()>& wallClock() const { return wallClock_; }
    // The drag's hold, for throttles and background work that give way to a drag.
    const std::shared_ptr<Hold>& dragHold() const { return sliderHold_; }
    // Moves a row's value out, announcing nothing (`take(&EditState::undoStack)`): a large value
    // (the undo stacks, the photo list, the thumbnails) is changed and written back through its
    // setter instead of being copied.
    template <class Section, class T>
    T take(T Section::*row) { return std::exchange(state_.*row, T{}); }
    // Sets a row read from a store as a feature model is built, before anyone watches: no
    // handler runs and nobody is told.
    template <class Section, class T>
    void prime(T Section::*row, T value) { state_.*row = std::move(value); }
    const ModelRequests& requests() const { return requests_; }
    // For the feature models: the working parts they share and the request counts they keep.
    ModelParts& parts() const { return *parts_; }
    ModelRequests& requestLog() { return requests_; }
    // The ids of the sections whose rules are the field table's (edit/section_table.h), in
    // inspector order: the Adjust tab's eleven, then the Film tab's seven.
    static const std::vector<std::string>& sectionKeys();
    // The eleven of the Adjust tab.
    static const std::set<std::string>& adjustSectionKeys();
    std::optional<QUrl> currentURL() const;
    // The look of an id: the look being edited first, then the list.
    std::optional<Look> look(const std::optional<std::string>& id) const;
    std::optional<SourceInfo> frameInfo() const;
    std::optional<DecodeKey> proxyDecoded() const;
    Size frameSize() const;
    // The size in pixels of the photo as exported at full size: the frame after the crop,
    // in whole pixels as the render makes them; empty without a photo.
    Size croppedPixelSize() const;
    std::string temperatureLabel() const;
    bool lookIsShaped() const;
    void refreshMenuFlags();
    void openEditedSections();
    // Whether writing `file` would replace a photo of the library (one of `sources`, a strip
    // photo or one the catalogue knows).
    bool isLibraryPhoto(const std::filesystem::path& file, const std::vector<QUrl>& sources = {}) const;
    void showToast(const std::string& message);
    // A toast about a folder (where frames land): clicking it shows the folder.
    void showToast(const std::string& message, const std::filesystem::path& folder);
    static constexpr Millis toastDuration{3500};
    // The rest after a slider's release before the look tiles, the palette, the thumbnails and
    // the neighbours' decodes go on.
    static constexpr Millis backgroundRest{80};

    // Whether the user holds a slider, curve point or pin in a drag. The views say so as a
    // drag starts (saying it again is harmless) and as it ends; background work that would
    // stutter the drag waits for the release, and the preview takes the engine's quicker
    // path meanwhile.
    bool sliderHeld() const;
    void setSliderHeld(bool held);

    // ---- the feature models ----
    EditModel& editModel() const { return *edit_; }
    PhotosModel& photosModel() const { return *photos_; }
    RenderModel& renderModel() const { return *render_; }
    MasksModel& masksModel() const { return *masks_; }
    ColourModel& colourModel() const { return *colour_; }
    MatchModel& matchModel() const { return *match_; }
    SnapshotsModel& snapshotsModel() const { return *snapshots_; }
    LooksModel& looksModel() const { return *looks_; }
    LabModel& labModel() const { return *lab_; }
    CatalogueModel& catalogueModel() const { return *catalogue_; }
    LibraryModel& libraryModel() const { return *library_; }
    SearchModel& searchModel() const { return *search_; }
    ImportModel& importModel() const { return *import_; }
    ExportModel& exportModel() const { return *export_; }
    VideoModel& videoModel() const { return *video_; }
    MergeModel& mergeModel() const { return *merge_; }
    ProjectsModel& projectsModel() const { return *projects_; }
    PacksModel& packsModel() const { return *packs_; }
    LightroomModel& lightroomModel() const { return *lightroom_; }
    PrintModel& printModel() const { return *print_; }
    CameraModel& cameraModel() const { return *camera_; }
    SheetsModel& sheetsModel() const { return *sheets_; }
    StudioModel& studioModel() const { return *studio_; }

Q_SIGNALS:
    // One signal per change group; the argument names the row written.
    void photosChanged(ModelState::Prop prop);
    void editChanged(ModelState::Prop prop);
    void windowChanged(ModelState::Prop prop);
    void messagesChanged(ModelState::Prop prop);
    void photoViewChanged(ModelState::Prop prop);
    void renderingChanged(ModelState::Prop prop);
    // One photo's strip thumbnail was stored or evicted (a reset announces stripThumbs alone).
    void thumbnailChanged(const QUrl& url);

public:
    ~ModelState() override;

protected:
    ModelState(ModelEnvironment environment, QObject* parent);

protected:
    // The model's builder (AppModel) reaches what follows; everyone else goes through the
    // accessors above.
    void notify(Prop prop);
    // The values live behind a pointer so that the class's readers do not parse the table's
    // types; state_ names them as one value.
    std::unique_ptr<AppModelState> stateData_;
    AppModelState& state_;

    Scheduler* scheduler_;
    DefaultsStore* defaults_;
    std::shared_ptr<Engine> engine_;
    LoadTokens loadTokens_;
    LoadToken loadToken_;
    ModelRequests requests_;
    std::function<WallTime()> wallClock_;
    static QPointer<ModelState> current_;
    // The drag's hold: throttles wait on it, and background work (which may outlive the
    // model) asks it to give way.
    std::shared_ptr<Hold> sliderHold_;
    // The working parts and the feature models, made by AppModel; they go before the state.
    std::unique_ptr<ModelParts> parts_;
    // Made first and gone last: the other models write its rows until they go.
    std::unique_ptr<StudioModel> studio_;
    // Before the other feature models, so it outlives every one that writes it.
    std::unique_ptr<LibraryModel> library_;
    std::unique_ptr<EditModel> edit_;
    std::unique_ptr<PhotosModel> photos_;
    std::unique_ptr<RenderModel> render_;
    std::unique_ptr<MasksModel> masks_;
    std::unique_ptr<ColourModel> colour_;
    std::unique_ptr<MatchModel> match_;
    std::unique_ptr<SnapshotsModel> snapshots_;
    std::unique_ptr<LooksModel> looks_;
    std::unique_ptr<LabModel> lab_;
    std::unique_ptr<CatalogueModel> catalogue_;
    std::unique_ptr<SearchModel> search_;
    std::unique_ptr<ImportModel> import_;
    std::unique_ptr<ExportModel> export_;
    std::unique_ptr<VideoModel> video_;
    std::unique_ptr<MergeModel> merge_;
    std::unique_ptr<ProjectsModel> projects_;
    std::unique_ptr<PacksModel> packs_;
    std::unique_ptr<LightroomModel> lightroom_;
    std::unique_ptr<PrintModel> print_;
    std::unique_ptr<CameraModel> camera_;
    std::unique_ptr<SheetsModel> sheets_;
};

// Runs `then` with the row after every write of an observed row of any feature's table (not
// the core's), while `context` lives.
void onFeatureRowChanged(ModelState& model, QObject* context, const std::function<void(ModelRow)>& then);

}  // namespace k58
