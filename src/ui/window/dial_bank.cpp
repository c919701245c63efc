/*
 * Fills a row with large sliders for the bank named in the model, under a switch that picks the
 * bank. A click on the switch writes the bank's name to the model and changes nothing here; the
 * model's report of that change then runs rebuild(), which replaces the switch items and the dials
 * together. New photo facts take the lighter path through refreshValues(), which keeps the sliders
 * and updates their values. Both paths look up a dial's control by its key with
 * QuickControl::find().
 */
#include "ui/window/dial_bank.h"

#include "model/core_calls.h"
#include "model/core_calls_edit_settings.h"
#include "model/core_calls_has_photo.h"
#include "model/core_calls_workspace.h"
#include "model/core_ids_photos.h"
#include "model/core_ids_window.h"
#include "ui/controls/box_layout.h"
#include "ui/controls/panel_find.h"
#include "ui/controls/value_slider.h"
#include "ui/controls/field_slider.h"
#include "ui/controls/quick_control.h"
#include "ui/controls/segmented.h"
#include "ui/controls/theme.h"
#include "ui/controls/window_frame.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include <cmath>

namespace k58 {

namespace {

// One dial: the large value slider of the field, bound to the current edit, with the quick
// control's context menu. The temperature dial shows the model's readout.
ValueSlider* makeDial(ModelState& model, const QuickControl& control, QWidget* parent) {
    auto* dial = quickSlider(model, control, QString::fromStdString(DialBankRules::dialTitle(control.key)), true, parent);
    // refreshValues() reads the key back from the object name to find the field, so the name must
    // stay the control's key.
    dial->setObjectName(QString::fromStdString(control.key));
    dial->setMaximumWidth(240);
    return dial;
}

}  // namespace

DialBank::DialBank(ModelState& model, QWidget* parent) : QWidget(parent), model_(model) {
    auto* v = columnLayout(this, {18, 12, 18, 14}, 10);
    auto* header = new QHBoxLayout;
    header->setSpacing(12);
    header->addWidget(panelText(PanelText::eyebrow, "Dials", this));
    switch_ = new Segmented(this);
    switch_->setMaximumWidth(620);
    header->addWidget(switch_, 1);
    header->addStretch(0);
    v->addLayout(header);
    row_ = new QHBoxLayout;
    row_->setSpacing(18);
    v->addLayout(row_);
    connect(switch_, &Segmented::chosen, this, [this](int i) {
        // names_ holds the switch's items in the same order, so the index picks the name; an index
        // outside the list is ignored.
        if (i >= 0 && i < int(names_.size())) core_calls::setDialBank(model_, names_[std::size_t(i)]);
    });
    core_calls::onChanged(model_, ChangeGroup::window, this, [this](CoreProp p) {
        // The quick keys feed both the list of bank names and the keys of a bank, so a change of
        // either property needs new dials.
        if (p == core::dialBank || p == core::quickKeys) rebuild();
    });
    // The temperature readout follows the photo's facts as well as the value.
    core_calls::onChanged(model_, ChangeGroup::photos, this, [this](CoreProp p) {
        if (p == core::info) refreshValues();
    });
    core_calls::onChanged(model_, ChangeGroup::photos, this, [this](CoreProp p) {
        if (p == core::hasPhoto) setEnabled(core_calls::hasPhoto(model_));
    });
    setEnabled(core_calls::hasPhoto(model_));
    rebuild();
}

void DialBank::rebuild() {
    names_ = DialBankRules::bankNames(core_calls::quickKeys(model_));
    switch_->setItems(names_);
    std::string lit = DialBankRules::highlighted(core_calls::dialBank(model_), core_calls::quickKeys(model_));
    for (std::size_t i = 0; i < names_.size(); ++i)
        if (names_[i] == lit) switch_->setSelected(int(i));
    // takeAt() hands over the layout item but not its widget, so both are deleted; the trailing
    // stretch has no widget, and deleting null does nothing.
    while (QLayoutItem* item = row_->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    shown_.clear();
    // "Quick" no longer offered shows no dials until a bank is chosen.
    bool quickGone = core_calls::dialBank(model_) == "Quick" && lit != "Quick";
    if (!quickGone)
        for (const auto& key : DialBankRules::keys(core_calls::dialBank(model_), core_calls::quickKeys(model_)))
            if (const QuickControl* c = QuickControl::find(key)) {
                row_->addWidget(makeDial(model_, *c, this), 1);
                // A key without a control gets no dial and no entry here, so three keys with one
                // unknown give two entries.
                shown_.push_back(key);
            }
    row_->addStretch(0);
}

void DialBank::refreshValues() {
    for (int i = 0; i < row_->count(); ++i)
        if (auto* d = qobject_cast<ValueSlider*>(row_->itemAt(i)->widget()))
            if (const QuickControl* c = QuickControl::find(d->objectName().toStdString())) {
                d->showValue(core_calls::settings(model_).*(c->field));  // repaints only for a new text
            }
}

}  // namespace k58
