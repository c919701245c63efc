#pragma once
// What views ask of the shared core without its table: the most-read rows, the feature
// models, a change group's notice and a few services. A view that reads only these does not
// recompile when a row of the core's table is added or changed.
#include <QMetaObject>
#include <QPointer>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "edit/edit_settings.h"
#include "edit/presets.h"
#include "library/photo_item.h"
#include "model/model_row.h"
#include "model/model_types.h"

class QObject;

// The feature models, each X(Class, accessor).
#define K58_CORE_CALL_MODELS(X)                                                                  \
    X(EditModel, editModel) X(PhotosModel, photosModel) X(RenderModel, renderModel)             \
    X(MasksModel, masksModel) X(ColourModel, colourModel) X(MatchModel, matchModel)             \
    X(SnapshotsModel, snapshotsModel) X(LooksModel, looksModel) X(LabModel, labModel)           \
    X(CatalogueModel, catalogueModel) X(SearchModel, searchModel) X(ImportModel, importModel)   \
    X(ExportModel, exportModel) X(VideoModel, videoModel) X(MergeModel, mergeModel)             \
    X(ProjectsModel, projectsModel) X(PacksModel, packsModel) X(LightroomModel, lightroomModel) \
    X(PrintModel, printModel) X(CameraModel, cameraModel) X(SheetsModel, sheetsModel)             \
    X(StudioModel, studioModel)

namespace k58 {
class DefaultsStore;
class Engine;
class Scheduler;
struct Histogram;
struct Look;
struct SourceInfo;
#define K58_CORE_CALL_CLASS(Class, accessor) class Class;
K58_CORE_CALL_MODELS(K58_CORE_CALL_CLASS)
#undef K58_CORE_CALL_CLASS
}  // namespace k58

// The rows here, each X(name, setter, type) as the core's table has them (its source checks
// that each type is the table's).
#define K58_CORE_CALL_ROWS(X)                                 \
    X(photos, setPhotos, PhotoList)                           \
    X(currentIndex, setCurrentIndex, std::optional<int>)      \
    X(selection, setSelection, UrlSet)                        \
    X(editedURLs, setEditedURLs, UrlSet)                      \
    X(info, setInfo, std::optional<SourceInfo>)               \
    X(hasPhoto, setHasPhoto, bool)                            \
    X(isLoading, setIsLoading, bool)                          \
    X(errorMessage, setErrorMessage, std::optional<std::string>) \
    X(settings, setSettings, EditSettings)                    \
    X(tab, setTab, PanelTab)                                  \
    X(panelMode, setPanelMode, Workspace)                     \
    X(editSections, setEditSections, SectionSet)              \
    X(showUI, setShowUI, bool)                                \
    X(panelWidth, setPanelWidth, double)                      \
    X(showSidebar, setShowSidebar, bool)                      \
    X(showingFindControl, setShowingFindControl, bool)        \
    X(zoom, setZoom, ZoomMode)                                \
    X(zoomScale, setZoomScale, double)                        \
    X(cropMode, setCropMode, bool)                            \
    X(compare, setCompare, bool)                              \
    X(compareLayout, setCompareLayout, CompareLayout)         \
    X(compareMode, setCompareMode, CompareMode)               \
    X(showingBefore, setShowingBefore, bool)                  \
    X(layout, setLayout, WindowLayout)                        \
    X(showStrip, setShowStrip, bool)                          \
    X(showLookColumn, setShowLookColumn, bool)                \
    X(compactShowsLook, setCompactShowsLook, bool)            \
    X(undoStack, setUndoStack, std::vector<EditSettings>)     \
    X(groupSheet, setGroupSheet, std::optional<GroupSheetMode>) \
    X(toast, setToast, std::optional<std::string>)            \
    X(display, setDisplay, ImageRef)                          \
    X(renderCount, setRenderCount, int)                       \
    X(isOfflineCopy, setIsOfflineCopy, bool)                  \
    X(presets, setPresets, std::vector<EditPreset>)           \
    X(autoSync, setAutoSync, bool)                            \
    X(clipboard, setClipboard, std::optional<EditSettings>)   \
    X(bypassed, setBypassed, SectionSet)                      \
    X(quickKeys, setQuickKeys, std::vector<std::string>)      \
    X(lookWidth, setLookWidth, double)                        \
    X(filmIsOn, setFilmIsOn, bool)                            \
    X(changedSections, setChangedSections, SectionSet)        \
    X(lookPick, setLookPick, LookPick)                        \
    X(menuFlags, setMenuFlags, MenuFlags)                     \
    X(cropGuide, setCropGuide, CropGuide)                     \
    X(levelMode, setLevelMode, bool)                          \
    X(showClipping, setShowClipping, bool)                    \
    X(proxy, setProxy, ImageRef)                              \
    X(original, setOriginal, ImageRef)                        \
    X(stripThumbs, setStripThumbs, UrlImageMap)               \
    X(previewCache, setPreviewCache, std::vector<PreviewCacheEntry>) \
    X(instantPreview, setInstantPreview, bool)                \
    X(redoStack, setRedoStack, std::vector<EditSettings>)     \
    X(previewSettings, setPreviewSettings, std::optional<EditSettings>) \
    X(surround, setSurround, Surround)                        \
    X(mat, setMat, PhotoMat)                                  \
    X(showSnapshots, setShowSnapshots, bool)                  \
    X(scopeKind, setScopeKind, ScopeKind)                     \
    X(scopeImage, setScopeImage, QImage)                      \
    X(histogram, setHistogram, std::optional<Histogram>)      \
    X(surveyImages, setSurveyImages, UrlImageMap)             \
    X(referenceImage, setReferenceImage, QImage)              \
    X(referencePhoto, setReferencePhoto, std::optional<QUrl>) \
    X(compareSnapshotID, setCompareSnapshotID, std::optional<Uuid>) \
    X(zoomImage, setZoomImage, QImage)                        \
    X(isPreparingZoom, setIsPreparingZoom, bool)              \
    X(rangeCacheData, setRangeCacheData, CubeRef)             \
    X(displayBase, setDisplayBase, std::optional<DisplayBase>) \
    X(baseGeneration, setBaseGeneration, int)                 \
    X(previewLookID, setPreviewLookID, std::optional<std::string>) \
    X(canUndo, setCanUndo, bool)                              \
    X(canRedo, setCanRedo, bool)                              \
    X(split, setSplit, double)                                \
    X(zoomViewport, setZoomViewport, Size)                    \
    X(zoomCenter, setZoomCenter, Point)                       \
    X(zoomImageRect, setZoomImageRect, Rect)                  \
    X(showDust, setShowDust, bool)                            \
    X(dustLevel, setDustLevel, double)                        \
    X(dialBank, setDialBank, std::string)                     \
    X(unreadable, setUnreadable, UrlTextMap)                  \
    X(surveyURLs, setSurveyURLs, std::vector<QUrl>)           \
    X(peekOriginal, setPeekOriginal, bool)                    \
    X(largeText, setLargeText, bool)                          \
    X(appearance, setAppearance, Appearance)                  \
    X(autoAdvance, setAutoAdvance, bool)                      \
    X(proxyKey, setProxyKey, std::optional<DecodeKey>)        \
    X(lookThumbs, setLookThumbs, LookImageMap)                \
    X(applyingHistory, setApplyingHistory, bool)              \
    X(lastStep, setLastStep, int)                             \
    X(toastFolder, setToastFolder, std::optional<std::string>) \
    X(clipboardGroups, setClipboardGroups, GroupSet)

