#pragma once
// Single fields of the current edit's settings (`setting::lookID(model)` is
// `settings(model).lookID`), for views that read or write a field or two and never the whole
// recipe: apart from core_calls_edit_settings.h, which far more views read. A field's setter
// writes the settings with that field replaced, as setSettings would (one notice, one handler).
#include "edit/edit_settings.h"
#include "model/model_row_fwd.h"

#define K58_CORE_CALLS_EDIT_FIELDS(X) \
    X(lookID)                         \
    X(logProfile)                     \
    X(crop)                           \
    X(masks)                          \
    X(colour)                         \
    X(removals)                       \
    X(lensCorrection)                 \
    X(trimStart)                      \
    X(trimEnd)                        \
    X(spots)                          \
    X(portrait)                       \
    X(cameraMatch)

// The fields that have a setter too, X(name, setter).
#define K58_CORE_CALLS_EDIT_FIELD_WRITES(X) \
    X(crop, setCrop)                        \
    X(colour, setColour)                    \
    X(spots, setSpots)                      \
    X(portrait, setPortrait)                \
    X(cameraMatch, setCameraMatch)

namespace k58::core_calls::setting {

#define K58_CORE_CALL_DECLARE_FIELD(name) const decltype(EditSettings::name)& name(const ::k58::ModelState& model);
K58_CORE_CALLS_EDIT_FIELDS(K58_CORE_CALL_DECLARE_FIELD)
#undef K58_CORE_CALL_DECLARE_FIELD
#define K58_CORE_CALL_DECLARE_FIELD_SET(name, setter) \
    void setter(::k58::ModelState& model, decltype(EditSettings::name) value);
K58_CORE_CALLS_EDIT_FIELD_WRITES(K58_CORE_CALL_DECLARE_FIELD_SET)
#undef K58_CORE_CALL_DECLARE_FIELD_SET

}  // namespace k58::core_calls::setting
