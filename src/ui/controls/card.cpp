/*
 * Paints rounded grounds behind groups of controls. The setters store a value and ask for a
 * repaint, and the paint event looks theme colours up afresh each time, so a theme fill follows
 * the current theme while a fixed colour stays as given. The titled card builds on that painting
 * and puts a heading row above the column it hands out as `body`.
 */
#include "ui/controls/card.h"

#include "ui/controls/box_layout.h"
#include "ui/controls/fonts.h"
#include "ui/controls/glass_button.h"
#include "ui/controls/icons.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace k58 {

Card::Card(double radius, ThemeColour fill, QWidget* parent) : QWidget(parent), radius_(radius), fill_(fill) {}

Card::Card(double radius, QColor fill, QWidget* parent) : QWidget(parent), radius_(radius), fill_(fill) {}

void Card::setEdge(ThemeColour edge) {
    edge_ = edge;
    update();
}

void Card::setGround(bool drawn) {
    ground_ = drawn;
    update();
}

void Card::setFillOpacity(double opacity) {
    opacity_ = opacity;
    update();
}

void Card::paintEvent(QPaintEvent*) {
    if (!ground_) return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    // An outline is drawn on the half-point inside, so the fill keeps to it too.
    path.addRoundedRect(edge_ ? QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5) : QRectF(rect()), radius_, radius_);
    const auto* theme = std::get_if<ThemeColour>(&fill_);
    QColor fill = theme ? Theme::of(*theme) : std::get<QColor>(fill_);
    // Scales the colour's own alpha instead of replacing it: a fill of alpha 0.5 at opacity 0.2 is
    // painted at 0.1.
    if (opacity_ < 1) fill.setAlphaF(float(fill.alphaF() * opacity_));
    p.fillPath(path, fill);
    if (edge_) {
        p.setPen(QPen(Theme::of(*edge_), 1));
        p.drawPath(path);
    }
}

void GlassCard::paintEvent(QPaintEvent*) {
    QPainter p(this);
    // The glass ends 8 points above the widget's bottom, since a shadow painted outside the widget
    // would be clipped.
    paintGlass(p, QRectF(rect()).adjusted(1, 1, -1, -8), 12);
}

TitledCard::TitledCard(const QString& title, const char* symbol, QWidget* parent, Kind kind)
    : Card(14, ThemeColour::pill, parent) {
    const bool group = kind == Kind::group;
    setGround(!group);
    auto* column = columnLayout(this, {group ? 0 : 12, group ? 2 : 12, group ? 0 : 12, group ? 0 : 12}, group ? 7 : 8);
    auto* head = new QHBoxLayout;
    head->setSpacing(6);
    auto* icon = new QLabel(this);
    const QColor colour = group ? Theme::soft() : Theme::fg();
    icon->setPixmap(symbolIcon(symbol, colour).pixmap(QSize(14, 14), devicePixelRatioF()));
    head->addWidget(icon);
    title_ = new QLabel(title, this);
    // Keeps a title that holds markup characters from being shown as rich text.
    title_->setTextFormat(Qt::PlainText);
    title_->setFont(Fonts::p(group ? 12 : 13, group ? FontWeight::semibold : FontWeight::bold));
    if (group) {
        QPalette palette = title_->palette();
        palette.setColor(QPalette::WindowText, Theme::soft());
        title_->setPalette(palette);
    }
    head->addWidget(title_);
    head->addStretch(1);
    column->addLayout(head);
    body = column;
}

}  // namespace k58
