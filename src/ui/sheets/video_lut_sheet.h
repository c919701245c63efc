#pragma once
// "Export video LUTs": the footage, the format and the lattice size; the folder is asked for
// once the sheet has closed, and the model writes the files.
#include <QDialog>

#include <string>

class QComboBox;
class QLabel;
class QPushButton;

namespace k58 {

class ModelState;

class VideoLUTSheet : public QDialog {
    Q_OBJECT
public:
    explicit VideoLUTSheet(ModelState& model, QWidget* parent = nullptr);
    // The footage choice: "all" or a log profile's raw value.
    std::string input() const;
    void exportLUTs();

    QComboBox* footagePicker() const { return footage_; }
    QComboBox* formatPicker() const { return format_; }
    QComboBox* sizePicker() const { return size_; }
    QLabel* explanation() const { return explanation_; }
    QPushButton* chooseButton() const { return choose_; }

private:
    ModelState& model_;
    QLabel* explanation_;
    QComboBox* footage_;
    QComboBox* format_;
    QComboBox* size_;
    QPushButton* choose_;
};

}  // namespace k58
