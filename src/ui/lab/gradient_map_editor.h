#pragma once
// The editor of a Gradient Map layer: a preview of the gradient, a colour well per stop from
// shadows to highlights, and the button that adds or removes the middle colour.
#include <QWidget>

#include <vector>

#include "ui/lab/lab_binding.h"

class QHBoxLayout;

namespace k58 {

class ColourWell;
class GlassButton;

class GradientMapEditor : public QWidget {
    Q_OBJECT
public:
    explicit GradientMapEditor(LayerAccess layer, QWidget* parent = nullptr);
    void refresh();
    const std::vector<ColourWell*>& wells() const { return wells_; }
    GlassButton* middleButton() const { return middle_; }
    QWidget* preview() const { return preview_; }

private:
    std::vector<std::vector<double>> gradient() const;
    LayerAccess layer_;
    QWidget* preview_;
    QHBoxLayout* wellRow_;
    std::vector<ColourWell*> wells_;
    GlassButton* middle_;
};

}  // namespace k58
