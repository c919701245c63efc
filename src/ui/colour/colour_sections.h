#pragma once
// The contents of the Colour tab's sections: pins (tools, the pin list, the selected pin's
// inspector and the whole-edit controls), hue curves, palette and harmony, layer looks and
// the pointer to the snapshots. Each reads the model and writes through its operations.
#include <QWidget>

#include <optional>

#include "edit/color_edit.h"
#include "platform/uuid.h"

class QVBoxLayout;

namespace k58 {

class ModelState;
class HueCurveEditor;
class PinInspector;

class PinsSection : public QWidget {
    Q_OBJECT
public:
    explicit PinsSection(ModelState& model, QWidget* parent = nullptr);
    PinInspector* inspector() const { return inspector_; }

private:
    void followSelection();
    ModelState& model_;
    QVBoxLayout* inspectorSlot_;
    PinInspector* inspector_ = nullptr;
};

class CurvesSection : public QWidget {
    Q_OBJECT
public:
    explicit CurvesSection(ModelState& model, QWidget* parent = nullptr);
    HueCurveEditor* editor() const { return editor_; }

private:
    void followKind();
    ModelState& model_;
    QVBoxLayout* editorSlot_;
    HueCurveEditor* editor_ = nullptr;
};

class PaletteSection : public QWidget {
    Q_OBJECT
public:
    explicit PaletteSection(ModelState& model, QWidget* parent = nullptr);

private:
    ModelState& model_;
};

class LayersSection : public QWidget {
    Q_OBJECT
public:
    explicit LayersSection(ModelState& model, QWidget* parent = nullptr);

private:
    void rebuildCards();
    ModelState& model_;
    QVBoxLayout* cards_;
    std::vector<Uuid> shownIDs_;
    std::vector<std::string> shownLooks_;
};

// The pointer from the Colour tab to the snapshots at the foot of the Looks column.
class SnapshotsNote : public QWidget {
    Q_OBJECT
public:
    explicit SnapshotsNote(ModelState& model, QWidget* parent = nullptr);
};

}  // namespace k58
