/*
 * Lays the page out as a column of four blocks and keeps them in step with the model. The
 * constructor makes the lasting holder widgets and ties a refresh method to the model rows that
 * can change each block. A refresh reduces what its block shows to a key, returns when that equals
 * the key kept from the last build, and otherwise swaps in new content. Clicks that edit layers
 * run the other way: they change the model by layer id and leave the redraw to the watches.
 */
#include "ui/masks/masks_tab.h"

#include "model/core_calls_edit_settings.h"
#include "model/core_calls_photo_info.h"
#include "model/core_ids_edit.h"
#include "model/core_ids_photos.h"
#include "model/masks_model.h"
#include "model/model_handle.h"
#include "model/model_row_type.h"
#include "ui/controls/box_layout.h"
#include "ui/controls/card.h"
#include "ui/controls/binding.h"
#include "ui/controls/fonts.h"
#include "ui/controls/glass_button.h"
#include "ui/controls/panel_find.h"
#include "ui/controls/value_slider.h"
#include "ui/controls/panel_rows.h"
#include "ui/masks/layer_editor.h"
#include "ui/masks/mask_symbols.h"
#include "ui/masks/part_editor.h"
#include "ui/controls/theme.h"

#include <QContextMenuEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QVBoxLayout>

namespace k58 {

namespace {

QString qsMasksTab(std::string_view s) { return QString::fromUtf8(s.data(), qsizetype(s.size())); }

// Takes a layout's widgets away, deleted once the event that asked for it has run (a click
// may rebuild the block its own button is in).
void clear(QLayout* layout) {
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            // Deferred deletion leaves the widget alive until control returns to the event loop;
            // hiding it now keeps it from showing beside its replacement.
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
}

// The holder must already have a layout. The old content is taken out before the new one goes in,
// so the two never share the layout; null content just leaves it empty.
void replace(QWidget* holder, QWidget* content) {
    clear(holder->layout());
    if (content) holder->layout()->addWidget(content);
}

// A cell of the "New mask" grid: the kind's symbol over its short name.
class KindCell : public QAbstractButton {
public:
    // The short title is the text that gets drawn; the full one goes to assistive technology. The
    // minimum width of 10 lets cells shrink below their 90-point hint, and paintEvent then elides
    // the text.
    KindCell(MaskPart::Kind kind, QWidget* parent) : QAbstractButton(parent), kind_(kind) {
        setObjectName(QStringLiteral("kind-") + qsMasksTab(rawValue(kind)));
        setText(qsMasksTab(shortTitle(kind)));
        setToolTip(qsMasksTab(help(kind)));
        setAccessibleName(qsMasksTab(title(kind)));
        setCursor(Qt::PointingHandCursor);
        setFixedHeight(50);
        setMinimumWidth(10);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }
    QSize sizeHint() const override { return {90, 50}; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), 10, 10);
        QColor fill = Theme::pill();
        if (isDown()) fill = fill.lighter(130);
        p.fillPath(path, fill);
        // Symbol (14 points in an 18-point frame) and title, 4 apart, centred together.
        const double textH = 14, total = 18 + 4 + textH, top = (height() - total) / 2;
        // At the fixed height of 50, total is 36 and top is 7: the symbol covers y 9 to 23 and the
        // text box 29 to 43. The extra 2 centres the 14-point symbol in its 18-point frame.
        paintMaskSymbol(p, symbol(kind_), QRectF(width() / 2.0 - 7, top + 2, 14, 14), Theme::fg());
        p.setFont(Fonts::p(10.5, FontWeight::semibold));
        p.setPen(Theme::fg());
        p.drawText(QRectF(2, top + 22, width() - 4, textH), Qt::AlignCenter,
                   fontMetrics().elidedText(text(), Qt::ElideRight, width() - 4));
    }

private:
    MaskPart::Kind kind_;
};

