#pragma once
// The core's rows of the photo view, X(name, setter, type), for the state class (model_state.h
// says why it is only macros) and core_calls.cpp. Their calls are declared by hand, by who reads
// them (core_calls_view_mode.h: whether it crops or compares; core_calls_zoom.h: the zoom;
// core_calls_compare.h: how it compares; core_calls_photo_view.h: the rest), so an edit to the
// list does not reach those headers' many readers; core_calls.cpp checks that the two agree.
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
