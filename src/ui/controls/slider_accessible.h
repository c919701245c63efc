#pragma once
// The value slider as one accessible element: labelled with its title, valued with the text
// it shows, and adjustable (increase and decrease move it 2 % of its span, like a nudge).
class QAccessibleInterface;
class QObject;
class QString;

namespace k58 {

// The accessibility factory for value sliders; installed once, by the first slider made.
QAccessibleInterface* sliderAccessible(const QString& className, QObject* object);
void installSliderAccessible();

}  // namespace k58
