/*
 * Draws the program's buttons and its glass panels. buttonPaint turns a look and the button's
 * state into colours, radius and opacity without touching a painter, and paintEvent asks it afresh
 * on each repaint. Setters and hover events therefore only store a flag and request a repaint or a
 * new layout. sizeHintFor measures with the same font sizes and icon gap that paintEvent draws
 * with, so the two have to change together.
 */
#include "ui/controls/glass_button.h"

#include "ui/controls/fonts.h"
#include "ui/controls/theme.h"

#include <QPainter>
#include <QPainterPath>

namespace k58 {

// Disabled outranks pressed in the opacity, and solid outranks hover in the colours. The heights
// given here also stand in sizeHintFor, which layouts read, so a change belongs in both.
ButtonPaint buttonPaint(ButtonLook look, bool solid, bool compact, bool enabled, bool pressed, bool hover) {
    ButtonPaint b{};
    const QColor clear(0, 0, 0, 0);
    switch (look) {
        case ButtonLook::glass:
            b.radius = 7;
            b.height = compact ? 26 : 28;
            b.fill = solid ? Theme::of(ThemeColour::buttonBg) : Theme::pill();
            b.border = solid ? clear : Theme::line2();
            b.text = solid ? Theme::of(ThemeColour::buttonFg) : hover ? Theme::fg() : Theme::soft();
            b.opacity = !enabled ? 0.4 : pressed ? 0.7 : 1;
            break;
        case ButtonLook::ghost:
            b.radius = 7;
            b.height = 28;
            b.fill = hover ? Theme::pill() : clear;
            b.border = Theme::line2();
            b.text = Theme::fg();
            b.opacity = !enabled ? 0.4 : pressed ? 0.6 : 1;
            break;
        case ButtonLook::icon:
            b.radius = 6;
            b.height = 28;
            b.fill = solid ? Theme::segOn() : hover ? Theme::pill() : clear;
            b.border = clear;
            b.text = solid || hover ? Theme::fg() : Theme::soft();
            b.opacity = !enabled ? 0.35 : pressed ? 0.6 : 1;
            break;
    }
    return b;
}

GlassButton::GlassButton(const QString& text, ButtonLook look, QWidget* parent) : QAbstractButton(parent), look_(look) {
    setText(text);
    setAttribute(Qt::WA_Hover);
    setCursor(Qt::ArrowCursor);
    // Ghost buttons stretch to fill the width of their row; the other looks keep the default
    // policy.
    if (look_ == ButtonLook::ghost) setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

// Prominence changes the title's weight in the size hint, so the layout is asked again as well as
// the paint.
void GlassButton::setProminent(bool on) { prominent_ = on, updateGeometry(), update(); }
void GlassButton::setActive(bool on) {
    if (active_ == on) return;
    active_ = on;
    update();
}
void GlassButton::setCompact(bool on) { compact_ = on, updateGeometry(); }

QSize GlassButton::sizeHint() const { return sizeHintFor(text()); }

// Takes the text as an argument, so a title other than the current one can be measured. A regular
// glass button with a 60-point title and an icon asks for 60 + 2 × 13 + 20 = 106; the 20 is the
// 16-point icon and its 4-point gap.
QSize GlassButton::sizeHintFor(const QString& text) const {
    if (look_ == ButtonLook::icon) return {32, 28};
    // A prominent button draws its title bolder, so it asks for the room that takes; an active
    // one keeps its width, so holding it does not move its neighbours.
    QFont f = look_ == ButtonLook::glass
                  ? Fonts::p(compact_ ? 12 : 13, prominent_ ? FontWeight::semibold : FontWeight::medium)
                  : Fonts::p(12, FontWeight::medium);
    int pad = look_ == ButtonLook::ghost ? 12 : compact_ ? 10 : 13;
    int h = look_ == ButtonLook::glass && compact_ ? 26 : 28;
    return {QFontMetrics(f).horizontalAdvance(text) + 2 * pad + (icon().isNull() ? 0 : 20), h};
}

void GlassButton::enterEvent(QEnterEvent*) { hover_ = true, update(); }
void GlassButton::leaveEvent(QEvent*) { hover_ = false, update(); }

void GlassButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    ButtonPaint b = buttonPaint(look_, solid(), compact_, isEnabled(), isDown(), hover_);
    p.setOpacity(b.opacity);
    // The half-point inset centres the 1-point border within the outermost pixels, so the widget's
    // edge does not cut it.
    QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath shape;
    shape.addRoundedRect(r, b.radius, b.radius);
    p.fillPath(shape, b.fill);
    if (b.border.alpha() > 0) {
        p.setPen(QPen(b.border, 1));
        p.drawPath(shape);
    }
    QFont f = look_ == ButtonLook::icon    ? Fonts::p(13)
              : look_ == ButtonLook::ghost ? Fonts::p(12, FontWeight::medium)
                                           : Fonts::p(compact_ ? 12 : 13, solid() ? FontWeight::semibold : FontWeight::medium);
    p.setFont(f);
    p.setPen(b.text);
    QRect content = rect();
    if (!icon().isNull()) {
        QSize is(16, 16);
        QPixmap pm = icon().pixmap(is, devicePixelRatioF());
        int textW = text().isEmpty() ? 0 : QFontMetrics(f).horizontalAdvance(text()) + 4;
        // Centres icon, gap and title as one group: 100 wide with a 40-point title gives (100 - 16
        // - 44) / 2 = 20, and the title starts at 40. Without a title the icon alone is centred.
        int x = (width() - is.width() - textW) / 2;
        p.drawPixmap(QPoint(x, (height() - is.height()) / 2), pm);
        content.setLeft(x + is.width() + 4);
        if (!text().isEmpty()) p.drawText(content, Qt::AlignVCenter | Qt::AlignLeft, text());
        return;
    }
    // Leaves 4 points on either side before the title is shortened with an ellipsis.
    p.drawText(content, Qt::AlignCenter, QFontMetrics(f).elidedText(text(), Qt::ElideRight, width() - 8));
}

void paintGlass(QPainter& p, const QRectF& rect, double radius) {
    // Paired with the restore at the end, so the caller's pen and render hints come back
    // unchanged.
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(rect, radius, radius);
    // A cheap soft shadow: a few widening translucent rings below the panel.
    QColor shadow = Theme::of(ThemeColour::shadow);
    for (int i = 1; i <= 4; ++i) {
        QColor c = shadow;
        // Each ring has a quarter of the shadow's alpha; where they overlap they build up, so the
        // shadow fades outwards.
        c.setAlphaF(shadow.alphaF() / 4);
        QPainterPath s;
        // The 6-point shift down offsets the growth at the top: the widest ring, i = 4, grows by
        // 6, so its top meets the panel's top while its bottom reaches 12 below.
        s.addRoundedRect(rect.adjusted(-i * 1.5, -i * 1.5 + 6, i * 1.5, i * 1.5 + 6), radius + i, radius + i);
        p.fillPath(s, c);
    }
    // Filled after the rings, so the panel covers the part of the shadow beneath it.
    p.fillPath(shape, Theme::panel());
    p.setPen(QPen(Theme::of(ThemeColour::panelLine), 1));
    p.drawPath(shape);
    p.restore();
}

}  // namespace k58
