#pragma once
// The header's "Overlay" menu: the shoot overlay's kinds, the ghost's difference switch and
// the strengths, filled afresh each time it opens.
#include "ui/controls/glass_button.h"

namespace k58 {

class ModelState;

class OverlayMenuButton : public GlassButton {
    Q_OBJECT
public:
    explicit OverlayMenuButton(ModelState& model, QWidget* parent = nullptr);

private:
    ModelState& model_;
};

}  // namespace k58
