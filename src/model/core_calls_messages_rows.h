#pragma once
// The core's rows of the messages and the derived flags, each X(name, setter, type) as the core's
// table has it: the lists of core_calls_messages.h alone. Only macros, which name no type: the
// state class declares its accessors from them (model_state.h) without reading the calls, so its
// readers do not take every calls header, nor a calls header's readers the class's.
#define K58_CORE_CALLS_MESSAGES(X)                             \
    X(toast, setToast, std::optional<std::string>)             \
    X(toastFolder, setToastFolder, std::optional<std::string>) \
    X(canUndo, setCanUndo, bool)                               \
    X(canRedo, setCanRedo, bool)                               \
    X(menuFlags, setMenuFlags, MenuFlags)                      \
    X(lookPick, setLookPick, LookPick)                         \
    X(changedSections, setChangedSections, SectionSet)         \
    X(filmIsOn, setFilmIsOn, bool)
