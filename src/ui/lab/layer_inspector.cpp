/*
 * Builds the controls for one layer and keeps them in step with the Lab's stack. The constructor
 * reads the layer's kind once and picks the matching editor; from then on edits go to the builder
 * under the layer's id, and a watch on the builder calls refresh to bring the shown values up to
 * date. Refresh also decides whether the strength slider or the linked dial's row is seen. The two
 * menus are filled from the stack as they open, so refresh leaves their entries alone.
 */
#include "ui/lab/layer_inspector.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QToolButton>
#include <QVBoxLayout>

#include "ui/controls/fonts.h"
#include "ui/controls/glass_button.h"
#include "ui/controls/icons.h"
#include "ui/lab/adjustment_editor.h"
#include "ui/lab/colour_curves_editor.h"
#include "ui/lab/colour_fill_editor.h"
#include "ui/lab/colour_shift_editor.h"
#include "ui/lab/gradient_map_editor.h"
#include "ui/lab/look_picker.h"
#include "ui/lab/mix_editor.h"
#include "ui/lab/mono_mix_editor.h"
#include "ui/lab/range_editor.h"

namespace k58 {

namespace {

// The editor of the layer's kind.
QWidget* makeKindEditor(ModelState& model, const LayerAccess& layer, LayerKind kind, InspectorState& state,
                        QWidget* parent) {
    // There is no default case, so a compiler that checks enum switches can point out a kind
    // without an editor. A value that matches no case gives null, and the constructor then adds no
    // editor.
    switch (kind) {
        case LayerKind::look: return new LookPicker(model, layer, parent);
        case LayerKind::adjust:
        case LayerKind::snapshot: return new AdjustmentEditor(model, layer, state, parent);
        case LayerKind::colour: return new ColourFillEditor(layer, parent);
        case LayerKind::gradient: return new GradientMapEditor(layer, parent);
        case LayerKind::mix: return new MixEditor(model, layer.builder(), layer.id(), parent);
        case LayerKind::shift: return new ColourShiftEditor(layer, parent);
        case LayerKind::mono: return new MonoMixEditor(layer, parent);
        case LayerKind::curves: {
            auto* editor = new ColourCurvesEditor(
                CurvesBinding{.get = [layer] { return layer.read<ColourCurves>([](const LookLayer& l) {
                                                  // A layer without curves is shown with default ones;
                                                  // reading them stores nothing in the layer.
                                                  return l.curves.value_or(ColourCurves{});
                                              }, ColourCurves{}); },
                              .set = [layer](const ColourCurves& c) {
                                  layer.write("Colour curves", [&](LookLayer& l) { l.curves = c; });
                              }},
                parent);
            // This editor is given only a get and set pair and knows neither layer nor builder, so
            // its refresh is wired up here. The other editors receive the layer or the builder
            // themselves.
            watchLab(editor, layer.builder(), [editor] { editor->refresh(); });
            return editor;
        }
    }
    return nullptr;
}

}  // namespace

LayerInspector::LayerInspector(ModelState& model, LookBuilder& builder, Uuid id, QWidget* parent)
    : QWidget(parent), model_(model), layer_(builder, id) {
    body_ = labparts::body(this);
    auto* column = labparts::column(body_, 14, 14);

    // The kind is read only here: the symbol, the title and the editor chosen from it stay the
    // same for the inspector's life.
    const LayerKind kind = layer_.read<LayerKind>([](const LookLayer& l) { return l.kind; }, LayerKind::adjust);
    const lab::KindInfo info = lab::kindInfo(kind);
    auto* header = new QHBoxLayout;
    header->setSpacing(8);
    header->addWidget(labparts::symbol(info.symbol, ThemeColour::soft, 16, body_));
    name_ = labparts::nameField("Layer name", body_);
    // textEdited fires for the user's typing but not for setText, so refresh can fill the field
    // without writing a rename back.
    connect(name_, &QLineEdit::textEdited, this, [this](const QString& text) {
        layer_.write("Rename layer", [name = text.toStdString()](LookLayer& l) { l.name = name; });
    });
    header->addWidget(name_, 1);
    kindTitle_ = labparts::text(info.title, 11, ThemeColour::dim, body_, FontWeight::regular, true);
    header->addWidget(kindTitle_);
    column->addLayout(header);

    note_ = labparts::text({}, 11.5, ThemeColour::dim, body_);
    column->addWidget(note_);

    auto* blendRow = new QHBoxLayout;
    blendRow->addWidget(labparts::text("Blend", 12.5, ThemeColour::soft, body_, FontWeight::regular, true));
    blendRow->addStretch(1);
    blend_ = labparts::menuButton(body_);
    connect(blend_->menu(), &QMenu::aboutToShow, this, [this] { blendMenu(); });
    blendRow->addWidget(blend_);
    column->addLayout(blendRow);

    // The amount is in percent with 100 as the default. Adding the slider to strengthSet_ lets
    // refresh update it through the set.
    strength_ = strengthSet_.add("Strength", {-100, 200}, 100, lab::percentText,
                                 layer_.field(&LookLayer::amount, "Strength", 100), body_,
                                 "Below 0 takes the layer's change away; past 100% pushes it further");
    column->addWidget(strength_);
    // This row and the strength slider stand in for each other: refresh shows exactly one of them,
    // depending on whether a dial is linked.
    linkedRow_ = new QWidget(body_);
    auto* linked = new QHBoxLayout(linkedRow_);
    linked->setContentsMargins(0, 0, 0, 0);
    // Wraps, so a long dial name never pushes Unlink out of the column.
    linkedText_ = labparts::text({}, 12, ThemeColour::soft, linkedRow_);
    linked->addWidget(linkedText_, 1);
    unlink_ = new GlassButton("Unlink", ButtonLook::glass, linkedRow_);
    unlink_->setCompact(true);
    connect(unlink_, &GlassButton::clicked, this, [this] { layer_.builder().unlink(layer_.id()); });
    linked->addWidget(unlink_);
    column->addWidget(linkedRow_);

    dials_ = labparts::menuButton(body_);
    dials_->setText("Link Strength to a Dial");
    dials_->setFont(Fonts::p(12));
    labparts::themeIcon(dials_, "dial.medium", ThemeColour::fg);
    dials_->setToolTip("A dial under the picture turns this layer's strength, with any others linked to it");
    connect(dials_->menu(), &QMenu::aboutToShow, this, [this] { dialMenu(); });
    column->addWidget(dials_, 0, Qt::AlignLeft);

    // state_ is handed over by reference, so the adjustment editor and callers of state() work on
    // the same object.
    kindEditor_ = makeKindEditor(model_, layer_, kind, state_, body_);
    if (kindEditor_) column->addWidget(kindEditor_);

    // The callbacks below hold their own copy of the access instead of a pointer to this
    // inspector. The flag's callbacks hold the builder by reference, so it has to outlive them.
    LayerAccess access = layer_;
    range_ = new RangeEditor(
        RangeBinding{.get = [access] { return access.read<LayerRange>([](const LookLayer& l) { return l.range; },
                                                                      LayerRange{}); },
                     .set = [access](const LayerRange& r) {
                         access.write("Range", [&](LookLayer& l) { l.range = r; });
                     },
                     .held = holdOf(builder)},
        [access] { access.builder().beginPick(access.id()); },
        FlagBinding{.get = [&builder] { return builder.showRange(); },
                    .set = [&builder](bool on) { builder.setShowRange(on); }},
        body_);
    column->addWidget(range_);
    column->addStretch(1);
    // The watch comes last because refresh uses the name field, the slider, the range editor and
    // the other controls without checking that they exist.
    watchLab(this, builder, [this] { refresh(); }, true);
}

void LayerInspector::refresh() {
    const LookLayer* l = layer_.layer();
    // Once the layer has left the stack the body is hidden and refresh stops, since everything
    // below reads through the pointer.
    body_->setVisible(l != nullptr);
    if (!l) return;
    const QString name = QString::fromStdString(l->name);
    // Setting the text moves the cursor to the end. Typing writes a rename that comes back here
    // with the same text, and the comparison keeps the cursor in place.
    if (name_->text() != name) name_->setText(name);
    note_->setVisible(!l->note.empty());
    if (note_->text().toStdString() != l->note) note_->setText(QString::fromStdString(l->note));
    labparts::setTitle(blend_, title(l->blend));
    blend_->setToolTip(help(l->blend));
    const LookStack& stack = layer_.builder().stack();
    // A null dial means the layer's strength is its own; otherwise the text is worked out from the
    // stack, the layer and the dial.
    const CustomDial* dial = lab::linkedDial(stack, l->id);
    strength_->setVisible(dial == nullptr);
    linkedRow_->setVisible(dial != nullptr);
    if (dial) {
        const QString text = QString::fromStdString(lab::linkedStrengthText(stack, *l, *dial));
        if (linkedText_->text() != text) linkedText_->setText(text);
    }
    strengthSet_.refresh();
    range_->refresh();
}

QMenu* LayerInspector::blendMenu() {
    QMenu* menu = blend_->menu();
    // The same menu object is used at each opening, so the old entries go first; otherwise they
    // would pile up.
    menu->clear();
    // QMenu does not show its actions' tooltips unless told to.
    menu->setToolTipsVisible(true);
    bool first = true;
    for (const auto& section : layerBlendMenuOrder()) {
        // Separators go only between sections: three sections get two.
        if (!first) menu->addSeparator();
        first = false;
        for (LayerBlend b : section) {
            QAction* a = menu->addAction(title(b));
            a->setToolTip(help(b));
            // The blend is captured by value because the loop variable is gone by the time an
            // entry is chosen.
            connect(a, &QAction::triggered, this, [this, b] {
                layer_.write("Blend", [b](LookLayer& l) { l.blend = b; });
            });
        }
    }
    return menu;
}

QMenu* LayerInspector::dialMenu() {
    QMenu* menu = dials_->menu();
    menu->clear();
    const auto& dials = layer_.builder().stack().customDials;
    // Each entry keeps the dial's id and not a reference, because the list of dials may change
    // before the entry is chosen.
    for (const CustomDial& d : dials)
        connect(menu->addAction(QString::fromStdString(d.name)), &QAction::triggered, this,
                [this, dialID = d.id] { layer_.builder().link(layer_.id(), dialID); });
    // Without dials the menu holds New Dial alone, with no separator above it.
    if (!dials.empty()) menu->addSeparator();
    connect(menu->addAction("New Dial"), &QAction::triggered, this,
            [this] { layer_.builder().addDial({layer_.id()}); });
    return menu;
}

}  // namespace k58
