#pragma once
// The open photo's source: its decoded proxy and original, the cached previews and
// the load they came from, each row X(name, setter, type) as the photos section of the core's
// table has it. Its rows are written by few (the loads and their tests), so their writes stay
// here, unlike the section's other groups' (core_calls_photo_list_set.h, _open_photo_set). Its
// address, read far more widely, is core_calls_current_url.h's.
#include <optional>
#include <vector>

#include "model/core_calls_photo_source_rows.h"
#include "model/feature_calls.h"
#include "model/model_row_fwd.h"
#include "model/model_types.h"

namespace k58 {
struct LoadToken;
class LoadTokens;
}  // namespace k58

namespace k58::core_calls {

K58_CORE_CALLS_PHOTO_SOURCE(K58_CORE_CALL_DECLARE)

// The key the proxy was decoded for, if one is.
std::optional<DecodeKey> proxyDecoded(const ModelState& model);
// The identity of the current photo load (ModelState::loadToken): work begun for another is stale.
LoadToken loadToken(const ModelState& model);
// Every load's identity, for work that checks later whether its load is still current.
const LoadTokens& loadTokens(const ModelState& model);

}  // namespace k58::core_calls