// One row of the layer list.
class MaskLayerRow : public QWidget {
public:
    // The layer reference is read here and not kept; later calls find the layer by id_. The eye
    // and the part symbols are set once, because a change to either alters the RowKey and
    // refreshRows then makes new rows. Name, summary and selection are left out of that key and
    // are handled by the two watches at the end.
    MaskLayerRow(ModelState& model, const MaskLayer& layer, std::function<QMenu*()> menu, QWidget* parent)
        : QWidget(parent), model_(model), id_(layer.id), menu_(std::move(menu)) {
        setObjectName("layerRow");
        setCursor(Qt::PointingHandCursor);
        auto* row = rowLayout(this, {8, 6, 8, 6}, 8);
        ModelHandle m(model);
        const Uuid id = layer.id;
        auto* eye = new SymbolButton(layer.enabled ? "eye" : "eye.slash", 11, {22, 22}, this);
        eye->setObjectName("layerEye");
        eye->setOpacity(layer.enabled ? 0.9 : 0.4);
        eye->setToolTip(layer.enabled ? "Hide this layer" : "Show this layer");
        connect(eye, &QAbstractButton::clicked, this, [m, id] {
            if (m) mask_view::toggleLayerVisible(*m, id);
        });
        row->addWidget(eye);
        auto* parts = new QWidget(this);
        auto* partsRow = rowLayout(parts, {0, 0, 0, 0}, 3);
        parts->setMinimumWidth(18);
        for (const MaskPart& part : layer.parts) {
            auto* s = new MaskSymbol(std::string(symbol(part.kind)), 9.5, {12, 12}, parts);
            s->setOpacity(part.mode == MaskPart::Mode::add ? 0.85 : 0.5);
            partsRow->addWidget(s);
        }
        row->addWidget(parts);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(1);
        name_ = new QLabel(this);
        name_->setObjectName("layerName");
        // Without this QLabel guesses the format, and a layer name that looks like markup would be
        // rendered instead of shown as typed.
        name_->setTextFormat(Qt::PlainText);
        name_->setFont(Fonts::p(12, FontWeight::semibold));
        summary_ = new QLabel(this);
        summary_->setObjectName("layerSummary");
        summary_->setTextFormat(Qt::PlainText);
        summary_->setFont(Fonts::p(10.5));
        themeText(summary_, ThemeColour::dim);
        for (QLabel* l : {name_, summary_}) {
            l->setMinimumWidth(20);
            // Ignored drops the text's own width from the layout, so a long name can't widen the
            // panel; the label takes the space left over and cuts off the rest.
            l->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
            texts->addWidget(l);
        }
        row->addLayout(texts, 1);
        auto* more = new SymbolButton("ellipsis", 11, {24, 22}, this);
        more->setObjectName("layerMenu");
        connect(more, &QAbstractButton::clicked, this, [this, more] {
            if (QMenu* menu = menu_()) menu->popup(more->mapToGlobal(QPoint(0, more->height())));
        });
        row->addWidget(more);
        auto& binder = ModelBinder::of(model);
        // The labels are created empty and get their text in refreshTexts alone, so a rename or a
        // new summary changes this row without a rebuild.
        binder.watch(this, core::settings, [this] { refreshTexts(); });
        binder.watch(this, MasksProp::selectedMaskID, [this] {
            setAccessibleDescription(selected() ? "Selected" : "");
            update();
        });
    }
    bool selected() const { return core_calls::masksModel(model_).selectedMaskID() == id_; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const bool on = selected();
        QColor fill = Theme::fg(), edge = Theme::fg();
        fill.setAlphaF(float(fill.alphaF() * (on ? 0.14 : 0.05)));
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), 10, 10);
        p.fillPath(path, fill);
        if (on) {
            edge.setAlphaF(float(edge.alphaF() * 0.35));
            p.setPen(QPen(edge, 1));
            // A 1-point pen is centred on its path, so the half-point inset keeps the whole line
            // inside the widget, and the radius drops from 10 to 9.5 to follow the fill's corner.
            p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 9.5, 9.5);
        }
    }
    void mousePressEvent(QMouseEvent* e) override {
        if (e->button() != Qt::LeftButton) return;
        if (const MaskLayer* l = mask_view::findLayer(core_calls::settings(model_), id_)) mask_view::selectLayer(model_, *l);
    }
    void contextMenuEvent(QContextMenuEvent* e) override {
        const MaskLayer* l = mask_view::findLayer(core_calls::settings(model_), id_);
        if (!l) return;
        // A new menu for each right-click, destroyed on closing by the attribute. The layer
        // pointer serves for the title before popup; the handlers take the id, since the settings
        // may have changed by the time they run.
        auto* menu = new QMenu(this);
        menu->setAttribute(Qt::WA_DeleteOnClose);
        ModelHandle m(model_);
        const Uuid id = id_;
        connect(menu->addAction("Duplicate"), &QAction::triggered, this, [m, id] {
            if (m) core_calls::masksModel(*m).duplicateMask(id);
        });
        connect(menu->addAction(QString::fromStdString(mask_view::deleteTitle(*l))), &QAction::triggered, this, [m, id] {
            if (m) core_calls::masksModel(*m).removeMask(id);
        });
        menu->popup(e->globalPos());
    }

