/*
 * Builds the panel that edits one mask layer: a header, five sections, and a chip for each part.
 * Controls write through updateMask, updatePart and the other masks model calls, naming the layer
 * or part by id, and read the layer afresh from the current settings. The copy in layer_ supplies
 * the chips and tells which parts belong here. Model changes come back through ModelBinder
 * watches, which refresh widgets in place; the part editor alone is torn down and rebuilt, when
 * its key changes. Callbacks hold a ModelHandle and test it before use.
 */
#include "ui/masks/layer_editor.h"
#include "ui/commands/commands.h"

#include "model/core_calls_edit_settings.h"
#include "model/core_calls_photo_info.h"
#include "model/core_calls_tab.h"
#include "model/core_ids_edit.h"
#include "model/masks_model.h"
#include "model/colour_calls.h"
#include "model/model_handle.h"
#include "model/model_row_type.h"
#include "ui/colour/precise_slider.h"
#include "ui/controls/binding.h"
#include "ui/controls/box_layout.h"
#include "ui/controls/curve_editor.h"
#include "ui/controls/fonts.h"
#include "ui/controls/glass_button.h"
#include "ui/controls/panel_find.h"
#include "ui/controls/panel_section.h"
#include "ui/controls/spinner.h"
#include "ui/controls/panel_rows.h"
#include "ui/masks/mask_symbols.h"
#include "ui/masks/mask_view_rules.h"
#include "ui/masks/part_editor.h"
#include "ui/controls/theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QVBoxLayout>

namespace k58 {

namespace {

// A string_view need not end in a zero byte, so the length is passed along; it counts UTF-8 bytes,
// not characters.
QString qsLayerEditor(std::string_view s) { return QString::fromUtf8(s.data(), qsizetype(s.size())); }

// One part of the layer: its mode, kind, title, a spinner while its mask is found, invert and
// remove. A click selects it.
class PartChip : public QWidget {
public:
    // The part is copied, so mode, title and invert show its state when the chip was built. Only
    // the spinner and the selected fill follow the model afterwards.
    PartChip(ModelState& model, const MaskPart& part, bool first, QWidget* parent)
        : QWidget(parent), model_(model), part_(part) {
        setObjectName("partChip");
        setCursor(Qt::PointingHandCursor);
        auto* row = rowLayout(this, {6, 4, 6, 4}, 7);
        ModelHandle m(model);
        // The callbacks outlive this constructor and part is only a reference, so they capture a
        // copy of the id.
        const Uuid id = part.id;
        if (first) {
            // The first part has no mode menu. A blank of the same 22 by 18 keeps its symbol and
            // title in line with the chips below.
            auto* blank = new QWidget(this);
            blank->setFixedSize(22, 18);
            row->addWidget(blank);
        } else {
            auto* mode = new SymbolButton(std::string(symbol(part.mode)), 9, {22, 18}, this);
            mode->setObjectName("modeMenu");
            mode->setToolTip(QString::fromStdString(mask_view::modeHelp(part.mode)));
            auto* menu = new QMenu(mode);
            for (MaskPart::Mode md : allCases<MaskPart::Mode>())
                connect(menu->addAction(qsLayerEditor(title(md))), &QAction::triggered, this, [m, id, md] {
                    if (m) core_calls::masksModel(*m).updatePart(id, true, [md](MaskPart& p) { p.mode = md; });
                });
            // The point (0, height) is the button's lower left corner, so the menu opens right
            // under it. popup returns at once instead of waiting for a choice.
            connect(mode, &QAbstractButton::clicked, mode, [mode, menu] { menu->popup(mode->mapToGlobal(QPoint(0, mode->height()))); });
            row->addWidget(mode);
        }
        row->addWidget(new MaskSymbol(std::string(symbol(part.kind)), 11, {16, 16}, this));
        auto* name = new QLabel(QString::fromStdString(mask_view::chipTitle(part)), this);
        name->setObjectName("chipTitle");
        name->setTextFormat(Qt::PlainText);
        name->setFont(Fonts::p(12, FontWeight::medium));
        row->addWidget(name);
        auto* spinner = new Spinner(Spinner::Size::mini, this);
        row->addWidget(spinner);
        row->addStretch(1);
        auto* invert = new SymbolButton("circle.righthalf.filled", 10, {20, 20}, this);
        invert->setObjectName("invertPart");
        // Full strength marks an inverted part, a dimmed symbol one that is not.
        invert->setOpacity(part.invert ? 1 : 0.45);
        invert->setToolTip("Invert this part");
        connect(invert, &QAbstractButton::clicked, this, [m, id] {
            if (m) core_calls::masksModel(*m).updatePart(id, true, [](MaskPart& p) { p.invert = !p.invert; });
        });
        row->addWidget(invert);
        auto* remove = new SymbolButton("xmark", 9, {20, 20}, this);
        remove->setObjectName("removePart");
        remove->setToolTip("Remove this part");
        connect(remove, &QAbstractButton::clicked, this, [m, id] {
            if (m) core_calls::masksModel(*m).removePart(id);
        });
        row->addWidget(remove);

        auto& binder = ModelBinder::of(model);
        const MaskPart::Kind kind = part.kind;
        // The spinner runs while partStatus has something to report for this kind of part, given
        // the three loading flags.
        auto spin = [m, spinner, kind] {
            if (!m) return;
            const bool on = mask_view::partStatus(kind, {core_calls::masksModel(*m).maskLoading(), core_calls::masksModel(*m).peopleLoading(), core_calls::masksModel(*m).skyLoading()}).has_value();
            // isVisibleTo asks whether the spinner would show if its parent did. isVisible would
            // be false whenever an ancestor is hidden, and the comparison would then say nothing
            // about the spinner's own state.
            if (spinner->isVisibleTo(spinner->parentWidget()) != on) spinner->setVisible(on);
        };
        // The three flags are watched whatever the kind; partStatus decides which of them count.
        for (ModelRow p : ModelRows{MasksProp::maskLoading, MasksProp::peopleLoading, MasksProp::skyLoading})
            binder.watch(spinner, p, spin);
        // selected() is asked while painting, so a repaint is enough to move the highlight from
        // one chip to another.
        binder.watch(this, MasksProp::selectedPartID, [this] { update(); });
    }
    bool selected() const { return core_calls::masksModel(model_).selectedPartID() == part_.id; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QColor fill = Theme::fg();
        // The factor scales the theme colour's own alpha: an opaque foreground gives 0.13 when
        // selected and 0.04 otherwise.
        fill.setAlphaF(float(fill.alphaF() * (selected() ? 0.13 : 0.04)));
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), 8, 8);
        p.fillPath(path, fill);
    }
    void mousePressEvent(QMouseEvent* e) override {
        if (e->button() != Qt::LeftButton) return;
        core_calls::masksModel(model_).setSelectedPartID(part_.id);
        // Painting goes on for a brush part and off for any other kind, so choosing another part
        // also ends painting.
        core_calls::masksModel(model_).setMaskPainting(part_.kind == MaskPart::Kind::brush);
    }

private:
    ModelState& model_;
    MaskPart part_;
};

}  // namespace

