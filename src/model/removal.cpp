// Object removal on the app model: the retouch tool's removal painting, and regions added and
// deleted as undo steps of their own.
#include "model/core_calls_toast.h"
#include "model/core_calls_has_photo.h"
#include "model/core_services.h"
#include "model/model_handle.h"
#include "model/edit_model.h"
#include "model/masks_model.h"

#include <QPointer>

#include <algorithm>

namespace k58 {

void MasksModel::startRemoving() {
    if (!core_calls::hasPhoto(m_)) return;
    if (retouchMode()) {
        // The section is open already: bring it into view once the inspector has settled.
        ModelHandle self(m_);
        core_calls::scheduler(m_).after(Millis(150), [self] {
            if (self && core_calls::masksModel(*self).scrollInspectorTo) core_calls::masksModel(*self).scrollInspectorTo("retouch");
        });
    } else {
        toggleRetouch();
    }
    setRetouchRemove(true);
    setRetouchSoften(false);
    if (retouchSize() < 3) setRetouchSize(4);
    core_calls::showToast(m_, "Paint over what you'd like to remove");
}

void MasksModel::addRemoval(const std::vector<Point>& points, double radius) {
    if (points.empty()) return;
    RemoveRegion region;
    region.strokes.push_back({points, radius, false});
    const Uuid id = region.id;
    core_calls::editModel(m_).apply([&region](EditSettings& e) { e.removals.push_back(std::move(region)); });
    setSelectedRemoval(id);
}

void MasksModel::deleteRemoval(Uuid id) {
    core_calls::editModel(m_).apply([id](EditSettings& e) { std::erase_if(e.removals, [id](const RemoveRegion& r) { return r.id == id; }); });
    if (selectedRemoval() == id) setSelectedRemoval(std::nullopt);
}

}  // namespace k58
