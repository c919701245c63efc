/*
 * Draws the small symbols of the mask controls from vector code, so they stay sharp at any size. A
 * table maps each symbol name to a function that paints in a unit square, and paintMaskSymbol fits
 * that square into a box. Icons, buttons and plain symbols go through this one function. A name
 * that is not in the table draws nothing.
 */
#include "ui/masks/mask_symbols.h"

#include "ui/controls/theme.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include <cmath>
#include <functional>
#include <map>

namespace k58 {

namespace {

// Each glyph draws in a 0…1 square; the painter is already scaled to it.
using Glyph = std::function<void(QPainter&, const QColor&)>;

// Widths are fractions of the symbol's side: 0.07 in a 16 pixel box is about 1.1 pixels. Qt
// measures dashes in pen widths, so dash patterns grow along with it.
QPen line(const QColor& c, double w, Qt::PenStyle style = Qt::SolidLine) {
    QPen pen(c, w, style, Qt::RoundCap, Qt::RoundJoin);
    return pen;
}

// The measures are given for s = 0.5 and scaled by s / 0.5. For s = 0.7 the factor is 1.4: the
// head's radius is 0.14 and the shoulders reach 0.28 to either side of at.
void person(QPainter& p, const QColor& c, QPointF at, double s, bool filled) {
    p.setPen(filled ? Qt::NoPen : line(c, 0.09));
    p.setBrush(filled ? QBrush(c) : Qt::NoBrush);
    p.drawEllipse(QPointF(at.x(), at.y() - 0.16 * s / 0.5), 0.1 * s / 0.5, 0.1 * s / 0.5);
    QPainterPath body;
    const double w = 0.2 * s / 0.5, top = at.y() + 0.02 * s / 0.5, bottom = at.y() + 0.3 * s / 0.5;
    body.moveTo(at.x() - w, bottom);
    // A cubic does not reach its control points. With s = 0.5 they lie 0.02 below at, but the
    // curve peaks at (0.3 + 6 × 0.02 + 0.3) / 8 = 0.09 below, which leaves a gap under the head.
    body.cubicTo(at.x() - w, top, at.x() + w, top, at.x() + w, bottom);
    body.closeSubpath();
    p.drawPath(body);
}

// The curves reach half way to their control points: the upper one peaks at (0.5 + 0.08) / 2 =
// 0.29, the lower at 0.71. A pupil of radius 0.13 fits between them.
QPainterPath eyeLid() {
    QPainterPath lid;
    lid.moveTo(0.06, 0.5);
    lid.quadTo(0.5, 0.08, 0.94, 0.5);
    lid.quadTo(0.5, 0.92, 0.06, 0.5);
    return lid;
}

// The table is built on the first call and kept. std::less<> lets find and count take a
// string_view without making a std::string. A glyph has to set the pen and brush it needs, as the
// painter arrives with whatever the caller had.
const std::map<std::string, Glyph, std::less<>>& glyphs() {
    static const std::map<std::string, Glyph, std::less<>> table{
        {"person.and.background.dotted",
         [](QPainter& p, const QColor& c) {
             p.setPen(line(c, 0.07, Qt::DotLine));
             p.setBrush(Qt::NoBrush);
             p.drawRoundedRect(QRectF(0.06, 0.1, 0.88, 0.8), 0.12, 0.12);
             person(p, c, {0.5, 0.5}, 0.5, true);
         }},
        {"person.2.fill",
         [](QPainter& p, const QColor& c) {
             person(p, c, {0.32, 0.5}, 0.7, true);
             person(p, c, {0.68, 0.44}, 0.78, true);
         }},
        {"rectangle.dashed",
         [](QPainter& p, const QColor& c) {
             p.setPen(line(c, 0.08, Qt::DashLine));
             p.setBrush(Qt::NoBrush);
             p.drawRoundedRect(QRectF(0.08, 0.16, 0.84, 0.68), 0.1, 0.1);
         }},
        {"cloud.sun",
         [](QPainter& p, const QColor& c) {
             p.setPen(line(c, 0.07));
             p.setBrush(Qt::NoBrush);
             p.drawEllipse(QPointF(0.34, 0.34), 0.14, 0.14);
             // Eight rays, 45 degrees apart. For i = 2 the ray runs straight down, from (0.34,
             // 0.54) to (0.34, 0.61), since y grows downwards.
             for (int i = 0; i < 8; ++i) {
                 const double a = i * M_PI / 4;
                 p.drawLine(QPointF(0.34 + 0.2 * std::cos(a), 0.34 + 0.2 * std::sin(a)),
                            QPointF(0.34 + 0.27 * std::cos(a), 0.34 + 0.27 * std::sin(a)));
             }
             QPainterPath cloud;
             cloud.addEllipse(QPointF(0.5, 0.66), 0.16, 0.16);
             cloud.addEllipse(QPointF(0.7, 0.6), 0.18, 0.18);
             cloud.addRoundedRect(QRectF(0.3, 0.64, 0.62, 0.2), 0.1, 0.1);
             p.setPen(Qt::NoPen);
             p.setBrush(c);
             p.drawPath(cloud.simplified());
         }},
        {"paintbrush.pointed",
         [](QPainter& p, const QColor& c) {
             p.setPen(line(c, 0.12));
             p.drawLine(QPointF(0.86, 0.14), QPointF(0.46, 0.54));
             QPainterPath tip;
             tip.moveTo(0.5, 0.5);
             tip.cubicTo(0.36, 0.62, 0.24, 0.62, 0.12, 0.88);
             tip.cubicTo(0.38, 0.78, 0.4, 0.66, 0.5, 0.5);
             p.setPen(Qt::NoPen);
             p.setBrush(c);
             p.drawPath(tip);
         }},
        {"rectangle.tophalf.inset.filled",
         [](QPainter& p, const QColor& c) {
             p.setPen(line(c, 0.07));
             p.setBrush(Qt::NoBrush);
             p.drawRoundedRect(QRectF(0.08, 0.14, 0.84, 0.72), 0.12, 0.12);
             // The gradient uses the same unit square. Its end at 0.62 is the lower edge of the
             // inset (0.22 + 0.4), so the fill has faded out there and shows no edge.
             QLinearGradient g(0, 0.2, 0, 0.62);
             g.setColorAt(0, c);
             QColor clear = c;
             clear.setAlphaF(0);
             g.setColorAt(1, clear);
             p.setPen(Qt::NoPen);
             p.setBrush(g);
             p.drawRoundedRect(QRectF(0.16, 0.22, 0.68, 0.4), 0.06, 0.06);
         }},
        {"circle.dashed.inset.filled",
         [](QPainter& p, const QColor& c) {
             p.setPen(line(c, 0.07, Qt::DashLine));
             p.setBrush(Qt::NoBrush);
             p.drawEllipse(QPointF(0.5, 0.5), 0.4, 0.4);
             p.setPen(Qt::NoPen);
             p.setBrush(c);
             p.drawEllipse(QPointF(0.5, 0.5), 0.24, 0.24);
         }},
        {"eyedropper",
         [](QPainter& p, const QColor& c) {
             p.setPen(line(c, 0.1));
             p.drawLine(QPointF(0.2, 0.8), QPointF(0.6, 0.4));
             p.setPen(Qt::NoPen);
             p.setBrush(c);
             p.drawEllipse(QPointF(0.7, 0.3), 0.16, 0.16);
             p.drawEllipse(QPointF(0.17, 0.83), 0.05, 0.05);
         }},
        {"sun.max",
         [](QPainter& p, const QColor& c) {
             p.setPen(line(c, 0.08));
             p.setBrush(Qt::NoBrush);
             p.drawEllipse(QPointF(0.5, 0.5), 0.2, 0.2);
             for (int i = 0; i < 8; ++i) {
                 const double a = i * M_PI / 4;
                 p.drawLine(QPointF(0.5 + 0.3 * std::cos(a), 0.5 + 0.3 * std::sin(a)),
                            QPointF(0.5 + 0.42 * std::cos(a), 0.5 + 0.42 * std::sin(a)));
             }
         }},
        {"square.3.layers.3d.down.right",
         [](QPainter& p, const QColor& c) {
             p.setBrush(Qt::NoBrush);
             // Each square moves by 0.14 and loses 0.3 of the alpha: they start at 0.1, 0.24 and
             // 0.38 with factors 1, 0.7 and 0.4. The last ends at 0.9, still inside the square.
             for (int i = 0; i < 3; ++i) {
                 QColor shade = c;
                 shade.setAlphaF(c.alphaF() * (1 - 0.3 * i));
                 p.setPen(line(shade, 0.07));
                 p.drawRoundedRect(QRectF(0.1 + 0.14 * i, 0.1 + 0.14 * i, 0.52, 0.52), 0.08, 0.08);
             }
         }},
        {"plus",
         [](QPainter& p, const QColor& c) {
             p.setPen(line(c, 0.14));
             p.drawLine(QPointF(0.5, 0.18), QPointF(0.5, 0.82));
             p.drawLine(QPointF(0.18, 0.5), QPointF(0.82, 0.5));
         }},
        {"minus",
         [](QPainter& p, const QColor& c) {
             p.setPen(line(c, 0.14));
             p.drawLine(QPointF(0.18, 0.5), QPointF(0.82, 0.5));
         }},
        {"circle.circle",
         [](QPainter& p, const QColor& c) {
             p.setPen(line(c, 0.1));
             p.setBrush(Qt::NoBrush);
             p.drawEllipse(QPointF(0.5, 0.5), 0.38, 0.38);
             p.setPen(Qt::NoPen);
             p.setBrush(c);
             p.drawEllipse(QPointF(0.5, 0.5), 0.16, 0.16);
         }},
        {"eye",
         [](QPainter& p, const QColor& c) {
             const QPainterPath lid = eyeLid();
             p.setPen(line(c, 0.08));
             p.setBrush(Qt::NoBrush);
             p.drawPath(lid);
             p.setPen(Qt::NoPen);
             p.setBrush(c);
             p.drawEllipse(QPointF(0.5, 0.5), 0.13, 0.13);
         }},
        {"eye.fill",
         [](QPainter& p, const QColor& c) {
             const QPainterPath lid = eyeLid();
             QPainterPath pupil;
             pupil.addEllipse(QPointF(0.5, 0.5), 0.13, 0.13);
             p.setPen(Qt::NoPen);
             p.setBrush(c);
             // The pupil is cut out of the lid, so whatever lies behind the symbol shows through
             // it.
             p.drawPath(lid.subtracted(pupil));
         }},
        {"eye.slash",
         [](QPainter& p, const QColor& c) {
             const QPainterPath lid = eyeLid();
             p.setPen(line(c, 0.08));
             p.setBrush(Qt::NoBrush);
             p.drawPath(lid);
             p.drawLine(QPointF(0.14, 0.86), QPointF(0.86, 0.14));
         }},
        {"ellipsis",
         [](QPainter& p, const QColor& c) {
             p.setPen(Qt::NoPen);
             p.setBrush(c);
             for (double x : {0.2, 0.5, 0.8}) p.drawEllipse(QPointF(x, 0.5), 0.08, 0.08);
         }},
        {"xmark",
         [](QPainter& p, const QColor& c) {
             p.setPen(line(c, 0.13));
             p.drawLine(QPointF(0.24, 0.24), QPointF(0.76, 0.76));
             p.drawLine(QPointF(0.76, 0.24), QPointF(0.24, 0.76));
         }},
        {"circle.righthalf.filled",
         [](QPainter& p, const QColor& c) {
             p.setPen(line(c, 0.08));
             p.setBrush(Qt::NoBrush);
             p.drawEllipse(QPointF(0.5, 0.5), 0.38, 0.38);
             QPainterPath half;
             half.moveTo(0.5, 0.12);
             // Qt counts angles counterclockwise from the right, so 90 is the top and -180 sweeps
             // clockwise to the bottom. The arc starts where moveTo left off, and closing the path
             // draws the straight edge.
             half.arcTo(QRectF(0.12, 0.12, 0.76, 0.76), 90, -180);
             half.closeSubpath();
             p.setPen(Qt::NoPen);
             p.setBrush(c);
             p.drawPath(half);
         }},
    };
    return table;
}

// Centres a square of the given size in the frame: size 9 in 22 by 18 gives a box at (6.5, 4.5).
void paintIn(QPainter& p, std::string_view symbol, double size, const QSize& frame, const QColor& colour) {
    const QRectF box((frame.width() - size) / 2, (frame.height() - size) / 2, size, size);
    paintMaskSymbol(p, symbol, box, colour);
}

// Scales the theme colour's own alpha. It is asked at each paint, so a changed theme shows at the
// next one.
QColor fadedMaskSymbols(double opacity) {
    QColor c = Theme::fg();
    c.setAlphaF(float(c.alphaF() * opacity));
    return c;
}

}  // namespace

// The colour is fixed in the pixmaps, so a caller whose colour changes needs a new icon. Three
// sizes give QIcon a near match to pick from.
QIcon maskSymbolIcon(std::string_view symbol, const QColor& colour) {
    QIcon icon;
    for (int side : {16, 32, 48}) {
        QPixmap pm(side, side);
        // A new QPixmap holds undefined pixels, so it is cleared before drawing.
        pm.fill(Qt::transparent);
        QPainter p(&pm);
        paintMaskSymbol(p, symbol, QRectF(0, 0, side, side), colour);
        // The painter must let go of the pixmap before the icon takes it.
        p.end();
        icon.addPixmap(pm);
    }
    return icon;
}

bool knowsMaskSymbol(std::string_view symbol) { return glyphs().count(symbol) > 0; }

void paintMaskSymbol(QPainter& p, std::string_view symbol, const QRectF& box, const QColor& colour) {
    auto it = glyphs().find(symbol);
    // An empty box would give a scale of zero or less, so it is turned away along with unknown
    // names.
    if (it == glyphs().end() || box.isEmpty()) return;
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    // The shorter side is used and centred, so the symbol is never stretched: a 30 by 20 box at
    // the origin gives a 20 square starting at (5, 0).
    const double side = std::min(box.width(), box.height());
    p.translate(box.center().x() - side / 2, box.center().y() - side / 2);
    p.scale(side, side);
    it->second(p, colour);
    // Gives the caller back its transform, pen, brush and render hints.
    p.restore();
}

SymbolButton::SymbolButton(std::string symbol, double size, QSize frame, QWidget* parent)
    : QAbstractButton(parent), symbol_(std::move(symbol)), size_(size), frame_(frame) {
    setFixedSize(frame);
    setCursor(Qt::PointingHandCursor);
    // Tab can reach the button, but a click does not take the keyboard focus from a field being
    // edited.
    setFocusPolicy(Qt::TabFocus);
}

void SymbolButton::setSymbol(std::string symbol) {
    if (symbol == symbol_) return;
    symbol_ = std::move(symbol);
    update();
}

void SymbolButton::setOpacity(double opacity) {
    if (opacity == opacity_) return;
    opacity_ = opacity;
    update();
}

void SymbolButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    // Pressing dims the symbol to 60 percent of its present opacity: 0.45 becomes 0.27.
    paintIn(p, symbol_, size_, size(), fadedMaskSymbols(isDown() ? opacity_ * 0.6 : opacity_));
}

MaskSymbol::MaskSymbol(std::string symbol, double size, QSize frame, QWidget* parent)
    : SymbolButton(std::move(symbol), size, frame, parent) {
    // Mouse events pass to the widget beneath, so a click on the symbol in a part's chip selects
    // that part. The focus policy and cursor set by SymbolButton are undone for the same reason:
    // this one is only a picture.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    unsetCursor();
}

}  // namespace k58
