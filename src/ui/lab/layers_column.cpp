/*
 * Builds the Lab's side column and keeps it in step with the builder. Controls do not change the
 * widgets' state themselves: they call the builder, whose change signal leads to a refresh that
 * reads everything back. The pane switch, the builder's side pane and the stacked pages are tied
 * together by index, so their orders must agree. The list sizes itself when its model resets,
 * while the column refreshes the histogram, tools and inspector.
 */
#include "ui/lab/layers_column.h"
#include "ui/commands/commands.h"

#include "looks/look_builder.h"
#include "ui/controls/box_layout.h"
#include "ui/controls/fonts.h"
#include "ui/controls/glass_button.h"
#include "ui/controls/glass_segmented.h"
#include "ui/controls/histogram_view.h"
#include "ui/controls/icons.h"
#include "ui/controls/panel_rows.h"
#include "ui/lab/lab_controls.h"
#include "ui/lab/lab_parts.h"
#include "ui/lab/lab_rules.h"
#include "ui/lab/layer_list_model.h"
#include "ui/lab/layer_rows.h"
#include "ui/controls/theme.h"
#include "ui/controls/hairline.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QMenu>
#include <QScrollArea>
#include <QStackedLayout>
#include <QToolButton>
#include <QVBoxLayout>

namespace k58 {

namespace {

// Copies 64 bins for each channel, with rows 0, 1 and 2 going to red, green and blue, and narrows
// the values to float for the view.
Histogram shownHistogram(const LabHistogram& h) {
    Histogram out;
    for (std::size_t i = 0; i < 64; ++i) {
        out.r[i] = float(h.bins[0][i]);
        out.g[i] = float(h.bins[1][i]);
        out.b[i] = float(h.bins[2][i]);
    }
    out.clipHigh = h.clipHigh;
    out.clipLow = h.clipLow;
    return out;
}

// Plain text format keeps Qt from reading any of the string as markup. The parent may be null when
// another widget will take the label over, as the inspector's scroll area does.
QLabel* dimText(const QString& text, QWidget* parent) {
    auto* l = new QLabel(text, parent);
    l->setTextFormat(Qt::PlainText);
    l->setWordWrap(true);
    l->setFont(Fonts::p(12));
    l->setContentsMargins(14, 14, 14, 14);
    l->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    themeText(l, ThemeColour::dim);
    return l;
}

}  // namespace

// ---- the list ----

LayerList::LayerList(LookBuilder& builder, QWidget* parent) : QWidget(parent), builder_(builder) {
    auto* column = columnLayout(this, {8, 0, 8, 0}, 0);
    empty_ = dimText("Add an ingredient or a layer to start. Layers higher in the list go over the ones below.", this);
    column->addWidget(empty_);
    view_ = new QListView(this);
    view_->setObjectName("lab-layer-list");
    // Neither setModel nor setItemDelegate takes ownership, so the view is made the parent of both
    // and they are deleted with it.
    model_ = new LayerListModel(builder_, view_);
    view_->setModel(model_);
    view_->setItemDelegate(new LayerRowDelegate(builder_, view_));
    view_->setFrameShape(QFrame::NoFrame);
    // The view's own selection only carries a drag (the delegate draws the Lab's selection).
    view_->setSelectionMode(QAbstractItemView::SingleSelection);
    view_->setDragEnabled(true);
    view_->setAcceptDrops(true);
    view_->setDropIndicatorShown(true);
    view_->setDragDropMode(QAbstractItemView::DragDrop);
    // A drag within the list is meant to reorder it, so a drop moves by default and does not copy.
    view_->setDefaultDropAction(Qt::MoveAction);
    view_->setSpacing(1);
    // Lets the view measure one row and reuse the result, which holds because the delegate gives
    // each row the same height.
    view_->setUniformItemSizes(true);
    view_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    view_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view_->setMouseTracking(true);
    view_->viewport()->setAutoFillBackground(false);
    view_->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(view_, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        // A click on empty space gives an invalid index, whose row is -1. The menu acts on the row
        // under the pointer, which need not be the selected one.
        const QModelIndex index = view_->indexAt(at);
        const LayerRow* row = model_->rowAt(index.row());
        if (!row) return;
        QMenu* menu = rowMenu(builder_, row->id, this);
        // popup returns at once, so the menu has to delete itself on closing; otherwise each right
        // click would leave another one behind as a child of the list.
        menu->setAttribute(Qt::WA_DeleteOnClose);
        // The position arrives in viewport coordinates, so it is the viewport that maps it to the
        // screen.
        menu->popup(view_->viewport()->mapToGlobal(at));
    });
    column->addWidget(view_);
    connect(model_, &QAbstractItemModel::modelReset, this, [this] { refresh(); });
    refresh();
}

