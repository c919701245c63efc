// The core's calls: each forwards to ModelState.
#include "model/core_calls.h"
#include "model/app_model_state.h"
#include "model/core_calls_edit.h"
#include "model/core_calls_edit_derived.h"
#include "model/core_calls_history.h"
#include "model/core_calls_edit_fields.h"
#include "model/core_calls_edit_settings.h"
#include "model/core_calls_internal.h"
#include "model/core_calls_messages.h"
#include "model/core_calls_flags.h"
#include "model/core_calls_toast.h"
#include "model/core_calls_has_photo.h"
#include "model/core_calls_open_photo.h"
#include "model/core_calls_photo_info.h"
#include "model/core_calls_open_photo_set.h"
#include "model/core_calls_photo_list.h"
#include "model/core_calls_photos.h"
#include "model/core_calls_photo_list_set.h"
#include "model/core_calls_selection_set.h"
#include "model/core_calls_photo_marks_set.h"
#include "model/core_calls_photo_source.h"
#include "model/core_calls_current_url.h"
#include "model/core_calls_photo_view.h"
#include "model/core_calls_view_mode.h"
#include "model/core_calls_zoom.h"
#include "model/core_calls_compare.h"
#include "model/core_calls_rendering.h"
#include "model/core_calls_display.h"
#include "model/core_calls_requests.h"
#include "model/core_calls_selection.h"
#include "model/core_calls_current_index.h"
#include "model/core_calls_window.h"
#include "model/core_calls_window_shown.h"
#include "model/core_calls_tab.h"
#include "model/core_calls_workspace.h"
#include "model/core_services.h"
#include "model/model_handle.h"
#include "model/model_state.h"
#include "model/model_row_type.h"

#include <QObject>

#include <stdexcept>
#include <type_traits>
#include <utility>

// The feature models, each X(Class, accessor). Each model's header declares its accessor; this
// source leaves those headers out, so an edit to a feature's state does not rebuild it.
#define K58_CORE_CALL_MODELS(X)                                                                  \
    X(EditModel, editModel) X(PhotosModel, photosModel) X(RenderModel, renderModel)             \
    X(MasksModel, masksModel) X(ColourModel, colourModel) X(MatchModel, matchModel)             \
    X(SnapshotsModel, snapshotsModel) X(LooksModel, looksModel) X(LabModel, labModel)           \
    X(CatalogueModel, catalogueModel) X(LibraryModel, libraryModel) X(SearchModel, searchModel) X(ImportModel, importModel)   \
    X(ExportModel, exportModel) X(VideoModel, videoModel) X(MergeModel, mergeModel)             \
    X(ProjectsModel, projectsModel) X(PacksModel, packsModel) X(LightroomModel, lightroomModel) \
    X(PrintModel, printModel) X(CameraModel, cameraModel) X(SheetsModel, sheetsModel)             \
    X(StudioModel, studioModel)

// Each section's calls with the section of the table they must come from, so a row offered by
// another section's header (whose readers a new call would rebuild) does not compile, and what
// each list declares: its rows' getters and setters (BOTH), or only one of them (GET, SET).
#define K58_CORE_CALL_SECTIONS(S)                         \
    S(PhotosState, K58_CORE_READS_PHOTO_LIST, GET)        \
    S(PhotosState, K58_CORE_READS_SELECTION, GET)         \
    S(PhotosState, K58_CORE_READS_OPEN_PHOTO, GET)        \
    S(PhotosState, K58_CORE_CALLS_PHOTO_SOURCE, BOTH)     \
    S(PhotosState, K58_CORE_WRITES_PHOTO_LIST, SET)       \
    S(PhotosState, K58_CORE_WRITES_OPEN_PHOTO, SET)       \
    S(PhotosState, K58_CORE_INTERNAL_PHOTOS, BOTH)        \
    S(EditState, K58_CORE_CALLS_EDIT_SETTINGS, BOTH)      \
    S(EditState, K58_CORE_CALLS_EDIT, BOTH)               \
    S(EditState, K58_CORE_INTERNAL_EDIT, BOTH)            \
    S(WindowState, K58_CORE_CALLS_WINDOW, BOTH)           \
    S(WindowState, K58_CORE_CALLS_WORKSPACE, BOTH)        \
    S(MessagesState, K58_CORE_CALLS_MESSAGES, BOTH)       \
    S(PhotoViewState, K58_CORE_CALLS_PHOTO_VIEW, BOTH)    \
    S(RenderingState, K58_CORE_CALLS_RENDERING, BOTH)     \
    S(RenderingState, K58_CORE_INTERNAL_RENDERING, BOTH)

