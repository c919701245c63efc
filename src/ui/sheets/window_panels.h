#pragma once
// What the model asks of the window for importing and exporting: the export folder or file,
// and the folder to watch.
#include <filesystem>
#include <vector>

class QWidget;

namespace k58 {

class ModelState;

void installWindowPanels(ModelState& model, QWidget* window);

}  // namespace k58
