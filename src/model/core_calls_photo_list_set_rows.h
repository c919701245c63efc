#pragma once
// The core's rows of the photo list's and the selection's writes, each X(name, setter, type) as
// the core's table has it: the lists of core_calls_photo_list_set.h alone. Only macros, which name
// no type: the state class declares its accessors from them (model_state.h) without reading the
// calls, so its readers do not take every calls header, nor a calls header's readers the class's.
#define K58_CORE_WRITES_PHOTO_LIST(X)                    \
    X(photos, setPhotos, PhotoList)                      \
    X(currentIndex, setCurrentIndex, std::optional<int>) \
    X(selection, setSelection, UrlSet)                   \
    X(stripThumbs, setStripThumbs, UrlImageMap)          \
    X(unreadable, setUnreadable, UrlTextMap)             \
    X(editedURLs, setEditedURLs, UrlSet)
