#pragma once
// What views read of the open photo's state: whether there is one, whether it is loading, what
// it is and why it failed, each row X(name, setter, type) as the photos section of the core's
// table has it (their writes: core_calls_open_photo_set.h).
#include "model/core_calls_open_photo_rows.h"
#include "model/feature_calls.h"
#include "model/model_row_fwd.h"

#define K58_CORE_READS_OPEN_PHOTO(X) K58_CORE_ROWS_OPEN_PHOTO(X)

namespace k58::core_calls {

K58_CORE_READS_OPEN_PHOTO(K58_CORE_CALL_DECLARE_GET)

// The open photo's facts as the frame shows them (ModelState::frameInfo).
std::optional<SourceInfo> frameInfo(const ModelState& model);

}  // namespace k58::core_calls
