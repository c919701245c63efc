#pragma once
// The core's rows of the rendering and its caches, X(name, setter, type), for
// core_calls_rendering.h and the state class: only macros (model_state.h says why).
#define K58_CORE_CALLS_RENDERING(X)                                \
    X(display, setDisplay, ImageRef)                               \
    X(renderCount, setRenderCount, int)                            \
    X(baseGeneration, setBaseGeneration, int)                      \
    X(rangeCacheData, setRangeCacheData, CubeRef)                  \
    X(lookThumbs, setLookThumbs, LookImageMap)                     \
    X(previewLookID, setPreviewLookID, std::optional<std::string>) \
    X(displayBase, setDisplayBase, std::optional<DisplayBase>)
