/*
 * Draws the crop box over the frame and turns drags into changes of the crop settings. The first
 * dragTo() of a drag records the starting crop and picks a mode; later calls work from that record
 * and write the result to the model, and endDrag() clears it and commits. Level mode differs: the
 * drag only draws a line, which is applied at the end. Painting and hit testing both use frame
 * points, which are widget points less the margin.
 */
#include "ui/photo/overlays/crop_overlay.h"

#include "model/core_calls_edit_derived.h"
#include "model/core_calls_edit_fields.h"
#include "model/core_calls_has_photo.h"
#include "model/core_calls_view_mode.h"
#include "model/core_calls_photo_view.h"
#include "model/core_ids_edit.h"
#include "model/core_ids_photo_view.h"
#include "model/core_ids_rendering.h"
#include "model/edit_model.h"
#include "model/model_row_type.h"
#include "ui/crop/levelling.h"
#include "ui/photo/photo_stage.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace k58 {

namespace {
QRectF qrect(const Rect& r) { return {r.origin.x, r.origin.y, r.size.width, r.size.height}; }
Point pt(QPointF p) { return {p.x(), p.y()}; }
}  // namespace

CropOverlay::CropOverlay(ModelState& model, PhotoStage* stage)
    : PhotoOverlay(model, stage, {.margin = margin, .followsShow = true}) {
    setObjectName("cropOverlay");
    setMouseTracking(true);
    namespace P = core;
    followOn({P::cropMode});
    repaintOn({P::settings, P::cropGuide});
    followOn({P::display});
    followPicture();
}

bool CropOverlay::wanted() const { return core_calls::cropMode(model_) && core_calls::hasPhoto(model_); }

void CropOverlay::paintEvent(QPaintEvent*) {
    Painter p(this);
    // Shifts the origin to the frame's corner, so drawing uses the same points that local() gives
    // the pointer.
    p.translate(margin, margin);
    const Rect box = CropMaths::box(core_calls::setting::crop(model_).rect, size());
    const QRectF b = qrect(box);
    QPainterPath shade;
    // With odd-even filling the box lies inside both rectangles and stays clear, leaving the shade
    // only around it.
    shade.setFillRule(Qt::OddEvenFill);
    shade.addRect(QRectF(0, 0, size().width, size().height));
    shade.addRect(b);
    p.fillPath(shade, QColor::fromRgbF(0, 0, 0, 0.58f));

    GuideLines guide = guideLines(core_calls::cropGuide(model_), box, 0);
    QPainterPath g;
    for (const auto& l : guide.lines) {
        g.moveTo(l.a.x, l.a.y);
        g.lineTo(l.b.x, l.b.y);
    }
    for (const auto& r : guide.rects) g.addRect(qrect(r));
    p.setPen(QPen(QColor::fromRgbF(1, 1, 1, 0.42f), 1));
    p.setBrush(Qt::NoBrush);
    p.drawPath(g);

    p.setPen(QPen(QColor::fromRgbF(1, 1, 1, 0.95f), 1));
    // The half-point inset puts the 1-point stroke just inside the box edge, not astride it.
    p.drawRect(b.adjusted(0.5, 0.5, -0.5, -0.5));

    // Corner marks: 20-point elbows 2 points outside each corner.
    QPen mark(Qt::white, 3, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin);
    p.setPen(mark);
    for (int i = 0; i < 4; ++i) {
        Point c = CropMaths::corner(box, i);
        // Even corners are on the left and the first two on top. For corner 0 at 100,50 the centre
        // is 108,58, so x0,y0 is 98,48 and the elbow runs 98,68 to 98,48 to 118,48.
        double cx = c.x + (i % 2 == 0 ? 8 : -8), cy = c.y + (i < 2 ? 8 : -8);
        double x0 = cx - 10, y0 = cy - 10, w = 20;
        QPolygonF arm;
        switch (i) {
            case 0: arm << QPointF(x0, y0 + w) << QPointF(x0, y0) << QPointF(x0 + w, y0); break;
            case 1: arm << QPointF(x0, y0) << QPointF(x0 + w, y0) << QPointF(x0 + w, y0 + w); break;
            case 2: arm << QPointF(x0, y0) << QPointF(x0, y0 + w) << QPointF(x0 + w, y0 + w); break;
            default: arm << QPointF(x0, y0 + w) << QPointF(x0 + w, y0 + w) << QPointF(x0 + w, y0); break;
        }
        p.drawPolyline(arm);
    }
    if (line_) {
        QPen dash(QColor(255, 214, 10), 2, Qt::CustomDashLine, Qt::FlatCap);
        dash.setDashPattern({3, 2});  // 6 on, 4 off at width 2
        p.setPen(dash);
        p.drawLine(line_->first, line_->second);
    }
}

