#pragma once
// The core's calls for the rows no view reads, as their sections of the core's table have them:
// what the model's own sources keep between calls (the committed edit, the caches, the keys of
// the last render) and the tests read back. Declared by hand, not from the rows' lists
// (core_calls_internal_rows.h, which the state class reads), so an edit to a list does not reach
// this header's readers; core_calls.cpp checks that the two agree.
#include <optional>
#include <string>
#include <vector>

#include "edit/edit_settings.h"
#include "model/model_row_fwd.h"
#include "model/cube_key.h"
#include "model/model_types.h"
#include "model/wall_time.h"

namespace k58::core_calls {

const std::vector<ProxyCacheEntry>& proxyCache(const ModelState& model);
void setProxyCache(ModelState& model, std::vector<ProxyCacheEntry> value);

const EditSettings& committed(const ModelState& model);
void setCommitted(ModelState& model, EditSettings value);
const WallTime& lastEditTime(const ModelState& model);
void setLastEditTime(ModelState& model, WallTime value);
const bool& lastUndoWasLibrary(const ModelState& model);
void setLastUndoWasLibrary(ModelState& model, bool value);
const std::optional<AutoAction>& afterAutoAction(const ModelState& model);
void setAfterAutoAction(ModelState& model, std::optional<AutoAction> value);

const ImageRef& fullBase(const ModelState& model);
void setFullBase(ModelState& model, ImageRef value);
const std::optional<DecodeKey>& fullBaseKey(const ModelState& model);
void setFullBaseKey(ModelState& model, std::optional<DecodeKey> value);
const std::optional<Palette>& palette(const ModelState& model);
void setPalette(ModelState& model, std::optional<Palette> value);
const std::optional<std::string>& hoverTarget(const ModelState& model);
void setHoverTarget(ModelState& model, std::optional<std::string> value);
const std::optional<RenderedEdit>& displayRendered(const ModelState& model);
void setDisplayRendered(ModelState& model, std::optional<RenderedEdit> value);
const std::optional<CubeKey>& cubeKey(const ModelState& model);
void setCubeKey(ModelState& model, std::optional<CubeKey> value);
const std::optional<OriginalKey>& originalKey(const ModelState& model);
void setOriginalKey(ModelState& model, std::optional<OriginalKey> value);

}  // namespace k58::core_calls
