#include "ui/lab/lab_controls.h"

#include "ui/controls/glass_button.h"
#include "ui/icons.h"
#include "ui/inspector/panel_rows.h"
#include "ui/theme.h"

#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>

namespace k58 {

GlassButton* labButton(const QString& title, const QString& help, QWidget* parent) {
    auto* b = new GlassButton(title, ButtonLook::glass, parent);
    b->setCompact(true);
    if (!help.isEmpty()) b->setToolTip(help);
    return b;
}

GlassButton* symbolButton(const char* symbol, const QString& help, QWidget* parent) {
    GlassButton* b = labButton(QString(), help, parent);
    b->setFixedWidth(34);
    setButtonSymbol(b, symbol);
    return b;
}

void setButtonSymbol(GlassButton* b, const char* symbol) {
    if (b->property("symbol").toString() == symbol) return;
    b->setProperty("symbol", symbol);
    if (b->property("symbolFollowsTheme").toBool()) {
        b->setIcon(symbolIcon(symbol, Theme::soft()));
        return;
    }
    b->setProperty("symbolFollowsTheme", true);
    followTheme(b, [b] { b->setIcon(symbolIcon(b->property("symbol").toByteArray().constData(), Theme::soft())); });
}

void plainMenuButton(QToolButton* button) {
    button->setAutoRaise(true);
    button->setPopupMode(QToolButton::InstantPopup);
    followTheme(button, [button] {
        button->setStyleSheet(QString("QToolButton { color: %1; border: none; background: transparent; padding: 2px 6px; "
                                      "border-radius: 6px; } QToolButton:hover { background: %2; } "
                                      "QToolButton:disabled { color: %3; } "
                                      "QToolButton::menu-indicator { image: none; width: 0; }")
                                  .arg(Theme::fg().name(QColor::HexArgb), Theme::pill().name(QColor::HexArgb),
                                       Theme::dim().name(QColor::HexArgb)));
    });
}

QScrollArea* labScrollArea(QWidget* parent) {
    auto* scroll = new QScrollArea(parent);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    // A slim indicator rather than the style's full bar, so the columns keep their room.
    QScrollBar* bar = scroll->verticalScrollBar();
    followTheme(bar, [bar] {
        bar->setStyleSheet(QString("QScrollBar:vertical { width: 7px; background: transparent; margin: 2px 1px; } "
                                   "QScrollBar::handle:vertical { background: %1; border-radius: 2px; min-height: 24px; } "
                                   "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0; } "
                                   "QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { background: none; }")
                               .arg(Theme::line2().name(QColor::HexArgb)));
    });
    return scroll;
}

}  // namespace k58