// Hint and list are tested separately: the hint goes by the layers in the stack, the list by the
// rows in the model.
void LayerList::refresh() {
    const int rows = model_->rowCount();
    empty_->setVisible(builder_.stack().layers.empty());
    view_->setVisible(rows > 0);
    // Each row takes its height plus 1 of spacing above and below, and 4 are added once. Three
    // rows need 3 * 42 + 4 = 130; seven would need 298 and are held to 280, after which the list
    // scrolls.
    const int wanted = rows * (LayerRowDelegate::rowHeight + 2) + 4;
    view_->setFixedHeight(std::min(wanted, maxHeight));
}

// ---- the column ----

LayersColumn::LayersColumn(ModelState& model, LookBuilder& builder, QWidget* parent)
    : QWidget(parent), model_(model), builder_(builder) {
    setObjectName("lab-layers");
    auto* column = columnLayout(this, {0, 0, 0, 0}, 0);

    histogram_ = new HistogramView(this);
    histogram_->toggleClipping = [this] { builder_.setShowClipping(!builder_.showClipping()); };
    auto* strip = new QVBoxLayout;
    strip->setContentsMargins(12, 10, 12, 2);
    strip->addWidget(histogram_);
    column->addLayout(strip);

    auto* header = new QWidget(this);
    header->setFixedHeight(40);
    auto* headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(14, 0, 14, 0);
    panes_ = new GlassSegmented({"Layers", "Extras", "History"}, 24, 11, header);
    panes_->setObjectName("lab-panes");
    panes_->setFixedWidth(228);
    panes_->setToolTip("Extras: grain, glow and a vignette kept with the look");
    // The segment's index is cast straight to a SidePane, so the titles must keep the order of
    // that enum.
    panes_->setWrite([this](int i) { builder_.setSidePane(LookBuilder::SidePane(i)); });
    headerRow->addWidget(panes_);
    headerRow->addStretch(1);
    add_ = new QToolButton(header);
    add_->setObjectName("lab-add-layer");
    add_->setAutoRaise(true);
    add_->setPopupMode(QToolButton::InstantPopup);
    add_->setToolTip("Add a layer");
    plainMenuButton(add_);
    auto* addMenu = new QMenu(add_);
    // The icons are tinted with theme colours, so the menu is filled in this callback and emptied
    // first, or its entries would double. Clearing deletes the actions the menu owns, and their
    // connections go with them.
    followTheme(add_, [this, addMenu] {
        add_->setIcon(symbolIcon("plus", Theme::soft()));
        addMenu->clear();
        QAction* pick = addMenu->addAction(symbolIcon("eyedropper.halffull", Theme::fg()), "Pick a Colour on the Photo");
        connect(pick, &QAction::triggered, this, [this] { builder_.beginPick(LookBuilder::NewLayerPick{}); });
        addMenu->addSeparator();
        for (LayerKind kind : addMenuKinds()) {
            const LayerKindInfo& info = layerKindInfo(kind);
            QAction* a = addMenu->addAction(symbolIcon(info.symbol, Theme::fg()), info.title);
            // `kind` is captured by value, since the loop variable is gone by the time the action
            // fires.
            connect(a, &QAction::triggered, this, [this, kind] { builder_.addLayer(kind); });
        }
    });
    add_->setMenu(addMenu);
    headerRow->addWidget(add_);
    column->addWidget(header);

    pages_ = new QStackedLayout;
    layersPane_ = new QWidget(this);
    auto* pane = columnLayout(layersPane_, {0, 0, 0, 0}, 0);
    list_ = new LayerList(builder_, layersPane_);
    pane->addWidget(list_);

    tools_ = new QWidget(layersPane_);
    auto* tools = rowLayout(tools_, {12, 8, 12, 8}, 4);
    up_ = symbolButton("arrow.up", "Move up (over the layer above)", tools_);
    down_ = symbolButton("arrow.down", "Move down", tools_);
    duplicate_ = symbolButton("plus.square.on.square", "Duplicate", tools_);
    group_ = symbolButton("folder.badge.plus", {}, tools_);
    delete_ = symbolButton("trash", "Delete", tools_);
    // Wraps an action so that the selection is read at the moment of the click, not when the
    // button is connected. Without a selection the click does nothing.
    auto withSelection = [this](auto act) {
        return [this, act] {
            if (const auto id = builder_.selection()) act(*id);
        };
    };
    connect(up_, &QAbstractButton::clicked, this, withSelection([this](const Uuid& id) { builder_.move(id, +1); }));
    connect(down_, &QAbstractButton::clicked, this, withSelection([this](const Uuid& id) { builder_.move(id, -1); }));
    connect(duplicate_, &QAbstractButton::clicked, this, withSelection([this](const Uuid& id) {
                if (builder_.selectedLayer()) builder_.duplicate(id);
            }));
    // Follows the same cases as refreshTools, which picks the button's symbol and tip, so the two
    // must change together: a group or a grouped layer is ungrouped, and a loose layer starts a
    // new group.
    connect(group_, &QAbstractButton::clicked, this, withSelection([this](const Uuid& id) {
                if (auto g = builder_.selectedGroup()) builder_.ungroup(g->id);
                else if (auto l = builder_.selectedLayer()) {
                    // A grouped layer's Ungroup dissolves its whole group.
                    if (l->group) builder_.ungroup(*l->group);
                    else builder_.group({id});
                }
            }));
    connect(delete_, &QAbstractButton::clicked, this, withSelection([this](const Uuid& id) { builder_.remove(id); }));
    for (GlassButton* b : {up_, down_, duplicate_, group_}) tools->addWidget(b);
    tools->addStretch(1);
    tools->addWidget(delete_);
    pane->addWidget(tools_);
    pane->addWidget(new Hairline(layersPane_));

    inspectorScroll_ = labScrollArea(layersPane_);
    // The stretch of 1 gives the inspector the height left over by the list and the tools.
    pane->addWidget(inspectorScroll_, 1);
    pages_->addWidget(layersPane_);
    extras_ = makeLabPart(LabPart::extrasPanel, model_, builder_, std::nullopt, this);
    history_ = makeLabPart(LabPart::historyList, model_, builder_, std::nullopt, this);
    // Pages are shown by the number of the side pane, so they must be added as layers, extras,
    // history.
    pages_->addWidget(extras_);
    pages_->addWidget(history_);
    column->addLayout(pages_, 1);

    // Other kinds of change are skipped, as a refresh goes through the whole column.
    connect(&builder_, &LookBuilder::changed, this, [this](LookBuilder::Change c) {
        using C = LookBuilder::Change;
        if (c == C::stack || c == C::view || c == C::pictures) refresh();
    });
    refresh();
}