LayerEditor::LayerEditor(ModelState& model, const MaskLayer& layer, QWidget* parent)
    : Card(12, ThemeColour::pill, parent), model_(model), layer_(layer) {
    setObjectName("layerEditor");
    auto* column = columnLayout(this, {11, 11, 11, 11}, 0);
    ModelHandle m(model);
    const Uuid id = layer.id;
    auto& binder = ModelBinder::of(model);

    // Header: the name (written at each keystroke; the debounce makes one undo step) and the
    // red overlay's switch.
    auto* header = rowLayout(nullptr, {0, 0, 0, 10}, 8);
    name_ = new QLineEdit(QString::fromStdString(layer.name), this);
    name_->setObjectName("layerName");
    name_->setPlaceholderText("Name");
    name_->setFrame(false);
    name_->setFont(Fonts::p(15, FontWeight::bold));
    name_->setStyleSheet("QLineEdit { background: transparent; }");
    // textEdited fires for the user's typing only. The setText in the watch below does not raise
    // it, so a name coming from the model is not written back.
    connect(name_, &QLineEdit::textEdited, this, [m, id](const QString& text) {
        if (m) core_calls::masksModel(*m).updateMask(id, false, [&](MaskLayer& l) { l.name = text.toStdString(); });
    });
    binder.watch(name_, core::settings, [m, id, this] {
        if (!m) return;
        const MaskLayer* l = mask_view::findLayer(core_calls::settings(*m), id);
        // Each keystroke changes the settings and brings this watch round again. Skipping the
        // focused field keeps setText from moving the cursor to the end while the user types.
        if (l && !name_->hasFocus() && name_->text().toStdString() != l->name) name_->setText(QString::fromStdString(l->name));
    });
    header->addWidget(name_, 1);
    auto* overlay = new GlassButton("Mask", ButtonLook::glass, this);
    overlay->setObjectName("maskOverlaySwitch");
    overlay->setCompact(true);
    overlay->setToolTip(commandTip("colour.range", QStringLiteral("Show this layer's mask in red on the photo")));
    connect(overlay, &QAbstractButton::clicked, this, [m] {
        if (m) core_calls::masksModel(*m).setShowMaskOverlay(!core_calls::masksModel(*m).showMaskOverlay());
    });
    binder.watch(overlay, MasksProp::showMaskOverlay, [m, overlay] {
        if (!m) return;
        overlay->setActive(core_calls::masksModel(*m).showMaskOverlay());
        const bool on = core_calls::masksModel(*m).showMaskOverlay();
        // The icon is painted in a fixed colour, so it is made again at each change: both the
        // glyph and the text colour depend on the switch.
        overlay->setIcon(maskSymbolIcon(on ? "eye.fill" : "eye", buttonPaint(ButtonLook::glass, on, true, true, false, false).text));
    });
    header->addWidget(overlay);
    column->addLayout(header);

    auto section = [&](const mask_view::LayerSection& s) {
        // reset stays an empty function for a section without a reset, and tabSection is given it
        // as such.
        std::function<void()> reset;
        if (s.hasReset)
            reset = [m, id, sid = s.id] {
                if (m) mask_view::resetSection(*m, id, sid);
            };
        PanelSection* sec = tabSection(model, qsLayerEditor(s.title), s.id, false, reset, {}, this);
        sec->setChangedShown(false);
        column->addWidget(sec);
        return sec;
    };
    // Adds the table's rows for section sid in table order. With until set it stops right after
    // the row of that title, which leaves the later rows to the caller.
    auto sliderRows = [&](PanelSection* sec, const std::string& sid, const char* until = nullptr) {
        for (const auto& r : mask_view::layerSliders()) {
            if (r.section != sid) continue;
            // Both functions keep their own copy of r and look the layer up by id at each call.
            // Once the layer is gone, reading gives 0 and writing does nothing.
            SliderSource source{[m, id, r] {
                                    const MaskLayer* l = m ? mask_view::findLayer(core_calls::settings(*m), id) : nullptr;
                                    if (!l) return 0.0;
                                    // A row points at a field of the layer itself or, when
                                    // layerField is null, at one of its adjustments.
                                    return r.layerField ? l->*r.layerField : l->adjust.*r.adjustField;
                                },
                                [m, id, r](double v) {
                                    const MaskLayer* l = m ? mask_view::findLayer(core_calls::settings(*m), id) : nullptr;
                                    if (!l) return;
                                    // Writing back the value already stored would count as an
                                    // edit, so it stops here.
                                    if ((r.layerField ? l->*r.layerField : l->adjust.*r.adjustField) == v) return;
                                    core_calls::masksModel(*m).updateMask(id, false, [&](MaskLayer& x) {
                                        (r.layerField ? x.*r.layerField : x.adjust.*r.adjustField) = v;
                                    });
                                }};
            auto* slider = maskSlider(model, qsLayerEditor(r.title), r.range, r.defaultValue, r.format, source, sec);
            slider->setObjectName(qsLayerEditor(r.title));
            sec->content()->addWidget(slider);
            if (until && r.title == until) return;
        }
    };

    // Mask.
    const auto& sections = mask_view::layerSections();
    // Sections are taken by position, so the table needs at least five entries in the order Mask,
    // Light, Colour, Detail, Curve. The ids given to sliderRows must match the section field of
    // the slider rows.
    PanelSection* mask = section(sections[0]);
    mask->content()->setSpacing(8);
    mask->content()->addWidget(partsList(mask));
    partHolder_ = new Card(10, ThemeColour::seg, mask);
    partHolder_->setObjectName("partEditorBox");
    auto* holderLayout = new QVBoxLayout(partHolder_);
    holderLayout->setContentsMargins(9, 9, 9, 9);
    mask->content()->addWidget(partHolder_);
    sliderRows(mask, "maskparts");
    mask->content()->addWidget(
        rowTip(model, "Snap to edges makes even a gradient or brush follow the photo's own edges (hair, branches, a skyline).",
               mask));
    // Whatever can change the part editor's key is watched here. Settings change at each slider
    // step, but refreshPartEditor returns early while the key is the same.
    for (ModelRow p : ModelRows{core::settings, MasksProp::selectedPartID, MasksProp::selectedMaskID,
                             MasksProp::subjectInstances, MasksProp::maskLoading, MasksProp::subjectMask,
                             MasksProp::peopleLoading, MasksProp::peopleMask, MasksProp::skyLoading,
                             MasksProp::skyMask})
        binder.watch(partHolder_, p, [this] { refreshPartEditor(); });

    // Light.
    PanelSection* light = section(sections[1]);
    light->content()->setSpacing(8);
    sliderRows(light, "masklight");

    // Colour: the sliders to Hue, the wash's hue, its amount, then the pins line.
    PanelSection* colour = section(sections[2]);
    colour->content()->setSpacing(8);
    // Stopping at Hue leaves room for the wash's hue slider, which must stand before its amount.
    sliderRows(colour, "maskcolour", "Hue");
    auto* wash = new HueSlider("Colour wash", colour);
    wash->setObjectName("Colour wash");
    wash->setSource({[m, id] {
                         const MaskLayer* l = m ? mask_view::findLayer(core_calls::settings(*m), id) : nullptr;
                         return l ? l->adjust.tintHue : 0.0;
                     },
                     [m, id](double v) {
                         const MaskLayer* l = m ? mask_view::findLayer(core_calls::settings(*m), id) : nullptr;
                         if (l && l->adjust.tintHue != v) core_calls::masksModel(*m).updateMask(id, false, [v](MaskLayer& x) { x.adjust.tintHue = v; });
                     },
                     holdOf(model)});
    // The hue slider reads its source again whenever the settings change, so an undo or a reset
    // moves it too.
    binder.watch(wash, core::settings, [wash] { wash->refresh(); });
    colour->content()->addWidget(wash);
    // The row is found by its title and supplies range, default and format; the value itself goes
    // straight to tintAmount. Without a row of that title no slider is added.
    for (const auto& r : mask_view::layerSliders())
        if (r.title == "Wash amount") {
            SliderSource source{[m, id] {
                                    const MaskLayer* l = m ? mask_view::findLayer(core_calls::settings(*m), id) : nullptr;
                                    return l ? l->adjust.tintAmount : 0.0;
                                },
                                [m, id](double v) {
                                    const MaskLayer* l = m ? mask_view::findLayer(core_calls::settings(*m), id) : nullptr;
                                    if (l && l->adjust.tintAmount != v)
                                        core_calls::masksModel(*m).updateMask(id, false, [v](MaskLayer& x) { x.adjust.tintAmount = v; });
                                }};
            auto* amount = maskSlider(model, qsLayerEditor(r.title), r.range, r.defaultValue, r.format, source, colour);
            amount->setObjectName(qsLayerEditor(r.title));
            colour->content()->addWidget(amount);
        }
    auto* pins = new QHBoxLayout;
    pins->setContentsMargins(0, 2, 0, 0);
    auto* pinsText = new QLabel(QString::fromStdString(mask_view::pinsLine(layer.adjust.colour.pins.size())), colour);
    pinsText->setObjectName("pinsLine");
    pinsText->setTextFormat(Qt::PlainText);
    pinsText->setFont(Fonts::p(12, FontWeight::medium));
    pinsText->setWordWrap(true);  // a narrow column wraps it rather than clipping it
    pins->addWidget(pinsText, 1);
    auto* open = new GlassButton("Open in Colour", ButtonLook::glass, colour);
    open->setObjectName("openInColour");
    open->setCompact(true);
    open->setToolTip("Edit this layer's own pins and hue curves on the Colour tab");
    connect(open, &QAbstractButton::clicked, this, [m, id] {
        if (!m) return;
        // The target is set before the tab changes, so the Colour tab comes up already aimed at
        // this layer.
        colour_calls::setColourTarget(*m, id);
        core_calls::setTab(*m, PanelTab::colour);
    });
    pins->addWidget(open);
    colour->content()->addLayout(pins);

    // Detail.
    PanelSection* detail = section(sections[3]);
    detail->content()->setSpacing(8);
    sliderRows(detail, "maskdetail");
    detail->content()->addWidget(rowTip(model, "Negative sharpness softens: skin, a background, a dreamy edge.", detail));

    // Curve: the master curve of the selected layer; the colour curves change only by Reset.
    PanelSection* curve = section(sections[4]);
    auto* curveEditor = new CurveEditor(Theme::fg(), curve);
    curveEditor->setObjectName("layerCurve");
    curveEditor->setWrite([m, id](std::vector<Point> points) {
        // The inner function borrows points by reference and moves from it, which relies on
        // updateMask running it before returning.
        if (m) core_calls::masksModel(*m).updateMask(id, false, [&](MaskLayer& l) { l.adjust.curve.master = std::move(points); });
    });
    binder.watch(curveEditor, core::settings, [m, curveEditor] {
        if (!m) return;
        const MaskLayer* l = mask_view::findLayer(core_calls::settings(*m), core_calls::masksModel(*m).selectedMaskID());
        // With no layer found the editor shows CurveSet::line() instead of keeping the points of
        // the previous one.
        curveEditor->showPoints(l ? l->adjust.curve.master : CurveSet::line());
    });
    curve->content()->addWidget(curveEditor);
}

