#pragma once
// The core's calls for the rendering's count and generation, its caches, the looks' thumbnails
// and the shown base, as the rendering section of the core's table has them (the picture shown:
// core_calls_display.h; the request counts: core_calls_requests.h). Declared by hand, not from
// the rows' list (core_calls_rendering_rows.h); core_calls.cpp checks that the two agree.
#include <optional>
#include <string>

#include "model/model_row_fwd.h"
#include "model/model_types.h"

namespace k58::core_calls {

const int& renderCount(const ModelState& model);
void setRenderCount(ModelState& model, int value);
const int& baseGeneration(const ModelState& model);
void setBaseGeneration(ModelState& model, int value);
const CubeRef& rangeCacheData(const ModelState& model);
void setRangeCacheData(ModelState& model, CubeRef value);
const LookImageMap& lookThumbs(const ModelState& model);
void setLookThumbs(ModelState& model, LookImageMap value);
const std::optional<std::string>& previewLookID(const ModelState& model);
void setPreviewLookID(ModelState& model, std::optional<std::string> value);
const std::optional<DisplayBase>& displayBase(const ModelState& model);
void setDisplayBase(ModelState& model, std::optional<DisplayBase> value);

}  // namespace k58::core_calls
