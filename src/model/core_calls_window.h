#pragma once
// The core's calls for the window's layout, widths and appearance, as the window section of the
// core's table has them (which of its parts show: core_calls_window_shown.h; its inspector and
// workspace: core_calls_workspace.h). Declared by hand, not from the rows' list
// (core_calls_window_rows.h); core_calls.cpp checks that the two agree.
#include "model/model_row_fwd.h"
#include "model/model_types.h"

namespace k58::core_calls {

const Surround& surround(const ModelState& model);
void setSurround(ModelState& model, Surround value);
const PhotoMat& mat(const ModelState& model);
void setMat(ModelState& model, PhotoMat value);
const bool& largeText(const ModelState& model);
void setLargeText(ModelState& model, bool value);
const double& panelWidth(const ModelState& model);
void setPanelWidth(ModelState& model, double value);
const WindowLayout& layout(const ModelState& model);
void setLayout(ModelState& model, WindowLayout value);
const Appearance& appearance(const ModelState& model);
void setAppearance(ModelState& model, Appearance value);
const double& lookWidth(const ModelState& model);
void setLookWidth(ModelState& model, double value);
const bool& showLookColumn(const ModelState& model);
void setShowLookColumn(ModelState& model, bool value);
const bool& compactShowsLook(const ModelState& model);
void setCompactShowsLook(ModelState& model, bool value);
const bool& showSnapshots(const ModelState& model);
void setShowSnapshots(ModelState& model, bool value);

}  // namespace k58::core_calls