QWidget* LayerEditor::partsList(QWidget* parent) {
    auto* list = new QWidget(parent);
    list->setObjectName("partsList");
    auto* column = columnLayout(list, {0, 0, 0, 0}, 5);
    // Only index 0 counts as first, so with three parts the second and third get a mode menu.
    for (std::size_t i = 0; i < layer_.parts.size(); ++i) column->addWidget(new PartChip(model_, layer_.parts[i], i < 1, list));
    auto* add = new GlassButton("+  Add to this mask", ButtonLook::ghost, list);
    add->setObjectName("addToMask");
    add->setFont(Fonts::p(12, FontWeight::semibold));
    // The menu is filled at the click, not when the button is made, so it offers what fits the
    // photo at that moment.
    connect(add, &QAbstractButton::clicked, this, [this, add] { addMenu()->popup(add->mapToGlobal(QPoint(0, add->height()))); });
    column->addWidget(add);
    return list;
}

// One QMenu is made on first use and owned by this editor; later calls clear and refill it. A
// pointer returned earlier therefore shows the new entries.
QMenu* LayerEditor::addMenu() {
    if (!addMenu_) addMenu_ = new QMenu(this);
    addMenu_->clear();
    ModelHandle m(model_);
    // The kinds on offer depend on the photo's info and on whether there is a depth mask, and both
    // can change between two openings. Each kind gets a submenu with one action per mode.
    for (MaskPart::Kind kind : mask_view::offeredKinds(core_calls::info(model_), bool(core_calls::masksModel(model_).depthMask()))) {
        QMenu* sub = addMenu_->addMenu(qsLayerEditor(title(kind)));
        for (MaskPart::Mode mode : allCases<MaskPart::Mode>())
            connect(sub->addAction(qsLayerEditor(title(mode))), &QAction::triggered, this, [m, kind, mode] {
                if (m) core_calls::masksModel(*m).addPart(kind, mode);
            });
    }
    return addMenu_;
}

