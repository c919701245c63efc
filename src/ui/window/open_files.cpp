#include "ui/window/open_files.h"

#include "model/looks_calls.h"
#include "model/photos_model.h"
#include "model/projects_model.h"
#include "platform/file_url.h"

#include <QFileInfo>

namespace k58 {

bool isCubeFile(const QUrl& url) { return QFileInfo(url.path()).suffix().toLower() == "cube"; }

void openURL(ModelState& model, const QUrl& url) {
    if (isCubeFile(url)) importCubes(model, {url});
    else if (isProjectURL(url)) core_calls::projectsModel(model).requestOpenProject(pathOfUrl(url));
    else core_calls::photosModel(model).open({url});
}

bool isProjectURL(const QUrl& url) {
    return url.isLocalFile() && ProjectsModel::isProjectFolder(pathOfUrl(url));
}

void importCubes(ModelState& model, const std::vector<QUrl>& urls) {
    std::vector<std::filesystem::path> files;
    for (const QUrl& url : urls) files.push_back(pathOfUrl(url));
    looks_calls::importCubes(model, files);
}

}  // namespace k58
