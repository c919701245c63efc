#pragma once
// The inspector page of local adjustments: the "New mask" grid of part kinds, the list of the
// edit's mask layers (eye, part symbols, name, summary, a menu of layer operations), the
// editor of the selected layer and, for photos that still use them, the earlier Subject, Sky
// and Brush controls. It keeps no state: each block is built from the model and built again
// only when what it shows changes shape, so a slider drag or a brush dab redraws texts only.
#include <QWidget>

#include <optional>
#include <vector>

#include "edit/mask_layer.h"
#include "ui/masks/mask_view_rules.h"

class QMenu;

namespace k58 {

class ModelState;
class LayerEditor;

class MasksTab : public QWidget {
    Q_OBJECT
public:
    explicit MasksTab(ModelState& model, QWidget* parent = nullptr);
    LayerEditor* layerEditor() const { return editor_; }
    // The row menu of a layer, as it would open now.
    QMenu* layerMenu(Uuid id);

protected:
    void showEvent(QShowEvent*) override;

private:
    void refreshGrid();
    void refreshRows();
    void refreshEditor();
    void refreshLegacy();

    ModelState& model_;
    QWidget* grid_ = nullptr;
    QWidget* videoNote_ = nullptr;
    QWidget* layers_ = nullptr;
    QWidget* emptyNote_ = nullptr;
    QWidget* editorHolder_ = nullptr;
    LayerEditor* editor_ = nullptr;
    QWidget* legacy_ = nullptr;
    QMenu* menu_ = nullptr;

    std::optional<std::vector<MaskPart::Kind>> kindsShown_;
    struct RowKey {
        Uuid id;
        bool enabled, invert;
        std::vector<std::pair<MaskPart::Kind, MaskPart::Mode>> parts;
        friend bool operator==(const RowKey&, const RowKey&) = default;
    };
    std::optional<std::vector<RowKey>> rowsShown_;
    struct EditorKey {
        std::optional<Uuid> layer;
        std::vector<std::tuple<Uuid, MaskPart::Kind, MaskPart::Mode, bool>> parts;
        std::size_t pins = 0;
        friend bool operator==(const EditorKey&, const EditorKey&) = default;
    };
    std::optional<EditorKey> editorShown_;
    std::optional<mask_view::LegacyRows> legacyShown_;
};

}  // namespace k58
