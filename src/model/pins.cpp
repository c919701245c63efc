// Colour pins of the Colour tab's target edit: placing them on the photo, a cloud sample, a
// palette family or a colour; changing them within their limits; drags and arrow-key nudges
// with the pin tools; removing them; and the arrow keys as a whole.
#include "model/core_calls.h"
#include "model/core_calls_edit_settings.h"
#include "model/core_calls_internal.h"
#include "model/core_calls_view_mode.h"
#include "model/core_calls_tab.h"
#include "model/edit_model.h"
#include "model/photos_model.h"
#include "model/render_model.h"
#include "model/masks_calls.h"
#include "model/colour_model.h"
#include "model/looks_calls.h"
#include "model/library_model_calls.h"

#include "colour/color_pipeline.h"
#include "colour/color_stage.h"
#include "colour/pin_rules.h"

#include <cmath>
#include <limits>

namespace k58 {

// Runs an encoded P3 colour through the grade built from the current render settings to get a
// pin's Lab value. Palette families take part only while colorUnity is above zero and a palette
// exists; otherwise the pipeline gets a null pointer.
Vec3 ColourModel::pinLab(const Vec3& p3Encoded) const {
    const EditSettings rs = core_calls::renderModel(m_).renderSettings();
    const auto lookValue = core_calls::look(m_, rs.lookID);
    const Palette* families = rs.colorUnity > 0 && core_calls::palette(m_) ? &*core_calls::palette(m_) : nullptr;
    ColorPipeline pipeline(rs, lookValue ? &*lookValue : nullptr, LUTDomain::displayP3, false, true, families);
    // A mask layer's colour edit works on the colour the whole main grade leaves.
    if (colourTarget()) return ColorCloud::lab(pipeline.apply(p3Encoded, ColourPart::all));
    return pipeline.prePinLab(p3Encoded);
}

// Selects a pin already within pinReuseDistance of lab instead of stacking a second one there;
// spot is then ignored. The id returned is that of the selected pin, whether it was found or
// added.
Uuid ColourModel::addPin(const Vec3& lab, std::optional<Point> spot) {
    if (auto i = reusablePin(targetColour().pins, lab, pinReuseDistance)) {
        Uuid id = targetColour().pins[*i].id;
        setSelectedPinID(id);
        return id;
    }
    ColorPin pin = pinAtLab(lab, spot);
    const Uuid id = pin.id;
    applyTarget([&](ColorEdit& c) { c.pins.push_back(pin); });
    setSelectedPinID(id);
    return id;
}

// Adds nothing when there is no cloud or it has no input colour around the point. The colour is
// looked up with the picture point, but the pin stores the matching source point.
std::optional<Uuid> ColourModel::addPinAtPicture(Point picture) {
    if (!cloud()) return std::nullopt;
    auto input = cloud()->inputAround(picture);
    if (!input) return std::nullopt;
    return addPin(pinLab(*input), masks_calls::sourcePoint(m_, picture));
}

std::optional<Uuid> ColourModel::addPinFromSample(int index) {
    if (!cloud() || index < 0 || std::size_t(index) >= cloud()->input.size()) return std::nullopt;
    const Vec3 input = cloud()->input[std::size_t(index)];
    const Point at = cloud()->point(index);
    return addPin(pinLab(input), masks_calls::sourcePoint(m_, at));
}

void ColourModel::addPinFromPalette(int index) {
    if (index < 0 || std::size_t(index) >= colorPalette().size()) return;
    const PaletteColor family = colorPalette()[std::size_t(index)];
    // Where pins act: the family as the target's curves, harmony and skin evening leave it.
    Vec3 lab = family.lab;
    // When make returns no stage, lab stays the family's own value.
    if (auto stage = ColorStage::make(targetColour())) lab = stage->apply(family.lab, false);
    ColorPin pin = pinAtLab(lab, std::nullopt);
    const PinWidths widths = widthsFromSpread(family.spread);
    pin.hueWidth = widths.hue;
    pin.chromaWidth = widths.chroma;
    pin.lightWidth = widths.light;
    if (cloud() && !cloud()->before.empty()) {
        std::size_t best = 0;
        double bestDistance = std::numeric_limits<double>::infinity();
        const auto& before = cloud()->before;
        for (std::size_t i = 0; i < before.size(); ++i) {
            // Samples are compared with family.lab, not with lab, which the stage may have moved.
            // Squared distances are enough for ranking, and the strict less-than below keeps the
            // first of equal samples.
            const double d = std::pow(before[i][0] - family.lab[0], 2) + std::pow(before[i][1] - family.lab[1], 2) +
                             std::pow(before[i][2] - family.lab[2], 2);
            if (d < bestDistance) bestDistance = d, best = i;
        }
        pin.spot = masks_calls::sourcePoint(m_, cloud()->point(int(best)));
    }
    // A pin close enough is selected as it stands; the widths and spot worked out above are then
    // dropped.
    if (auto i = reusablePin(targetColour().pins, lab, paletteReuseDistance)) {
        setSelectedPinID(targetColour().pins[*i].id);
        return;
    }
    const Uuid id = pin.id;
    applyTarget([&](ColorEdit& c) { c.pins.push_back(pin); });
    setSelectedPinID(id);
}

// Runs change on a copy and clamps the result before storing it, so drags and nudges need not
// check the limits themselves. An id not among the target's pins stores nothing.
void ColourModel::updatePin(const Uuid& id, const std::function<void(ColorPin&)>& change) {
    ColorEdit c = targetColour();
    for (ColorPin& pin : c.pins) {
        if (pin.id != id) continue;
        ColorPin changed = pin;
        change(changed);
        clampPinMoves(changed);
        pin = std::move(changed);
        // This moves c away while the loop is still running over c.pins, so the return has to
        // follow at once.
        setTargetColour(std::move(c));
        return;
    }
}

void ColourModel::dragPin(const Uuid& id, const ColorPin& from, double dx, double dy) {
    const PinTool tool = pinTool();
    updatePin(id, [&](ColorPin& p) { p = draggedPin(p, from, tool, dx, dy); });
}

void ColourModel::nudgePin(int dx, int dy, bool big) {
    if (!selectedPinID()) return;
    const PinTool tool = pinTool();
    updatePin(*selectedPinID(), [&](ColorPin& p) { p = nudgedPin(p, tool, dx, dy, big); });
}

void ColourModel::deletePin(const std::optional<Uuid>& given) {
    // Held as a copy because the selection may change below, and the solo check must still compare
    // with the removed pin.
    const std::optional<Uuid> id = given ? given : selectedPinID();
    if (!id) return;
    applyTarget([&](ColorEdit& c) { std::erase_if(c.pins, [&](const ColorPin& p) { return p.id == *id; }); });
    if (selectedPinID() == id) {
        // Read after the removal, so the selection passes to the last pin left, or to none.
        const auto& left = targetColour().pins;
        setSelectedPinID(left.empty() ? std::nullopt : std::optional<Uuid>(left.back().id));
    }
    if (soloPinID() == id) setSoloPinID(std::nullopt);
    if (!selectedPinID()) setShowRange(false);
}

void ColourModel::arrowKey(int dx, int dy, bool big) {
    if (core_calls::cropMode(m_)) {
        // Each press moves the crop box inside the frame as one undo step.
        const double step = big ? 0.02 : 0.004;
        core_calls::editModel(m_).commit();
        EditSettings s = core_calls::settings(m_);
        Rect& r = s.crop.rect;
        // The frame spans 0 to 1, so the origin stops at 1 minus the box size. With width 0.8 and
        // origin 0.19, a big step of dx 1 gives 0.21 and is held at 0.2.
        r.origin.x = std::min(std::max(r.origin.x + dx * step, 0.0), 1 - r.size.width);
        r.origin.y = std::min(std::max(r.origin.y - dy * step, 0.0), 1 - r.size.height);
        core_calls::setSettings(m_, std::move(s));
        core_calls::editModel(m_).commit();
        return;
    }
    if (core_calls::tab(m_) == PanelTab::colour && selectedPinID()) {
        nudgePin(dx, dy, big);
        return;
    }
    if (big) return;
    // In the grid a vertical press moves by a whole row: with 5 columns, dy of -1 steps 5 photos
    // forward. The max makes a column count of 0 still move one photo.
    if (library_model_calls::gridMode(m_)) core_calls::photosModel(m_).stepPhoto(dx != 0 ? dx : -dy * std::max(library_model_calls::gridColumns(m_), 1));
    else if (dx != 0) core_calls::photosModel(m_).stepPhoto(dx);
    else if (dy != 0) looks_calls::stepLook(m_, -dy);
}

}  // namespace k58
