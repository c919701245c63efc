#pragma once
// The small "Retailer preset" sheet: one retailer preset edited on a copy and handed back by
// Save or Delete; Cancel hands nothing back. It changes neither the list nor the file.
#include <functional>

#include "ui/controls/sheet.h"

#include "retail/retailer_spec.h"

namespace k58 {

// The text of a whole number typed in a size field; none when it is not one.
std::optional<int> specSizeFromText(const QString& text);

class RetailerSpecEditor : public Sheet {
    Q_OBJECT
public:
    RetailerSpecEditor(RetailerSpec spec, std::function<void(const RetailerSpec&)> onSave,
                       std::function<void(const RetailerSpec&)> onDelete, QWidget* parent = nullptr);

    const RetailerSpec& spec() const { return spec_; }
    // For the checks: the controls as the user reaches them.
    QLineEdit* widthField() const { return width_; }
    QLineEdit* heightField() const { return height_; }
    QCheckBox* transparentBox() const { return transparent_; }
    QCheckBox* whiteBox() const { return white_; }
    QCheckBox* shadowBox() const { return shadow_; }
    QComboBox* formatPicker() const { return format_; }
    QPushButton* saveButton() const { return save_; }
    QPushButton* deleteButton() const { return delete_; }
    QLabel* fillText() const { return fillText_; }
    QSlider* fillSlider() const { return fill_; }

private:
    void refresh();

    RetailerSpec spec_;
    std::function<void(const RetailerSpec&)> onSave_, onDelete_;
    QLineEdit* name_ = nullptr;
    QLineEdit* width_ = nullptr;
    QLineEdit* height_ = nullptr;
    QSlider* fill_ = nullptr;
    QLabel* fillText_ = nullptr;
    QComboBox* anchor_ = nullptr;
    QCheckBox* transparent_ = nullptr;
    QCheckBox* white_ = nullptr;
    QCheckBox* shadow_ = nullptr;
    QCheckBox* brighten_ = nullptr;
    QComboBox* format_ = nullptr;
    QComboBox* colour_ = nullptr;
    QLineEdit* naming_ = nullptr;
    QPushButton* save_ = nullptr;
    QPushButton* delete_ = nullptr;
};

}  // namespace k58
