/*
 * Draws a tone curve and turns mouse gestures into new point lists. A gesture copies the shown
 * points, lets CurveEditorMaths change the copy and hands it to write, which shows it and passes
 * it to the write_ callback. A press finds or inserts a point and keeps its index, later moves
 * drag that index, and the release forgets it.
 */
#include "ui/controls/curve_editor.h"

#include "ui/controls/control_maths.h"
#include "ui/controls/theme.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace k58 {

CurveEditor::CurveEditor(QColor colour, QWidget* parent) : QWidget(parent), colour_(colour) {
    setAccessibleName(QStringLiteral("Tone curve"));
    QSizePolicy sp(QSizePolicy::Expanding, QSizePolicy::Preferred);
    sp.setHeightForWidth(true);
    setSizePolicy(sp);
}

bool CurveEditor::showPoints(const std::vector<Point>& points) {
    if (points == points_) return false;
    points_ = points;
    update();
    return true;
}

void CurveEditor::write(std::vector<Point> points) {
    // The copy has to come before the call below, which moves points away. With no callback set
    // the change is still shown here.
    points_ = points;  // shown at once; the model's answer follows through showPoints
    update();
    if (write_) write_(std::move(points));
}

void CurveEditor::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double w = width(), h = height();
    QPainterPath clip;
    clip.addRoundedRect(QRectF(rect()), 12, 12);
    // The 12-point clip lies inside the 8-point fill, so it sets the visible corners, and it trims
    // the circles of points at the edges.
    p.setClipPath(clip);
    QPainterPath back;
    back.addRoundedRect(QRectF(rect()), 8, 8);
    p.fillPath(back, Theme::seg());
    QColor grid = Theme::fg();
    grid.setAlphaF(0.1);
    QPainterPath g;
    for (double f : {0.25, 0.5, 0.75}) {
        g.moveTo(w * f, 0), g.lineTo(w * f, h);
        g.moveTo(0, h * f), g.lineTo(w, h * f);
    }
    p.strokePath(g, QPen(grid, 1));
    QColor ident = Theme::fg();
    ident.setAlphaF(0.2);
    QPen dash(ident, 1, Qt::CustomDashLine, Qt::FlatCap, Qt::MiterJoin);
    dash.setDashPattern({4, 4});
    p.setPen(dash);
    p.drawLine(QPointF(0, h), QPointF(w, 0));
    QPainterPath curve;
    for (int i = 0; i <= 120; ++i) {
        double t = i / 120.0;
        // The clamp keeps a curve that overshoots 0…1 on the view's edge. Values grow upwards and
        // view coordinates downwards, hence 1 - v: 0.25 in a view 240 high lands at y 180.
        double v = std::clamp(CurveEditorMaths::value(points_, t), 0.0, 1.0);
        QPointF at(t * w, (1 - v) * h);
        if (i == 0) curve.moveTo(at);
        else curve.lineTo(at);
    }
    p.strokePath(curve, QPen(colour_, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setPen(QPen(QColor(0, 0, 0, 128), 1));
    p.setBrush(colour_);
    for (const auto& pt : points_) p.drawEllipse(QPointF(pt.x * w, (1 - pt.y) * h), 5, 5);
}

void CurveEditor::mousePressEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton) return;
    Point at{e->position().x(), e->position().y()};
    dragIndex_ = CurveEditorMaths::nearest(points_, at, viewSize());
    if (!dragIndex_) {
        std::vector<Point> pts = points_;
        dragIndex_ = CurveEditorMaths::insert(pts, at, viewSize());
        // Written before dragTo runs, because dragTo starts from points_ and the index from insert
        // counts the new point.
        write(std::move(pts));
    }
    dragTo(e->position());
}

void CurveEditor::dragTo(QPointF at) {
    if (!dragIndex_) return;
    std::vector<Point> pts = points_;
    if (CurveEditorMaths::drag(pts, *dragIndex_, {at.x(), at.y()}, viewSize())) write(std::move(pts));
}

void CurveEditor::mouseMoveEvent(QMouseEvent* e) {
    if (e->buttons() & Qt::LeftButton) dragTo(e->position());
}

void CurveEditor::mouseReleaseEvent(QMouseEvent*) { dragIndex_.reset(); }

void CurveEditor::mouseDoubleClickEvent(QMouseEvent* e) {
    std::vector<Point> pts = points_;
    if (CurveEditorMaths::remove(pts, {e->position().x(), e->position().y()}, viewSize())) write(std::move(pts));
    // Moves made with the button still held after the double-click then drag nothing.
    dragIndex_.reset();
}

}  // namespace k58
