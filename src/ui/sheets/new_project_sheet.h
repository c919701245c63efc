#pragma once
// Sharing the window's photos as a project: its name, my name as collaborators see it and the
// shared folder it goes into.
#include <filesystem>
#include <optional>

#include "ui/controls/sheet.h"

namespace k58 {

class ModelState;

class NewProjectSheet : public Sheet {
    Q_OBJECT
public:
    explicit NewProjectSheet(ModelState& model, QWidget* parent = nullptr);

    // For the checks.
    QLineEdit* nameField() const { return name_; }
    QLineEdit* meField() const { return me_; }
    QPushButton* shareButton() const { return share_; }
    QLabel* placeLabel() const { return placeLabel_; }
    QLabel* countLabel() const { return count_; }
    void choosePlace();
    void setPlace(std::optional<std::filesystem::path> place);
    void share();

private:
    void refresh();
    ModelState& model_;
    std::optional<std::filesystem::path> place_;
    QLineEdit* name_ = nullptr;
    QLineEdit* me_ = nullptr;
    QLabel* placeLabel_ = nullptr;
    QLabel* count_ = nullptr;
    QPushButton* share_ = nullptr;
};

}  // namespace k58
