#pragma once
// The core's rows of the selection's reads, X(name, setter, type), for the state class
// (model_state.h says why it is only macros) and core_calls.cpp. Their calls are declared by
// hand, by who reads them (core_calls_current_index.h: the open photo's place in the list;
// core_calls_selection.h: the selection), so an edit to the list does not reach those headers'
// many readers; core_calls.cpp checks that the two agree.
#define K58_CORE_READS_SELECTION(X)                      \
    X(currentIndex, setCurrentIndex, std::optional<int>) \
    X(selection, setSelection, UrlSet)
