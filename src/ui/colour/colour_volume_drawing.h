#pragma once
// The vector drawing of the colour volume round its points: the hue ring, neutral axis and
// skin line; the gamut wall; the pins; the hover ring and the lasso.
#include <vector>

#include <QColor>

#include "colour/gamut_hull.h"
#include "colour/volume_projection.h"

class QPainter;

namespace k58 {

class ModelState;

namespace VolumeDrawing {

// The screen colour of an OKLCh colour at an opacity.
QColor colour(const std::array<double, 3>& lch, double opacity);
void guides(QPainter& p, const VolumeProjection& proj, const ModelState& model, bool behind);
void wall(QPainter& p, const VolumeProjection& proj, const GamutHull& hull, const ModelState& model);
void pins(QPainter& p, const VolumeProjection& proj, const ModelState& model);
void links(QPainter& p, const VolumeProjection& proj, const ModelState& model, const std::vector<Point>& lasso);

}  // namespace VolumeDrawing

}  // namespace k58
