// Retouch spots on the app model: the tool's on and off, adding spots with a found source,
// resizing, removing and re-sourcing them.
#include "model/app_model.h"

#include "engine/spot_retouch.h"

#include <algorithm>

namespace k58 {

void AppModel::toggleRetouch() {
    if (!hasPhoto()) return;
    commit();
    setRetouchMode(!retouchMode());
    if (retouchMode()) {
        if (cropMode()) toggleCrop();
        setBrushMode(false);
        setMaskPainting(false);
        setCompare(false);
        setTab(PanelTab::edit);
        auto sections = editSections();
        sections.insert("retouch");
        setEditSections(std::move(sections));
    } else {
        setSelectedSpot(std::nullopt);
        setSelectedRemoval(std::nullopt);
        setShowDust(false);
    }
}

void AppModel::addSpot(Point at, std::optional<Point> source) {
    if (!proxy()) return;
    const double r = retouchSize() / 100;
    RetouchSpot spot;
    spot.x = at.x;
    spot.y = at.y;
    spot.radius = r;
    spot.opacity = 1;
    if (retouchSoften()) {
        spot.heal = true;
        spot.sx = at.x;
        spot.sy = at.y;
        spot.feather = std::max(retouchFeather() / 100, 0.7);
        spot.soften = true;
    } else {
        const Point from = source ? *source : findSourceAfter(*proxy(), settings().spots, at.x, at.y, r);
        spot.heal = retouchHeal();
        spot.sx = from.x;
        spot.sy = from.y;
        spot.feather = retouchFeather() / 100;
    }
    apply([&spot](EditSettings& e) { e.spots.push_back(spot); });
    setSelectedSpot(spot.id);
}

void AppModel::resizeSpot(double factor) {
    const auto& spots = settings().spots;
    const bool editsSpot = selectedSpot() && retouchMode() && !retouchRemove() &&
                           std::any_of(spots.begin(), spots.end(), [&](const RetouchSpot& s) { return s.id == *selectedSpot(); });
    if (!editsSpot) {
        setRetouchSize(std::clamp(retouchSize() * factor, 0.2, 20.0));
        return;
    }
    const Uuid id = *selectedSpot();
    apply([id, factor](EditSettings& e) {
        for (auto& s : e.spots)
            if (s.id == id) {
                s.radius = std::clamp(s.radius * factor, 0.002, 0.2);
                break;
            }
    });
    if (auto spot = selectedSpotValue()) setRetouchSize(100 * spot->radius);
}

void AppModel::removeSpot(Uuid id) {
    apply([id](EditSettings& e) { std::erase_if(e.spots, [id](const RetouchSpot& s) { return s.id == id; }); });
    if (selectedSpot() == id) {
        const auto& spots = settings().spots;
        setSelectedSpot(spots.empty() ? std::nullopt : std::optional<Uuid>(spots.back().id));
    }
}

void AppModel::refindSource(Uuid id) {
    if (!proxy()) return;
    const auto& spots = settings().spots;
    const auto it = std::find_if(spots.begin(), spots.end(), [id](const RetouchSpot& s) { return s.id == id; });
    if (it == spots.end()) return;
    const std::vector<RetouchSpot> before(spots.begin(), it);
    const Point found = findSourceAfter(*proxy(), before, it->x, it->y, it->radius);
    const auto& now = settings().spots;
    if (std::none_of(now.begin(), now.end(), [id](const RetouchSpot& s) { return s.id == id; })) return;
    apply([id, found](EditSettings& e) {
        for (auto& s : e.spots)
            if (s.id == id) {
                s.sx = found.x;
                s.sy = found.y;
                break;
            }
    });
}

std::optional<RetouchSpot> AppModel::selectedSpotValue() const {
    if (!selectedSpot()) return std::nullopt;
    for (const auto& s : settings().spots)
        if (s.id == *selectedSpot()) return s;
    return std::nullopt;
}

double AppModel::spotRadius(double radius, double viewWidth) const {
    if (!info()) return 10;
    const double L = std::max(info()->pixelSize.width, info()->pixelSize.height);
    return radius * L * viewWidth / std::max(frameSize().width * settings().crop.rect.size.width, 1.0);
}

}  // namespace k58
