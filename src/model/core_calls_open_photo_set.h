#pragma once
// The core's writes of the open photo's state, as the photos section of the core's table has
// them (their reads: core_calls_has_photo.h, core_calls_photo_info.h, core_calls_open_photo.h;
// the list's writes: core_calls_photo_list_set.h; the source's rows: core_calls_photo_source.h).
// Declared by hand, not from the rows' list (core_calls_open_photo_rows.h); core_calls.cpp
// checks that the two agree.
#include <optional>
#include <string>

#include "model/model_row_fwd.h"

namespace k58 {
struct SourceInfo;
}  // namespace k58

namespace k58::core_calls {

void setInfo(ModelState& model, std::optional<SourceInfo> value);
void setHasPhoto(ModelState& model, bool value);
void setIsLoading(ModelState& model, bool value);
void setIsOfflineCopy(ModelState& model, bool value);
void setErrorMessage(ModelState& model, std::optional<std::string> value);

}  // namespace k58::core_calls
