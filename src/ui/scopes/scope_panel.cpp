/*
 * Draws the scope and switches between its four kinds. A menu choice goes through setScope() to
 * the model; the binder then calls refresh(), which shows either the histogram or the picture
 * view, sets the panel's height and updates the menu. A new scope image only repaints the picture
 * view, which reads the kind and image from the model each time it paints. The title, label and
 * height tables and the menu share one order, that of ScopeKind's values.
 */
#include "ui/scopes/scope_panel.h"

#include "model/core_calls_photo_view.h"
#include "model/core_ids_photo_view.h"
#include "model/colour_calls.h"
#include "model/model_handle.h"
#include "ui/commands/commands.h"
#include "ui/controls/binding.h"
#include "ui/controls/fonts.h"
#include "ui/controls/histogram_view.h"
#include "platform/pixel_maths.h"

#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QToolButton>
#include <QVariantAnimation>
#include <QVBoxLayout>

#include <cmath>

namespace k58 {

const char* scopeTitle(ScopeKind k) {
    // Indexed by the enum's value with no bounds check, here and in the two tables below: a new
    // kind needs an entry in all three, at its own position.
    static constexpr const char* titles[] = {"Histogram", "Waveform", "RGB parade", "Vectorscope"};
    return titles[std::size_t(k)];
}
const char* scopeShort(ScopeKind k) {
    static constexpr const char* shorts[] = {"Hist", "Wave", "Parade", "Vector"};
    return shorts[std::size_t(k)];
}
int scopeHeight(ScopeKind k) {
    static constexpr int heights[] = {70, 112, 112, 172};
    return heights[std::size_t(k)];
}

void setScope(ModelState& model, ScopeKind kind) { colour_calls::setScope(model, kind); }

std::vector<ScopeTarget> vectorTargets(double S) {
    const std::tuple<const char*, double, double, double> colours[] = {
        {"R", 0.75, 0, 0}, {"Mg", 0.75, 0, 0.75}, {"B", 0, 0, 0.75}, {"Cy", 0, 0.75, 0.75}, {"G", 0, 0.75, 0}, {"Yl", 0.75, 0.75, 0}};
    std::vector<ScopeTarget> out;
    for (const auto& [name, r, g, b] : colours) {
        double Y = luma(r, g, b);
        // The divisors are those of Rec. 709 colour difference, which bring full colours to within
        // half a side of the centre; 0.92 draws them in a little. The minus puts positive red
        // difference upwards, as y runs down. With Rec. 709 luma, red at 0.75 has Y = 0.159, so y
        // = -0.92 * S * 0.591 / 1.5748, about -0.345 S.
        out.push_back({name, 0.92 * S * (b - Y) / 1.8556, 0.92 * S * (r - Y) / -1.5748, r, g, b});
    }
    return out;
}

ScopeImageView::ScopeImageView(ModelState& model, QWidget* parent) : QWidget(parent), model_(model) {}

void ScopeImageView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const ScopeKind kind = core_calls::scopeKind(model_);
    QPainterPath ground;
    ground.addRoundedRect(QRectF(rect()), 8, 8);
    p.fillPath(ground, QColor::fromRgbF(0.055f, 0.055f, 0.055f));
    p.setClipPath(ground);
    QRectF area(rect());
    if (kind == ScopeKind::vectorscope) {
        double s = std::min(area.width(), area.height());
        // The vectorscope keeps a centred square so its circles and angles stay true: in a view
        // 300 by 172 the side is 172 and the left edge lies at 150 - 86 = 64.
        area = QRectF(area.center().x() - s / 2, area.center().y() - s / 2, s, s);
    }
    const QImage& image = core_calls::scopeImage(model_);
    // Without an image the ground and the graticule are still drawn.
    if (!image.isNull()) {
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.drawImage(area, image);
    }
    auto white = [](double a) { return QColor::fromRgbF(1, 1, 1, float(a)); };
    if (kind != ScopeKind::vectorscope) {
        const double W = area.width(), H = area.height();
        for (int i = 0; i <= 4; ++i) {
            double y = area.top() + (1 - 0.25 * i) * H;
            // The outer lines would lie half outside the view. In a height of 112 the bottom one
            // moves from 112 to 111.5 and the top one from 0 to 0.5, so their full width shows.
            y = std::clamp(y, area.top() + 0.5, area.bottom() - 0.5);
            p.setPen(QPen(white(i == 0 || i == 4 ? 0.22 : 0.1), 1));
            p.drawLine(QPointF(area.left(), y), QPointF(area.right(), y));
        }
        if (kind == ScopeKind::parade) {
            p.setPen(QPen(white(0.18), 1));
            for (double f : {1.0 / 3, 2.0 / 3}) p.drawLine(QPointF(area.left() + W * f, area.top()), QPointF(area.left() + W * f, area.bottom()));
        }
        return;
    }
    const double S = area.width();
    const QPointF C = area.center();
    p.setPen(QPen(white(0.12), 1));
    p.drawEllipse(C, 0.25 * S, 0.25 * S);
    // Half a point short of the edge, so that the outline isn't cut.
    p.drawEllipse(C, 0.5 * S - 0.5, 0.5 * S - 0.5);
    p.setPen(QPen(white(0.08), 1));
    p.drawLine(QPointF(C.x() - 0.5 * S, C.y()), QPointF(C.x() + 0.5 * S, C.y()));
    p.drawLine(QPointF(C.x(), C.y() - 0.5 * S), QPointF(C.x(), C.y() + 0.5 * S));
    QPen skin(QColor::fromRgbF(1, 0.78f, 0.62f, 0.5f), 1, Qt::CustomDashLine);
    skin.setDashPattern({3, 3});
    p.setPen(skin);
    // The two factors form a unit vector, 123° anticlockwise from the right, so the dashed line
    // runs up and left from the centre to half a side away.
    p.drawLine(C, C + QPointF(-0.5446390350150272 * 0.5 * S, -0.838670567945424 * 0.5 * S));
    QFont f = Fonts::p(8.5, FontWeight::bold);
    // Replaces the size given to Fonts::p, so the labels are 9 pixels high.
    f.setPixelSize(9);
    p.setFont(f);
    for (const ScopeTarget& t : vectorTargets(S)) {
        QPointF P = C + QPointF(t.x, t.y);
        // Each channel is lifted by 0.25 and capped at 1: a target's 0.75 becomes 1 and its 0
        // becomes 0.25.
        p.setPen(QPen(QColor::fromRgbF(float(std::min(t.r + 0.25, 1.0)), float(std::min(t.g + 0.25, 1.0)),
                                       float(std::min(t.b + 0.25, 1.0)), 0.7f),
                      1));
        p.setBrush(Qt::NoBrush);
        p.drawRect(QRectF(P.x() - 5, P.y() - 5, 10, 10));
        QPointF d = P - C;
        // The floor of 1 avoids dividing by zero for a target at the centre. The label then sits
        // 13 points beyond the target, on the line from the centre.
        double len = std::max(1.0, std::hypot(d.x(), d.y()));
        QPointF label = P + d / len * 13;
        p.setPen(white(0.55));
        p.drawText(QRectF(label.x() - 12, label.y() - 7, 24, 14), Qt::AlignCenter, t.name);
    }
}

