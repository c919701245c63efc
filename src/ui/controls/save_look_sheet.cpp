/*
 * Asks for a name and saves the current grade as a look under it. The constructor fills the
 * column, then the footer, and connects both the Save button and Return in the name field to save.
 * That method and the button's enabled state rest on the same test, lookNameUsable.
 */
#include "ui/controls/save_look_sheet.h"

#include "model/core_calls.h"
#include "model/core_calls_edit_fields.h"
#include "model/looks_calls.h"
#include "ui/controls/fonts.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace k58 {

std::string defaultLookName(const ModelState& model) {
    auto look = core_calls::look(model, core_calls::setting::lookID(model));
    return look ? look->name + " \u2013 mine" : "My look";
}

bool lookNameUsable(const QString& name) {
    // An empty name never enters the loop and is unusable; " a" passes, and its leading space is
    // kept on saving.
    for (QChar c : name)
        if (c != u' ' && c != u'\t') return true;
    return false;
}

SaveLookSheet::SaveLookSheet(ModelState& model, QWidget* parent) : Sheet(parent), model_(model) {
    setWindowModality(Qt::WindowModal);
    auto* col = column(QStringLiteral("Save as look"), 400);
    col->setSpacing(12);
    auto* text = new QLabel(QStringLiteral("Keeps the look with your shaping, curve, colour grading, mixer, vibrance and "
                                           "saturation, plus the film settings. Light and white balance stay with each photo."),
                            this);
    text->setWordWrap(true);
    text->setFont(Fonts::p(12));
    col->addWidget(text);
    name_ = new QLineEdit(QString::fromStdString(defaultLookName(model_)), this);
    name_->setPlaceholderText(QStringLiteral("Name"));
    col->addWidget(name_);
    footer().cancel();
    save_ = footer().primary(QStringLiteral("Save"));
    connect(save_, &QPushButton::clicked, this, &SaveLookSheet::save);
    connect(name_, &QLineEdit::returnPressed, this, &SaveLookSheet::save);
    auto enable = [this] { save_->setEnabled(lookNameUsable(name_->text())); };
    connect(name_, &QLineEdit::textChanged, this, enable);
    // textChanged has not reached this lambda for the text set above, so the button's first state
    // is set by hand.
    enable();
}

void SaveLookSheet::save() {
    // Return in the field comes here without passing through the button, so a disabled Save does
    // not stop it.
    if (!lookNameUsable(name_->text())) return;
    looks_calls::saveLook(model_, name_->text().toStdString());  // the name as typed; the model reports with a toast
    accept();
}

}  // namespace k58
