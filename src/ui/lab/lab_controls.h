#pragma once
// The small controls the Lab's views share: compact glass buttons with a symbol drawn in the
// theme's colour, menu buttons drawn as their face alone, and bare scroll areas.
#include <QString>

class QScrollArea;
class QToolButton;
class QWidget;

namespace k58 {

class GlassButton;

// A compact glass button with a title (may be empty) and its help.
GlassButton* labButton(const QString& title, const QString& help, QWidget* parent);
// A compact glass button showing only a symbol, 34 wide.
GlassButton* symbolButton(const char* symbol, const QString& help, QWidget* parent);
// Gives a button its symbol, drawn in the theme's soft colour, and again when the theme
// changes; the same symbol again draws nothing.
void setButtonSymbol(GlassButton* button, const char* symbol);
// A menu button drawn as its face alone (no frame, no arrow), its text in the theme's colour
// and a soft fill under the pointer, following the theme.
void plainMenuButton(QToolButton* button);
// A scroll area without a frame or a ground of its own, scrolling only up and down.
QScrollArea* labScrollArea(QWidget* parent);

}  // namespace k58
