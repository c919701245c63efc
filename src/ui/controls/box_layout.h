#pragma once
// A box layout over its widget with its margins and spacing, as most panels and rows open.
#include <QMargins>

class QHBoxLayout;
class QVBoxLayout;
class QWidget;

namespace k58 {

// A column laid over `parent` (none: one to add to another layout).
QVBoxLayout* columnLayout(QWidget* parent, const QMargins& margins, int spacing);
// A row laid over `parent` (none: one to add to another layout).
QHBoxLayout* rowLayout(QWidget* parent, const QMargins& margins, int spacing);

}  // namespace k58
