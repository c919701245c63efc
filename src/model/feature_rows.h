#pragma once
// The macros a feature model builds its own state from, as the core table does
// (app_model_state.h), with one change signal for the whole feature.
//
// Each row is X(name, setter, type, initial, kind, handler):
//   kind     obs: every write emits the model's `changed(Prop::name)`, equal value or not;
//            plain: a working field that notifies nobody;
//   handler  no: plain storage; now: <name>Written() of the model runs after each write;
//            old: <name>Written(old) runs after each write with the value before.
// The model's header declares the row ids and the state struct with K58_FEATURE_STATE, opens
// its class <Feature>Model with K58_FEATURE_MODEL and declares the handlers with
// K58_ROW_HANDLER; one source defines the setters with K58_ROW_SETTER(Class, ...).
#include "model/model_part.h"
#include "model/model_row_fwd.h"

#define K58_ROW_ENUM(name, setter, type, init, kind, handler) name,
#define K58_ROW_FIELD(name, setter, type, init, kind, handler) type name = init;
// The row ids (`count` after the last), each id's row (model_state.cpp defines it) and the
// plain struct of the values, with equality.
#define K58_FEATURE_STATE(Prop, State, TABLE)                        \
    enum class Prop : std::uint16_t { TABLE(K58_ROW_ENUM) count };   \
    ModelRow rowOf(Prop prop);                                       \
    struct State {                                                   \
        TABLE(K58_ROW_FIELD)                                         \
        friend bool operator==(const State&, const State&) = default; \
    };
#define K58_ROW_ACCESSORS(name, setter, type, init, kind, handler) \
    const type& name() const { return state_.name; }               \
    void setter(type value);

// The public opening of <Feature>Model over its table: the row ids' name, the rows' accessors
// and the whole state (its `state_`); K58_FEATURE_MODEL adds the part's making.
#define K58_FEATURE_ROWS_OPENING(Feature, TABLE) \
    using Prop = Feature##Prop;                  \
    TABLE(K58_ROW_ACCESSORS)                     \
    const Feature##State& state() const { return state_; }
#define K58_FEATURE_MODEL(Feature, TABLE) \
    K58_MODEL_PART(Feature##Model)         \
    K58_FEATURE_ROWS_OPENING(Feature, TABLE)

#define K58_ROW_HANDLER_no(name, type)
#define K58_ROW_HANDLER_now(name, type) void name##Written();
#define K58_ROW_HANDLER_old(name, type) void name##Written(const type& old);
#define K58_ROW_HANDLER(name, setter, type, init, kind, handler) K58_ROW_HANDLER_##handler(name, type)

// Each setter stores, runs the row's handler, then notifies (observed rows only). RUN and
// NOTIFY name the families of macros that call the handler and notify: RUN##now(name), ...
#define K58_ROW_KEEP_no(name, type)
#define K58_ROW_KEEP_now(name, type)
#define K58_ROW_KEEP_old(name, type) type old = state_.name;
#define K58_ROW_SETTER_WITH(Class, RUN, NOTIFY, name, setter, type, kind, handler) \
    void Class::setter(type value) {                                              \
        K58_ROW_KEEP_##handler(name, type)                                        \
        state_.name = std::move(value);                                           \
        RUN##handler(name)                                                        \
        NOTIFY##kind(name)                                                        \
    }

#define K58_ROW_RUN_no(name)
#define K58_ROW_RUN_now(name) name##Written();
#define K58_ROW_RUN_old(name) name##Written(old);
#define K58_ROW_NOTIFY_obs(name) Q_EMIT changed(Prop::name);
#define K58_ROW_NOTIFY_plain(name)
#define K58_ROW_SETTER(Class, name, setter, type, init, kind, handler) \
    K58_ROW_SETTER_WITH(Class, K58_ROW_RUN_, K58_ROW_NOTIFY_, name, setter, type, kind, handler)
