#pragma once
// The core's rows of the photo view (zoom, crop, compare and scopes), in table order; state_rows.h
// gathers every section. Only macros; the rows' ids are core_ids_photo_view.h's, from a list of
// their names there.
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
