#pragma once
// The core's rows of messages and derived flags stored as state, in table order; state_rows.h
// gathers every section. Only macros; the rows' ids are core_ids_messages.h's, from a list of
// their names there.
#define K58_MODEL_MESSAGES(X)                                                                     \
    X(toast, setToast, std::optional<std::string>, std::nullopt, obs, messages, no)               \
    X(toastFolder, setToastFolder, std::optional<std::string>, std::nullopt, obs, messages, no)   \
    X(canUndo, setCanUndo, bool, false, obs, messages, no)                                        \
    X(canRedo, setCanRedo, bool, false, obs, messages, no)                                        \
    X(menuFlags, setMenuFlags, MenuFlags, {}, obs, messages, no)                                  \
    X(lookPick, setLookPick, LookPick, {}, obs, messages, no)                                     \
    X(changedSections, setChangedSections, SectionSet, {}, obs, messages, no)                     \
    X(filmIsOn, setFilmIsOn, bool, false, obs, messages, no)
