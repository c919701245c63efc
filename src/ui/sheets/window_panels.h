#pragma once
// What the model asks of the window for importing and exporting: the export folder or file,
// the folder to watch, and showing written files in the desktop's file manager.
#include <filesystem>
#include <vector>

class QWidget;

namespace k58 {

class AppModel;

void installWindowPanels(AppModel& model, QWidget* window);

// Shows the files selected in the file manager (the freedesktop FileManager1 interface),
// else opens their folder. Nothing in a run with a private support folder (tests, demos).
void revealInFileManager(const std::vector<std::filesystem::path>& files);

}  // namespace k58