void CropOverlay::dragTo(QPointF start, QPointF now) {
    const Rect box = CropMaths::box(core_calls::setting::crop(model_).rect, size());
    // Set once per drag, so the mode cannot switch as the pointer crosses other parts of the box,
    // and each move is measured from the untouched crop rather than added to the last result.
    if (!start_) {
        start_ = core_calls::setting::crop(model_).rect;
        mode_ = core_calls::levelMode(model_) ? CropMode{CropMode::level, 0} : CropMaths::hit(pt(start), box);
        startAngle_ = core_calls::setting::crop(model_).angle;
    }
    CropSettings crop = core_calls::setting::crop(model_);
    switch (mode_.kind) {
        case CropMode::rotate: {
            Point c{box.origin.x + box.size.width / 2, box.origin.y + box.size.height / 2};
            crop.angle = CropMaths::rotated(startAngle_, c, pt(start), pt(now));
            break;
        }
        // Nothing reaches the model yet; endDrag() does the levelling from the stored line.
        case CropMode::level:
            line_ = std::make_pair(start, now);
            update();
            return;
        default: {
            // Offsets become fractions of the frame: 80 points across an 800-point frame is 0.1.
            // The floor of 1 avoids dividing by zero when the frame has no size.
            double dx = (now.x() - start.x()) / std::max(1.0, size().width);
            double dy = (now.y() - start.y()) / std::max(1.0, size().height);
            crop.rect = CropMaths::resized(*start_, mode_, dx, dy,
                                           CropMaths::lockedAspect(crop, core_calls::frameSize(model_)));
            break;
        }
    }
    // A move that changes nothing, such as one held back by a limit, does not write to the model.
    if (!(crop == core_calls::setting::crop(model_))) core_calls::setting::setCrop(model_, std::move(crop));
}

void CropOverlay::endDrag() {
    // mode_ outlives a drag, so line_ is what tells a real level drag from a later click. A line
    // too short to level by still switches level mode off.
    if (mode_.kind == CropMode::level && line_) {
        QPointF d = line_->second - line_->first;
        if (std::hypot(d.x(), d.y()) > CropMaths::minLevelLine) levelLine(model_, pt(line_->first), pt(line_->second));
        core_calls::setLevelMode(model_, false);
    }
    line_.reset();
    start_.reset();
    // Comes after levelLine(), so the levelling is part of the same commit.
    core_calls::editModel(model_).commit();
    update();
}

void CropOverlay::hovered(QPointF at) {
    if (core_calls::levelMode(model_)) return;
    CropMode hover = CropMaths::hit(pt(local(at)), CropMaths::box(core_calls::setting::crop(model_).rect, size()));
    setCursor(hover.kind == CropMode::rotate ? Qt::CrossCursor : Qt::ArrowCursor);
}

void CropOverlay::dragged(QPointF start, QPointF now) {
    const QPointF from = local(start), at = local(now);
    const QPointF d = at - from;
    // Movement under 1 point is still a click and must not change the crop. Once passed, the
    // threshold no longer applies, so dragging back to the start restores the starting crop.
    if (!dragging_ && std::hypot(d.x(), d.y()) < 1) return;
    dragging_ = true;
    dragTo(from, at);
}

void CropOverlay::released(QPointF, QPointF, Qt::KeyboardModifiers) {
    // Every press ends with one commit, a click of a point included.
    endDrag();
    dragging_ = false;
}

}  // namespace k58
