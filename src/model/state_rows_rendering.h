#pragma once
// The core's rows of rendering, caches and tasks, in table order; state_rows.h gathers every
// section. Only macros; the rows' ids are core_ids_rendering.h's, from a list of their names
// there.
#define K58_MODEL_RENDERING(X)                                                                    \
    X(display, setDisplay, ImageRef, nullptr, obs, rendering, now)                                \
    X(renderCount, setRenderCount, int, 0, obs, rendering, no)                                    \
    X(baseGeneration, setBaseGeneration, int, 0, plain, none, no)                                 \
    X(rangeCacheData, setRangeCacheData, CubeRef, nullptr, plain, none, no)                        \
    X(fullBase, setFullBase, ImageRef, nullptr, plain, none, no)                                  \
    X(fullBaseKey, setFullBaseKey, std::optional<DecodeKey>, std::nullopt, plain, none, no)       \
    X(palette, setPalette, std::optional<Palette>, std::nullopt, plain, none, no)                 \
    X(lookThumbs, setLookThumbs, LookImageMap, {}, obs, rendering, no)                            \
    X(previewLookID, setPreviewLookID, std::optional<std::string>, std::nullopt, obs, rendering, no) \
    X(hoverTarget, setHoverTarget, std::optional<std::string>, std::nullopt, plain, none, no)        \
    X(displayBase, setDisplayBase, std::optional<DisplayBase>, std::nullopt, plain, none, now)       \
    X(displayRendered, setDisplayRendered, std::optional<RenderedEdit>, std::nullopt, plain, none, no) \
    X(cubeKey, setCubeKey, std::optional<CubeKey>, std::nullopt, plain, none, no)                   \
    X(originalKey, setOriginalKey, std::optional<OriginalKey>, std::nullopt, plain, none, no)
// The cubes of the last preview render and the one-shot onRendered callback are the render
// model's (cubes(), setOnRendered()).
