#pragma once
// The core's calls for the rendering and its caches, each row X(name, setter, type) as this section
// of the core's table has it.
#include "model/core_calls_rendering_rows.h"
#include "model/feature_calls.h"
#include "model/model_row_fwd.h"
#include "model/model_types.h"

namespace k58 {
struct ModelRequests;
}  // namespace k58

namespace k58::core_calls {

K58_CORE_CALLS_RENDERING(K58_CORE_CALL_DECLARE)

// How often the model asked for work (ModelState::requests), as model/model_requests.h counts.
const ModelRequests& requests(const ModelState& model);
// The same counts, for the model's own sources to count a request in.
ModelRequests& requestLog(ModelState& model);

}  // namespace k58::core_calls