// Gathers what the part editor depends on into a key and rebuilds the editor only when that
// differs from the last one. A rebuild throws away the controls, so doing it at each settings
// change would cut off a drag in progress.
void LayerEditor::refreshPartEditor() {
    const ModelState& a = model_;
    PartKey key;
    const auto part = core_calls::masksModel(a).selectedPart();
    // The selected part may belong to another layer, so it counts only if its id is among the
    // parts this editor was built with. Otherwise the key keeps its defaults and the box is
    // hidden.
    const bool ours = part && std::any_of(layer_.parts.begin(), layer_.parts.end(),
                                          [&](const MaskPart& p) { return p.id == part->id; });
    if (ours) {
        key.part = part->id;
        key.kind = part->kind;
        // Only whether there are strokes goes into the key. The first stroke turns it from false
        // to true and rebuilds once; a second or tenth leaves it alone.
        key.hasStrokes = !part->strokes.empty();
        key.instances = part->instances;
        key.l = part->l, key.c = part->c, key.h = part->h;
        // The number of subjects found is compared, not the subjects: going from 2 to 3 rebuilds
        // the editor.
        key.found = core_calls::masksModel(a).subjectInstances().size();
        key.subjectLoading = core_calls::masksModel(a).maskLoading(), key.subject = bool(core_calls::masksModel(a).subjectMask());
        key.peopleLoading = core_calls::masksModel(a).peopleLoading(), key.people = bool(core_calls::masksModel(a).peopleMask());
        key.skyLoading = core_calls::masksModel(a).skyLoading(), key.sky = bool(core_calls::masksModel(a).skyMask());
    }
    // partKey_ starts empty, so the first call goes on even when no part is selected, and the box
    // is then hidden.
    if (partKey_ && *partKey_ == key) return;
    partKey_ = key;
    if (partEditor_) {
        // The call may come from a signal of a control inside this very editor, so it is not
        // deleted on the spot. hide takes it off the screen now and deleteLater frees it from the
        // event loop.
        partEditor_->hide();
        partEditor_->deleteLater();
        partEditor_ = nullptr;
    }
    if (ours) {
        // The editor gets the part as the model has it now, not the older copy in layer_.
        partEditor_ = new PartEditor(model_, *part, partHolder_);
        partHolder_->layout()->addWidget(partEditor_);
    }
    // Hiding the whole box avoids an empty frame with only its margins.
    partHolder_->setVisible(ours);
}


}  // namespace k58
