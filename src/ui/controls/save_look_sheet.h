#pragma once
// The sheet that names the current grade before it is saved as a look of the user's own.
#include "ui/controls/sheet.h"

#include <string>

namespace k58 {

class ModelState;

// "<look> – mine" for the edit's look, "My look" without one.
std::string defaultLookName(const ModelState& model);
// A name counts once it holds more than spaces and tabs.
bool lookNameUsable(const QString& name);

class SaveLookSheet : public Sheet {
    Q_OBJECT
public:
    SaveLookSheet(ModelState& model, QWidget* parent = nullptr);
    QLineEdit* nameField() const { return name_; }
    QPushButton* saveButton() const { return save_; }
    void save();

private:
    ModelState& model_;
    QLineEdit* name_;
    QPushButton* save_;
};

}  // namespace k58
