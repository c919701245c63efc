#pragma once
// The core's rows of the messages (the toast) and of the derived flags, X(name, setter, type),
// for the state class (model_state.h says why it is only macros) and core_calls.cpp. Their calls
// are declared by hand, by who reads them (core_calls_messages.h: the toast's rows;
// core_calls_flags.h: the flags), so an edit to a list does not reach those headers' readers;
// core_calls.cpp checks that the two agree.
#define K58_CORE_CALLS_TOASTS(X)                   \
    X(toast, setToast, std::optional<std::string>) \
    X(toastFolder, setToastFolder, std::optional<std::string>)
#define K58_CORE_CALLS_FLAGS(X)                        \
    X(canUndo, setCanUndo, bool)                       \
    X(canRedo, setCanRedo, bool)                       \
    X(menuFlags, setMenuFlags, MenuFlags)              \
    X(lookPick, setLookPick, LookPick)                 \
    X(changedSections, setChangedSections, SectionSet) \
    X(filmIsOn, setFilmIsOn, bool)
#define K58_CORE_CALLS_MESSAGES(X) K58_CORE_CALLS_TOASTS(X) K58_CORE_CALLS_FLAGS(X)
