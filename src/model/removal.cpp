// Object removal on the app model: regions added and deleted as undo steps of their own.
#include "model/app_model.h"

#include <algorithm>

namespace k58 {

void AppModel::addRemoval(const std::vector<Point>& points, double radius) {
    if (points.empty()) return;
    RemoveRegion region;
    region.strokes.push_back({points, radius, false});
    const Uuid id = region.id;
    apply([&region](EditSettings& e) { e.removals.push_back(std::move(region)); });
    setSelectedRemoval(id);
}

void AppModel::deleteRemoval(Uuid id) {
    apply([id](EditSettings& e) { std::erase_if(e.removals, [id](const RemoveRegion& r) { return r.id == id; }); });
    if (selectedRemoval() == id) setSelectedRemoval(std::nullopt);
}

}  // namespace k58
