#pragma once
// The inspector of the Lab's selected layer: its kind, name and note, blend, strength (or the
// dial that sets it), the menu that links the strength to a dial, the editor of its kind and
// the range it acts in. It holds no copy of the layer: every control reads the layer by id
// from the Lab's model and writes one named step through it. Made afresh for each selected
// layer, so its own state (the adjustment editor's tab, curve channel and mixer band) starts
// over; it shows nothing once the layer has gone.
#include <QWidget>

#include "ui/lab/lab_binding.h"

class QLabel;
class QLineEdit;
class QMenu;
class QToolButton;

namespace k58 {

class ModelState;
class GlassButton;
class RangeEditor;
class ValueSlider;

class LayerInspector : public QWidget {
    Q_OBJECT
public:
    // The adjustment editor's tabs.
    using Tab = lab::InspectorTab;
    LayerInspector(ModelState& model, LookBuilder& builder, Uuid id, QWidget* parent = nullptr);
    const Uuid& id() const { return layer_.id(); }
    void refresh();

    InspectorState& state() { return state_; }
    QLineEdit* nameField() const { return name_; }
    QLabel* kindTitle() const { return kindTitle_; }
    QLabel* note() const { return note_; }
    QToolButton* blendButton() const { return blend_; }
    ValueSlider* strength() const { return strength_; }
    QLabel* linkedStrength() const { return linkedText_; }
    GlassButton* unlinkButton() const { return unlink_; }
    QToolButton* dialButton() const { return dials_; }
    QWidget* kindEditor() const { return kindEditor_; }
    RangeEditor* rangeEditor() const { return range_; }
    // The menus as they are now (each is filled as it opens).
    QMenu* blendMenu();
    QMenu* dialMenu();

private:
    ModelState& model_;
    LayerAccess layer_;
    InspectorState state_;
    QWidget* body_;
    QLineEdit* name_;
    QLabel* kindTitle_;
    QLabel* note_;
    QToolButton* blend_;
    SliderSet strengthSet_;
    ValueSlider* strength_;
    QWidget* linkedRow_;
    QLabel* linkedText_;
    GlassButton* unlink_;
    QToolButton* dials_;
    QWidget* kindEditor_ = nullptr;
    RangeEditor* range_;
};

}  // namespace k58
