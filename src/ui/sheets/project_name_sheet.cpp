/*
 * Asks for a name and then opens the project waiting for it. The constructor builds the form and
 * ties the Open button to the text field; openProject passes the text to the projects model, which
 * takes name and opening in one call, and then closes the sheet.
 */
#include "ui/sheets/project_name_sheet.h"

#include "model/projects_model.h"
#include "model/sheets_calls.h"
#include "projects/project_views.h"
#include "ui/sheets/sheet_parts.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace k58 {

ProjectNameSheet::ProjectNameSheet(ModelState& model, QWidget* parent) : Sheet(parent), model_(model) {
    // With no folder waiting, the title is built around an empty name instead of dereferencing
    // nothing.
    const QString folder = sheets_calls::projectBeingNamed(model_) ? lastComponent(*sheets_calls::projectBeingNamed(model_)) : QString();
    auto* col = column(QStringLiteral("Open \u201C%1\u201D").arg(folder), 460);
    col->addWidget(caption(QStringLiteral("Your collaborators see this name beside your changes and comments. You give it "
                                          "once; the project sheet can change it later."),
                           12, this));
    auto* form = new QFormLayout;
    name_ = new QLineEdit(this);
    form->addRow(QStringLiteral("Your name (shown to collaborators)"), name_);
    col->addLayout(form);
    footer().cancel();
    open_ = footer().primary(QStringLiteral("Open"));
    // The field starts empty and textChanged fires only on a change, so the button has to start
    // disabled here. After that, text that trimmedName reduces to nothing keeps it so.
    open_->setEnabled(false);
    connect(open_, &QPushButton::clicked, this, &ProjectNameSheet::openProject);
    connect(name_, &QLineEdit::textChanged, this,
            [this] { open_->setEnabled(!trimmedName(name_->text().toStdString()).empty()); });
    name_->setFocus();
}

void ProjectNameSheet::openProject() {
    // The button's state is the one test of the name, so a direct call obeys it too.
    if (!open_->isEnabled()) return;
    core_calls::projectsModel(model_).nameMeAndOpen(name_->text().toStdString());
    accept();
}

}  // namespace k58
