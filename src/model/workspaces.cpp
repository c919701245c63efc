#include "model/workspaces.h"

#include "model/core_calls_photos.h"
#include "model/core_calls_selection.h"
#include "model/core_calls_workspace.h"
#include "model/photos_model.h"
#include "model/library_model_calls.h"

#include "edit/edit_store.h"
#include "library/library_filter.h"

namespace k58 {

Workspace workspaceOf(const ModelState& m) { return library_model_calls::gridMode(m) ? Workspace::library : core_calls::panelMode(m); }

void setWorkspace(ModelState& m, Workspace w) {
    if (w == Workspace::library) {
        library_model_calls::setGridMode(m, true);
        return;
    }
    // Written only when it changes: in Shoot each write would start a second live check
    // that the panel-mode write below replaces at once.
    if (library_model_calls::gridMode(m)) library_model_calls::setGridMode(m, false);
    core_calls::setPanelMode(m, w);
}

std::vector<QUrl> actionTargets(const ModelState& m) {
    std::vector<QUrl> out;
    const bool several = core_calls::selection(m).size() >= 2;
    for (const PhotoItem& p : core_calls::photos(m))
        if (!several || core_calls::selection(m).count(p.url)) out.push_back(p.url);
    return out;
}

std::size_t actionTargetCount(const ModelState& m) {
    if (core_calls::selection(m).size() < 2) return core_calls::photos(m).size();
    // Each selected photo's places in the strip, found by its key.
    const VisiblePhotos& listed = core_calls::photosModel(m).visiblePhotos();
    std::size_t count = 0;
    for (const QUrl& url : core_calls::selection(m))
        listed.eachIndexOf(LibraryStore::key(url), [&](std::size_t i) { count += core_calls::photos(m)[i].url == url; });
    return count;
}

}  // namespace k58
