#pragma once
// Drawing one cell of the library grid: the thumbnail on its backdrop, the copy badge, pick
// and reject marks, the edited dot, the culling badges, the current or selected ring, and the
// caption row with the name, the label dot and the stars. Painted straight from the model.
#include <QStyledItemDelegate>

#include "ui/library/grid_text.h"

namespace k58 {

class ModelState;

// Where the parts of a cell go, for a cell rectangle and a thumbnail width s.
struct GridCellGeometry {
    QRectF picture;  // s × 0.72·s
    QRectF caption;  // the row under it, s wide
    static GridCellGeometry of(const QRectF& cell, double s);
    // The grid's cell for a thumbnail width: the picture, the caption and the spacing.
    static QSize cellSize(double s);
};

// Draws the culling badges right-aligned ending at `topRight`; returns their height.
void paintCullBadges(QPainter& p, const std::vector<CullBadge>& badges, QPointF topRight);
// The "can't be read" badge over a picture box whose photo did not decode.
void paintUnreadable(QPainter& p, const QRectF& picture);
// Five stars of `size`, `rating` of them filled, right-aligned ending at `right`.
void paintStars(QPainter& p, int rating, double size, QPointF rightCentre, const QColor& fg);

// Whether cells copy the parts many of them draw alike from images kept for them, and their
// names as elided before for the same width and font (the default); off, every part is
// drawn afresh, as a check of the copies compares.
void keepCommonCellParts(bool keep);

class GridCellDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    GridCellDelegate(ModelState& model, QObject* parent = nullptr);
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    ModelState& model_;
};

}  // namespace k58
