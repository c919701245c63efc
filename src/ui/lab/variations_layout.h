#pragma once
// The variations grid's layout: three rows of three cells 12 points apart, the current look
// in the middle and the eight variations around it. Plain functions, so they are tested
// without a window.
#include <optional>

#include <QPointF>
#include <QRectF>
#include <QSizeF>

namespace k58 {

inline constexpr int variationCells = 9;
inline constexpr int variationMiddle = 4;
inline constexpr double variationGap = 12;

// The variation a cell shows: cells 0–3 variations 0–3, cells 5–8 variations 4–7; none for
// the middle and for cells off the grid.
std::optional<int> cellVariation(int cell);
// Every cell of an area W × H is ((W − 24) / 3) × ((H − 24) / 3), never negative.
QSizeF variationCellSize(QSizeF area);
// Cell n's rectangle, in reading order, within the area.
QRectF variationCellRect(int cell, QSizeF area);
// The cell under a point of the area; none in the gaps and outside.
std::optional<int> variationCellAt(QPointF at, QSizeF area);

}  // namespace k58
