/*
 * Sorts opened URLs by extension: a .cube file goes through importCubes into the look library, and
 * after a successful batch the model's looks are rebuilt from the library. Other URLs go to the
 * model, and library errors caught here end as toasts.
 */
#include "ui/open_files.h"

#include "looks/look_library.h"
#include "model/app_model.h"
#include "platform/error.h"

#include <QFileInfo>

namespace k58 {

// The suffix is the text after the last dot, so "warm.v2.CUBE" counts.
bool isCubeFile(const QUrl& url) { return QFileInfo(url.path()).suffix().toLower() == "cube"; }

void openURL(AppModel& model, const QUrl& url) {
    if (isCubeFile(url)) importCubes(model, {url});
    else model.open({url});
}

void importCubes(AppModel& model, const std::vector<QUrl>& urls) {
    std::vector<std::string> added;
    for (const QUrl& url : urls) {
        try {
            added.push_back(LookLibrary::importCube(url.toLocalFile().toStdString()).name);
        } catch (const QuillfernError& e) {
            model.showToast(e.message());
            return;
        }
    }
    // An empty list of URLs ends here, with no reload and no toast.
    if (added.empty()) return;
    try {
        auto looks = LookLibrary::builtIn();
        auto mine = LookLibrary::mine();
        looks.insert(looks.end(), mine.begin(), mine.end());
        model.setLooks(std::move(looks));
    } catch (const QuillfernError& e) {
        model.showToast(e.message());
        return;
    }
    model.showToast(added.size() == 1 ? "Added \u201C" + added[0] + "\u201D to My Looks."
                                      : "Added " + std::to_string(added.size()) + " looks to My Looks.");
}

}  // namespace k58
