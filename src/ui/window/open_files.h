#pragma once
// Files handed to the running application (by the desktop, a second launch or a drop): a
// LUT file becomes a look of the user's own, a shared project's folder opens the project,
// anything else opens in the library.
#include <vector>

#include <QUrl>

namespace k58 {

class ModelState;

// True for a ".cube" file, whatever the case of its extension.
bool isCubeFile(const QUrl& url);
// True for the folder of a shared project (named "….k58project", or holding its project file).
bool isProjectURL(const QUrl& url);
// Each URL as the system's open request takes it.
void openURL(ModelState& model, const QUrl& url);
// The .cube files as new looks of the user's own; the look list follows.
void importCubes(ModelState& model, const std::vector<QUrl>& urls);

}  // namespace k58
