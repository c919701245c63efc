/*
 * Projects sample colours and their moves through the look onto the widget, and lets the user turn
 * that projection. compute() fills arrows_ from the builder's stack and remembers the stack in
 * computedFor_. draw() uses only its arguments and the theme, so it can paint into a painter other
 * than the widget's. The switch, the pitch animation and the mouse all change turn_ and ask for a
 * repaint, without recomputing the arrows. The from-above choice is kept in the builder, and its
 * view changes bring the switch and caption up to date.
 */
#include "ui/lab/arrows_view.h"

#include <cmath>

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>

#include "looks/look_builder.h"
#include "ui/controls/box_layout.h"
#include "ui/controls/fonts.h"
#include "ui/controls/glass_segmented.h"
#include "ui/controls/theme.h"

namespace k58 {

namespace {

constexpr double pi = 3.14159265358979323846;

// The clamp comes first, so QColor gets each channel within 0…1, with 0 in place of one that is
// not a number.
QColor encodedColour(const Vec3& c, double alpha = 1) {
    const Vec3 k = clampedColour(c);
    return QColor::fromRgbF(float(k[0]), float(k[1]), float(k[2]), float(alpha));
}

QPointF atArrowsView(const Vec3& lab, QSizeF size, ArrowTurn t) {
    const Point p = arrowPoint(lab, {size.width(), size.height()}, t.yaw, t.pitch);
    return {p.x, p.y};
}

}  // namespace

ArrowsView::ArrowsView(LookBuilder& lab, QWidget* parent) : QWidget(parent), lab_(lab) {
    setObjectName("arrowsView");
    setMouseTracking(false);
    auto* row = rowLayout(nullptr, {16, 16, 16, 16}, 10);
    switch_ = new GlassSegmented({"3-D", "From above"}, 24, 11, this);
    switch_->setFixedWidth(180);
    switch_->setToolTip("Turn the colours freely, or look down on them from above");
    switch_->setWrite([this](int i) { choose(i == 1); });
    row->addWidget(switch_, 0, Qt::AlignVCenter);
    caption_ = new QLabel(this);
    caption_->setFont(Fonts::p(11.5));
    recolour();
    row->addWidget(caption_, 0, Qt::AlignVCenter);
    row->addStretch(1);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addLayout(row);
    column->addStretch(1);

    animation_ = new QVariantAnimation(this);
    animation_->setDuration(300);
    animation_->setEasingCurve(QEasingCurve::InOutQuad);
    // Only the pitch is animated, so the yaw reached by dragging survives a change of the switch.
    connect(animation_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        turn_.pitch = v.toDouble();
        update();
    });

    // Shown afresh: the turn starts again, from above when that was the choice.
    if (lab_.arrowsFromAbove()) turn_.pitch = arrowsAbovePitch;
    // A stack change recomputes only when the stack differs from the one the arrows were built
    // for. View changes touch just the controls.
    connect(&lab_, &LookBuilder::changed, this, [this](LookBuilder::Change c) {
        if (c == LookBuilder::Change::stack && (!computedFor_ || *computedFor_ != lab_.stack())) compute();
        if (c == LookBuilder::Change::view) refreshControls();
    });
    compute();
    refreshControls();
}

ArrowsView::~ArrowsView() = default;

void ArrowsView::compute() {
    arrows_ = computeArrows(lab_.stack());
    computedFor_ = lab_.stack();
    ++computations_;
    update();
}

void ArrowsView::refreshControls() {
    const bool above = lab_.arrowsFromAbove();
    switch_->setSelected(above ? 1 : 0);
    caption_->setText(above ? "Hue round the circle, saturation out from the middle"
                            : "Brightness up the middle line; drag to turn");
}

void ArrowsView::recolour() {
    QPalette pal = caption_->palette();
    pal.setColor(QPalette::WindowText, Theme::dim());
    caption_->setPalette(pal);
}

// recolour() sets the palette of the caption and not of this widget, so it does not bring another
// palette change here.
void ArrowsView::changeEvent(QEvent* e) {
    if (e->type() == QEvent::PaletteChange) recolour();
    QWidget::changeEvent(e);
}

// The ease starts from the pitch of the moment, so a choice made mid-way goes on without a jump.
// Going up from 0.45 towards 1.571, the pitch is about 1.01 after 150 of the 300 ms; choosing 3-D
// then eases from 1.01 back to 0.45.
void ArrowsView::choose(bool fromAbove) {
    lab_.setArrowsFromAbove(fromAbove);
    animation_->stop();
    animation_->setStartValue(turn_.pitch);
    animation_->setEndValue(fromAbove ? arrowsAbovePitch : arrowsStartPitch);
    animation_->start();
}

