#pragma once
// The core's rows of the photo list's reads, X(name, setter, type), for core_calls_photos.h (the
// photos), core_calls_photo_list.h (what marks them) and the state class: only macros
// (model_state.h says why).
#define K58_CORE_READS_PHOTOS(X) X(photos, setPhotos, PhotoList)
#define K58_CORE_READS_PHOTO_MARKS(X)           \
    X(stripThumbs, setStripThumbs, UrlImageMap) \
    X(unreadable, setUnreadable, UrlTextMap)    \
    X(editedURLs, setEditedURLs, UrlSet)
#define K58_CORE_READS_PHOTO_LIST(X) K58_CORE_READS_PHOTOS(X) K58_CORE_READS_PHOTO_MARKS(X)