namespace k58 {

// A weak handle on the model for work that may outlive it (a delayed call, a sheet's button):
// false once the model is gone, as a QPointer to it would be, without the model's class.
class ModelHandle {
public:
    explicit ModelHandle(ModelState& model);
    explicit operator bool() const { return !object_.isNull(); }
    ModelState& operator*() const { return *model_; }
    // The model, or null once it is gone.
    ModelState* get() const { return object_ ? model_ : nullptr; }

private:
    QPointer<QObject> object_;
    ModelState* model_;
};

}  // namespace k58

namespace k58::core_calls {

#define K58_CORE_CALL_ROW(name, setter, type) \
    const type& name(const ModelState& model); \
    void setter(ModelState& model, type value);
K58_CORE_CALL_ROWS(K58_CORE_CALL_ROW)
#undef K58_CORE_CALL_ROW

#define K58_CORE_CALL_MODEL(Class, accessor) Class& accessor(const ModelState& model);
K58_CORE_CALL_MODELS(K58_CORE_CALL_MODEL)
#undef K58_CORE_CALL_MODEL

// Runs `then` with the row after every write of an observed row of `group`, while `context`
// lives (the group's signal of ModelState).
QMetaObject::Connection onChanged(ModelState& model, ChangeGroup group, QObject* context,
                                  std::function<void(CoreProp)> then);
// The open photo's address; none without a photo.
std::optional<QUrl> currentURL(const ModelState& model);
DefaultsStore& defaults(const ModelState& model);
Scheduler& scheduler(const ModelState& model);
const std::shared_ptr<Engine>& engine(const ModelState& model);
bool sliderHeld(const ModelState& model);
void setSliderHeld(ModelState& model, bool held);
void showToast(ModelState& model, const std::string& message);
// The name of a row of any table (ModelState::nameOf).
std::string_view nameOf(ModelRow row);
// The frame's size and the white balance's label (ModelState::frameSize, temperatureLabel).
Size frameSize(const ModelState& model);
std::string temperatureLabel(const ModelState& model);
// The look of an id (ModelState::look): the look being edited first, then the list.
std::optional<Look> look(const ModelState& model, const std::optional<std::string>& id);
// The key the proxy was decoded for, if one is.
std::optional<DecodeKey> proxyDecoded(const ModelState& model);
// Opens the tab's inspector sections the edit changes and closes its others.
void openEditedSections(ModelState& model);
// The model as a QObject: the context of a timer or connection that ends with the model.
QObject* object(ModelState& model);

}  // namespace k58::core_calls
