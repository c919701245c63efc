#pragma once
// What the looks tab's sources (looks_tab.cpp, looks_tab_collection.cpp, looks_tab_tools.cpp)
// share: its captions. Only those sources include this.
#include "ui/controls/fonts.h"
#include "ui/controls/theme.h"

class QLabel;
class QString;
class QWidget;

namespace k58::looks_tab_parts {

// A caption in the eyebrow style whose colour follows the theme.
QLabel* eyebrow(const QString& s, QWidget* parent);
QLabel* textLooksTab(const QString& s, double size, FontWeight weight, ThemeColour colour, QWidget* parent);

}  // namespace k58::looks_tab_parts
