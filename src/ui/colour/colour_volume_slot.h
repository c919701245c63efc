#pragma once
// Where the Colour tab and the spread inspector place the colour volume: the view made for
// a model, small in a panel or large beside the photo; none while this build has no
// colour-volume view, and then the places that show it leave it out.
class QWidget;

namespace k58 {

class AppModel;

QWidget* makeColourVolume(AppModel& model, bool large, QWidget* parent);

}  // namespace k58
