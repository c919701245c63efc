#pragma once
// The blend sheet: two looks, a mix between them previewed on the photo, and the mix saved
// to My Looks.
#include "ui/controls/sheet.h"
#include <QImage>

#include <optional>
#include <string>

#include "colour/look.h"

namespace k58 {

class ModelState;

// The edit a blend is previewed on: the photo's edit with neutral look controls, the film
// fields at their defaults, then the blend's own film preset.
EditSettings blendPreviewEdit(const EditSettings& photo, const Look& blended);
// The name field after a change: a typed name stays; an empty one, or one still holding
// " × ", becomes "A × B".
std::string blendDefaultName(const std::string& typed, const Look& a, const Look& b);

class BlendLooksSheet : public Sheet {
    Q_OBJECT
public:
    explicit BlendLooksSheet(ModelState& model, QWidget* parent = nullptr);

    const std::string& a() const { return a_; }
    const std::string& b() const { return b_; }
    double t() const { return t_; }
    std::string name() const;
    const std::optional<QImage>& preview() const { return preview_; }
    QPushButton* saveButton() const { return save_; }

    void setLooks(const std::string& a, const std::string& b);
    void setT(double t);
    void setName(const std::string& name);
    void save();

private:
    void refresh();
    void refreshControls();
    std::optional<Look> find(const std::string& id) const;

    ModelState& model_;
    std::string a_, b_;
    double t_ = 0.5;
    std::optional<QImage> preview_;

    QComboBox* pickA_;
    QComboBox* pickB_;
    QLabel* nameA_;
    QLabel* nameB_;
    QSlider* slider_;
    QLabel* picture_;
    QLineEdit* name_;
    QPushButton* save_;
};

}  // namespace k58