void ArrowsView::draw(QPainter& p, QSizeF size, const std::vector<LabArrow>& arrows, ArrowTurn t) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    // The lightness axis, dashed.
    QColor axis = Theme::dim();
    axis.setAlphaF(axis.alphaF() * 0.6);
    QPen dashed(axis, 1, Qt::CustomDashLine, Qt::FlatCap, Qt::MiterJoin);
    // Dash lengths count in pen widths, so at width 1 this is 3 points drawn and 4 left out.
    dashed.setDashPattern({3, 4});
    dashed.setMiterLimit(10);
    p.setPen(dashed);
    p.drawLine(atArrowsView({0, 0, 0}, size, t), atArrowsView({1, 0, 0}, size, t));
    // The ring of chroma 0.15 at lightness 0.6.
    QPainterPath ring;
    // Steps of 5°, with both ends included: point 72 falls on point 0 and closes the ring.
    for (int i = 0; i <= 72; ++i) {
        const double phi = 2 * pi * i / 72;
        const QPointF q = atArrowsView({0.6, 0.15 * std::cos(phi), 0.15 * std::sin(phi)}, size, t);
        if (i == 0) ring.moveTo(q);
        else ring.lineTo(q);
    }
    p.setPen(QPen(Theme::line2(), 1));
    p.setBrush(Qt::NoBrush);
    p.drawPath(ring);
    // Twelve hue dots just outside it.
    p.setPen(Qt::NoPen);
    for (int j = 0; j < 12; ++j) {
        const double h = j / 12.0 * 2 * pi;
        // A dot's colour and its place are separate OKLab points: the fill is taken at lightness
        // 0.7 and chroma 0.13, while the dot stands at 0.6 and 0.17, beyond the ring's 0.15.
        p.setBrush(encodedColour(okLabToEncoded({0.7, 0.13 * std::cos(h), 0.13 * std::sin(h)})));
        p.drawEllipse(atArrowsView({0.6, 0.17 * std::cos(h), 0.17 * std::sin(h)}, size, t), 3, 3);
    }
    for (const LabArrow& a : arrows) {
        const QPointF f = atArrowsView(a.from, size, t), to = atArrowsView(a.to, size, t);
        const ArrowShape shape = arrowShape({f.x(), f.y()}, {to.x(), to.y()});
        const QColor c = encodedColour(a.colour);
        p.setPen(Qt::NoPen);
        p.setBrush(encodedColour(a.colour, 0.7));
        p.drawEllipse(f, 2, 2);
        // The length is measured on screen, so a move that runs mostly along the line of sight
        // leaves just its dot.
        if (!shape.shaft) continue;
        p.setPen(QPen(c, 1.4));
        p.drawLine(f, to);
        p.setPen(Qt::NoPen);
        p.setBrush(c);
        const QPointF head[3] = {to, {shape.left.x, shape.left.y}, {shape.right.x, shape.right.y}};
        p.drawPolygon(head, 3);
    }
    p.restore();
}

void ArrowsView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    draw(p, size(), arrows_, turn_);
}

void ArrowsView::mousePressEvent(QMouseEvent* e) {
    if (e->button() == Qt::LeftButton) press_ = e->position();
}

// A press turns nothing until the pointer is 10 points away: (6, 7) is about 9.2 and waits, (6, 8)
// is 10 and starts. From then on each turn is worked out from start_ and the whole distance since
// the press, not added to the last one, so bringing the pointer back to the press restores the
// starting turn.
void ArrowsView::mouseMoveEvent(QMouseEvent* e) {
    if (!press_) return;
    const QPointF d = e->position() - *press_;
    if (!start_) {
        if (std::hypot(d.x(), d.y()) < arrowsDragStart) return;
        // Stopped before the turn is taken, or its next value would overwrite the dragged pitch.
        animation_->stop();
        start_ = turn_;
    }
    turn_ = dragTurn(*start_, d.x(), d.y());
    // The choice is written directly rather than through choose(), which would start an animation
    // against the drag.
    if (lab_.arrowsFromAbove()) lab_.setArrowsFromAbove(false);
    update();
}

// Both are cleared, so the next press measures from its own position and turn.
void ArrowsView::mouseReleaseEvent(QMouseEvent*) {
    press_.reset();
    start_.reset();
}

}  // namespace k58
