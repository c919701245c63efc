#pragma once
// Where the Colour tab and the spread inspector place the colour volume: the view made for
// a model, small in a panel or large beside the photo. Places that show it leave it out
// when none is made.
class QWidget;

namespace k58 {

class ModelState;

QWidget* makeColourVolume(ModelState& model, bool large, QWidget* parent);

}  // namespace k58