QWidget* LayersColumn::currentPane() const { return pages_->currentWidget(); }

// Brings the column in line with the builder and can be called at any time. Without a histogram
// the view is still told to show none, so old data does not linger.
void LayersColumn::refresh() {
    if (const auto& h = builder_.histogram()) histogram_->show(shownHistogram(*h), builder_.showClipping());
    else histogram_->show(std::nullopt, builder_.showClipping());
    histogram_->setToolTip(builder_.showBefore() ? QStringLiteral("The photo before the look")
                                                 : commandTip("photo.clipping", QStringLiteral("The photo with the look. The corner "
                                                                                               "marks light up when it clips; click one "
                                                                                               "to see what the look newly clips")));
    const QString extras = QString::fromStdString(builder_.sidePaneLabel(LookBuilder::SidePane::extras));
    // The extras label can change with the look, so it is compared first and the segments are
    // replaced only when it differs.
    if (panes_->items()[1] != extras) panes_->setItems({"Layers", extras, "History"});
    panes_->setSelected(int(builder_.sidePane()));
    pages_->setCurrentIndex(int(builder_.sidePane()));
    refreshTools();
    showInspector();
}

// Disabling the tools' parent also disables the buttons in it, so up, down and delete need no
// check of their own. Duplicate has an extra one because it works on layers, not on groups.
void LayersColumn::refreshTools() {
    const bool any = builder_.selection().has_value();
    const std::optional<LookLayer> layer = builder_.selectedLayer();
    const std::optional<LayerGroup> group = builder_.selectedGroup();
    tools_->setEnabled(any);
    duplicate_->setEnabled(layer.has_value());
    const bool ungroup = group || (layer && layer->group);
    setButtonSymbol(group_, ungroup ? "folder.badge.minus" : "folder.badge.plus");
    group_->setToolTip(ungroup ? "Ungroup" : "Put in a group (then move layers into it)");
}

// Swaps the inspector when the selection changes. An edit to the same layer or group returns early
// and leaves the present widget in place. An id that matches neither a layer nor a group is
// treated as no selection.
void LayersColumn::showInspector() {
    const std::optional<Uuid> id = builder_.selection();
    const bool layer = builder_.selectedLayer().has_value();
    const bool group = !layer && builder_.selectedGroup().has_value();
    const std::optional<Uuid> shown = layer || group ? id : std::nullopt;
    // A fresh inspector only for another selection, so typing in one keeps its focus.
    if (inspected_ && *inspected_ == shown && inspector_) return;
    inspected_ = shown;
    QWidget* next = layer   ? makeLabPart(LabPart::layerInspector, model_, builder_, id, nullptr)
                    : group ? makeLabPart(LabPart::groupInspector, model_, builder_, id, nullptr)
                            : dimText("Select a layer to change it.", nullptr);
    // A name the part chose for itself is kept; only a nameless one gets the general name.
    next->setObjectName(next->objectName().isEmpty() ? "lab-inspector" : next->objectName());
    inspectorScroll_->setWidget(next);  // deletes the one before
    // Must follow the swap at once, because the old pointer now refers to a deleted widget.
    inspector_ = next;
}

}  // namespace k58
