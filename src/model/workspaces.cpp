#include "model/workspaces.h"

#include "model/model_state.h"
#include "model/photos_model.h"
#include "model/library_model_calls.h"

#include "edit/edit_store.h"
#include "library/library_filter.h"

namespace k58 {

Workspace workspaceOf(const ModelState& m) { return library_model_calls::gridMode(m) ? Workspace::library : m.panelMode(); }

void setWorkspace(ModelState& m, Workspace w) {
    if (w == Workspace::library) {
        library_model_calls::setGridMode(m, true);
        return;
    }
    // Written only when it changes: in Shoot each write would start a second live check
    // that the panel-mode write below replaces at once.
    if (library_model_calls::gridMode(m)) library_model_calls::setGridMode(m, false);
    m.setPanelMode(w);
}

std::vector<QUrl> actionTargets(const ModelState& m) {
    std::vector<QUrl> out;
    const bool several = m.selection().size() >= 2;
    for (const PhotoItem& p : m.photos())
        if (!several || m.selection().count(p.url)) out.push_back(p.url);
    return out;
}

std::size_t actionTargetCount(const ModelState& m) {
    if (m.selection().size() < 2) return m.photos().size();
    // Each selected photo's places in the strip, found by its key.
    const VisiblePhotos& listed = m.photosModel().visiblePhotos();
    std::size_t count = 0;
    for (const QUrl& url : m.selection())
        listed.eachIndexOf(LibraryStore::key(url), [&](std::size_t i) { count += m.photos()[i].url == url; });
    return count;
}

}  // namespace k58