namespace k58 {

// Both members start from the same address. compare.cpp captures such a handle in its finish
// callbacks and tests it before it touches the model, because the work may end later than the call
// that started it.
ModelHandle::ModelHandle(ModelState& model) : object_(&model), model_(&model) {}

namespace {
// `decltype` reads the declared type of the section's member without making an object, and
// `is_same_v` wants an exact match. For X(autoSync, setAutoSync, bool) under EditState, the member
// EditState::autoSync must be a bool. A row whose name the section lacks fails too, at
// `Section::name`. The setter plays no part here.
#define K58_CORE_CALL_CHECK(name, setter, type)                      \
    static_assert(std::is_same_v<decltype(Section::name), type>,     \
                  "a core call's type differs from its section's row");
// The row macro has no parameter for the state struct, so each list gets a struct of its own in
// which `Section` stands for the right one. It is named after the list, since one state struct
// serves several lists: EditState would otherwise give the same name three times. The structs hold
// only an alias and assertions and are never instantiated.
#define K58_CORE_CALL_SECTION_CHECK(Struct, CALLS, KIND) \
    struct CALLS##_check {                         \
        using Section = Struct;                    \
        CALLS(K58_CORE_CALL_CHECK)                 \
    };
// The expansion happens at this line, so it has to come before the two #undef lines below.
K58_CORE_CALL_SECTIONS(K58_CORE_CALL_SECTION_CHECK)
#undef K58_CORE_CALL_SECTION_CHECK
#undef K58_CORE_CALL_CHECK

// The calls whose headers declare them by hand, apart from their rows' lists: each must be
// declared with its list's types, or the cast finds no function.
#define K58_CORE_CALL_DECLARED_GET(name, setter, type)                                 \
    static_assert(sizeof(static_cast<const type& (*)(const ModelState&)>(&core_calls::name)) > 0, \
                  "a call declared apart from its row's list differs from it");
#define K58_CORE_CALL_DECLARED_SET(name, setter, type)                          \
    static_assert(sizeof(static_cast<void (*)(ModelState&, type)>(&core_calls::setter)) > 0, \
                  "a call declared apart from its row's list differs from it");
#define K58_CORE_CALL_DECLARED_BOTH(name, setter, type) \
    K58_CORE_CALL_DECLARED_GET(name, setter, type)     \
    K58_CORE_CALL_DECLARED_SET(name, setter, type)
K58_CORE_READS_PHOTOS(K58_CORE_CALL_DECLARED_GET)
K58_CORE_CALLS_EDIT_SETTINGS(K58_CORE_CALL_DECLARED_BOTH)
K58_CORE_ROWS_OPEN_PHOTO(K58_CORE_CALL_DECLARED_BOTH)
K58_CORE_WRITES_PHOTO_LIST(K58_CORE_CALL_DECLARED_SET)
K58_CORE_CALLS_WORKSPACE(K58_CORE_CALL_DECLARED_BOTH)
K58_CORE_CALLS_EDIT(K58_CORE_CALL_DECLARED_BOTH)
K58_CORE_CALLS_PHOTO_VIEW(K58_CORE_CALL_DECLARED_BOTH)
K58_CORE_READS_SELECTION(K58_CORE_CALL_DECLARED_GET)
K58_CORE_CALLS_RENDERING(K58_CORE_CALL_DECLARED_BOTH)
K58_CORE_CALLS_WINDOW(K58_CORE_CALL_DECLARED_BOTH)
K58_CORE_INTERNAL_PHOTOS(K58_CORE_CALL_DECLARED_BOTH)
K58_CORE_INTERNAL_EDIT(K58_CORE_CALL_DECLARED_BOTH)
K58_CORE_INTERNAL_RENDERING(K58_CORE_CALL_DECLARED_BOTH)
K58_CORE_CALLS_TOASTS(K58_CORE_CALL_DECLARED_BOTH)
K58_CORE_CALLS_FLAGS(K58_CORE_CALL_DECLARED_BOTH)
K58_CORE_CALLS_PHOTO_SOURCE(K58_CORE_CALL_DECLARED_BOTH)
K58_CORE_READS_PHOTO_MARKS(K58_CORE_CALL_DECLARED_GET)
#undef K58_CORE_CALL_DECLARED_BOTH
#undef K58_CORE_CALL_DECLARED_SET
#undef K58_CORE_CALL_DECLARED_GET
}  // namespace

}  // namespace k58

