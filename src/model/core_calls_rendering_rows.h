#pragma once
// The core's rows of the rendering and its caches, each X(name, setter, type) as the core's table
// has it: the lists of core_calls_rendering.h alone. Only macros, which name no type: the state
// class declares its accessors from them (model_state.h) without reading the calls, so its readers
// do not take every calls header, nor a calls header's readers the class's.
#define K58_CORE_CALLS_RENDERING(X)                                \
    X(display, setDisplay, ImageRef)                               \
    X(renderCount, setRenderCount, int)                            \
    X(baseGeneration, setBaseGeneration, int)                      \
    X(rangeCacheData, setRangeCacheData, CubeRef)                  \
    X(lookThumbs, setLookThumbs, LookImageMap)                     \
    X(previewLookID, setPreviewLookID, std::optional<std::string>) \
    X(displayBase, setDisplayBase, std::optional<DisplayBase>)
