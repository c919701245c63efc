// The Colour tab as a whole: which colour edit it works on (the main grade or one mask
// layer's), its reset, skin evening, the scope, what changing tab does to it, and the hue
// curves, harmony and look layers of the grade.
#include "model/model_state.h"
#include "model/edit_model.h"
#include "model/render_model.h"
#include "model/colour_model.h"
#include "model/snapshots_model.h"
#include "model/masks_calls.h"

#include "colour/color_stage.h"
#include "colour/pin_rules.h"

namespace k58 {

std::optional<int> ColourModel::colourTargetIndex() const {
    if (!colourTarget()) return std::nullopt;
    const auto& masks = m_.settings().masks;
    for (std::size_t i = 0; i < masks.size(); ++i)
        if (masks[i].id == *colourTarget()) return int(i);
    return std::nullopt;
}

const ColorEdit& ColourModel::targetColour() const {
    if (auto i = colourTargetIndex()) return m_.settings().masks[std::size_t(*i)].adjust.colour;
    return m_.settings().colour;
}

void ColourModel::setTargetColour(ColorEdit colour) {
    EditSettings s = m_.settings();
    if (auto i = colourTargetIndex()) s.masks[std::size_t(*i)].adjust.colour = std::move(colour);
    else s.colour = std::move(colour);
    m_.setSettings(std::move(s));
}

void ColourModel::applyTarget(const std::function<void(ColorEdit&)>& change) {
    const auto index = colourTargetIndex();
    m_.editModel().commit();
    EditSettings s = m_.settings();
    change(index ? s.masks[std::size_t(*index)].adjust.colour : s.colour);
    m_.setSettings(std::move(s));
    m_.editModel().commit();
}

void ColourModel::resetColour() {
    m_.editModel().commit();
    setTargetColour(ColorEdit{});
    m_.editModel().commit();
    setSoloPinID(std::nullopt);
    setSelectedPinID(std::nullopt);
    setShowRange(false);
}

void ColourModel::setSkinEven(double amount) {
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

void ColourModel::setScope(ScopeKind kind) {
    if (kind == m_.scopeKind()) return;
    m_.setScopeKind(kind);
    m_.setScopeImage({});
    m_.renderModel().requestRender();
}

void ColourModel::tabDidChange(PanelTab from) {
    const bool masksBefore = from == PanelTab::masks, masksNow = m_.tab() == PanelTab::masks;
    if (masks_calls::showMaskOverlay(m_) && masksBefore != masksNow) {
        m_.renderModel().requestRender();
        if (m_.zoom() == ZoomMode::actual) m_.renderModel().requestZoomRender();
    }
    if (m_.tab() == PanelTab::colour) {
        refreshCloud();
        m_.snapshotsModel().refreshSnapshotThumbs();
        return;
    }
    if (volumeExpanded()) setVolumeExpanded(false);
    if (showRange()) setShowRange(false);
    m_.setPreviewSettings(std::nullopt);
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
    m_.setRangeCacheData(nullptr);
    setShowRange(false);
    m_.snapshotsModel().setMixing(std::nullopt);
    m_.snapshotsModel().setMixBase(std::nullopt);
    m_.setPreviewSettings(std::nullopt);
}

void ColourModel::clearLasso() {
    if (!lassoIndices() && !lassoRange()) return;
    setLassoIndices(std::nullopt);
    setLassoRange(std::nullopt);
    m_.renderModel().requestRender();
}

void ColourModel::setHueCurve(HueCurveKind kind, std::vector<Point> points) {
    ColorEdit c = targetColour();
    c.curves[kind] = std::move(points);
    setTargetColour(std::move(c));
}

void ColourModel::updateHarmony(bool withCommit, const std::function<void(Harmony&)>& change) {
    Harmony h = m_.settings().colour.harmony;
    const bool wasNone = h.scheme == HarmonyScheme::none;
    change(h);
    if (wasNone && h.scheme != HarmonyScheme::none)
        if (auto key = harmonyKeyHue(colorPalette())) h.keyHue = *key;
    h.shifts = harmonyShifts(colorPalette(), h.scheme, h.keyHue, h.protectSkin);
    if (withCommit) m_.editModel().commit();
    EditSettings s = m_.settings();
    s.colour.harmony = std::move(h);
    m_.setSettings(std::move(s));
    if (withCommit) m_.editModel().commit();
}

void ColourModel::addLayer(const std::string& lookID) {
    m_.editModel().commit();
    EditSettings s = m_.settings();
    LUTLayer layer;
    layer.lookID = lookID;
    layer.amount = 50;
    s.colour.layers.push_back(std::move(layer));
    m_.setSettings(std::move(s));
    m_.editModel().commit();
}

void ColourModel::removeLayer(const Uuid& id) {
    m_.editModel().commit();
    EditSettings s = m_.settings();
    std::erase_if(s.colour.layers, [&](const LUTLayer& l) { return l.id == id; });
    m_.setSettings(std::move(s));
    m_.editModel().commit();
}

ColourModel::ColourModel(ModelState& model) : m_(model) {}

ColourModel::~ColourModel() = default;

}  // namespace k58
