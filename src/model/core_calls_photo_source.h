#pragma once
// The open photo's source: its decoded proxy and original, the cached previews and the load
// they came from, as the photos section of the core's table has them. Its rows are written by
// few (the loads and their tests), so their writes stay here, unlike the section's other groups'
// (core_calls_photo_list_set.h, _open_photo_set). Its address, read far more widely, is
// core_calls_current_url.h's. Declared by hand, not from the rows' list
// (core_calls_photo_source_rows.h); core_calls.cpp checks that the two agree.
#include <optional>
#include <vector>

#include "model/model_row_fwd.h"
#include "model/model_types.h"

namespace k58 {
struct LoadToken;
class LoadTokens;
}  // namespace k58

namespace k58::core_calls {

const ImageRef& proxy(const ModelState& model);
void setProxy(ModelState& model, ImageRef value);
const std::optional<DecodeKey>& proxyKey(const ModelState& model);
void setProxyKey(ModelState& model, std::optional<DecodeKey> value);
const ImageRef& original(const ModelState& model);
void setOriginal(ModelState& model, ImageRef value);
const bool& instantPreview(const ModelState& model);
void setInstantPreview(ModelState& model, bool value);
const int& lastStep(const ModelState& model);
void setLastStep(ModelState& model, int value);
const std::vector<PreviewCacheEntry>& previewCache(const ModelState& model);
void setPreviewCache(ModelState& model, std::vector<PreviewCacheEntry> value);

// The key the proxy was decoded for, if one is.
std::optional<DecodeKey> proxyDecoded(const ModelState& model);
// The identity of the current photo load (ModelState::loadToken): work begun for another is stale.
LoadToken loadToken(const ModelState& model);
// Every load's identity, for work that checks later whether its load is still current.
const LoadTokens& loadTokens(const ModelState& model);

}  // namespace k58::core_calls
