// Retouch spots on the app model: the tool's on and off, adding spots with a found source,
// resizing, removing and re-sourcing them.
#include "model/model_state.h"
#include "model/edit_model.h"
#include "model/render_model.h"
#include "model/masks_model.h"

#include "engine/spot_retouch.h"

#include <algorithm>

namespace k58 {

void MasksModel::toggleRetouch() {
    if (!m_.hasPhoto()) return;
    m_.editModel().commit();
    setRetouchMode(!retouchMode());
    if (retouchMode()) {
        if (m_.cropMode()) m_.renderModel().toggleCrop();
        setBrushMode(false);
        setMaskPainting(false);
        m_.setCompare(false);
        m_.setTab(PanelTab::edit);
        auto sections = m_.editSections();
        sections.insert("retouch");
        m_.setEditSections(std::move(sections));
    } else {
        setSelectedSpot(std::nullopt);
        setSelectedRemoval(std::nullopt);
        m_.setShowDust(false);
    }
}

void MasksModel::addSpot(Point at, std::optional<Point> source) {
    if (!m_.proxy()) return;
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
        const Point from = source ? *source : findSourceAfter(*m_.proxy(), m_.settings().spots, at.x, at.y, r);
        spot.heal = retouchHeal();
        spot.sx = from.x;
        spot.sy = from.y;
        spot.feather = retouchFeather() / 100;
    }
    m_.editModel().apply([&spot](EditSettings& e) { e.spots.push_back(spot); });
    setSelectedSpot(spot.id);
}

void MasksModel::resizeSpot(double factor) {
    const auto& spots = m_.settings().spots;
    const bool editsSpot = selectedSpot() && retouchMode() && !retouchRemove() &&
                           std::any_of(spots.begin(), spots.end(), [&](const RetouchSpot& s) { return s.id == *selectedSpot(); });
    if (!editsSpot) {
        setRetouchSize(std::clamp(retouchSize() * factor, 0.2, 20.0));
        return;
    }
    const Uuid id = *selectedSpot();
    m_.editModel().apply([id, factor](EditSettings& e) {
        for (auto& s : e.spots)
            if (s.id == id) {
                s.radius = std::clamp(s.radius * factor, 0.002, 0.2);
                break;
            }
    });
    if (auto spot = selectedSpotValue()) setRetouchSize(100 * spot->radius);
}

void MasksModel::removeSpot(Uuid id) {
    m_.editModel().apply([id](EditSettings& e) { std::erase_if(e.spots, [id](const RetouchSpot& s) { return s.id == id; }); });
    if (selectedSpot() == id) {
        const auto& spots = m_.settings().spots;
        setSelectedSpot(spots.empty() ? std::nullopt : std::optional<Uuid>(spots.back().id));
    }
}

void MasksModel::refindSource(Uuid id) {
    if (!m_.proxy()) return;
    const auto& spots = m_.settings().spots;
    const auto it = std::find_if(spots.begin(), spots.end(), [id](const RetouchSpot& s) { return s.id == id; });
    if (it == spots.end()) return;
    const std::vector<RetouchSpot> before(spots.begin(), it);
    const Point found = findSourceAfter(*m_.proxy(), before, it->x, it->y, it->radius);
    const auto& now = m_.settings().spots;
    if (std::none_of(now.begin(), now.end(), [id](const RetouchSpot& s) { return s.id == id; })) return;
    m_.editModel().apply([id, found](EditSettings& e) {
        for (auto& s : e.spots)
            if (s.id == id) {
                s.sx = found.x;
                s.sy = found.y;
                break;
            }
    });
}

std::optional<RetouchSpot> MasksModel::selectedSpotValue() const {
    if (!selectedSpot()) return std::nullopt;
    for (const auto& s : m_.settings().spots)
        if (s.id == *selectedSpot()) return s;
    return std::nullopt;
}

double MasksModel::spotRadius(double radius, double viewWidth) const {
    if (!m_.info()) return 10;
    const double L = std::max(m_.info()->pixelSize.width, m_.info()->pixelSize.height);
    return radius * L * viewWidth / std::max(m_.frameSize().width * m_.settings().crop.rect.size.width, 1.0);
}

}  // namespace k58
