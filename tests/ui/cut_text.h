#pragma once
// Finds the texts a window cuts: a button or label narrower than the text it holds asks for
// (Qt's size hint against the size it was given), a slider whose title is elided, a
// middle-elided name that is shortened, or a control that reaches past the widget holding it.
#include <string>
#include <vector>

class QWidget;

namespace k58::test {

// One line per cut text, naming the widget, its text and its width against the width needed.
// The open photo's file name may be shortened in the middle when `wholeName` is false (a name
// can be any length).
std::vector<std::string> cutTexts(QWidget* root, bool wholeName = true);

}  // namespace k58::test
