#pragma once
// The editor of a Look layer: the look it applies, chosen from the application's looks by
// group; choosing one gives the layer the look's name as well.
#include <QWidget>

#include "ui/lab/lab_binding.h"

class QMenu;
class QToolButton;

namespace k58 {

class ModelState;

class LookPicker : public QWidget {
    Q_OBJECT
public:
    LookPicker(ModelState& model, LayerAccess layer, QWidget* parent = nullptr);
    void refresh();
    QToolButton* button() const { return button_; }
    // Fills the menu from the look list as it is now (done each time it opens).
    QMenu* menu();
    // One step "Look".
    void choose(const Look& look);

private:
    ModelState& model_;
    LayerAccess layer_;
    QToolButton* button_;
};

}  // namespace k58
