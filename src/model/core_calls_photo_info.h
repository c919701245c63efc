#pragma once
// What the open photo is, which many views and model sources read without the rest of the open
// photo's state (core_calls_has_photo.h, core_calls_open_photo.h). Declared by hand, not from
// the rows' list (core_calls_open_photo_rows.h); core_calls.cpp checks that the two agree.
#include <optional>

#include "model/model_row_fwd.h"

namespace k58 {
struct SourceInfo;
}  // namespace k58

namespace k58::core_calls {

// None without a photo.
const std::optional<SourceInfo>& info(const ModelState& model);

}  // namespace k58::core_calls
