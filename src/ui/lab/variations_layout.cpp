/*
 * Maps the nine cells to variation numbers and rectangles, and a point back to its cell; the hit
 * test walks the same rectangles the placement gives, so the two agree.
 */
#include "ui/lab/variations_layout.h"

#include <algorithm>

namespace k58 {

std::optional<int> cellVariation(int cell) {
    if (cell < 0 || cell >= variationCells || cell == variationMiddle) return std::nullopt;
    return cell < variationMiddle ? cell : cell - 1;
}

QSizeF variationCellSize(QSizeF area) {
    return {std::max(0.0, (area.width() - 2 * variationGap) / 3), std::max(0.0, (area.height() - 2 * variationGap) / 3)};
}

QRectF variationCellRect(int cell, QSizeF area) {
    const QSizeF size = variationCellSize(area);
    const int row = cell / 3, column = cell % 3;
    return {column * (size.width() + variationGap), row * (size.height() + variationGap), size.width(), size.height()};
}

std::optional<int> variationCellAt(QPointF at, QSizeF area) {
    for (int n = 0; n < variationCells; ++n) {
        const QRectF r = variationCellRect(n, area);
        // Right and bottom edges are excluded, so cells shrunk to zero width or height match no
        // point.
        if (at.x() >= r.left() && at.x() < r.right() && at.y() >= r.top() && at.y() < r.bottom()) return n;
    }
    return std::nullopt;
}

}  // namespace k58
