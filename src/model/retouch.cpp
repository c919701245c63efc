// Retouch spots on the app model: the tool's on and off, adding spots with a found source,
// resizing, removing and re-sourcing them.
#include "model/core_calls_edit_derived.h"
#include "model/core_calls_edit_settings.h"
#include "model/core_calls_has_photo.h"
#include "model/core_calls_photo_info.h"
#include "model/core_calls_photo_source.h"
#include "model/core_calls_view_mode.h"
#include "model/core_calls_photo_view.h"
#include "model/core_calls_tab.h"
#include "model/core_calls_workspace.h"
#include "model/edit_model.h"
#include "model/render_model.h"
#include "model/masks_model.h"

#include "engine/spot_retouch.h"
#include "engine/source_info.h"

#include <algorithm>

namespace k58 {

// Edits the retouch spots held in the photo's settings, with each change to a spot going through
// the edit model's apply. Spots are addressed by id and not by position, and the selected id is
// kept apart from the list, so lookups allow for an id that is no longer there. The tool's size
// and feather are percentages, while a spot stores fractions: size 5 is radius 0.05. Turning the
// tool on puts crop, brush, mask painting and compare away; turning it off clears the selections.
void MasksModel::toggleRetouch() {
    if (!core_calls::hasPhoto(m_)) return;
    core_calls::editModel(m_).commit();
    setRetouchMode(!retouchMode());
    if (retouchMode()) {
        // toggleCrop flips the state, so without this test it would open the crop tool when it was
        // closed.
        if (core_calls::cropMode(m_)) core_calls::renderModel(m_).toggleCrop();
        setBrushMode(false);
        setMaskPainting(false);
        core_calls::setCompare(m_, false);
        core_calls::setTab(m_, PanelTab::edit);
        // The section is added to a copy of the present set, so sections already open stay open.
        auto sections = core_calls::editSections(m_);
        sections.insert("retouch");
        core_calls::setEditSections(m_, std::move(sections));
    } else {
        setSelectedSpot(std::nullopt);
        setSelectedRemoval(std::nullopt);
        core_calls::setShowDust(m_, false);
    }
}

void MasksModel::addSpot(Point at, std::optional<Point> source) {
    if (!core_calls::proxy(m_)) return;
    const double r = retouchSize() / 100;
    RetouchSpot spot;
    spot.x = at.x;
    spot.y = at.y;
    spot.radius = r;
    spot.opacity = 1;
    if (retouchSoften()) {
        spot.heal = true;
        // Softening works on the spot's own place: source and target are the same point, and a
        // source passed in is not used.
        spot.sx = at.x;
        spot.sy = at.y;
        // Feather is at least 0.7 here: a setting of 40 gives 0.7, one of 85 gives 0.85.
        spot.feather = std::max(retouchFeather() / 100, 0.7);
        spot.soften = true;
    } else {
        // A given source wins. Otherwise the search gets every existing spot, all of which come
        // before the new one in the list.
        const Point from = source ? *source : findSourceAfter(*core_calls::proxy(m_), core_calls::settings(m_).spots, at.x, at.y, r);
        spot.heal = retouchHeal();
        spot.sx = from.x;
        spot.sy = from.y;
        spot.feather = retouchFeather() / 100;
    }
    core_calls::editModel(m_).apply([&spot](EditSettings& e) { e.spots.push_back(spot); });
    // The copy in the list has the same id as this local spot, so the selection finds it.
    setSelectedSpot(spot.id);
}

// Resizes the selected spot when it exists and the tool is in a mode that edits spots; otherwise
// only the size for the next spot changes.
void MasksModel::resizeSpot(double factor) {
    const auto& spots = core_calls::settings(m_).spots;
    const bool editsSpot = selectedSpot() && retouchMode() && !retouchRemove() &&
                           std::any_of(spots.begin(), spots.end(), [&](const RetouchSpot& s) { return s.id == *selectedSpot(); });
    if (!editsSpot) {
        setRetouchSize(std::clamp(retouchSize() * factor, 0.2, 20.0));
        return;
    }
    const Uuid id = *selectedSpot();
    core_calls::editModel(m_).apply([id, factor](EditSettings& e) {
        for (auto& s : e.spots)
            if (s.id == id) {
                // The same limits as the tool's 0.2 to 20 percent, written as fractions.
                s.radius = std::clamp(s.radius * factor, 0.002, 0.2);
                break;
            }
    });
    // Read back after the clamp, so the tool shows the real size: radius 0.15 doubled stops at
    // 0.2, and the size becomes 20.
    if (auto spot = selectedSpotValue()) setRetouchSize(100 * spot->radius);
}

void MasksModel::removeSpot(Uuid id) {
    core_calls::editModel(m_).apply([id](EditSettings& e) { std::erase_if(e.spots, [id](const RetouchSpot& s) { return s.id == id; }); });
    // Only removing the selected spot moves the selection, to the last spot left or to none.
    if (selectedSpot() == id) {
        const auto& spots = core_calls::settings(m_).spots;
        setSelectedSpot(spots.empty() ? std::nullopt : std::optional<Uuid>(spots.back().id));
    }
}

void MasksModel::refindSource(Uuid id) {
    if (!core_calls::proxy(m_)) return;
    const auto& spots = core_calls::settings(m_).spots;
    const auto it = std::find_if(spots.begin(), spots.end(), [id](const RetouchSpot& s) { return s.id == id; });
    if (it == spots.end()) return;
    // Only the spots earlier in the list are passed, matching what addSpot gives the search for a
    // new spot.
    const std::vector<RetouchSpot> before(spots.begin(), it);
    const Point found = findSourceAfter(*core_calls::proxy(m_), before, it->x, it->y, it->radius);
    const auto& now = core_calls::settings(m_).spots;
    // Looked for again after the search, so a spot that has gone causes no empty edit.
    if (std::none_of(now.begin(), now.end(), [id](const RetouchSpot& s) { return s.id == id; })) return;
    core_calls::editModel(m_).apply([id, found](EditSettings& e) {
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
    for (const auto& s : core_calls::settings(m_).spots)
        if (s.id == *selectedSpot()) return s;
    return std::nullopt;
}

// Converts a stored radius, a fraction of the photo's longer side, to view units. For 6000 by 4000
// pixels, radius 0.01 is 60 pixels; with a frame 6000 wide, a crop width of 0.5 and a view 1000
// wide, that gives 60 * 1000 / 3000 = 20. The divisor is kept at 1 or more, and without photo info
// the answer is 10.
double MasksModel::spotRadius(double radius, double viewWidth) const {
    if (!core_calls::info(m_)) return 10;
    const double L = std::max(core_calls::info(m_)->pixelSize.width, core_calls::info(m_)->pixelSize.height);
    return radius * L * viewWidth / std::max(core_calls::frameSize(m_).width * core_calls::settings(m_).crop.rect.size.width, 1.0);
}

}  // namespace k58
