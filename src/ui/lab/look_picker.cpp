/*
 * Shows the look that a layer applies on a button and lets the user choose another from its menu.
 * The title is read again when the Lab or the list of looks changes, and the menu is refilled each
 * time it is about to open. A choice is written through the layer access, not to the button.
 */
#include "ui/lab/look_picker.h"

#include <QLabel>
#include <QMenu>
#include <QToolButton>
#include <QVBoxLayout>

#include "model/core_calls.h"
#include "model/looks_calls.h"
#include "ui/controls/fonts.h"
#include "ui/controls/panel_rows.h"

namespace k58 {

LookPicker::LookPicker(ModelState& model, LayerAccess layer, QWidget* parent)
    : QWidget(parent), model_(model), layer_(layer) {
    auto* column = labparts::column(this, 6);
    column->addWidget(labparts::eyebrow("Look", this));
    button_ = labparts::menuButton(this);
    button_->setFixedHeight(30);
    button_->setFont(Fonts::p(12.5));
    button_->setToolButtonStyle(Qt::ToolButtonTextOnly);
    followTheme(button_, [b = button_] {
        b->setStyleSheet(QString("QToolButton { background: %1; border: none; border-radius: 7px; padding: 0 10px; color: %2; }"
                                 "QToolButton::menu-indicator { image: none; width: 0; }")
                             .arg(Theme::pill().name(QColor::HexArgb), Theme::fg().name(QColor::HexArgb)));
    });
    connect(button_->menu(), &QMenu::aboutToShow, this, [this] { menu(); });
    column->addWidget(button_, 0, Qt::AlignLeft);
    watchLab(this, layer_.builder(), [this] { refresh(); });
    looks_calls::onChanged(model_, this, [this] { refresh(); });
}

// A layer that has no look, or cannot be read, gives no id; the title function then receives an
// empty optional and decides the wording.
void LookPicker::refresh() {
    const auto id = layer_.read<std::optional<std::string>>([](const LookLayer& l) { return l.lookID; }, std::nullopt);
    const std::optional<Look> look = id ? core_calls::look(model_, id) : std::nullopt;
    labparts::setTitle(button_, QString::fromStdString(lab::lookPickerTitle(look)));
}

QMenu* LookPicker::menu() {
    QMenu* m = button_->menu();
    m->clear();
    // The sections hold pointers to looks, so this list has to stay alive through the loop. Each
    // action copies its look, as it may fire after the list is gone.
    const std::vector<Look> looks = looks_calls::looks(model_);
    for (const lab::LookSection& section : lab::lookSections(looks)) {
        m->addSection(QString::fromStdString(section.group));
        for (const Look* look : section.looks)
            connect(m->addAction(QString::fromStdString(look->name)), &QAction::triggered, this,
                    [this, l = *look] { choose(l); });
    }
    return m;
}

void LookPicker::choose(const Look& look) {
    // Both fields change in a single write, so the id and the name stay together.
    layer_.write("Look", [&](LookLayer& l) {
        l.lookID = look.id;
        l.name = look.name;
    });
}

}  // namespace k58
