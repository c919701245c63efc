#pragma once
// The rows of the core's state table, each X(name, setter, type, initial, kind, group,
// handler) as app_model_state.h describes. Only macros: nothing here names a type until a
// table is expanded, so the row ids (model_row.h) come from the same rows without the types.
// ---- 1. photos, selection and the open photo ----
#define K58_MODEL_PHOTOS(X)                                                                       \
    X(photos, setPhotos, PhotoList, {}, obs, photos, now)                                         \
    X(currentIndex, setCurrentIndex, std::optional<int>, std::nullopt, obs, photos, no)          \
    X(selection, setSelection, UrlSet, {}, obs, photos, no)                                       \
    X(stripThumbs, setStripThumbs, UrlImageMap, {}, obs, photos, no)                              \
    X(unreadable, setUnreadable, UrlTextMap, {}, obs, photos, no)                                 \
    X(editedURLs, setEditedURLs, UrlSet, {}, obs, photos, now)                                    \
    X(info, setInfo, std::optional<SourceInfo>, std::nullopt, obs, photos, no)                    \
    X(hasPhoto, setHasPhoto, bool, false, obs, photos, no)                                        \
    X(isLoading, setIsLoading, bool, false, obs, photos, no)                                      \
    X(proxy, setProxy, ImageRef, nullptr, plain, none, no)                                        \
    X(proxyKey, setProxyKey, std::optional<DecodeKey>, std::nullopt, plain, none, no)             \
    X(original, setOriginal, ImageRef, nullptr, obs, photos, no)                                  \
    X(instantPreview, setInstantPreview, bool, false, obs, photos, no)                            \
    X(proxyCache, setProxyCache, std::vector<ProxyCacheEntry>, {}, plain, none, no)               \
    X(lastStep, setLastStep, int, 1, plain, none, no)                                             \
    X(previewCache, setPreviewCache, std::vector<PreviewCacheEntry>, {}, plain, none, no)         \
    X(isOfflineCopy, setIsOfflineCopy, bool, false, obs, photos, no)                              \
    X(errorMessage, setErrorMessage, std::optional<std::string>, std::nullopt, obs, photos, no)

// ---- 2. the current edit, its history and the clipboard ----
#define K58_MODEL_EDIT(X)                                                                         \
    X(settings, setSettings, EditSettings, {}, obs, edit, old)                                    \
    X(committed, setCommitted, EditSettings, {}, plain, none, no)                                 \
    X(applyingHistory, setApplyingHistory, bool, false, plain, none, no)                          \
    X(undoStack, setUndoStack, std::vector<EditSettings>, {}, obs, edit, now)                     \
    X(redoStack, setRedoStack, std::vector<EditSettings>, {}, obs, edit, now)                     \
    X(lastEditTime, setLastEditTime, WallTime, WallTime::min(), plain, none, no)                  \
    X(lastUndoWasLibrary, setLastUndoWasLibrary, bool, false, plain, none, no)                    \
    X(clipboard, setClipboard, std::optional<EditSettings>, std::nullopt, obs, edit, no)          \
    X(clipboardGroups, setClipboardGroups, GroupSet, everythingButCrop(), obs, edit, no)          \
    X(groupSheet, setGroupSheet, std::optional<GroupSheetMode>, std::nullopt, obs, edit, no)      \
    X(autoSync, setAutoSync, bool, false, obs, edit, no)                                          \
    X(presets, setPresets, std::vector<EditPreset>, {}, obs, edit, no)                            \
    X(previewSettings, setPreviewSettings, std::optional<EditSettings>, std::nullopt, obs, edit, old) \
    X(afterAutoAction, setAfterAutoAction, std::optional<AutoAction>, std::nullopt, plain, none, no) \
    X(bypassed, setBypassed, SectionSet, {}, obs, edit, old)
// The library's own undo history is the catalogue model's (libraryHistory()); lastEditTime and
// lastUndoWasLibrary follow it.

