// The Colour tab as a whole: which colour edit it works on (the main grade or one mask
// layer's), its reset, skin evening, the scope, what changing tab does to it, and the hue
// curves, harmony and look layers of the grade.
#include "model/core_calls_edit.h"
#include "model/core_calls_edit_settings.h"
#include "model/core_calls_zoom.h"
#include "model/core_calls_photo_view.h"
#include "model/core_calls_rendering.h"
#include "model/core_calls_tab.h"
#include "model/edit_model.h"
#include "model/render_model.h"
#include "model/colour_model.h"
#include "model/snapshots_calls.h"
#include "model/masks_calls.h"

#include "colour/color_stage.h"
#include "colour/pin_rules.h"

namespace k58 {

// The target is stored as a layer id, so its position is looked up afresh each time and stays
// right when masks are added, removed or moved. No target and an id that is no longer among the
// masks both give nullopt, which the callers here take as the main grade. With layers A, B, C and
// target C the result is 2.
std::optional<int> ColourModel::colourTargetIndex() const {
    if (!colourTarget()) return std::nullopt;
    const auto& masks = core_calls::settings(m_).masks;
    for (std::size_t i = 0; i < masks.size(); ++i)
        if (masks[i].id == *colourTarget()) return int(i);
    return std::nullopt;
}

const ColorEdit& ColourModel::targetColour() const {
    if (auto i = colourTargetIndex()) return core_calls::settings(m_).masks[std::size_t(*i)].adjust.colour;
    return core_calls::settings(m_).colour;
}

// Writes without a commit: resetColour puts commits round it, while setSkinEven and setHueCurve
// leave the step open for their caller to close.
void ColourModel::setTargetColour(ColorEdit colour) {
    EditSettings s = core_calls::settings(m_);
    if (auto i = colourTargetIndex()) s.masks[std::size_t(*i)].adjust.colour = std::move(colour);
    else s.colour = std::move(colour);
    core_calls::setSettings(m_, std::move(s));
}

// Brackets one change of the target's colours between two commits, so it stands apart from the
// edits before and after it. The callback works on a copy, and the model gets the result in one
// piece through setSettings.
void ColourModel::applyTarget(const std::function<void(ColorEdit&)>& change) {
    const auto index = colourTargetIndex();
    core_calls::editModel(m_).commit();
    EditSettings s = core_calls::settings(m_);
    change(index ? s.masks[std::size_t(*index)].adjust.colour : s.colour);
    core_calls::setSettings(m_, std::move(s));
    core_calls::editModel(m_).commit();
}

void ColourModel::resetColour() {
    core_calls::editModel(m_).commit();
    setTargetColour(ColorEdit{});
    core_calls::editModel(m_).commit();
    // The reset took the target's pins with it, so ids that may name one of them are cleared too.
    setSoloPinID(std::nullopt);
    setSelectedPinID(std::nullopt);
    setShowRange(false);
}

void ColourModel::setSkinEven(double amount) {
    // The skin is measured only when the amount leaves 0: going from 0 to 20 estimates hue and
    // chroma, going on from 20 to 40 keeps them. Without a cloud or an estimate the stored values
    // stay and the amount is still set.
    if (targetColour().skinEven == 0 && amount > 0 && cloud()) {
        if (auto skin = estimateSkin(cloud()->before)) {
            ColorEdit c = targetColour();
            c.skinHue = skin->first;
            setTargetColour(c);
            c = targetColour();
            c.skinChroma = skin->second;
            setTargetColour(c);
        }
    }
    // Read again, because the branch above may have written a new skin hue and chroma that an
    // older copy would overwrite.
    ColorEdit c = targetColour();
    c.skinEven = amount;
    setTargetColour(std::move(c));
}

void ColourModel::setScope(ScopeKind kind) {
    if (kind == core_calls::scopeKind(m_)) return;
    core_calls::setScopeKind(m_, kind);
    // Emptied first, so the former scope's picture does not stand under the new kind until the
    // render is done.
    core_calls::setScopeImage(m_, {});
    core_calls::renderModel(m_).requestRender();
}

void ColourModel::tabDidChange(PanelTab from) {
    // Must run after the tab has changed: from is the tab left, and the model already holds the
    // new one. The overlay calls for a render only on entering or leaving Masks.
    const bool masksBefore = from == PanelTab::masks, masksNow = core_calls::tab(m_) == PanelTab::masks;
    if (masks_calls::showMaskOverlay(m_) && masksBefore != masksNow) {
        core_calls::renderModel(m_).requestRender();
        if (core_calls::zoom(m_) == ZoomMode::actual) core_calls::renderModel(m_).requestZoomRender();
    }
    if (core_calls::tab(m_) == PanelTab::colour) {
        refreshCloud();
        snapshots_calls::refreshSnapshotThumbs(m_);
        return;
    }
    // Reached on any change that does not end on Colour, also between two other tabs, so each step
    // has to be harmless when there is nothing to undo.
    if (volumeExpanded()) setVolumeExpanded(false);
    if (showRange()) setShowRange(false);
    core_calls::setPreviewSettings(m_, std::nullopt);
    setLassoMode(false);
    clearLasso();
    setHoverCloudIndex(std::nullopt);
    setHoverSampleIndex(std::nullopt);
}

// The Colour tab's state of the photo left behind; the new photo's snapshots are read by load.
void ColourModel::resetColourState(const QUrl&) {
    setSelectedPinID(std::nullopt);
    setCloud(std::nullopt);
    setColorPalette({});
    setPaletteNow({});
    setVolumeImage({});
    setCloudInputKey(std::nullopt);
    setCloudInputImage(std::nullopt);
    setCloudPreKey(std::nullopt);
    setCloudPreCube(std::nullopt);
    core_calls::setRangeCacheData(m_, nullptr);
    setShowRange(false);
    snapshots_calls::dropMix(m_);
    core_calls::setPreviewSettings(m_, std::nullopt);
}

void ColourModel::clearLasso() {
    // Without a choice there is nothing to redraw, so callers such as tabDidChange can call this
    // freely without costing a render.
    if (!lassoIndices() && !lassoRange()) return;
    setLassoIndices(std::nullopt);
    setLassoRange(std::nullopt);
    core_calls::renderModel(m_).requestRender();
}

void ColourModel::setHueCurve(HueCurveKind kind, std::vector<Point> points) {
    ColorEdit c = targetColour();
    c.curves[kind] = std::move(points);
    setTargetColour(std::move(c));
}

// Works on the main grade's harmony even while a mask layer is the colour target. The shifts are
// worked out anew after the change, so any that the callback sets are overwritten.
void ColourModel::updateHarmony(bool withCommit, const std::function<void(Harmony&)>& change) {
    Harmony h = core_calls::settings(m_).colour.harmony;
    const bool wasNone = h.scheme == HarmonyScheme::none;
    change(h);
    // The key hue comes from the palette only when a scheme is first switched on; going from one
    // scheme to another keeps it. This must precede the shifts, which are computed from it.
    if (wasNone && h.scheme != HarmonyScheme::none)
        if (auto key = harmonyKeyHue(colorPalette())) h.keyHue = *key;
    h.shifts = harmonyShifts(colorPalette(), h.scheme, h.keyHue, h.protectSkin);
    if (withCommit) core_calls::editModel(m_).commit();
    EditSettings s = core_calls::settings(m_);
    s.colour.harmony = std::move(h);
    core_calls::setSettings(m_, std::move(s));
    if (withCommit) core_calls::editModel(m_).commit();
}

void ColourModel::addLayer(const std::string& lookID) {
    core_calls::editModel(m_).commit();
    EditSettings s = core_calls::settings(m_);
    LUTLayer layer;
    layer.lookID = lookID;
    layer.amount = 50;
    s.colour.layers.push_back(std::move(layer));
    core_calls::setSettings(m_, std::move(s));
    core_calls::editModel(m_).commit();
}

void ColourModel::removeLayer(const Uuid& id) {
    core_calls::editModel(m_).commit();
    EditSettings s = core_calls::settings(m_);
    // Matches the layer's id, not its look, as addLayer allows the same look more than once. An
    // unknown id removes nothing.
    std::erase_if(s.colour.layers, [&](const LUTLayer& l) { return l.id == id; });
    core_calls::setSettings(m_, std::move(s));
    core_calls::editModel(m_).commit();
}

ColourModel::ColourModel(ModelState& model) : m_(model) {}

ColourModel::~ColourModel() = default;

}  // namespace k58
