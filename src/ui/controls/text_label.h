#pragma once
// The labels every view makes: a text shown as it stands (never taken for rich text), in the
// interface's type, and a label's text colour.
#include <QString>

#include "ui/controls/control_maths.h"

class QColor;
class QLabel;
class QWidget;

namespace k58 {

// A label showing `text` as plain text, in the widget's own font.
QLabel* plainLabel(const QString& text, QWidget* parent);
// The same at a size and weight of the interface's type.
QLabel* plainLabel(const QString& text, double size, FontWeight weight, QWidget* parent);
// Plain text in the secondary colour at the given size, wrapping.
QLabel* caption(const QString& text, double size, QWidget* parent);
// Makes a widget's text (its palette's window text) one colour.
void setTextColour(QWidget* widget, const QColor& colour);
// Makes a label's text the secondary colour.
void makeSecondary(QWidget* widget);

}  // namespace k58
