#pragma once
// The core's rows no view reads, one list per section, X(name, setter, type), for the state class
// (model_state.h says why it is only macros) and core_calls.cpp. Their calls are declared by hand
// in core_calls_internal.h, so an edit to a list does not reach that header's readers;
// core_calls.cpp checks that the two agree.
#define K58_CORE_INTERNAL_PHOTOS(X) X(proxyCache, setProxyCache, std::vector<ProxyCacheEntry>)
#define K58_CORE_INTERNAL_EDIT(X)                      \
    X(committed, setCommitted, EditSettings)           \
    X(lastEditTime, setLastEditTime, WallTime)         \
    X(lastUndoWasLibrary, setLastUndoWasLibrary, bool) \
    X(afterAutoAction, setAfterAutoAction, std::optional<AutoAction>)
#define K58_CORE_INTERNAL_RENDERING(X)                                  \
    X(fullBase, setFullBase, ImageRef)                                  \
    X(fullBaseKey, setFullBaseKey, std::optional<DecodeKey>)            \
    X(palette, setPalette, std::optional<Palette>)                      \
    X(hoverTarget, setHoverTarget, std::optional<std::string>)          \
    X(displayRendered, setDisplayRendered, std::optional<RenderedEdit>) \
    X(cubeKey, setCubeKey, std::optional<CubeKey>)                      \
    X(originalKey, setOriginalKey, std::optional<OriginalKey>)
