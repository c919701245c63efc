/*
 * Buttons and scroll areas get their look here, and each themed part registers a callback that
 * draws it again when the theme changes. A button's current symbol is kept in a dynamic property,
 * which the callback reads. A scroll area hides its own bar and gets a floating twin tied to it
 * both ways: the hidden bar supplies range and position, and the twin shows them and sends drags
 * back.
 */
#include "ui/lab/lab_controls.h"

#include "ui/controls/glass_button.h"
#include "ui/controls/icons.h"
#include "ui/controls/panel_rows.h"
#include "ui/controls/theme.h"

#include <QEvent>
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
    // Only the first symbol registers a theme callback. Later ones just draw, or each change of
    // symbol would leave one more callback on the button.
    if (b->property("symbolFollowsTheme").toBool()) {
        b->setIcon(symbolIcon(symbol, Theme::soft()));
        return;
    }
    b->setProperty("symbolFollowsTheme", true);
    // The symbol is read from the property at each run, not captured, so a theme change draws the
    // latest one. The property must therefore be set first.
    followTheme(b, [b] { b->setIcon(symbolIcon(b->property("symbol").toByteArray().constData(), Theme::soft())); });
}

void plainMenuButton(QToolButton* button) {
    button->setAutoRaise(true);
    button->setPopupMode(QToolButton::InstantPopup);
    // The sheet holds the colours as text, so it is built anew for each theme; HexArgb keeps their
    // alpha.
    followTheme(button, [button] {
        button->setStyleSheet(QString("QToolButton { color: %1; border: none; background: transparent; padding: 2px 6px; "
                                      "border-radius: 6px; } QToolButton:hover { background: %2; } "
                                      "QToolButton:disabled { color: %3; } "
                                      "QToolButton::menu-indicator { image: none; width: 0; }")
                                  .arg(Theme::fg().name(QColor::HexArgb), Theme::pill().name(QColor::HexArgb),
                                       Theme::dim().name(QColor::HexArgb)));
    });
}

namespace {

// The slim bar floats over the content's right edge, as overlay scrollers do, so the columns
// keep their whole width whether their content scrolls or not. It mirrors the area's own bar,
// which stays hidden and keeps taking the area's range and wheel.
class OverlayBar : public QScrollBar {
public:
    explicit OverlayBar(QScrollArea* area) : QScrollBar(Qt::Vertical, area), area_(area) {
        QScrollBar* own = area->verticalScrollBar();
        area->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        connect(own, &QScrollBar::rangeChanged, this, [this, own](int low, int high) {
            setRange(low, high);
            setPageStep(own->pageStep());
            setSingleStep(own->singleStep());
            // Content 900 high in a view of 600 gives the range 0 to 300 and shows the bar;
            // content that fits gives 0 to 0 and hides it.
            setVisible(high > low);
        });
        // The two connections do not loop, because setValue emits valueChanged only when the value
        // really changes.
        connect(own, &QScrollBar::valueChanged, this, &QScrollBar::setValue);
        connect(this, &QScrollBar::valueChanged, own, &QScrollBar::setValue);
        setVisible(false);
        area->installEventFilter(this);
        followTheme(this, [this] {
            setStyleSheet(QString("QScrollBar:vertical { width: 7px; background: transparent; margin: 2px 1px; } "
                                  "QScrollBar::handle:vertical { background: %1; border-radius: 2px; min-height: 24px; } "
                                  "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0; } "
                                  "QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { background: none; }")
                              .arg(Theme::line2().name(QColor::HexArgb)));
        });
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == area_ && (event->type() == QEvent::Resize || event->type() == QEvent::Show)) {
            // No layout places this bar, so it follows the area's size here. The 7 matches the
            // width in the style sheet, and raise keeps the bar above the content.
            setGeometry(area_->width() - 7, 0, 7, area_->height());
            raise();
        }
        return QScrollBar::eventFilter(watched, event);
    }

private:
    QScrollArea* area_;
};

}  // namespace

QScrollArea* labScrollArea(QWidget* parent) {
    auto* scroll = new QScrollArea(parent);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    // The bar is a child of the scroll area, which deletes it, so no pointer is kept.
    new OverlayBar(scroll);
    return scroll;
}

}  // namespace k58
