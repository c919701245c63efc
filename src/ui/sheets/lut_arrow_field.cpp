/*
 * Samples a LUT on a coarse grid, keeps the results as arrows in OKLab and paints them through a
 * camera that the mouse turns. lutArrows does the colour work once, so turning the view only
 * projects the stored ends again in paintEvent. Drags and the preset buttons each work out a new
 * camera and pass it to setCamera, which asks for the repaint.
 */
#include "ui/sheets/lut_arrow_field.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "looks/look_blend.h"
#include "ui/controls/box_layout.h"
#include "ui/controls/fonts.h"

namespace k58 {

namespace {

// OKLab is defined from linear light, so the encoded colour has to be linearised first.
Vec3 labOf(const Vec3& encoded) { return CS::toOKLab(CS::toLinear(encoded)); }

Vec3 clamped(const Vec3& c) {
    Vec3 out;
    // Written as comparisons so that NaN, which fails c > 0, becomes 0 and does not spread into
    // the OKLab conversion.
    for (int i = 0; i < 3; ++i) out[i] = c[i] > 0 ? (c[i] < 1 ? c[i] : 1.0) : 0.0;
    return out;
}

}  // namespace

std::vector<LUTArrow> lutArrows(const ArrowCube& cube, const std::optional<ArrowCube>& compare) {
    std::vector<LUTArrow> out;
    // With fewer than two points on an axis there is no interval to sample between, so the field
    // stays empty.
    if (!cube.values || cube.n < 2) return out;
    out.reserve(729);
    for (int b = 0; b <= 8; ++b)
        for (int g = 0; g <= 8; ++g)
            for (int r = 0; r <= 8; ++r) {
                // Steps of 0.125 are exact in binary, so index 8 lands on exactly 1: r 8, g 4, b 0
                // is the colour (1, 0.5, 0).
                const Vec3 grid{0.125 * r, 0.125 * g, 0.125 * b};
                const Vec3 to = clamped(sampleCube(cube.values->data(), cube.n, grid));
                // A comparison cube without values or with too few points falls back to the grid
                // colour. Where the LUT changes nothing, both ends meet and only the dot shows.
                const Vec3 from = compare && compare->values && compare->n >= 2
                                      ? clamped(sampleCube(compare->values->data(), compare->n, grid))
                                      : grid;
                // The ends are stored in OKLab for their position; the third value stays encoded,
                // as the paint colour.
                out.push_back({labOf(from), labOf(to), to});
            }
    return out;
}

QPointF arrowPoint(const VolumeProjection& projection, const VolumePoint& point) {
    const Projected at = projection.project(point);
    return {at.x, at.y};
}

QPointF arrowPoint(const VolumeProjection& projection, const Vec3& lab) { return arrowPoint(projection, volumePoint(lab)); }

VolumeCamera arrowFieldStartCamera() { return {-0.65, 0.45, 1, VolumeMode::orbit, 58}; }

VolumeCamera draggedCamera(const VolumeCamera& start, double dx, double dy) {
    VolumeCamera c = start;
    // Both angles are worked out from the start of the drag, not from the last move: 100 points to
    // the right add 1.1 to the yaw. A pitch held at its limit therefore comes free when the
    // pointer returns, with no drift. The yaw has no limit.
    c.yaw = start.yaw + 0.011 * dx;
    c.pitch = std::clamp(start.pitch + 0.011 * dy, arrowPitchBottom, arrowPitchTop);
    return c;
}

VolumeCamera presetCamera(const char* name, const VolumeCamera& current) {
    if (std::strcmp(name, "Above") == 0) return {0, arrowPitchTop, 1.15, VolumeMode::top, 58};
    if (std::strcmp(name, "Side") == 0) return {-0.65, 0.02, 1, VolumeMode::side, 58};
    // Any name other than the two above ends here, "3-D" included.
    return {-0.65, 0.45, current.zoom, VolumeMode::orbit, 58};
}

LUTArrowField::LUTArrowField(QWidget* parent) : QWidget(parent) {
    setMinimumSize(520, 520);
    // The pane's fill is only 85 % opaque, so Qt must still clear what lies behind it before each
    // paint.
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    buttons_ = new QWidget(this);
    auto* row = rowLayout(buttons_, {0, 0, 0, 0}, 6);
    for (const char* name : {"3-D", "Above", "Side"}) {
        auto* b = new QPushButton(QString::fromUtf8(name), buttons_);
        b->setFont(Fonts::p(11));
        b->setCursor(Qt::ArrowCursor);
        // A click on a view button leaves the keyboard focus where it was.
        b->setFocusPolicy(Qt::NoFocus);
        b->setObjectName(QString::fromUtf8(name));
        // The captured name points to a string literal, which outlives the button. The camera is
        // read at the click, so the current zoom is the one kept.
        connect(b, &QPushButton::clicked, this, [this, name] { setCamera(presetCamera(name, camera_)); });
        row->addWidget(b);
    }
    buttons_->adjustSize();
}

void LUTArrowField::setArrows(std::vector<LUTArrow> arrows, bool compared) {
    // The flag only picks the help text; the arrows already carry their own starting points.
    arrows_ = std::move(arrows);
    compared_ = compared;
    update();
}

void LUTArrowField::setCamera(const VolumeCamera& camera) {
    camera_ = camera;
    update();
}

QString LUTArrowField::helpText() const {
    return compared_ ? QStringLiteral("Each line: from the other look\u2019s colour to this one\u2019s. Drag to turn.")
                     : QStringLiteral("Each line: a colour (grid) and where the LUT takes it (dot). Drag to turn.");
}

void LUTArrowField::resizeEvent(QResizeEvent*) {
    buttons_->adjustSize();
    buttons_->move(width() - buttons_->width() - 10, 10);
}

void LUTArrowField::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(rect(), QColor::fromRgbF(0, 0, 0, 0.85f));
    const VolumeProjection proj(camera_, Size{double(width()), double(height())});
    // The pane is always near-black, whatever the window's appearance.
    QColor axis(255, 255, 255);
    axis.setAlphaF(0.3f);
    p.setPen(QPen(axis, 1));
    p.drawLine(arrowPoint(proj, VolumePoint{0, -1.05, 0}), arrowPoint(proj, VolumePoint{0, 1.05, 0}));
    // The arrows are painted in stored order with no sorting by depth, so later ones cover earlier
    // ones whatever the camera.
    for (const LUTArrow& a : arrows_) {
        QColor c = QColor::fromRgbF(float(a.colour[0]), float(a.colour[1]), float(a.colour[2]));
        const QPointF to = arrowPoint(proj, a.to);
        QColor line = c;
        line.setAlphaF(0.55f);
        p.setPen(QPen(line, 1));
        p.drawLine(arrowPoint(proj, a.from), to);
        p.setPen(Qt::NoPen);
        p.setBrush(c);
        p.drawEllipse(QRectF(to.x() - 2.2, to.y() - 2.2, 4.4, 4.4));
    }
    p.setBrush(Qt::NoBrush);
    p.setPen(QColor(255, 255, 255, 140));
    p.setFont(Fonts::p(11));
    const QRectF help(10, 10, width() - 20, height() - 20);
    p.drawText(help, Qt::AlignLeft | Qt::AlignBottom | Qt::TextWordWrap, helpText());
}

void LUTArrowField::mousePressEvent(QMouseEvent* e) { pressAt_ = e->position(); }

void LUTArrowField::mouseMoveEvent(QMouseEvent* e) {
    if (!(e->buttons() & Qt::LeftButton)) return;
    const QPointF by = e->position() - pressAt_;
    if (!orbiting_) {
        // A press that moves less than one point is still a click: (0.6, 0.6) is about 0.85 and
        // turns nothing. The camera is noted once this is passed, and the whole distance since the
        // press then counts.
        if (std::hypot(by.x(), by.y()) < 1) return;
        orbiting_ = true;
        startCamera_ = camera_;
    }
    setCamera(draggedCamera(startCamera_, by.x(), by.y()));
}

// Ending the drag here makes the next one start from the camera as it is then, including any
// preset chosen in between.
void LUTArrowField::mouseReleaseEvent(QMouseEvent*) { orbiting_ = false; }

}  // namespace k58
