#pragma once
// The editor of an adjustment or snapshot layer: a row of tabs (Basics, Curve, Wheels, Mixer,
// and Calibration for adjustment layers) over the chosen tab's controls, and for a snapshot
// the look it was made with. The chosen tab, curve channel and mixer band are the
// inspector's state; every control reads and writes the layer through the Lab's model.
#include <QWidget>

#include <array>
#include <vector>

#include "ui/lab/lab_binding.h"

class QHBoxLayout;
class QLabel;
class QVBoxLayout;

namespace k58 {

class ModelState;
class ColourWheel;
class CurveEditor;
class GlassSegmented;

class AdjustmentEditor : public QWidget {
    Q_OBJECT
public:
    AdjustmentEditor(ModelState& model, LayerAccess layer, InspectorState& state, QWidget* parent = nullptr);
    void refresh();

    const std::vector<lab::InspectorTab>& tabs() const { return tabs_; }
    void selectTab(lab::InspectorTab tab);
    void selectChannel(CurveChannel channel);
    void selectBand(int band);

    GlassSegmented* tabRow() const { return tabRow_; }
    QLabel* snapshotLine() const { return snapshot_; }
    // The sliders of every tab (the mixer's of the band shown).
    const SliderSet& sliders() const { return sliders_; }
    const SliderSet& mixerSliders() const { return mixer_; }
    GlassSegmented* channelPicker() const { return channels_; }
    CurveEditor* curveEditor() const { return curve_; }
    const std::array<ColourWheel*, 3>& wheels() const { return wheels_; }
    QLabel* bandName() const { return bandName_; }
    QWidget* page(lab::InspectorTab tab) const;

private:
    QWidget* basicsPage(bool adjust);
    QWidget* curvePage();
    QWidget* wheelsPage();
    QWidget* mixerPage();
    QWidget* calibrationPage();
    void makeCurveEditor();
    void makeMixerSliders();

    ModelState& model_;
    LayerAccess layer_;
    InspectorState& state_;
    std::vector<lab::InspectorTab> tabs_;
    QLabel* snapshot_;
    GlassSegmented* tabRow_;
    std::array<QWidget*, 5> pageOf_{};
    SliderSet sliders_;
    SliderSet mixer_;
    GlassSegmented* channels_ = nullptr;
    QHBoxLayout* curveHolder_ = nullptr;
    CurveEditor* curve_ = nullptr;
    std::array<ColourWheel*, 3> wheels_{};
    std::vector<QWidget*> swatches_;
    QLabel* bandName_ = nullptr;
    QVBoxLayout* mixerHolder_ = nullptr;
    QWidget* mixerSliders_ = nullptr;
};

}  // namespace k58
