#pragma once
// The core's rows of the messages (the toast) and of the derived flags, X(name, setter, type), for
// core_calls_messages.h, core_calls_flags.h and the state class: only macros (model_state.h says
// why).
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
