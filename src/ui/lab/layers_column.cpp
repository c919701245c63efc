#include "ui/lab/layers_column.h"

#include "looks/look_builder.h"
#include "model/app_model.h"
#include "ui/controls/glass_segmented.h"
#include "ui/lab/lab_parts.h"
#include "ui/lab/lab_rules.h"

#include <QLabel>
#include <QStackedLayout>
#include <QVBoxLayout>

namespace k58 {

LayersColumn::LayersColumn(AppModel& model, LookBuilder& builder, QWidget* parent)
    : QWidget(parent), model_(model), builder_(builder) {
    setObjectName("lab-layers");
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    panes_ = new GlassSegmented({"Layers", "Extras", "History"}, 24, 11, this);
    panes_->setFixedWidth(228);
    panes_->setWrite([this](int i) { builder_.setSidePane(LookBuilder::SidePane(i)); });
    column->addWidget(panes_);
    pages_ = new QStackedLayout;
    layersPane_ = new QWidget(this);
    inspectorArea_ = new QVBoxLayout(layersPane_);
    pages_->addWidget(layersPane_);
    extras_ = makeLabPart(LabPart::extrasPanel, model_, builder_, std::nullopt, this);
    history_ = makeLabPart(LabPart::historyList, model_, builder_, std::nullopt, this);
    pages_->addWidget(extras_);
    pages_->addWidget(history_);
    column->addLayout(pages_, 1);
    connect(&builder_, &LookBuilder::changed, this, [this](LookBuilder::Change) { refresh(); });
    refresh();
}

QWidget* LayersColumn::currentPane() const { return pages_->currentWidget(); }

void LayersColumn::refresh() {
    panes_->setItems({"Layers", QString::fromStdString(extrasTitle(builder_.stack().extras)), "History"});
    panes_->setSelected(int(builder_.sidePane()));
    pages_->setCurrentIndex(int(builder_.sidePane()));
    showInspector();
}

void LayersColumn::showInspector() {
    const std::optional<Uuid> id = builder_.selection();
    if (inspected_ && *inspected_ == id && inspector_) return;
    inspected_ = id;
    if (inspector_) inspector_->deleteLater();
    if (builder_.selectedLayer()) inspector_ = makeLabPart(LabPart::layerInspector, model_, builder_, id, layersPane_);
    else if (builder_.selectedGroup()) inspector_ = makeLabPart(LabPart::groupInspector, model_, builder_, id, layersPane_);
    else {
        auto* hint = new QLabel("Select a layer to change it.", layersPane_);
        hint->setTextFormat(Qt::PlainText);
        hint->setMargin(14);
        inspector_ = hint;
    }
    inspectorArea_->addWidget(inspector_);
}

}  // namespace k58
