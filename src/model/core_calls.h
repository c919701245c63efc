#pragma once
// What views ask of the shared core without its table: the most-read rows, the feature
// models, a change group's notice and a few services. A view that reads only these does not
// recompile when a row of the core's table is added or changed.
#include <QMetaObject>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "edit/edit_settings.h"
#include "library/library_filter.h"
#include "library/library_source.h"
#include "library/photo_item.h"
#include "model/model_row.h"
#include "model/model_types.h"

class QObject;

namespace k58 {
class DefaultsStore;
class Engine;
class Scheduler;
struct SourceInfo;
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
    X(gridMode, setGridMode, bool)                            \
    X(librarySource, setLibrarySource, std::optional<LibrarySource>) \
    X(libraryFilter, setLibraryFilter, LibraryFilter)         \
    X(watchedFolder, setWatchedFolder, std::optional<QUrl>)

// The feature models, each X(Class, accessor).
#define K58_CORE_CALL_MODELS(X)                                                                  \
    X(EditModel, editModel) X(PhotosModel, photosModel) X(RenderModel, renderModel)             \
    X(MasksModel, masksModel) X(ColourModel, colourModel) X(MatchModel, matchModel)             \
    X(SnapshotsModel, snapshotsModel) X(LooksModel, looksModel) X(LabModel, labModel)           \
    X(CatalogueModel, catalogueModel) X(SearchModel, searchModel) X(ImportModel, importModel)   \
    X(ExportModel, exportModel) X(VideoModel, videoModel) X(MergeModel, mergeModel)             \
    X(ProjectsModel, projectsModel) X(PacksModel, packsModel) X(LightroomModel, lightroomModel) \
    X(PrintModel, printModel) X(CameraModel, cameraModel) X(SheetsModel, sheetsModel)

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

}  // namespace k58::core_calls
