#pragma once
// The macros a feature's calls header is built from: what views read and write of a feature's
// rows without its table, and the core's sections' likewise. Each row is X(name, setter, type),
// as the feature's table has it.

// In the calls header: the getter, the setter and the row's id.
#define K58_CALL_DECLARE(name, setter, type)           \
    const type& name(const ::k58::ModelState& model);  \
    void setter(::k58::ModelState& model, type value); \
    ::k58::ModelRow name##Row();

// In the feature's source, with ModelState and the feature model complete: each call forwards to
// `accessor()`'s row, whose type must be the one the calls header names.
#define K58_CALL_DEFINE(accessor, Prop, name, setter, type)                                           \
    static_assert(std::is_same_v<std::remove_cvref_t<decltype(std::declval<const ModelState&>().accessor().name())>, \
                                 type>,                                                              \
                  "a call's type differs from the table's");                                       \
    const type& name(const ModelState& model) { return model.accessor().name(); }                     \
    void setter(ModelState& model, type value) { model.accessor().setter(std::move(value)); }         \
    ModelRow name##Row() { return Prop::name; }

// In the feature's source: the calls' onChanged(model, context, then), on the model's own signal.
#define K58_CALL_ON_CHANGED(accessor, Model, Prop)                                                         \
    QMetaObject::Connection onChanged(ModelState& model, QObject* context, std::function<void(ModelRow)> then) { \
        return QObject::connect(&model.accessor(), &Model::changed, context,                                   \
                                [then = std::move(then)](Prop p) { then(p); });                               \
    }