private:
    void refreshTexts() {
        const MaskLayer* l = mask_view::findLayer(core_calls::settings(model_), id_);
        // The row can outlive its layer, because its deletion is deferred and its watch may run
        // before refreshRows has replaced it. The old texts then stay.
        if (!l) return;
        const QString name = QString::fromStdString(l->name), summary = QString::fromStdString(mask_view::layerSummary(*l));
        if (name_->text() != name) name_->setText(name);
        if (summary_->text() != summary) summary_->setText(summary);
        setAccessibleName(name + ", " + summary);
    }

    ModelState& model_;
    Uuid id_;
    std::function<QMenu*()> menu_;
    QLabel* name_ = nullptr;
    QLabel* summary_ = nullptr;
};

}  // namespace

// The holders created here stay with the tab; refreshes replace what is inside them. Widgets and
// layouts are set up before the watch that uses them, since the refresh methods don't check for
// null: videoNote_, for example, must exist before refreshGrid sets its visibility.
MasksTab::MasksTab(ModelState& model, QWidget* parent) : QWidget(parent), model_(model) {
    setObjectName("masksTab");
    auto* column = columnLayout(this, {0, 0, 0, 0}, 16);
    column->setAlignment(Qt::AlignTop);
    auto& binder = ModelBinder::of(model);

    // New mask.
    auto* newMask = new QWidget(this);
    auto* newColumn = columnLayout(newMask, {0, 0, 0, 0}, 8);
    newColumn->addWidget(panelText(PanelText::eyebrow, "New mask", newMask));
    grid_ = new QWidget(newMask);
    grid_->setObjectName("kindGrid");
    auto* gridLayout = new QGridLayout(grid_);
    gridLayout->setContentsMargins(0, 0, 0, 0);
    gridLayout->setHorizontalSpacing(6);
    gridLayout->setVerticalSpacing(6);
    newColumn->addWidget(grid_);
    videoNote_ = new QWidget(newMask);
    columnLayout(videoNote_, {0, 0, 0, 0}, 0)->addWidget(panelText(
        PanelText::tip,
        "On video: gradients and colour or luminance ranges (masks found in one frame wouldn't follow a moving shot).",
        videoNote_));
    newColumn->addWidget(videoNote_);
    column->addWidget(newMask);
    for (ModelRow p : ModelRows{core::info, MasksProp::depthMask}) binder.watch(grid_, p, [this] { refreshGrid(); });

    // Layers, or the tip in their place.
    emptyNote_ = new QWidget(this);
    columnLayout(emptyNote_, {0, 0, 0, 0}, 0)->addWidget(panelText(PanelText::tip,
                                              "Each mask is a layer with its own light, colour, curve and pins. Combine "
                                              "parts (add, subtract, intersect): the sky minus the people, a gradient "
                                              "only on the background, a colour range inside a brush.",
                                              emptyNote_));
    column->addWidget(emptyNote_);
    layers_ = new QWidget(this);
    layers_->setObjectName("layerList");
    columnLayout(layers_, {0, 0, 0, 0}, 6);
    column->addWidget(layers_);
    binder.watch(layers_, core::settings, [this] { refreshRows(); });

    // The selected layer's editor.
    editorHolder_ = new QWidget(this);
    columnLayout(editorHolder_, {0, 0, 0, 0}, 0);
    column->addWidget(editorHolder_);
    for (ModelRow p : ModelRows{core::settings, MasksProp::selectedMaskID})
        binder.watch(editorHolder_, p, [this] { refreshEditor(); });

    // The earlier local edits.
    legacy_ = new QWidget(this);
    columnLayout(legacy_, {0, 0, 0, 0}, 0);
    column->addWidget(legacy_);
    binder.watch(legacy_, core::settings, [this] { refreshLegacy(); });
}

