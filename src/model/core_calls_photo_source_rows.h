#pragma once
// The core's rows of the open photo's source, X(name, setter, type), for core_calls_photo_source.h
// and the state class: only macros (model_state.h says why).
#define K58_CORE_CALLS_PHOTO_SOURCE(X)                               \
    X(proxy, setProxy, ImageRef)                                     \
    X(proxyKey, setProxyKey, std::optional<DecodeKey>)               \
    X(original, setOriginal, ImageRef)                               \
    X(instantPreview, setInstantPreview, bool)                       \
    X(lastStep, setLastStep, int)                                    \
    X(previewCache, setPreviewCache, std::vector<PreviewCacheEntry>)
