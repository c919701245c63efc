#pragma once
// The caption over the small colour volume: "Colour space · 3D" and the button that moves
// the volume beside the photo and back.
#include <QWidget>

namespace k58 {

class ModelState;

class ColourSpaceCaption : public QWidget {
    Q_OBJECT
public:
    explicit ColourSpaceCaption(ModelState& model, QWidget* parent = nullptr);
};

}  // namespace k58
