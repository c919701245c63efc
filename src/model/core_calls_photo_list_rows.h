#pragma once
// The core's rows of the photo list's reads, X(name, setter, type), for core_calls_photo_list.h
// (what marks the photos) and the state class: only macros (model_state.h says why).
// core_calls_photos.h declares the photos' call by hand and core_calls.cpp checks it against it.
#define K58_CORE_READS_PHOTOS(X) X(photos, setPhotos, PhotoList)
#define K58_CORE_READS_PHOTO_MARKS(X)           \
    X(stripThumbs, setStripThumbs, UrlImageMap) \
    X(unreadable, setUnreadable, UrlTextMap)    \
    X(editedURLs, setEditedURLs, UrlSet)
#define K58_CORE_READS_PHOTO_LIST(X) K58_CORE_READS_PHOTOS(X) K58_CORE_READS_PHOTO_MARKS(X)