namespace k58::core_calls {

// Passes on the model's own row by reference, so nothing is copied here. A caller that needs the
// value as it is now, whatever is written later, must take a copy, as startSurvey does with the
// settings it gives its workers. `setter` is unused but keeps the macro's shape equal to that of
// the rows.
#define K58_CORE_CALL_GET(name, setter, type) \
    const type& name(const ModelState& model) { return model.name(); }
#define K58_CORE_CALL_SET(name, setter, type) \
    void setter(ModelState& model, type value) { model.setter(std::move(value)); }
// X(split, setSplit, double) becomes `const double& split(const ModelState&)` and `void
// setSplit(ModelState&, double)`.
#define K58_CORE_CALL_BOTH(name, setter, type) \
    K58_CORE_CALL_GET(name, setter, type)     \
    K58_CORE_CALL_SET(name, setter, type)
// KIND is pasted onto the prefix to choose the macro: GET, SET or BOTH. Where reads and writes are
// listed apart, a row that stands in both lists must get its getter from one and its setter from
// the other; BOTH on each would define the same function twice.
#define K58_CORE_CALL_SECTION_ROWS(Struct, CALLS, KIND) CALLS(K58_CORE_CALL_##KIND)
// A setter defined here with another parameter type than its hand-written declaration would still
// compile, as a separate overload, and leave the declared one without a body. The casts further up
// turn that into a compile error.
K58_CORE_CALL_SECTIONS(K58_CORE_CALL_SECTION_ROWS)
#undef K58_CORE_CALL_SECTION_ROWS
#undef K58_CORE_CALL_BOTH
#undef K58_CORE_CALL_SET
#undef K58_CORE_CALL_GET

namespace setting {
// The field's type is deduced from EditSettings, so the list holds names only and a field that
// changes type needs no edit here.
#define K58_CORE_CALL_FIELD(name) \
    const decltype(EditSettings::name)& name(const ModelState& model) { return model.settings().name; }
// All twelve fields get a getter, but only the five of the second list get a setter. Each of those
// copies the whole settings, replaces one field and hands the result to setSettings, so changing
// two fields this way makes two full writes.
K58_CORE_CALLS_EDIT_FIELDS(K58_CORE_CALL_FIELD)
#undef K58_CORE_CALL_FIELD
#define K58_CORE_CALL_FIELD_SET(name, setter)                                  \
    void setter(ModelState& model, decltype(EditSettings::name) value) {       \
        EditSettings settings = model.settings();                              \
        settings.name = std::move(value);                                      \
        model.setSettings(std::move(settings));                                \
    }
K58_CORE_CALLS_EDIT_FIELD_WRITES(K58_CORE_CALL_FIELD_SET)
#undef K58_CORE_CALL_FIELD_SET
}  // namespace setting

// The model is const but the feature model comes back non-const: a const ModelState does not make
// its features read-only. Only a reference passes through, so a forward declaration of Class is
// enough. With the features' headers left out, the compiler cannot compare these definitions with
// the accessors declared there.
#define K58_CORE_CALL_MODEL(Class, accessor) \
    Class& accessor(const ModelState& model) { return model.accessor(); }
K58_CORE_CALL_MODELS(K58_CORE_CALL_MODEL)
#undef K58_CORE_CALL_MODEL

QMetaObject::Connection onChanged(ModelState& model, ChangeGroup group, QObject* context,
                                  std::function<void(CoreProp)> then) {
    // The six signals share one signature, so a single member pointer can hold whichever the group
    // needs and one connect call serves them all.
    void (ModelState::*signal)(ModelState::Prop) = nullptr;
    // There is no default, so a group added to ChangeGroup needs its own case; without one
    // `signal` would stay null and connect would have nothing to attach to.
    switch (group) {
        case ChangeGroup::photos: signal = &ModelState::photosChanged; break;
        case ChangeGroup::edit: signal = &ModelState::editChanged; break;
        case ChangeGroup::window: signal = &ModelState::windowChanged; break;
        case ChangeGroup::messages: signal = &ModelState::messagesChanged; break;
        case ChangeGroup::photoView: signal = &ModelState::photoViewChanged; break;
        case ChangeGroup::rendering: signal = &ModelState::renderingChanged; break;
        // Throws before anything is connected, so a caller that asks for notices of plain rows
        // learns it at once instead of waiting for a callback that never comes.
        case ChangeGroup::none: throw std::invalid_argument("plain rows announce nothing");
    }
    // Qt drops the connection when either the model or `context` is destroyed, so `then` may use
    // what lives as long as `context`. The returned handle lets a caller disconnect sooner.
    return QObject::connect(&model, signal, context, std::move(then));
}

// The leading `::k58::` is needed: inside this namespace the bare name would find this function
// itself. Unlike onChanged it returns no connection, so a caller cannot end the notices through a
// handle.
void onFeatureRowChanged(ModelState& model, QObject* context, const std::function<void(ModelRow)>& then) {
    ::k58::onFeatureRowChanged(model, context, then);
}

// This signal belongs to none of the change groups and carries a photo's address instead of a row,
// so it has its own call.
QMetaObject::Connection onThumbnailChanged(ModelState& model, QObject* context, std::function<void(const QUrl&)> then) {
    return QObject::connect(&model, &ModelState::thumbnailChanged, context, std::move(then));
}

// Returned by value, so startSurvey can capture the result for its workers and test it there
// before use.
std::optional<QUrl> currentURL(const ModelState& model) { return model.currentURL(); }
DefaultsStore& defaults(const ModelState& model) { return model.defaults(); }
Scheduler& scheduler(const ModelState& model) { return model.scheduler(); }
// A worker should capture the shared pointer by value, as compare.cpp does; that copy keeps the
// engine alive until the task is done.
const std::shared_ptr<Engine>& engine(const ModelState& model) { return model.engine(); }
bool sliderHeld(const ModelState& model) { return model.sliderHeld(); }
void setSliderHeld(ModelState& model, bool held) { model.setSliderHeld(held); }
void showToast(ModelState& model, const std::string& message) { model.showToast(message); }
void showToast(ModelState& model, const std::string& message, const std::filesystem::path& folder) {
    model.showToast(message, folder);
}
const ModelRequests& requests(const ModelState& model) { return model.requests(); }
// This call and the next two go to static members, so they need no model.
const SectionSet& adjustSectionKeys() { return ModelState::adjustSectionKeys(); }
const std::vector<std::string>& sectionKeys() { return ModelState::sectionKeys(); }
std::string_view nameOf(ModelRow row) { return ModelState::nameOf(row); }
// Sizes, labels and optionals come back by value: a kept result does not follow later edits,
// unlike the references from the row getters.
Size frameSize(const ModelState& model) { return model.frameSize(); }
Size croppedPixelSize(const ModelState& model) { return model.croppedPixelSize(); }
std::string temperatureLabel(const ModelState& model) { return model.temperatureLabel(); }
std::optional<Look> look(const ModelState& model, const std::optional<std::string>& id) { return model.look(id); }
std::optional<DecodeKey> proxyDecoded(const ModelState& model) { return model.proxyDecoded(); }
LoadToken loadToken(const ModelState& model) { return model.loadToken(); }
const LoadTokens& loadTokens(const ModelState& model) { return model.loadTokens(); }
std::optional<SourceInfo> frameInfo(const ModelState& model) { return model.frameInfo(); }
bool lookIsShaped(const ModelState& model) { return model.lookIsShaped(); }
// Gives write access to the requests and so asks for a non-const model; a reader with a const one
// has requests().
ModelRequests& requestLog(ModelState& model) { return model.requestLog(); }
void refreshMenuFlags(ModelState& model) { model.refreshMenuFlags(); }
bool isLibraryPhoto(const ModelState& model, const std::filesystem::path& file, const std::vector<QUrl>& sources) {
    return model.isLibraryPhoto(file, sources);
}
void openEditedSections(ModelState& model) { model.openEditedSections(); }
// The conversion to the QObject base needs ModelState's full definition, which callers that only
// know its forward declaration lack. The pointer passes no ownership.
QObject* object(ModelState& model) { return &model; }
const QObject* object(const ModelState& model) { return &model; }

}  // namespace k58::core_calls
