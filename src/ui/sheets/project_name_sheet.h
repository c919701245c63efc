#pragma once
// Asked once, before a project is first opened from the window: the name the others see
// beside my changes and comments. Shown while namingForProject holds the folder.
#include "ui/controls/sheet.h"

namespace k58 {

class ModelState;

class ProjectNameSheet : public Sheet {
    Q_OBJECT
public:
    explicit ProjectNameSheet(ModelState& model, QWidget* parent = nullptr);

    // For the checks.
    QLineEdit* nameField() const { return name_; }
    QPushButton* openButton() const { return open_; }

private:
    void openProject();
    ModelState& model_;
    QLineEdit* name_ = nullptr;
    QPushButton* open_ = nullptr;
};

}  // namespace k58
