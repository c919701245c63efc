#pragma once
// The core's rows of the selection's reads, X(name, setter, type), for core_calls_selection.h and
// the state class: only macros (model_state.h says why).
#define K58_CORE_READS_SELECTION(X)                      \
    X(currentIndex, setCurrentIndex, std::optional<int>) \
    X(selection, setSelection, UrlSet)
