#pragma once
// The editor of a Colour Shift layer: how far it turns hue, saturation and brightness, and a
// second pick on the photo for the colour its range follows.
#include <QWidget>

#include "ui/lab/lab_binding.h"

namespace k58 {

class GlassButton;

class ColourShiftEditor : public QWidget {
    Q_OBJECT
public:
    explicit ColourShiftEditor(LayerAccess layer, QWidget* parent = nullptr);
    const SliderSet& sliders() const { return sliders_; }  // Hue, Saturation, Brightness
    GlassButton* pickAgain() const { return pick_; }

private:
    LayerAccess layer_;
    SliderSet sliders_;
    GlassButton* pick_;
};

}  // namespace k58
