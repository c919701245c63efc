#pragma once
// The photo view's zoom: its mode, centre, scale and the zoomed picture, which the stage and a few
// model sources read without the photo view's other calls (core_calls_photo_view.h). Declared by
// hand, not from the rows' list (core_calls_photo_view_rows.h); core_calls.cpp checks that the
// two agree.
#include "model/model_row_fwd.h"
#include "model/model_types.h"

namespace k58::core_calls {

const ZoomMode& zoom(const ModelState& model);
void setZoom(ModelState& model, ZoomMode value);
const Point& zoomCenter(const ModelState& model);
void setZoomCenter(ModelState& model, Point value);
const QImage& zoomImage(const ModelState& model);
void setZoomImage(ModelState& model, QImage value);
const Rect& zoomImageRect(const ModelState& model);
void setZoomImageRect(ModelState& model, Rect value);
const Size& zoomViewport(const ModelState& model);
void setZoomViewport(ModelState& model, Size value);
const double& zoomScale(const ModelState& model);
void setZoomScale(ModelState& model, double value);
const bool& isPreparingZoom(const ModelState& model);
void setIsPreparingZoom(ModelState& model, bool value);

}  // namespace k58::core_calls
