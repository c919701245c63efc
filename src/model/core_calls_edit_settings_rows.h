#pragma once
// The core's rows of the current edit's settings, X(name, setter, type), for
// core_calls_edit_settings.h and the state class: only macros (model_state.h says why).
#define K58_CORE_CALLS_EDIT_SETTINGS(X) X(settings, setSettings, EditSettings)