void MasksTab::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    // A photo with depth data gets its depth mask, and the Depth kind then joins the grid.
    core_calls::masksModel(model_).checkDepth();
}

void MasksTab::refreshGrid() {
    const ModelState& a = model_;
    auto kinds = mask_view::offeredKinds(core_calls::info(a), bool(core_calls::masksModel(a).depthMask()));
    // Done before the early return, since going from one item to another could leave the list of
    // kinds equal while the note has to change.
    videoNote_->setVisible(core_calls::info(a) && core_calls::info(a)->isVideo);
    // kindsShown_ starts without a value and so differs from any list, which makes the first call
    // build the grid. The same holds for the other three keys.
    if (kindsShown_ == kinds) return;
    kindsShown_ = kinds;
    auto* layout = static_cast<QGridLayout*>(grid_->layout());
    clear(layout);
    ModelHandle m(model_);
    for (std::size_t i = 0; i < kinds.size(); ++i) {
        auto* cell = new KindCell(kinds[i], grid_);
        connect(cell, &QAbstractButton::clicked, this, [m, kind = kinds[i]] {
            if (m) core_calls::masksModel(*m).addMask(kind);
        });
        layout->addWidget(cell, int(i / 3), int(i % 3));
    }
    for (int c = 0; c < 3; ++c) layout->setColumnStretch(c, 1);
}

void MasksTab::refreshRows() {
    const auto& masks = core_calls::settings(model_).masks;
    std::vector<RowKey> key;
    for (const MaskLayer& l : masks) {
        // The key holds id, switches and part symbols in layer order, so reordering, hiding,
        // inverting or changing a part's kind or mode rebuilds the list. A rename doesn't: the
        // name is left to MaskLayerRow::refreshTexts.
        RowKey k{l.id, l.enabled, l.invert, {}};
        for (const MaskPart& p : l.parts) k.parts.emplace_back(p.kind, p.mode);
        key.push_back(std::move(k));
    }
    emptyNote_->setVisible(masks.empty());
    layers_->setVisible(!masks.empty());
    if (rowsShown_ == key) return;
    rowsShown_ = key;
    auto* content = new QWidget(layers_);
    auto* list = columnLayout(content, {0, 0, 0, 0}, 6);
    list->addWidget(panelText(PanelText::eyebrow, "Layers", content));
    for (const MaskLayer& l : masks)
        list->addWidget(new MaskLayerRow(model_, l, [this, id = l.id] { return layerMenu(id); }, content));
    replace(layers_, content);
}

// One menu object, owned by the tab, serves the buttons of all rows and is refilled on each call,
// so its actions are good until the next call. Returns null when no layer has the id. Titles are
// worked out from the layer's present state, so ask for the menu right before opening it.
QMenu* MasksTab::layerMenu(Uuid id) {
    const MaskLayer* l = mask_view::findLayer(core_calls::settings(model_), id);
    if (!l) return nullptr;
    if (!menu_) menu_ = new QMenu(this);
    menu_->clear();
    ModelHandle m(model_);
    auto item = [&](const std::string& title, std::function<void(ModelState&)> run) {
        connect(menu_->addAction(QString::fromStdString(title)), &QAction::triggered, this, [m, run] {
            if (m) run(*m);
        });
    };
    item("Duplicate", [id](ModelState& a) { core_calls::masksModel(a).duplicateMask(id); });
    item(mask_view::invertTitle(*l), [id](ModelState& a) { core_calls::masksModel(a).invertMask(id); });
    item("Move Up", [id](ModelState& a) { core_calls::masksModel(a).moveMask(id, -1); });
    item("Move Down", [id](ModelState& a) { core_calls::masksModel(a).moveMask(id, 1); });
    menu_->addSeparator();
    item(mask_view::deleteTitle(*l), [id](ModelState& a) { core_calls::masksModel(a).removeMask(id); });
    return menu_;
}

