/*
 * Builds a bank of sliders that edit the model's settings. Choosing a name on the switch sends it
 * to the model, and the model's windowChanged signal then rebuilds the row, so the switch and the
 * dials follow the model rather than the click. Moving a slider copies the whole settings, changes
 * one field and hands them back; editChanged then brings the dials in line with what the model
 * holds. The names and keys come from DialBankRules, and the whole bank is disabled while no photo
 * is open.
 */
#include "ui/dial_bank.h"

#include "model/app_model.h"
#include "model/slider_hover.h"
#include "ui/quick_control.h"
#include "ui/segmented.h"
#include "ui/theme.h"
#include "ui/window_frame.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QSlider>
#include <QVBoxLayout>

#include <cmath>

namespace k58 {

namespace {

// One dial: its title and value above a slider over the control's range.
class Dial : public QWidget {
public:
    // The control is kept by reference, so it must outlive the dial.
    Dial(AppModel& model, const QuickControl& control, QWidget* parent)
        : QWidget(parent), model_(model), control_(control) {
        setMaximumWidth(240);
        auto* v = new QVBoxLayout(this);
        v->setContentsMargins(0, 0, 0, 0);
        v->setSpacing(4);
        auto* top = new QHBoxLayout;
        title_ = new QLabel(QString::fromStdString(DialBankRules::dialTitle(control.key)), this);
        value_ = new QLabel(this);
        value_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        top->addWidget(title_);
        top->addWidget(value_);
        v->addLayout(top);
        slider_ = new QSlider(Qt::Horizontal, this);
        // The slider works in whole steps, so the control's range is divided into 1000 parts. A
        // control from -100 to 100 moves by 0.2 a step.
        slider_->setRange(0, 1000);
        v->addWidget(slider_);
        connect(slider_, &QSlider::sliderPressed, this, [] { SliderHover::shared().beginDrag(); });
        connect(slider_, &QSlider::sliderReleased, this, [] { SliderHover::shared().endDrag(); });
        connect(slider_, &QSlider::valueChanged, this, [this](int pos) {
            // refresh() moves the slider too, and that must not write back: the rounded position
            // would replace the exact value in the settings.
            if (updating_) return;
            // Position 750 on a control from -100 to 100 gives -100 + 200 * 750 / 1000 = 50.
            double v = control_.lower + (control_.upper - control_.lower) * pos / 1000.0;
            EditSettings s = model_.settings();
            s.*(control_.field) = v;
            model_.setSettings(std::move(s));
        });
        refresh();
    }
    // Shows the model's value. The position is the inverse of the sum in the constructor: 50
    // between -100 and 100 gives 150 / 200 * 1000 = 750. The range must not be empty, since its
    // width is the divisor. A value outside the range leaves the slider at its end, while
    // formatValue still gets the true value.
    void refresh() {
        double v = model_.settings().*(control_.field);
        updating_ = true;
        slider_->setValue(int(std::lround((v - control_.lower) / (control_.upper - control_.lower) * 1000)));
        updating_ = false;
        std::string text = control_.style == ValueStyle::temperature ? model_.temperatureLabel()
                                                                      : formatValue(control_.style, v);
        value_->setText(QString::fromStdString(text));
    }

protected:
    // Puts the control's default back. It writes to the model alone; slider and label change when
    // the settings are next refreshed.
    void mouseDoubleClickEvent(QMouseEvent*) override {
        EditSettings s = model_.settings();
        s.*(control_.field) = control_.defaultValue;
        model_.setSettings(std::move(s));
    }

private:
    AppModel& model_;
    const QuickControl& control_;
    QLabel* title_;
    QLabel* value_;
    QSlider* slider_;
    // True while refresh() sets the slider, to tell its own moves from the user's.
    bool updating_ = false;
};

}  // namespace

DialBank::DialBank(AppModel& model, QWidget* parent) : QWidget(parent), model_(model) {
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(18, 12, 18, 14);
    v->setSpacing(10);
    auto* header = new QHBoxLayout;
    header->setSpacing(12);
    header->addWidget(new QLabel("Dials", this));
    switch_ = new Segmented(this);
    switch_->setMaximumWidth(620);
    header->addWidget(switch_, 1);
    header->addStretch(0);
    v->addLayout(header);
    row_ = new QHBoxLayout;
    row_->setSpacing(18);
    v->addLayout(row_);
    connect(switch_, &Segmented::chosen, this, [this](int i) {
        if (i >= 0 && i < int(names_.size())) model_.setDialBank(names_[std::size_t(i)]);
    });
    connect(&model_, &AppModel::windowChanged, this, [this](AppModel::Prop p) {
        if (p == AppModel::Prop::dialBank || p == AppModel::Prop::quickKeys) rebuild();
    });
    connect(&model_, &AppModel::editChanged, this, [this](AppModel::Prop p) {
        if (p == AppModel::Prop::settings) refreshValues();
    });
    connect(&model_, &AppModel::photosChanged, this, [this](AppModel::Prop p) {
        if (p == AppModel::Prop::hasPhoto) setEnabled(model_.hasPhoto());
    });
    // The signal above reports changes, so the state at the start is set by hand.
    setEnabled(model_.hasPhoto());
    rebuild();
}

// Makes the switch and the dials anew from the model. names_ is replaced together with the
// switch's items because the chosen handler uses the item's index to look up the name.
void DialBank::rebuild() {
    names_ = DialBankRules::bankNames(model_.quickKeys());
    switch_->setItems(names_);
    std::string lit = DialBankRules::highlighted(model_.dialBank(), model_.quickKeys());
    for (std::size_t i = 0; i < names_.size(); ++i)
        if (names_[i] == lit) switch_->setSelected(int(i));
    // takeAt() hands over the item but not its widget, so both are deleted here. The stretch at
    // the end has no widget, and deleting null does nothing.
    while (QLayoutItem* item = row_->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    shown_.clear();
    // "Quick" no longer offered shows no dials until a bank is chosen.
    bool quickGone = model_.dialBank() == "Quick" && lit != "Quick";
    if (!quickGone)
        for (const auto& key : DialBankRules::keys(model_.dialBank(), model_.quickKeys()))
            if (const QuickControl* c = QuickControl::find(key)) {
                // A key that no control answers to is passed over, so shown_ lists just the keys
                // that got a dial.
                row_->addWidget(new Dial(model_, *c, this), 1);
                shown_.push_back(key);
            }
    row_->addStretch(0);
}

// Updates the dials in place, which keeps a slider alive while it is being dragged. The closing
// stretch has a null widget, and the cast lets it through as null.
void DialBank::refreshValues() {
    for (int i = 0; i < row_->count(); ++i)
        if (auto* d = dynamic_cast<Dial*>(row_->itemAt(i)->widget())) d->refresh();
}

}  // namespace k58
