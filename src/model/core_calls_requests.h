#pragma once
// How often the model asked for work, which tests and the sources that count a request read
// without the rendering's calls (core_calls_rendering.h).
#include "model/model_row_fwd.h"

namespace k58 {
struct ModelRequests;
}  // namespace k58

namespace k58::core_calls {

// How often the model asked for work (ModelState::requests), as model/model_requests.h counts.
const ModelRequests& requests(const ModelState& model);
// The same counts, for the model's own sources to count a request in.
ModelRequests& requestLog(ModelState& model);

}  // namespace k58::core_calls
