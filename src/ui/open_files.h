#pragma once
// Files handed to the running application (by the desktop, a second launch or a drop): a
// LUT file becomes a look of the user's own, anything else opens in the library.
#include <vector>

#include <QUrl>

namespace k58 {

class AppModel;

// True for a ".cube" file, whatever the case of its extension.
bool isCubeFile(const QUrl& url);
// Each URL as the system's open request takes it.
void openURL(AppModel& model, const QUrl& url);
// The .cube files as new looks of the user's own; the look list follows.
void importCubes(AppModel& model, const std::vector<QUrl>& urls);

}  // namespace k58
