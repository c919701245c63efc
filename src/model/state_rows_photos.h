#pragma once
// The core's rows of photos, selection and the open photo, in table order; state_rows.h gathers
// every section. Only macros; the rows' ids are core_ids_photos.h's, from a list of their names
// there.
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
