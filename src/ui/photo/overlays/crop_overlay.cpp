#include "ui/photo/overlays/crop_overlay.h"

#include "model/model_state.h"
#include "model/edit_model.h"
#include "ui/controls/binding.h"
#include "ui/crop/levelling.h"
#include "ui/photo/photo_stage.h"

#include <QEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace k58 {

namespace {
QRectF qrect(const Rect& r) { return {r.origin.x, r.origin.y, r.size.width, r.size.height}; }
Point pt(QPointF p) { return {p.x(), p.y()}; }
}  // namespace

CropOverlay::CropOverlay(ModelState& model, PhotoStage* stage) : QWidget(stage), model_(model), stage_(stage) {
    setObjectName("cropOverlay");
    setMouseTracking(true);
    stage->installEventFilter(this);
    auto& binder = ModelBinder::of(model);
    binder.watch(this, ModelState::Prop::cropMode, [this] { follow(); });
    binder.watch(this, ModelState::Prop::settings, [this] { update(); });
    binder.watch(this, ModelState::Prop::cropGuide, [this] { update(); });
    binder.watch(this, ModelState::Prop::display, [this] { follow(); });
    connect(stage, &PhotoArea::pictureChanged, this, [this] { follow(); });
}

void CropOverlay::follow() {
    bool on = model_.cropMode() && model_.hasPhoto();
    QRect r = stage_->photoRect().toAlignedRect();
    if (on && !r.isEmpty()) {
        r.adjust(-margin, -margin, margin, margin);
        if (geometry() != r) setGeometry(r);
        if (isHidden()) show();
        raise();
    } else if (!isHidden()) {
        hide();
    }
    update();
}

bool CropOverlay::eventFilter(QObject* watched, QEvent* event) {
    if (watched == stage_ && (event->type() == QEvent::Resize || event->type() == QEvent::Show)) follow();
    return QWidget::eventFilter(watched, event);
}

void CropOverlay::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.translate(margin, margin);
    const Rect box = CropMaths::box(model_.settings().crop.rect, size());
    const QRectF b = qrect(box);
    QPainterPath shade;
    shade.setFillRule(Qt::OddEvenFill);
    shade.addRect(QRectF(0, 0, size().width, size().height));
    shade.addRect(b);
    p.fillPath(shade, QColor::fromRgbF(0, 0, 0, 0.58f));

    GuideLines guide = guideLines(model_.cropGuide(), box, 0);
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
    p.drawRect(b.adjusted(0.5, 0.5, -0.5, -0.5));

    // Corner marks: 20-point elbows 2 points outside each corner.
    QPen mark(Qt::white, 3, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin);
    p.setPen(mark);
    for (int i = 0; i < 4; ++i) {
        Point c = CropMaths::corner(box, i);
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
    const Rect box = CropMaths::box(model_.settings().crop.rect, size());
    if (!start_) {
        start_ = model_.settings().crop.rect;
        mode_ = model_.levelMode() ? CropMode{CropMode::level, 0} : CropMaths::hit(pt(start), box);
        startAngle_ = model_.settings().crop.angle;
    }
    EditSettings s = model_.settings();
    switch (mode_.kind) {
        case CropMode::rotate: {
            Point c{box.origin.x + box.size.width / 2, box.origin.y + box.size.height / 2};
            s.crop.angle = CropMaths::rotated(startAngle_, c, pt(start), pt(now));
            break;
        }
        case CropMode::level:
            line_ = std::make_pair(start, now);
            update();
            return;
        default: {
            double dx = (now.x() - start.x()) / std::max(1.0, size().width);
            double dy = (now.y() - start.y()) / std::max(1.0, size().height);
            s.crop.rect = CropMaths::resized(*start_, mode_, dx, dy,
                                             CropMaths::lockedAspect(s.crop, model_.frameSize()));
            break;
        }
    }
    if (!(s == model_.settings())) model_.setSettings(std::move(s));
}

void CropOverlay::endDrag() {
    if (mode_.kind == CropMode::level && line_) {
        QPointF d = line_->second - line_->first;
        if (std::hypot(d.x(), d.y()) > CropMaths::minLevelLine) levelLine(model_, pt(line_->first), pt(line_->second));
        model_.setLevelMode(false);
    }
    line_.reset();
    start_.reset();
    model_.editModel().commit();
    update();
}

void CropOverlay::mousePressEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton) return;
    press_ = local(e->position());
    dragging_ = false;
}

void CropOverlay::mouseMoveEvent(QMouseEvent* e) {
    if (!press_) {
        if (!model_.levelMode()) {
            CropMode hover = CropMaths::hit(pt(local(e->position())), CropMaths::box(model_.settings().crop.rect, size()));
            setCursor(hover.kind == CropMode::rotate ? Qt::CrossCursor : Qt::ArrowCursor);
        }
        return;
    }
    QPointF at = local(e->position());
    QPointF d = at - *press_;
    if (!dragging_ && std::hypot(d.x(), d.y()) < 1) return;
    dragging_ = true;
    dragTo(*press_, at);
}

void CropOverlay::mouseReleaseEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton || !press_) return;
    press_.reset();
    // Every press ends with one commit, a click of a point included.
    endDrag();
    dragging_ = false;
}

}  // namespace k58
