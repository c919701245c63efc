/*
 * Shows the variants held by a LookBuilder as a row of pills, with a menu and a side-by-side
 * toggle. Clicks call the builder and change no widget directly; its changed signal, for the
 * stack, history or view, leads to refresh, which compares the pills with those last shown. The
 * menu is filled separately, each time it is about to open.
 */
#include "ui/lab/variant_switcher.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QToolButton>

#include "looks/look_builder.h"
#include "ui/controls/box_layout.h"
#include "ui/controls/fonts.h"
#include "ui/controls/glass_button.h"
#include "ui/controls/icons.h"
#include "ui/controls/theme.h"

namespace k58 {

VariantPillButton::VariantPillButton(const VariantPill& pill, QWidget* parent) : QAbstractButton(parent), pill_(pill) {
    setText(QString::fromStdString(pill.name));
    setToolTip(QString::fromStdString(pill.help));
    setAccessibleName(QString::fromStdString(pill.help));
    setFixedSize(24, 24);
    setCursor(Qt::PointingHandCursor);
}

void VariantPillButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath back;
    back.addRoundedRect(QRectF(rect()), 6, 6);
    p.fillPath(back, pill_.current ? Theme::segOn() : Theme::pill());
    p.setPen(Theme::fg());
    p.setFont(Fonts::p(11.5, FontWeight::semibold));
    p.drawText(rect(), Qt::AlignCenter, text());
}

VariantSwitcher::VariantSwitcher(LookBuilder& lab, QWidget* parent) : QWidget(parent), lab_(lab) {
    setObjectName("variantSwitcher");
    auto* row = rowLayout(this, {0, 0, 0, 0}, 3);
    // The pills get a nested layout of their own, so refresh can empty it without touching the
    // menu button and the toggle beside it.
    pillRow_ = rowLayout(nullptr, {0, 0, 0, 0}, 3);
    row->addLayout(pillRow_);

    plus_ = new QToolButton(this);
    plus_->setAutoRaise(true);
    plus_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    plus_->setPopupMode(QToolButton::InstantPopup);
    plus_->setToolTip(variantMenuHelp);
    plus_->setAccessibleName("Variants");
    plus_->setStyleSheet("QToolButton { border: none; padding: 2px; } QToolButton::menu-indicator { image: none; }");
    menu_ = new QMenu(plus_);
    plus_->setMenu(menu_);
    // Filling the menu as it opens keeps the title of the remove item and the enabled states in
    // step with the current variant.
    connect(menu_, &QMenu::aboutToShow, this, [this] { fillMenu(); });
    row->addWidget(plus_, 0, Qt::AlignVCenter);

    toggle_ = new GlassButton(QString(), ButtonLook::glass, this);
    toggle_->setCompact(true);
    toggle_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    toggle_->setAccessibleName("Variants side by side");
    connect(toggle_, &QAbstractButton::clicked, this, [this] { toggleSideBySide(lab_); });
    row->addWidget(toggle_, 0, Qt::AlignVCenter);
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);

    connect(&lab_, &LookBuilder::changed, this, [this](LookBuilder::Change c) {
        if (c == LookBuilder::Change::stack || c == LookBuilder::Change::history || c == LookBuilder::Change::view)
            refresh();
    });
    refresh();
}

void VariantSwitcher::changeEvent(QEvent* e) {
    // The icons are drawn in theme colours when they are set, so a new palette needs them set
    // again.
    if (e->type() == QEvent::PaletteChange) refresh();
    QWidget::changeEvent(e);
}

// The pointers stay good until refresh next rebuilds the row, which schedules these pills for
// deletion.
std::vector<VariantPillButton*> VariantSwitcher::pills() const {
    std::vector<VariantPillButton*> out;
    for (int i = 0; i < pillRow_->count(); ++i)
        if (auto* b = qobject_cast<VariantPillButton*>(pillRow_->itemAt(i)->widget())) out.push_back(b);
    return out;
}

void VariantSwitcher::refresh() {
    const std::vector<std::string> names = lab_.variantNames();
    std::vector<VariantPill> pills = variantPills(names.empty() ? std::vector<std::string>{"A"} : names, lab_.variant());
    // Rebuilding only on a difference keeps the existing buttons, and any hover or press on them,
    // through unrelated changes.
    if (pills != shown_) {
        while (QLayoutItem* item = pillRow_->takeAt(0)) {
            // Later: the pill clicked may be the one asking for this refresh.
            if (QWidget* w = item->widget()) {
                // deleteLater waits for the event loop, and a widget taken out of its layout stays
                // on screen, so it is hidden first.
                w->hide();
                w->deleteLater();
            }
            // takeAt hands over the layout item, and deleting that does not delete the widget it
            // held.
            delete item;
        }
        for (const VariantPill& pill : pills) {
            auto* b = new VariantPillButton(pill, this);
            const int index = pill.index;
            connect(b, &QAbstractButton::clicked, this, [this, index] { lab_.switchVariant(index); });
            pillRow_->addWidget(b, 0, Qt::AlignVCenter);
        }
        shown_ = std::move(pills);
    }
    plus_->setIcon(symbolIcon("plus", Theme::soft()));
    const bool on = lab_.sideBySide();
    toggle_->setVisible(showsSideBySideToggle(int(names.size())));
    toggle_->setActive(on);
    toggle_->setIcon(symbolIcon("rectangle.split.2x1", on ? Theme::of(ThemeColour::buttonFg) : Theme::fg()));
    toggle_->setToolTip(sideBySideHelp(on));
}

void VariantSwitcher::fillMenu() {
    menu_->clear();
    for (const VariantMenuItem& item : variantMenu(lab_.variantNames(), lab_.variant())) {
        if (item.action == VariantAction::separator) {
            menu_->addSeparator();
            continue;
        }
        QAction* a = menu_->addAction(QString::fromStdString(item.title));
        a->setEnabled(item.enabled);
        if (item.destructive) a->setProperty("destructive", true);
        // Copied because item refers into a temporary list that is gone by the time the action is
        // triggered.
        const VariantAction action = item.action;
        connect(a, &QAction::triggered, this, [this, action] { runVariantAction(lab_, action); });
    }
}

}  // namespace k58