// ---- 3. inspector, workspace and window choices ----
#define K58_MODEL_WINDOW(X)                                                                       \
    X(tab, setTab, PanelTab, PanelTab::looks, obs, window, old)                                   \
    X(editSections, setEditSections, SectionSet, kInitialEditSections, obs, window, no)           \
    X(panelMode, setPanelMode, Workspace, Workspace::edit, obs, window, now)                      \
    X(quickKeys, setQuickKeys, std::vector<std::string>, {}, obs, window, now)                    \
    X(showingFindControl, setShowingFindControl, bool, false, obs, window, no)                    \
    X(surround, setSurround, Surround, Surround::dark, obs, window, now)                          \
    X(mat, setMat, PhotoMat, PhotoMat::none, obs, window, now)                                    \
    X(largeText, setLargeText, bool, false, obs, window, now)                                     \
    X(showUI, setShowUI, bool, true, obs, window, no)                                             \
    X(showSidebar, setShowSidebar, bool, true, obs, window, now)                                  \
    X(showStrip, setShowStrip, bool, true, obs, window, now)                                      \
    X(panelWidth, setPanelWidth, double, 330, obs, window, now)                                   \
    X(layout, setLayout, WindowLayout, WindowLayout::standard, obs, window, now)                  \
    X(appearance, setAppearance, Appearance, Appearance::system, obs, window, now)                \
    X(lookWidth, setLookWidth, double, 268, obs, window, now)                                     \
    X(showLookColumn, setShowLookColumn, bool, true, obs, window, now)                            \
    X(dialBank, setDialBank, std::string, "Light", obs, window, now)                              \
    X(compactShowsLook, setCompactShowsLook, bool, true, obs, window, now)                        \
    X(autoAdvance, setAutoAdvance, bool, false, obs, window, now)                                 \
    X(showSnapshots, setShowSnapshots, bool, true, obs, window, now)

// ---- 4. messages and derived flags stored as state ----
#define K58_MODEL_MESSAGES(X)                                                                     \
    X(toast, setToast, std::optional<std::string>, std::nullopt, obs, messages, no)               \
    X(toastFolder, setToastFolder, std::optional<std::string>, std::nullopt, obs, messages, no)   \
    X(canUndo, setCanUndo, bool, false, obs, messages, no)                                        \
    X(canRedo, setCanRedo, bool, false, obs, messages, no)                                        \
    X(menuFlags, setMenuFlags, MenuFlags, {}, obs, messages, no)                                  \
    X(lookPick, setLookPick, LookPick, {}, obs, messages, no)                                     \
    X(changedSections, setChangedSections, SectionSet, {}, obs, messages, no)                     \
    X(filmIsOn, setFilmIsOn, bool, false, obs, messages, no)

// ---- 5. the photo view: zoom, crop, compare and scopes ----
#define K58_MODEL_PHOTO_VIEW(X)                                                                   \
    X(zoom, setZoom, ZoomMode, ZoomMode::fit, obs, photoView, no)                                 \
    X(zoomCenter, setZoomCenter, Point, (Point{0.5, 0.5}), obs, photoView, no)                    \
    X(zoomImage, setZoomImage, QImage, {}, obs, photoView, no)                                    \
    X(zoomImageRect, setZoomImageRect, Rect, (Rect{{0, 0}, {0, 0}}), obs, photoView, no)          \
    X(zoomViewport, setZoomViewport, Size, (Size{1600, 1000}), obs, photoView, old)               \
    X(zoomScale, setZoomScale, double, 1, obs, photoView, no)                                     \
    X(isPreparingZoom, setIsPreparingZoom, bool, false, obs, photoView, no)                       \
    X(cropMode, setCropMode, bool, false, obs, photoView, no)                                     \
    X(cropGuide, setCropGuide, CropGuide, CropGuide::thirds, obs, photoView, no)                  \
    X(levelMode, setLevelMode, bool, false, obs, photoView, no)                                   \
    X(compare, setCompare, bool, false, obs, photoView, now)                                      \
    X(compareMode, setCompareMode, CompareMode, CompareMode::original, obs, photoView, old)       \
    X(compareLayout, setCompareLayout, CompareLayout, CompareLayout::split, obs, photoView, now)  \
    X(compareSnapshotID, setCompareSnapshotID, std::optional<Uuid>, std::nullopt, obs, photoView, no) \
    X(showingBefore, setShowingBefore, bool, false, obs, photoView, no)                           \
    X(split, setSplit, double, 0.5, obs, photoView, no)                                           \
    X(peekOriginal, setPeekOriginal, bool, false, obs, photoView, no)                             \
    X(showClipping, setShowClipping, bool, false, obs, photoView, no)                             \
    X(histogram, setHistogram, std::optional<Histogram>, std::nullopt, obs, photoView, no)        \
    X(scopeKind, setScopeKind, ScopeKind, ScopeKind::histogram, obs, photoView, no)               \
    X(scopeImage, setScopeImage, QImage, {}, obs, photoView, no)                                  \
    X(showDust, setShowDust, bool, false, obs, photoView, old)                                    \
    X(dustLevel, setDustLevel, double, 50, obs, photoView, now)                                   \
    X(surveyURLs, setSurveyURLs, std::vector<QUrl>, {}, obs, photoView, no)                       \
    X(surveyImages, setSurveyImages, UrlImageMap, {}, obs, photoView, no)                         \
    X(referencePhoto, setReferencePhoto, std::optional<QUrl>, std::nullopt, obs, photoView, no)   \
    X(referenceImage, setReferenceImage, QImage, {}, obs, photoView, no)

