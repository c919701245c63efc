#pragma once
// The core's rows of the open photo's source, X(name, setter, type), for the state class
// (model_state.h says why it is only macros) and core_calls.cpp. Their calls are declared by hand
// in core_calls_photo_source.h, so an edit to the list does not reach that header's readers;
// core_calls.cpp checks that the two agree.
#define K58_CORE_CALLS_PHOTO_SOURCE(X)                               \
    X(proxy, setProxy, ImageRef)                                     \
    X(proxyKey, setProxyKey, std::optional<DecodeKey>)               \
    X(original, setOriginal, ImageRef)                               \
    X(instantPreview, setInstantPreview, bool)                       \
    X(lastStep, setLastStep, int)                                    \
    X(previewCache, setPreviewCache, std::vector<PreviewCacheEntry>)
