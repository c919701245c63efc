#pragma once
// The core's rows of the photo list's reads, X(name, setter, type), for core_calls_photo_list.h
// and the state class: only macros (model_state.h says why).
#define K58_CORE_READS_PHOTO_LIST(X)                \
    X(photos, setPhotos, PhotoList)                 \
    X(stripThumbs, setStripThumbs, UrlImageMap)     \
    X(unreadable, setUnreadable, UrlTextMap)        \
    X(editedURLs, setEditedURLs, UrlSet)
