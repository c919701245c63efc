/*
 * Builds a form over a MetadataTemplate loaded from the defaults store and writes the whole
 * template back after each change. The text fields come from one table that pairs a label and
 * placeholder with a pointer to the template member, so a single handler body serves them. The
 * first checkbox also decides, through refresh(), whether the rows below it show.
 */
#include "ui/sheets/metadata_template_editor.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QLineEdit>

namespace k58 {

MetadataTemplateEditor::MetadataTemplateEditor(DefaultsStore& defaults, QWidget* parent)
    : QGroupBox(QStringLiteral("Your details"), parent), defaults_(defaults), t_(MetadataTemplate::load(defaults)) {
    form_ = new QFormLayout(this);
    enabled_ = new QCheckBox(QStringLiteral("Add my details to every export"), this);
    form_->addRow(enabled_);
    struct Row {
        const char* label;
        const char* placeholder;
        std::string MetadataTemplate::*field;
    };
    const Row rows[5]{{"Creator", "Your name or studio", &MetadataTemplate::creator},
                      {"Copyright", "\u00a9 {year} Your Name", &MetadataTemplate::copyright},
                      {"Website", "", &MetadataTemplate::website},
                      {"Email", "", &MetadataTemplate::email},
                      {"Usage terms", "e.g. Licensed to the client for web and social use", &MetadataTemplate::usage}};
    for (int i = 0; i < 5; ++i) {
        fields_[i] = new QLineEdit(QString::fromStdString(t_.*rows[i].field), this);
        fields_[i]->setPlaceholderText(QString::fromUtf8(rows[i].placeholder));
        form_->addRow(QString::fromUtf8(rows[i].label), fields_[i]);
        // The member pointer is copied because the handler outlives the local table. textEdited
        // fires for typing only, so setText from code stores nothing.
        auto field = rows[i].field;
        connect(fields_[i], &QLineEdit::textEdited, this, [this, field](const QString& text) {
            t_.*field = text.toStdString();
            store();
        });
    }
    keywords_ = new QCheckBox(QStringLiteral("Also each photo's keywords and caption"), this);
    form_->addRow(keywords_);
    // Set before the toggled handlers are connected, so opening the editor does not store.
    enabled_->setChecked(t_.enabled);
    keywords_->setChecked(t_.keywordsAndCaption);
    connect(enabled_, &QCheckBox::toggled, this, [this](bool on) {
        t_.enabled = on;
        store();
        refresh();
    });
    connect(keywords_, &QCheckBox::toggled, this, [this](bool on) {
        t_.keywordsAndCaption = on;
        store();
    });
    refresh();
}

void MetadataTemplateEditor::store() { t_.save(defaults_); }

void MetadataTemplateEditor::refresh() {
    // Starts at 1 because row 0 is the switch itself, which must stay visible to be turned on
    // again.
    for (int row = 1; row < form_->rowCount(); ++row) form_->setRowVisible(row, t_.enabled);
}

}  // namespace k58
