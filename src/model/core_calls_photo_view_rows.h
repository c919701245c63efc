#pragma once
// The core's rows of the photo view, each X(name, setter, type) as the core's table has it: the
// lists of core_calls_photo_view.h alone. Only macros, which name no type: the state class
// declares its accessors from them (model_state.h) without reading the calls, so its readers do
// not take every calls header, nor a calls header's readers the class's.
#define K58_CORE_CALLS_PHOTO_VIEW(X)                                \
    X(zoom, setZoom, ZoomMode)                                      \
    X(zoomCenter, setZoomCenter, Point)                             \
    X(zoomImage, setZoomImage, QImage)                              \
    X(zoomImageRect, setZoomImageRect, Rect)                        \
    X(zoomViewport, setZoomViewport, Size)                          \
    X(zoomScale, setZoomScale, double)                              \
    X(isPreparingZoom, setIsPreparingZoom, bool)                    \
    X(cropMode, setCropMode, bool)                                  \
    X(cropGuide, setCropGuide, CropGuide)                           \
    X(levelMode, setLevelMode, bool)                                \
    X(compare, setCompare, bool)                                    \
    X(compareMode, setCompareMode, CompareMode)                     \
    X(compareLayout, setCompareLayout, CompareLayout)               \
    X(compareSnapshotID, setCompareSnapshotID, std::optional<Uuid>) \
    X(showingBefore, setShowingBefore, bool)                        \
    X(split, setSplit, double)                                      \
    X(peekOriginal, setPeekOriginal, bool)                          \
    X(showClipping, setShowClipping, bool)                          \
    X(histogram, setHistogram, std::optional<Histogram>)            \
    X(scopeKind, setScopeKind, ScopeKind)                           \
    X(scopeImage, setScopeImage, QImage)                            \
    X(showDust, setShowDust, bool)                                  \
    X(dustLevel, setDustLevel, double)                              \
    X(surveyURLs, setSurveyURLs, std::vector<QUrl>)                 \
    X(surveyImages, setSurveyImages, UrlImageMap)                   \
    X(referencePhoto, setReferencePhoto, std::optional<QUrl>)       \
    X(referenceImage, setReferenceImage, QImage)
