#pragma once
// Single fields of the current edit's settings (`setting::lookID(model)` is
// `settings(model).lookID`), for views that read a field or two and never the whole recipe nor
// write it: apart from core_calls_edit_settings.h, which every writer of the edit reads.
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
    X(trimEnd)

namespace k58::core_calls::setting {

#define K58_CORE_CALL_DECLARE_FIELD(name) const decltype(EditSettings::name)& name(const ::k58::ModelState& model);
K58_CORE_CALLS_EDIT_FIELDS(K58_CORE_CALL_DECLARE_FIELD)
#undef K58_CORE_CALL_DECLARE_FIELD

}  // namespace k58::core_calls::setting
