#pragma once
// The core's rows of the rendering and its caches, X(name, setter, type), for the state class
// (model_state.h says why it is only macros) and core_calls.cpp. Their calls are declared by
// hand, by who reads them (core_calls_display.h: the picture shown; core_calls_rendering.h: the
// rest), so an edit to the list does not reach those headers' many readers; core_calls.cpp
// checks that the two agree.
#define K58_CORE_CALLS_RENDERING(X)                                \
    X(display, setDisplay, ImageRef)                               \
    X(renderCount, setRenderCount, int)                            \
    X(baseGeneration, setBaseGeneration, int)                      \
    X(rangeCacheData, setRangeCacheData, CubeRef)                  \
    X(lookThumbs, setLookThumbs, LookImageMap)                     \
    X(previewLookID, setPreviewLookID, std::optional<std::string>) \
    X(displayBase, setDisplayBase, std::optional<DisplayBase>)
