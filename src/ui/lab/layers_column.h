#pragma once
// The Lab's side column: the histogram of the Lab photo, the switch between the Layers,
// Extras and History panes with the menu that adds layers, and the chosen pane. The Layers
// pane lists the look's layers and groups (top of the list first) over the layer tools and
// the inspector of the selected layer or group.
#include <QWidget>

#include <optional>

#include "platform/uuid.h"

class QStackedLayout;
class QVBoxLayout;

namespace k58 {

class AppModel;
class GlassSegmented;
class LookBuilder;

class LayersColumn : public QWidget {
    Q_OBJECT
public:
    LayersColumn(AppModel& model, LookBuilder& builder, QWidget* parent = nullptr);
    GlassSegmented* paneSwitch() const { return panes_; }
    // The inspector shown for the selection (or the hint without one).
    QWidget* inspector() const { return inspector_; }
    QWidget* currentPane() const;

private:
    void refresh();
    void showInspector();

    AppModel& model_;
    LookBuilder& builder_;
    GlassSegmented* panes_;
    QStackedLayout* pages_;
    QWidget* layersPane_;
    QWidget* extras_;
    QWidget* history_;
    QVBoxLayout* inspectorArea_;
    QWidget* inspector_ = nullptr;
    std::optional<std::optional<Uuid>> inspected_;
};

}  // namespace k58
