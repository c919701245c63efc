// Object removal on the app model: the retouch tool's removal painting, and regions added and
// deleted as undo steps of their own.
#include "model/model_state.h"
#include "model/edit_model.h"
#include "model/masks_model.h"

#include <QPointer>

#include <algorithm>

namespace k58 {

void MasksModel::startRemoving() {
    if (!m_.hasPhoto()) return;
    if (retouchMode()) {
        // The section is open already: bring it into view once the inspector has settled.
        QPointer<ModelState> self(&m_);
        m_.scheduler().after(Millis(150), [self] {
            if (self && self->masksModel().scrollInspectorTo) self->masksModel().scrollInspectorTo("retouch");
        });
    } else {
        toggleRetouch();
    }
    setRetouchRemove(true);
    setRetouchSoften(false);
    if (retouchSize() < 3) setRetouchSize(4);
    m_.showToast("Paint over what you'd like to remove");
}

void MasksModel::addRemoval(const std::vector<Point>& points, double radius) {
    if (points.empty()) return;
    RemoveRegion region;
    region.strokes.push_back({points, radius, false});
    const Uuid id = region.id;
    m_.editModel().apply([&region](EditSettings& e) { e.removals.push_back(std::move(region)); });
    setSelectedRemoval(id);
}

void MasksModel::deleteRemoval(Uuid id) {
    m_.editModel().apply([id](EditSettings& e) { std::erase_if(e.removals, [id](const RemoveRegion& r) { return r.id == id; }); });
    if (selectedRemoval() == id) setSelectedRemoval(std::nullopt);
}

}  // namespace k58
