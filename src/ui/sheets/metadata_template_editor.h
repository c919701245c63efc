#pragma once
// "Your details": the photographer's name, copyright, website, e-mail and usage terms that
// every export carries when switched on. Each change is stored at once.
#include <QGroupBox>

#include "export/metadata_template.h"

class QCheckBox;
class QFormLayout;
class QLineEdit;

namespace k58 {

class DefaultsStore;

class MetadataTemplateEditor : public QGroupBox {
    Q_OBJECT
public:
    MetadataTemplateEditor(DefaultsStore& defaults, QWidget* parent = nullptr);
    const MetadataTemplate& value() const { return t_; }
    QCheckBox* enabledBox() const { return enabled_; }
    QLineEdit* field(int index) const { return fields_[index]; }  // creator, copyright, website, email, usage

private:
    void store();
    void refresh();
    DefaultsStore& defaults_;
    MetadataTemplate t_;
    QFormLayout* form_;
    QCheckBox* enabled_;
    QCheckBox* keywords_;
    QLineEdit* fields_[5];
};

}  // namespace k58
