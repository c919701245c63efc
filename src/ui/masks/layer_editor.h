#pragma once
// The editor of one mask layer under the Masks tab's list: its name and the red-overlay
// switch, then the sections Mask (the parts as chips, the add menu, the selected part's
// editor, feather, grow/shrink, snapping and opacity), Light, Colour, Detail and Curve. It
// keeps no edit state: every control reads the edit and writes through the model's layer and
// part updates; which sections are open is the model's set of open sections.
#include <QWidget>

#include <optional>
#include <vector>

#include "edit/mask_layer.h"
#include "ui/controls/card.h"
#include "ui/masks/mask_symbols.h"

class QLineEdit;
class QMenu;

namespace k58 {

class ModelState;
class PartEditor;

class LayerEditor : public Card {
    Q_OBJECT
public:
    LayerEditor(ModelState& model, const MaskLayer& layer, QWidget* parent = nullptr);
    const MaskLayer& layer() const { return layer_; }
    QLineEdit* nameField() const { return name_; }
    // The editor of the selected part, when it is one of this layer's.
    PartEditor* partEditor() const { return partEditor_; }
    // The add menu as it would open now (a submenu per kind offered).
    QMenu* addMenu();

private:
    QWidget* partsList(QWidget* parent);
    void refreshPartEditor();

    ModelState& model_;
    MaskLayer layer_;
    QLineEdit* name_ = nullptr;
    QWidget* partHolder_ = nullptr;
    PartEditor* partEditor_ = nullptr;
    QMenu* addMenu_ = nullptr;
    // What the part editor was built from; a change builds it again.
    // (A brush dab changes the strokes, not the key: the editor stays while painting.)
    struct PartKey {
        std::optional<Uuid> part;
        MaskPart::Kind kind = MaskPart::Kind::subject;
        bool hasStrokes = false;
        std::vector<int> instances;
        double l = 0, c = 0, h = 0;
        std::size_t found = 0;
        bool subjectLoading = false, subject = false, peopleLoading = false, people = false, skyLoading = false,
             sky = false;
        friend bool operator==(const PartKey&, const PartKey&) = default;
    };
    std::optional<PartKey> partKey_;
};

}  // namespace k58
