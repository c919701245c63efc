#pragma once
// "Match a reference photo…": the panel that picks the photo whose colour the open photo
// should take on, then the model's match.
class QWidget;

namespace k58 {

class AppModel;

inline constexpr const char* referenceMatchMessage =
    "Choose a photo whose colour you'd like to match. The match is made of pins and a curve you can keep editing.";

// Runs the panel modally; a chosen photo starts the match, a cancelled panel does nothing.
void matchReferencePhoto(AppModel& model, QWidget* parent);

}  // namespace k58
