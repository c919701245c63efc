#pragma once
// The core's rows of the selection's reads, each X(name, setter, type) as the core's table has it:
// the lists of core_calls_selection.h alone. Only macros, which name no type: the state class
// declares its accessors from them (model_state.h) without reading the calls, so its readers do
// not take every calls header, nor a calls header's readers the class's.
#define K58_CORE_READS_SELECTION(X)                      \
    X(currentIndex, setCurrentIndex, std::optional<int>) \
    X(selection, setSelection, UrlSet)
