#pragma once
// The core's rows of the photo list's and the selection's writes, X(name, setter, type), for the
// state class (model_state.h says why it is only macros) and core_calls.cpp. Their calls are
// declared by hand, by who writes them (core_calls_photo_list_set.h: the photos and the open
// photo's place; core_calls_selection_set.h: the selection; core_calls_photo_marks_set.h: what
// marks the photos), so an edit to the list does not reach those headers' many readers;
// core_calls.cpp checks that the two agree.
#define K58_CORE_WRITES_PHOTO_LIST(X)                    \
    X(photos, setPhotos, PhotoList)                      \
    X(currentIndex, setCurrentIndex, std::optional<int>) \
    X(selection, setSelection, UrlSet)                   \
    X(stripThumbs, setStripThumbs, UrlImageMap)          \
    X(unreadable, setUnreadable, UrlTextMap)             \
    X(editedURLs, setEditedURLs, UrlSet)
