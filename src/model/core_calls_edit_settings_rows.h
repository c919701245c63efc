#pragma once
// The core's rows of the current edit's settings, X(name, setter, type), for the state class
// (model_state.h says why it is only macros); core_calls_edit_settings.h declares the calls by
// hand and core_calls.cpp checks them against it.
#define K58_CORE_CALLS_EDIT_SETTINGS(X) X(settings, setSettings, EditSettings)