// The key covers the layer, its parts with id, kind, mode and inversion, and the number of pins.
// Going from one pin to two builds a new editor; dragging a slider leaves the key equal, so the
// slider under the mouse survives the settings change it causes.
void MasksTab::refreshEditor() {
    const ModelState& a = model_;
    const MaskLayer* layer = mask_view::findLayer(core_calls::settings(a), core_calls::masksModel(a).selectedMaskID());
    EditorKey key;
    if (layer) {
        key.layer = layer->id;
        for (const MaskPart& p : layer->parts) key.parts.emplace_back(p.id, p.kind, p.mode, p.invert);
        key.pins = layer->adjust.colour.pins.size();
    }
    if (editorShown_ == key) return;
    editorShown_ = key;
    // Nothing selected gives null. editor_ takes the new value before replace runs, so
    // layerEditor() doesn't hand out an editor that is waiting to be deleted.
    editor_ = layer ? new LayerEditor(model_, *layer, editorHolder_) : nullptr;
    replace(editorHolder_, editor_);
    editorHolder_->setVisible(editor_ != nullptr);
}

void MasksTab::refreshLegacy() {
    const mask_view::LegacyRows rows = mask_view::legacyRows(core_calls::settings(model_));
    if (legacyShown_ == rows) return;
    legacyShown_ = rows;
    // A photo with none of the three gets an empty, hidden block; hiding it also takes away the
    // column's spacing around it.
    if (!(rows.subject || rows.sky || rows.brush)) {
        replace(legacy_, nullptr);
        legacy_->hide();
        return;
    }
    auto* box = new Card(12, ThemeColour::pill, legacy_);
    box->setObjectName("earlierEdits");
    auto* column = columnLayout(box, {0, 0, 0, 0}, 12);
    column->setContentsMargins(11, 11, 11, 11);
    column->addWidget(panelText(PanelText::eyebrow, "Earlier local edits", box));
    column->addWidget(panelText(PanelText::hint,
                                "This photo was edited with the earlier Subject, Sky and Brush controls. They still "
                                "apply; new work is easier as layers above.",
                                box));
    auto ev = [](double stops) { return [stops](double v) { return mask_view::legacyEV(v, stops); }; };
    // The member pointer names the setting a slider edits, so one helper serves the light and
    // saturation sliders. The title doubles as the object name.
    auto slider = [&](const char* title, double EditSettings::*field, ValueSlider::Format format) {
        auto* s = new ValueSlider(title, ValueRange{-100, 100}, 0, std::move(format), false, box);
        s->setObjectName(title);
        bindEdit(model_, s, field);
        column->addWidget(s);
    };
    if (rows.subject) {
        slider("Subject light", &EditSettings::subjectLight, ev(1.5));
        slider("Background light", &EditSettings::backgroundLight, ev(1.5));
    }
    if (rows.sky) {
        slider("Sky light", &EditSettings::skyLight, ev(1.5));
        slider("Sky saturation", &EditSettings::skySaturation, signedText);
    }
    if (rows.brush) {
        ModelHandle m(model_);
        // brush.exposure lies inside a nested struct, which a double EditSettings::* can't point
        // to, so this slider reads and writes through its own pair of functions instead of
        // bindEdit.
        SliderSource source{[m] { return m ? core_calls::settings(*m).brush.exposure : 0.0; },
                            [m](double v) {
                                // An unchanged value is dropped without setting anything.
                                // Otherwise a full copy is changed and handed back, so the other
                                // settings keep their values.
                                if (!m || core_calls::settings(*m).brush.exposure == v) return;
                                EditSettings s = core_calls::settings(*m);
                                s.brush.exposure = v;
                                core_calls::setSettings(*m, std::move(s));
                            }};
        auto* exposure = maskSlider(model_, "Brush exposure", {-100, 100}, 0, ev(2), source, box);
        exposure->setObjectName("Brush exposure");
        column->addWidget(exposure);
        auto* remove = new GlassButton("Remove the earlier brush", ButtonLook::ghost, box);
        remove->setObjectName("removeEarlierBrush");
        connect(remove, &QAbstractButton::clicked, this, [m] {
            if (m) mask_view::removeLegacyBrush(*m);
        });
        column->addWidget(remove);
    }
    replace(legacy_, box);
    legacy_->show();
}

}  // namespace k58
