#pragma once
// The context menu of a control that can be pinned to the Quick section.
#include <string>

class QWidget;

namespace k58 {

class ModelState;

// "Add to Quick" or "Remove from Quick".
const char* quickMenuTitle(const ModelState& model, const std::string& key);
// Gives a widget the menu on a secondary click.
void addQuickMenu(QWidget* widget, ModelState& model, const std::string& key);

}  // namespace k58
