#pragma once
// The core's calls for the photo view: zoom, crop, compare and scopes, each row X(name, setter,
// type) as this section of the core's table has it.
#include "model/feature_calls.h"
#include "model/model_row_fwd.h"
#include "model/model_types.h"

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

namespace k58 {
struct Histogram;
}  // namespace k58

namespace k58::core_calls {

K58_CORE_CALLS_PHOTO_VIEW(K58_CORE_CALL_DECLARE)

}  // namespace k58::core_calls
