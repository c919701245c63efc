#pragma once
// The Lab's side column: the histogram of the Lab photo, the switch between the Layers,
// Extras and History panes with the menu that adds layers, and the chosen pane. The Layers
// pane lists the look's layers and groups (top of the list first) over the layer tools and
// the inspector of the selected layer or group.
#include <QWidget>

#include <optional>

#include "platform/uuid.h"

class QLabel;
class QListView;
class QScrollArea;
class QStackedLayout;
class QToolButton;

namespace k58 {

class ModelState;
class GlassButton;
class GlassSegmented;
class HistogramView;
class LayerListModel;
class LookBuilder;

// The layer list: the rows' model and delegate, at most 280 high, rows dragged to move.
class LayerList : public QWidget {
    Q_OBJECT
public:
    static constexpr int maxHeight = 280;
    explicit LayerList(LookBuilder& builder, QWidget* parent = nullptr);
    QListView* view() const { return view_; }
    LayerListModel* model() const { return model_; }
    QLabel* emptyText() const { return empty_; }

private:
    void refresh();
    LookBuilder& builder_;
    QListView* view_;
    LayerListModel* model_;
    QLabel* empty_;
};

class LayersColumn : public QWidget {
    Q_OBJECT
public:
    LayersColumn(ModelState& model, LookBuilder& builder, QWidget* parent = nullptr);
    HistogramView* histogram() const { return histogram_; }
    GlassSegmented* paneSwitch() const { return panes_; }
    QToolButton* addMenu() const { return add_; }
    LayerList* list() const { return list_; }
    QWidget* tools() const { return tools_; }
    GlassButton* upButton() const { return up_; }
    GlassButton* downButton() const { return down_; }
    GlassButton* duplicateButton() const { return duplicate_; }
    GlassButton* groupButton() const { return group_; }
    GlassButton* deleteButton() const { return delete_; }
    // The inspector shown for the selection (or the hint without one).
    QWidget* inspector() const { return inspector_; }
    QWidget* currentPane() const;

private:
    void refresh();
    void refreshTools();
    void showInspector();

    ModelState& model_;
    LookBuilder& builder_;
    HistogramView* histogram_;
    GlassSegmented* panes_;
    QToolButton* add_;
    QStackedLayout* pages_;
    QWidget* layersPane_;
    LayerList* list_;
    QWidget* tools_;
    GlassButton *up_, *down_, *duplicate_, *group_, *delete_;
    QScrollArea* inspectorScroll_;
    QWidget* extras_;
    QWidget* history_;
    QWidget* inspector_ = nullptr;
    std::optional<std::optional<Uuid>> inspected_;
};

}  // namespace k58
