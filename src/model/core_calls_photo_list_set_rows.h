#pragma once
// The core's rows of the photo list's and the selection's writes, X(name, setter, type), for
// core_calls_photo_list_set.h and the state class: only macros (model_state.h says why).
#define K58_CORE_WRITES_PHOTO_LIST(X)                    \
    X(photos, setPhotos, PhotoList)                      \
    X(currentIndex, setCurrentIndex, std::optional<int>) \
    X(selection, setSelection, UrlSet)                   \
    X(stripThumbs, setStripThumbs, UrlImageMap)          \
    X(unreadable, setUnreadable, UrlTextMap)             \
    X(editedURLs, setEditedURLs, UrlSet)