// ---- 6. rendering, caches and tasks ----
#define K58_MODEL_RENDERING(X)                                                                    \
    X(display, setDisplay, ImageRef, nullptr, obs, rendering, now)                                \
    X(renderCount, setRenderCount, int, 0, obs, rendering, no)                                    \
    X(baseGeneration, setBaseGeneration, int, 0, plain, none, no)                                 \
    X(rangeCacheData, setRangeCacheData, CubeRef, nullptr, plain, none, no)                        \
    X(fullBase, setFullBase, ImageRef, nullptr, plain, none, no)                                  \
    X(fullBaseKey, setFullBaseKey, std::optional<DecodeKey>, std::nullopt, plain, none, no)       \
    X(palette, setPalette, std::optional<Palette>, std::nullopt, plain, none, no)                 \
    X(lookThumbs, setLookThumbs, LookImageMap, {}, obs, rendering, no)                            \
    X(previewLookID, setPreviewLookID, std::optional<std::string>, std::nullopt, obs, rendering, no) \
    X(hoverTarget, setHoverTarget, std::optional<std::string>, std::nullopt, plain, none, no)        \
    X(displayBase, setDisplayBase, std::optional<DisplayBase>, std::nullopt, plain, none, now)       \
    X(displayRendered, setDisplayRendered, std::optional<RenderedEdit>, std::nullopt, plain, none, no) \
    X(cubeKey, setCubeKey, std::optional<CubeKey>, std::nullopt, plain, none, no)                   \
    X(originalKey, setOriginalKey, std::optional<OriginalKey>, std::nullopt, plain, none, no)
// The cubes of the last preview render and the one-shot onRendered callback are the render
// model's (cubes(), setOnRendered()).

// ---- 7. masks, brushes, retouching and pickers ----
// Their state (the masks made on demand, the selected layer and part, the brush, retouch and
// picker tools) is the masks model's own table (masks_model.h).

// ---- 8. looks, look editing and the look tools ----
// The looks, editing a saved look, the look tools' flags and the stress test are the looks
// model's own table (looks_model.h).

// ---- 9. the Colour tab and the colour volume ----
// The tab's state (its target, pins, hue curves, the colour cloud, the palette and the colour
// volume) is the colour model's own table (colour_model.h).

// ---- 10. snapshots, mixing and matching ----
// The snapshots, mixing, the survey and reference generations, camera matches and the match
// session are the snapshots model's own table (snapshots_model.h).

// ---- 11. library, import and export ----
// What the library shows and the grid, culling and the search index's progress are the library
// model's own table (library_model.h); the import's and the watched folder's the import
// model's (import_model.h), the export's the export model's (export_model.h). The catalogue
// itself is CatalogueModel::catalogue() (one store owns "Library.json"); the memo of the
// visible photos and the library's undo history are the photos' and the catalogue's models'.

// ---- 12. studio, retail, projects, merges, print and proofing ----
// The studio's, retail's, print's and proofing's state is the studio model's own table
// (studio_model.h), the shot list and the shared project the projects model's
// (projects_model.h), the merge's the merge model's (merge_model.h).

// ---- 13. video ----
// The clip's state (videoTime, isPlaying, the timeline's frames, the player's frame and the
// clip export's share) is the video model's own table (video_model.h).

// ---- 14. sheet flags: true while the sheet or panel is shown ----
// The flags are the sheets model's own table (sheets_model.h).

// Every section, in order. The section struct of each is named in the first column.
#define K58_MODEL_SECTIONS(S)                  \
    S(PhotosState, K58_MODEL_PHOTOS)           \
    S(EditState, K58_MODEL_EDIT)               \
    S(WindowState, K58_MODEL_WINDOW)           \
    S(MessagesState, K58_MODEL_MESSAGES)       \
    S(PhotoViewState, K58_MODEL_PHOTO_VIEW)    \
    S(RenderingState, K58_MODEL_RENDERING)

// Every row of every section.
#define K58_MODEL_ROWS(X)     \
    K58_MODEL_PHOTOS(X)       \
    K58_MODEL_EDIT(X)         \
    K58_MODEL_WINDOW(X)       \
    K58_MODEL_MESSAGES(X)     \
    K58_MODEL_PHOTO_VIEW(X)   \
    K58_MODEL_RENDERING(X)
