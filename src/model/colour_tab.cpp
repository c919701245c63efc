// The Colour tab as a whole: which colour edit it works on (the main grade or one mask
// layer's), its reset, skin evening, the scope, what changing tab does to it, and the hue
// curves, harmony and look layers of the grade.
#include "model/app_model.h"

#include "colour/color_stage.h"
#include "colour/pin_rules.h"

namespace k58 {

std::optional<int> AppModel::colourTargetIndex() const {
    if (!colourTarget()) return std::nullopt;
    const auto& masks = settings().masks;
    for (std::size_t i = 0; i < masks.size(); ++i)
        if (masks[i].id == *colourTarget()) return int(i);
    return std::nullopt;
}

const ColorEdit& AppModel::targetColour() const {
    if (auto i = colourTargetIndex()) return settings().masks[std::size_t(*i)].adjust.colour;
    return settings().colour;
}

void AppModel::setTargetColour(ColorEdit colour) {
    EditSettings s = settings();
    if (auto i = colourTargetIndex()) s.masks[std::size_t(*i)].adjust.colour = std::move(colour);
    else s.colour = std::move(colour);
    setSettings(std::move(s));
}

void AppModel::applyTarget(const std::function<void(ColorEdit&)>& change) {
    const auto index = colourTargetIndex();
    commit();
    EditSettings s = settings();
    change(index ? s.masks[std::size_t(*index)].adjust.colour : s.colour);
    setSettings(std::move(s));
    commit();
}

void AppModel::resetColour() {
    commit();
    setTargetColour(ColorEdit{});
    commit();
    setSoloPinID(std::nullopt);
    setSelectedPinID(std::nullopt);
    setShowRange(false);
}

void AppModel::setSkinEven(double amount) {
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
    ColorEdit c = targetColour();
    c.skinEven = amount;
    setTargetColour(std::move(c));
}

void AppModel::setScope(ScopeKind kind) {
    if (kind == scopeKind()) return;
    setScopeKind(kind);
    setScopeImage({});
    requestRender();
}

void AppModel::tabDidChange(PanelTab from) {
    const bool masksBefore = from == PanelTab::masks, masksNow = tab() == PanelTab::masks;
    if (showMaskOverlay() && masksBefore != masksNow) {
        requestRender();
        if (zoom() == ZoomMode::actual) requestZoomRender();
    }
    if (tab() == PanelTab::colour) {
        refreshCloud();
        refreshSnapshotThumbs();
        return;
    }
    if (volumeExpanded()) setVolumeExpanded(false);
    if (showRange()) setShowRange(false);
    setPreviewSettings(std::nullopt);
    setLassoMode(false);
    clearLasso();
    setHoverCloudIndex(std::nullopt);
    setHoverSampleIndex(std::nullopt);
}

// The Colour tab's state of the photo left behind; the new photo's snapshots are read by load.
void AppModel::resetColourState(const QUrl&) {
    setSelectedPinID(std::nullopt);
    setCloud(std::nullopt);
    setColorPalette({});
    setPaletteNow({});
    setVolumeImage({});
    setCloudInputKey(std::nullopt);
    setCloudInputImage(std::nullopt);
    setCloudPreKey(std::nullopt);
    setCloudPreCube(std::nullopt);
    setRangeCacheKey(std::nullopt);
    setRangeCacheData(nullptr);
    setShowRange(false);
    setMixing(std::nullopt);
    setMixBase(std::nullopt);
    setPreviewSettings(std::nullopt);
}

void AppModel::clearLasso() {
    if (!lassoIndices() && !lassoRange()) return;
    setLassoIndices(std::nullopt);
    setLassoRange(std::nullopt);
    requestRender();
}

void AppModel::setHueCurve(HueCurveKind kind, std::vector<Point> points) {
    ColorEdit c = targetColour();
    c.curves[kind] = std::move(points);
    setTargetColour(std::move(c));
}

void AppModel::updateHarmony(bool withCommit, const std::function<void(Harmony&)>& change) {
    Harmony h = settings().colour.harmony;
    const bool wasNone = h.scheme == HarmonyScheme::none;
    change(h);
    if (wasNone && h.scheme != HarmonyScheme::none)
        if (auto key = harmonyKeyHue(colorPalette())) h.keyHue = *key;
    h.shifts = harmonyShifts(colorPalette(), h.scheme, h.keyHue, h.protectSkin);
    if (withCommit) commit();
    EditSettings s = settings();
    s.colour.harmony = std::move(h);
    setSettings(std::move(s));
    if (withCommit) commit();
}

void AppModel::addLayer(const std::string& lookID) {
    commit();
    EditSettings s = settings();
    LUTLayer layer;
    layer.lookID = lookID;
    layer.amount = 50;
    s.colour.layers.push_back(std::move(layer));
    setSettings(std::move(s));
    commit();
}

void AppModel::removeLayer(const Uuid& id) {
    commit();
    EditSettings s = settings();
    std::erase_if(s.colour.layers, [&](const LUTLayer& l) { return l.id == id; });
    setSettings(std::move(s));
    commit();
}

}  // namespace k58
