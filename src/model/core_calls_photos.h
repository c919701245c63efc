#pragma once
// The core's calls for the photo list, the selection and the open photo, each row X(name, setter,
// type) as this section of the core's table has it.
#include <QMetaObject>

#include <functional>
#include <optional>

#include "library/photo_item.h"
#include "model/feature_calls.h"
#include "model/model_row_fwd.h"
#include "model/model_types.h"

class QObject;

#define K58_CORE_CALLS_PHOTOS(X)                                     \
    X(photos, setPhotos, PhotoList)                                  \
    X(currentIndex, setCurrentIndex, std::optional<int>)             \
    X(selection, setSelection, UrlSet)                               \
    X(stripThumbs, setStripThumbs, UrlImageMap)                      \
    X(unreadable, setUnreadable, UrlTextMap)                         \
    X(editedURLs, setEditedURLs, UrlSet)                             \
    X(info, setInfo, std::optional<SourceInfo>)                      \
    X(hasPhoto, setHasPhoto, bool)                                   \
    X(isLoading, setIsLoading, bool)                                 \
    X(proxy, setProxy, ImageRef)                                     \
    X(proxyKey, setProxyKey, std::optional<DecodeKey>)               \
    X(original, setOriginal, ImageRef)                               \
    X(instantPreview, setInstantPreview, bool)                       \
    X(lastStep, setLastStep, int)                                    \
    X(previewCache, setPreviewCache, std::vector<PreviewCacheEntry>) \
    X(isOfflineCopy, setIsOfflineCopy, bool)                         \
    X(errorMessage, setErrorMessage, std::optional<std::string>)

namespace k58 {
struct LoadToken;
struct SourceInfo;
}  // namespace k58

namespace k58::core_calls {

K58_CORE_CALLS_PHOTOS(K58_CORE_CALL_DECLARE)

// The open photo's address; none without a photo.
std::optional<QUrl> currentURL(const ModelState& model);
// The key the proxy was decoded for, if one is.
std::optional<DecodeKey> proxyDecoded(const ModelState& model);
// Runs `then` with a photo's address each time its strip thumbnail is stored, while `context`
// lives (ModelState::thumbnailChanged).
QMetaObject::Connection onThumbnailChanged(ModelState& model, QObject* context, std::function<void(const QUrl&)> then);
// The identity of the current photo load (ModelState::loadToken): work begun for another is stale.
LoadToken loadToken(const ModelState& model);

}  // namespace k58::core_calls
