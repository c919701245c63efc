#pragma once
// How the photo view compares: the mode, layout and snapshot, the split, the survey's photos and
// the reference photo, read by the compare views and their sources without the photo view's other
// calls (whether it compares at all: core_calls_view_mode.h; the rest: core_calls_photo_view.h).
// Declared by hand, not from the rows' list (core_calls_photo_view_rows.h); core_calls.cpp checks
// that the two agree.
#include <optional>
#include <vector>

#include "model/model_row_fwd.h"
#include "model/model_types.h"

namespace k58::core_calls {

const CompareMode& compareMode(const ModelState& model);
void setCompareMode(ModelState& model, CompareMode value);
const CompareLayout& compareLayout(const ModelState& model);
void setCompareLayout(ModelState& model, CompareLayout value);
const std::optional<Uuid>& compareSnapshotID(const ModelState& model);
void setCompareSnapshotID(ModelState& model, std::optional<Uuid> value);
const bool& showingBefore(const ModelState& model);
void setShowingBefore(ModelState& model, bool value);
const double& split(const ModelState& model);
void setSplit(ModelState& model, double value);
const bool& peekOriginal(const ModelState& model);
void setPeekOriginal(ModelState& model, bool value);
const std::vector<QUrl>& surveyURLs(const ModelState& model);
void setSurveyURLs(ModelState& model, std::vector<QUrl> value);
const UrlImageMap& surveyImages(const ModelState& model);
void setSurveyImages(ModelState& model, UrlImageMap value);
const std::optional<QUrl>& referencePhoto(const ModelState& model);
void setReferencePhoto(ModelState& model, std::optional<QUrl> value);
const QImage& referenceImage(const ModelState& model);
void setReferenceImage(ModelState& model, QImage value);

}  // namespace k58::core_calls
