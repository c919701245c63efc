#pragma once
// The core's rows of the photo list's reads, X(name, setter, type), for the state class
// (model_state.h says why it is only macros) and core_calls.cpp. Their calls are declared by hand,
// by who reads them (core_calls_photos.h: the photos; core_calls_photo_list.h: what marks them),
// so an edit to a list does not reach those headers' readers; core_calls.cpp checks that the two
// agree.
#define K58_CORE_READS_PHOTOS(X) X(photos, setPhotos, PhotoList)
#define K58_CORE_READS_PHOTO_MARKS(X)           \
    X(stripThumbs, setStripThumbs, UrlImageMap) \
    X(unreadable, setUnreadable, UrlTextMap)    \
    X(editedURLs, setEditedURLs, UrlSet)
#define K58_CORE_READS_PHOTO_LIST(X) K58_CORE_READS_PHOTOS(X) K58_CORE_READS_PHOTO_MARKS(X)