ScopePanel::ScopePanel(ModelState& model, QWidget* parent) : QWidget(parent), model_(model) {
    setObjectName("scope");
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    histogram_ = new HistogramView(this);
    histogram_->bindToModel(model);
    histogram_->setClippingKeys(commandKeys("photo.clipping"));
    layout->addWidget(histogram_);
    picture_ = new ScopeImageView(model, this);
    layout->addWidget(picture_);
    menu_ = new QToolButton(this);
    menu_->setPopupMode(QToolButton::InstantPopup);
    menu_->setToolTip("Histogram, waveform (brightness across the frame), RGB parade, or vectorscope (hue and saturation)");
    menu_->setFont(Fonts::p(10, FontWeight::semibold));
    menu_->setFixedHeight(18);
    menu_->setStyleSheet("QToolButton { color: rgba(255,255,255,179); background: rgba(0,0,0,89); border: none; "
                         "border-radius: 7px; padding: 0 7px; } QToolButton::menu-indicator { image: none; width: 0; }");
    auto* menu = new QMenu(menu_);
    ModelHandle m(model);
    for (ScopeKind k : {ScopeKind::histogram, ScopeKind::waveform, ScopeKind::parade, ScopeKind::vectorscope}) {
        // The action holds a handle, not the model itself, and tests it before use, so a choice
        // made when the handle is empty does nothing.
        QAction* a = menu->addAction(scopeTitle(k), [m, k] {
            if (m) setScope(*m, k);
        });
        a->setCheckable(true);
    }
    menu_->setMenu(menu);
    auto& binder = ModelBinder::of(model);
    binder.watch(this, core::scopeKind, [this] { refresh(); });
    binder.watch(this, core::scopeImage, [this] { picture_->update(); });
}

void ScopePanel::refresh() {
    const ScopeKind kind = core_calls::scopeKind(model_);
    bool hist = kind == ScopeKind::histogram;
    histogram_->setVisible(hist);
    picture_->setVisible(!hist);
    // A change of kind eases to the new height over 0.2 s; a hidden panel just takes it.
    // Under the histogram a strip of its own for the menu, which would hide its highlight end.
    static constexpr int menuStrip = 24;
    layout()->setContentsMargins(0, 0, 0, hist ? menuStrip : 0);
    // The histogram's 70 points become 94 with the strip; the waveform takes its 112 alone.
    const int target = scopeHeight(kind) + (hist ? menuStrip : 0);
    // Stopped before height() is read, so a second change starts from the height reached so far
    // and the old animation can't go on setting heights against the new one.
    if (resize_) resize_->stop();
    if (isVisible() && height() != target) {
        if (!resize_) {
            resize_ = new QVariantAnimation(this);
            resize_->setDuration(200);
            resize_->setEasingCurve(QEasingCurve::InOutQuad);
            // Connected only when the animation is first made; later changes reuse it, so a step
            // sets the height once.
            connect(resize_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) { setFixedHeight(v.toInt()); });
        }
        resize_->setStartValue(height());
        resize_->setEndValue(target);
        resize_->start();
    } else {
        setFixedHeight(target);
    }
    menu_->setText(QString(scopeShort(kind)) + " \u25BE");
    menu_->setAccessibleName(scopeTitle(kind));
    const auto actions = menu_->menu()->actions();
    // Relies on the menu having been filled in the order of the enum's values.
    for (int i = 0; i < actions.size(); ++i) actions[i]->setChecked(i == int(kind));
    // The new label changes the button's width, so it is resized before its corner position is
    // worked out.
    menu_->adjustSize();
    menu_->move(width() - menu_->width() - 5, height() - menu_->height() - 5);
    menu_->raise();
    picture_->update();
}

// Keeps the menu button 5 points from the bottom right corner, also through the steps of a height
// animation.
void ScopePanel::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    menu_->move(width() - menu_->width() - 5, height() - menu_->height() - 5);
    menu_->raise();
}

}  // namespace k58
