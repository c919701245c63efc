#pragma once
// The core's rows of the open photo's source, each X(name, setter, type) as the core's table has
// it: the lists of core_calls_photo_source.h alone. Only macros, which name no type: the state
// class declares its accessors from them (model_state.h) without reading the calls, so its readers
// do not take every calls header, nor a calls header's readers the class's.
#define K58_CORE_CALLS_PHOTO_SOURCE(X)                               \
    X(proxy, setProxy, ImageRef)                                     \
    X(proxyKey, setProxyKey, std::optional<DecodeKey>)               \
    X(original, setOriginal, ImageRef)                               \
    X(instantPreview, setInstantPreview, bool)                       \
    X(lastStep, setLastStep, int)                                    \
    X(previewCache, setPreviewCache, std::vector<PreviewCacheEntry>)
