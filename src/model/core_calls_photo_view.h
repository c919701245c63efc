#pragma once
// The core's calls for the photo view's crop guide and levelling, its scopes and the dust view, as
// the photo view section of the core's table has them (whether it crops or compares:
// core_calls_view_mode.h; its zoom: core_calls_zoom.h; how it compares: core_calls_compare.h).
// Declared by hand, not from the rows' list (core_calls_photo_view_rows.h); core_calls.cpp checks
// that the two agree.
#include <optional>

#include "model/model_row_fwd.h"
#include "model/model_types.h"

namespace k58 {
struct Histogram;
}  // namespace k58

namespace k58::core_calls {

const CropGuide& cropGuide(const ModelState& model);
void setCropGuide(ModelState& model, CropGuide value);
const bool& levelMode(const ModelState& model);
void setLevelMode(ModelState& model, bool value);
const bool& showClipping(const ModelState& model);
void setShowClipping(ModelState& model, bool value);
const std::optional<Histogram>& histogram(const ModelState& model);
void setHistogram(ModelState& model, std::optional<Histogram> value);
const ScopeKind& scopeKind(const ModelState& model);
void setScopeKind(ModelState& model, ScopeKind value);
const QImage& scopeImage(const ModelState& model);
void setScopeImage(ModelState& model, QImage value);
const bool& showDust(const ModelState& model);
void setShowDust(ModelState& model, bool value);
const double& dustLevel(const ModelState& model);
void setDustLevel(ModelState& model, double value);

}  // namespace k58::core_calls
