#include "model/workspaces.h"

#include "model/model_state.h"

namespace k58 {

Workspace workspaceOf(const ModelState& m) { return m.gridMode() ? Workspace::library : m.panelMode(); }

void setWorkspace(ModelState& m, Workspace w) {
    if (w == Workspace::library) {
        m.setGridMode(true);
        return;
    }
    // Written only when it changes: in Shoot each write would start a second live check
    // that the panel-mode write below replaces at once.
    if (m.gridMode()) m.setGridMode(false);
    m.setPanelMode(w);
}

std::vector<QUrl> actionTargets(const ModelState& m) {
    std::vector<QUrl> out;
    const bool several = m.selection().size() >= 2;
    for (const PhotoItem& p : m.photos())
        if (!several || m.selection().count(p.url)) out.push_back(p.url);
    return out;
}

}  // namespace k58
