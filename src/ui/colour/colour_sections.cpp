/*
 * Builds parts of the colour panel as Qt widgets tied to one ModelState: pins, hue curves, palette
 * and harmony, layer looks and a snapshots line. Data runs in a loop: a control writes to the
 * model through core_calls, and a watch on the matching model row brings the value back to the
 * control, so changes made elsewhere show too. The pin inspector, the curve editor and the layer
 * cards are replaced only when they stand for something else; a mere change of value leaves them
 * in place. Callbacks that need the model later capture a ModelHandle, which can be tested for a
 * model that has gone.
 */
#include "ui/colour/colour_sections.h"

#include "colour/grade_snapshot.h"
#include "engine/source_info.h"
#include "model/core_calls.h"
#include "model/core_calls_edit_fields.h"
#include "model/core_calls_window.h"
#include "model/core_ids_edit.h"
#include "model/core_ids_window.h"
#include "model/colour_model.h"
#include "model/match_model.h"
#include "model/model_handle.h"
#include "model/snapshots_calls.h"
#include "model/looks_calls.h"
#include "model/model_row_type.h"
#include "ui/colour/colour_view_rules.h"
#include "ui/colour/harmony_wheel.h"
#include "ui/colour/hue_curve_editor.h"
#include "ui/colour/palette_bar.h"
#include "ui/colour/pin_inspector.h"
#include "ui/colour/pin_list.h"
#include "ui/colour/precise_slider.h"
#include "ui/controls/box_layout.h"
#include "ui/controls/card.h"
#include "ui/controls/binding.h"
#include "ui/controls/fonts.h"
#include "ui/controls/glass_button.h"
#include "ui/controls/glass_segmented.h"
#include "ui/controls/panel_find.h"
#include "ui/controls/spinner.h"
#include "ui/controls/value_slider.h"
#include "ui/controls/icons.h"
#include "ui/library/open_panel.h"
#include "ui/controls/panel_rows.h"
#include "ui/controls/theme.h"

#include <QCheckBox>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWidgetAction>

namespace k58 {

namespace {

// A tip whose text follows the model.
QLabel* liveTip(ModelState& model, ModelRow prop, QWidget* parent, std::function<QString(const ModelState&)> text) {
    // The label starts without text, and its words come from the watch callback, which asks `text`
    // again whenever `prop` is reported. `text` gets the model as an argument, so it needs no
    // handle of its own.
    QLabel* tip = panelText(PanelText::tip, {}, parent);
    ModelHandle m(model);
    ModelBinder::of(model).watch(tip, prop, [m, tip, text] {
        if (!m) return;
        QString now = text(*m);
        // Many reports leave the words as they were; skipping those spares the label a new layout.
        if (tip->text() != now) tip->setText(now);
    });
    return tip;
}

QString qs(const std::string& s) { return QString::fromStdString(s); }

}  // namespace

// ---- pins ----

PinsSection::PinsSection(ModelState& model, QWidget* parent) : QWidget(parent), model_(model) {
    auto* column = columnLayout(this, {0, 0, 0, 0}, 10);
    QLabel* hint = panelText(PanelText::hint, "Click a colour in the photo or the cloud to pin it, then drag.", this);
    column->addWidget(hint);
    // The hint and the pin list below test the same pins for opposite answers, so the hint gives
    // way to the list as soon as there is a pin.
    showWhile(model, hint, core::settings, [](const ModelState& m) { return core_calls::colourModel(m).targetColour().pins.empty(); });
    column->addWidget(new PinToolBar(model, this));
    auto* list = new PinList(model, this);
    column->addWidget(list);
    showWhile(model, list, core::settings, [](const ModelState& m) { return !core_calls::colourModel(m).targetColour().pins.empty(); });
    QWidget* slot = tabColumn(this);
    // The cast is unchecked: tabColumn has to return a widget whose layout is a QVBoxLayout. The
    // slot stays empty until followSelection puts an inspector in it.
    inspectorSlot_ = static_cast<QVBoxLayout*>(slot->layout());
    column->addWidget(slot);

    ModelHandle m(model);
    auto* skin = new ValueSlider("Even out skin", ValueRange{0, 100}, 0, [](double v) { return wholeText(v); }, false,
                                 this);
    // One source serves both ways: the slider reads and writes through it, and the watch below
    // uses a copy of its getter to show the model's value. With the model gone the getter answers
    // 0 and the setter does nothing.
    SliderSource skinSource{[m] { return m ? core_calls::colourModel(*m).targetColour().skinEven : 0.0; },
                            [m](double v) {
                                if (m) core_calls::colourModel(*m).setSkinEven(v);
                            },
                            holdOf(model)};
    skin->setSource(skinSource);
    ModelBinder::of(model).watch(skin, core::settings, [skin, skinSource] { skin->showValue(skinSource.get()); });
    column->addWidget(skin);
    column->addWidget(panelText(PanelText::tip,
                                "Pulls skin tones toward this photo's own skin colour: less blotchy, less red, without "
                                "touching anything else.",
                                this));

    auto* neutral = new QCheckBox("Keep greys neutral", this);
    neutral->setFont(Fonts::p(12.5, FontWeight::medium));
    neutral->setToolTip("Pins placed on a colour don't tint whites, greys and blacks. A pin placed on a grey still can.");
    styleCheck(neutral);
    connect(neutral, &QCheckBox::toggled, this, [m](bool on) {
        // A toggle that only repeats what the model already holds stops here, so it makes no edit.
        if (!m || core_calls::colourModel(*m).targetColour().keepNeutrals == on) return;
        core_calls::colourModel(*m).applyTarget([on](ColorEdit& c) { c.keepNeutrals = on; });
    });
    ModelBinder::of(model).watch(neutral, core::settings, [m, neutral] {
        if (m && neutral->isChecked() != core_calls::colourModel(*m).targetColour().keepNeutrals) {
            // setChecked would emit toggled and send the model's own value back through the
            // handler above as if the user had clicked.
            QSignalBlocker quiet(neutral);
            neutral->setChecked(core_calls::colourModel(*m).targetColour().keepNeutrals);
        }
    });
    column->addWidget(neutral);

    auto* smoothing = tabColumn(this);
    static_cast<QVBoxLayout*>(smoothing->layout())->setSpacing(10);
    auto* smooth = new ValueSlider("Smoothing", ValueRange{0, 100}, 0, [](double v) { return wholeText(v); }, false,
                                   smoothing);
    // Smoothing is read from setting::colour, not from targetColour as the pins and the skin
    // slider are. This goes with the block being shown only while mainGrade holds.
    SliderSource smoothSource{[m] { return m ? core_calls::setting::colour(*m).smoothing : 0.0; },
                              [m](double v) {
                                  if (!m || core_calls::setting::colour(*m).smoothing == v) return;
                                  // setColour takes a whole ColorEdit, so the present one is
                                  // copied and a single field changed; starting from a fresh one
                                  // would reset every other colour setting.
                                  ColorEdit colour = core_calls::setting::colour(*m);
                                  colour.smoothing = v;
                                  core_calls::setting::setColour(*m, std::move(colour));
                              },
                              holdOf(model)};
    smooth->setSource(smoothSource);
    ModelBinder::of(model).watch(smooth, core::settings,
                                 [smooth, smoothSource] { smooth->showValue(smoothSource.get()); });
    smoothing->layout()->addWidget(smooth);
    smoothing->layout()->addWidget(panelText(
        PanelText::tip, "Spreads pins, curves and harmony out a little, so tight changes can't break into bands.",
        smoothing));
    column->addWidget(smoothing);
    // The same condition is tied to both rows, so a report on either is enough for it to be tested
    // again.
    for (ModelRow prop : ModelRows{core::settings, ColourProp::colourTarget})
        showWhile(model, smoothing, prop, [](const ModelState& a) { return colourTabParts(a).mainGrade; });

    auto& binder = ModelBinder::of(model);
    // followSelection reads both the selected id and the target's pins. Watching the selection
    // alone would leave an inspector open after its pin was removed by an edit to the settings.
    for (ModelRow prop : ModelRows{ColourProp::selectedPinID, core::settings, ColourProp::colourTarget})
        binder.watch(this, prop, [this] { followSelection(); });
}

void PinsSection::followSelection() {
    // Stays empty unless the selected id belongs to a pin in the target colour. A selection whose
    // pin is not there therefore closes the inspector instead of opening one for nothing.
    std::optional<Uuid> shown;
    if (auto id = core_calls::colourModel(model_).selectedPinID())
        for (const auto& p : core_calls::colourModel(model_).targetColour().pins)
            if (p.id == *id) {
                shown = *id;
                break;
            }
    // Settings reports arrive for ordinary edits too, including those made in the inspector
    // itself. Keeping it while the pin is the same stops a control from being destroyed while it
    // is in use.
    if (inspector_ && shown == inspector_->pin()) return;
    if (inspector_) {
        // This can run inside a signal sent by one of the inspector's own controls, so destruction
        // waits for the event loop. Hiding it at once keeps the old and the new inspector from
        // showing together until then, and the null pointer records that none is open if no pin
        // follows.
        inspector_->hide();
        inspector_->deleteLater();
        inspector_ = nullptr;
    }
    if (shown) {
        inspector_ = new PinInspector(model_, *shown, inspectorSlot_->parentWidget());
        inspectorSlot_->addWidget(inspector_);
    }
}

// ---- hue curves ----

CurvesSection::CurvesSection(ModelState& model, QWidget* parent) : QWidget(parent), model_(model) {
    auto* column = columnLayout(this, {0, 0, 0, 0}, 10);
    std::vector<QString> kinds;
    // The position of a segment is the numeric value of its HueCurveKind, and the write and the
    // watch below cast between the two. The kinds must therefore be numbered from 0 without gaps,
    // and the 5 must grow with them.
    for (int i = 0; i < 5; ++i) kinds.push_back(curveShortTitle(HueCurveKind(i)));
    auto* choice = new GlassSegmented(kinds, 24, 10, this);
    ModelHandle m(model);
    choice->setWrite([m](int i) {
        if (m) core_calls::colourModel(*m).setHueCurveKind(HueCurveKind(i));
    });
    ModelBinder::of(model).watch(choice, ColourProp::hueCurveKind,
                                 [m, choice] { choice->setSelected(int(core_calls::colourModel(*m).hueCurveKind())); });
    column->addWidget(choice);
    auto* slot = tabColumn(this);
    editorSlot_ = static_cast<QVBoxLayout*>(slot->layout());
    column->addWidget(slot);
    column->addWidget(liveTip(model, ColourProp::hueCurveKind, this, [](const ModelState& a) {
        return QString(curveHelp(core_calls::colourModel(a).hueCurveKind())) + ". Click to add a point, drag to shape, double-click a point to "
                                                      "remove it.";
    }));
    auto& binder = ModelBinder::of(model);
    // A new kind replaces the editor, while settings and histograms only update the one that is
    // there. Those two rows can be reported before any editor exists, which is why their callbacks
    // test editor_.
    binder.watch(this, ColourProp::hueCurveKind, [this] { followKind(); });
    binder.watch(this, core::settings, [this] {
        if (editor_) editor_->refresh();
    });
    binder.watch(this, ColourProp::curveHistograms, [this] {
        if (!editor_) return;
        const auto& all = core_calls::colourModel(model_).curveHistograms();
        // Histogram 1 belongs to lumSat, 2 to satSat and 0 to every other kind. followKind makes
        // the same choice for a new editor, so the two must be changed together. If only one
        // histogram is there, satSat asks for index 2, fails the size test below and gets an empty
        // list.
        const std::size_t which = editor_->kind() == HueCurveKind::lumSat   ? 1
                                  : editor_->kind() == HueCurveKind::satSat ? 2
                                                                            : 0;
        editor_->setHistogram(which < all.size() ? all[which] : std::vector<double>{});
    });
}

void CurvesSection::followKind() {
    const HueCurveKind kind = core_calls::colourModel(model_).hueCurveKind();
    // Rebuilding for the same kind would throw away the editor the user may be dragging in; its
    // points are brought up to date by refresh instead.
    if (editor_ && editor_->kind() == kind) return;
    if (editor_) {
        // Hidden now and destroyed later, as with the pin inspector, because the old editor may
        // still have a call running. The pointer is replaced a few lines down, so it never keeps
        // the old one.
        editor_->hide();
        editor_->deleteLater();
    }
    ModelHandle m(model_);
    // `kind` is captured by value, which ties each editor to its own curve. An old editor that
    // lives on until the event loop deletes it cannot read or write the curve of the kind just
    // chosen.
    editor_ = new HueCurveEditor(
        kind, [m, kind] { return m ? core_calls::colourModel(*m).targetColour().curves[kind] : std::vector<Point>{}; },
        [m, kind](std::vector<Point> points) {
            if (m) core_calls::colourModel(*m).setHueCurve(kind, std::move(points));
        },
        holdOf(model_), editorSlot_->parentWidget());
    const auto& all = core_calls::colourModel(model_).curveHistograms();
    const std::size_t which = kind == HueCurveKind::lumSat ? 1 : kind == HueCurveKind::satSat ? 2 : 0;
    // A change of kind alone need not report the curveHistograms row, so the new editor is given
    // its histogram here.
    editor_->setHistogram(which < all.size() ? all[which] : std::vector<double>{});
    editorSlot_->addWidget(editor_);
}

// ---- palette and harmony ----

PaletteSection::PaletteSection(ModelState& model, QWidget* parent) : QWidget(parent), model_(model) {
    auto* column = columnLayout(this, {0, 0, 0, 0}, 10);
    ModelHandle m(model);

    auto* bar = tabColumn(this);
    static_cast<QVBoxLayout*>(bar->layout())->setSpacing(8);
    bar->layout()->addWidget(new PaletteBar(model, bar));
    bar->layout()->addWidget(panelText(
        PanelText::tip, "The photo's main colours, as they look now. Click one to pin that whole colour family.", bar));
    column->addWidget(bar);
    auto* reading = new QWidget(this);
    auto* readingRow = rowLayout(reading, {0, 0, 0, 0}, 8);
    readingRow->addWidget(new Spinner(Spinner::Size::mini, reading));
    readingRow->addWidget(panelText(PanelText::hint, "Reading the photo's palette\u2026", reading), 1);
    column->addWidget(reading);
    // The bar and the spinner row test the same palette for opposite answers, so an empty palette
    // shows the spinner and the first colours to arrive swap it for the bar.
    showWhile(model, bar, ColourProp::colorPalette, [](const ModelState& a) { return !core_calls::colourModel(a).colorPalette().empty(); });
    showWhile(model, reading, ColourProp::colorPalette, [](const ModelState& a) { return core_calls::colourModel(a).colorPalette().empty(); });

    auto* match = new GlassButton("Match a reference photo\u2026", ButtonLook::ghost, this);
    match->setIcon(symbolIcon("eyedropper.halffull", Theme::fg()));
    match->setToolTip("Pick a photo whose colour you like: each of this photo's colour families gets a pin moving it "
                      "toward the matching colour there, plus a tone curve. All of it stays editable.");
    connect(match, &QAbstractButton::clicked, this, [this, m] {
        // One match runs at a time. The watch below also disables the button, and this test covers
        // a click that arrives before that has taken effect.
        if (!m || looks_calls::matching(*m)) return;
        const QUrl url = QFileDialog::getOpenFileUrl(
            window(), "Choose a photo whose colour you'd like to match. The match is made of pins and a curve you can "
                      "keep editing.",
            QUrl(), photoFileFilter());
        // The dialog runs an event loop of its own, during which the model can go away, so the
        // handle is tested a second time. Cancelling gives an empty URL and starts nothing.
        if (!url.isEmpty() && m) core_calls::matchModel(*m).matchReference(url);
    });
    ModelBinder::of(model).watch(match, looks_calls::matchingRow(), [m, match] {
        if (!m) return;
        match->setText(looks_calls::matching(*m) ? "Matching\u2026" : "Match a reference photo\u2026");
        match->setEnabled(!looks_calls::matching(*m));
    });
    column->addWidget(match);

    // The reference of the last match, drawn in the colour volume while shown.
    auto* reference = tabColumn(this);
    static_cast<QVBoxLayout*>(reference->layout())->setSpacing(6);
    auto* line = new QWidget(reference);
    auto* lineRow = rowLayout(line, {0, 0, 0, 0}, 8);
    auto* name = new QLabel(line);
    // The text contains the reference's name; as plain text, characters such as "<" in it are
    // shown and not read as markup.
    name->setTextFormat(Qt::PlainText);
    name->setFont(Fonts::p(11));
    // With an Ignored width the label does not ask for room for its full text, so a long name
    // cannot push the panel wider. The stretch of 1 then gives it what the two buttons leave.
    name->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    themeText(name, ThemeColour::dim);
    lineRow->addWidget(name, 1);
    auto plainButton = [line](const QString& text) {
        auto* b = new QPushButton(text, line);
        b->setFlat(true);
        b->setFont(Fonts::p(11, FontWeight::semibold));
        b->setCursor(Qt::PointingHandCursor);
        return b;
    };
    QPushButton* hide = plainButton("Hide");
    QPushButton* remove = plainButton("Remove");
    lineRow->addWidget(hide);
    lineRow->addWidget(remove);
    connect(hide, &QPushButton::clicked, this, [m] {
        // Only flips whether the reference is shown and keeps its cloud, so the row stays and the
        // button can offer "Show".
        if (m) core_calls::colourModel(*m).setShowReference(!core_calls::colourModel(*m).showReference());
    });
    connect(remove, &QPushButton::clicked, this, [m] {
        // Clearing the cloud also hides this whole block, whose showWhile below asks for a cloud.
        if (m) core_calls::colourModel(*m).setReferenceCloud(std::nullopt);
    });
    reference->layout()->addWidget(line);
    reference->layout()->addWidget(panelText(
        PanelText::tip,
        "Its colours show in the 3-D view as a second, amber-edged ghost, so you can drag pins toward them.",
        reference));
    column->addWidget(reference);
    auto& binder = ModelBinder::of(model);
    for (ModelRow prop : ModelRows{ColourProp::referenceCloud, ColourProp::showReference})
        binder.watch(line, prop, [m, name, hide] {
            // Without a cloud there is no name to read. The old text can stay, because the block
            // is hidden in that state.
            if (!m || !core_calls::colourModel(*m).referenceCloud()) return;
            const QString full = "Reference: " + qs(core_calls::colourModel(*m).referenceCloud()->name);
            name->setToolTip(full);
            // The middle is cut out, so the start and the end of the name stay readable, and the
            // tooltip has it in full. A label 40 pixels wide still gets text cut for 60, so a very
            // narrow one is not reduced to a bare ellipsis.
            name->setText(QFontMetrics(name->font()).elidedText(full, Qt::ElideMiddle, std::max(60, name->width())));
            hide->setText(core_calls::colourModel(*m).showReference() ? "Hide" : "Show");
        });
    showWhile(model, reference, ColourProp::referenceCloud,
              [](const ModelState& a) { return core_calls::colourModel(a).referenceCloud().has_value(); });

    auto* harmonise = tabColumn(this);
    static_cast<QVBoxLayout*>(harmonise->layout())->setSpacing(6);
    harmonise->layout()->addWidget(rowCaption("Harmonise", harmonise));
    std::vector<QString> schemes;
    // The write below turns a segment's index straight into a HarmonyScheme, and the watch does
    // the reverse, so allCases has to list the schemes in numeric order from 0.
    for (HarmonyScheme s : allCases<HarmonyScheme>()) schemes.push_back(schemeTitle(s));
    auto* scheme = new GlassSegmented(schemes, 24, 10, harmonise);
    scheme->setWrite([m](int i) {
        if (m) core_calls::colourModel(*m).updateHarmony(true, [i](Harmony& h) { h.scheme = HarmonyScheme(i); });
    });
    ModelBinder::of(model).watch(scheme, core::settings,
                                 [m, scheme] { scheme->setSelected(int(core_calls::setting::colour(*m).harmony.scheme)); });
    harmonise->layout()->addWidget(scheme);
    column->addWidget(harmonise);

    auto* details = tabColumn(this);
    static_cast<QVBoxLayout*>(details->layout())->setSpacing(10);
    auto* wheelRow = new QWidget(details);
    auto* row = rowLayout(wheelRow, {0, 0, 0, 0}, 12);
    row->addWidget(new HarmonyWheel(model, wheelRow), 0, Qt::AlignVCenter);
    auto* sliders = tabColumn(wheelRow);
    static_cast<QVBoxLayout*>(sliders->layout())->setSpacing(10);
    auto* key = new HueSlider("Key colour", sliders);
    // With the model gone the key hue reads as 0. The watch below calls refresh, so this slider
    // fetches its value through its source instead of being handed one.
    key->setSource({[m] { return m ? core_calls::setting::colour(*m).harmony.keyHue : 0.0; },
                    [m](double v) {
                        if (m) core_calls::colourModel(*m).updateHarmony(false, [v](Harmony& h) { h.keyHue = v; });
                    },
                    holdOf(model)});
    ModelBinder::of(model).watch(key, core::settings, [key] { key->refresh(); });
    sliders->layout()->addWidget(key);
    auto* amount = new ValueSlider("Amount", ValueRange{0, 100}, 60, [](double v) { return wholeText(v); }, false,
                                   sliders);
    // The 60 given without a model repeats the number passed to the slider above; change both
    // together.
    SliderSource amountSource{[m] { return m ? core_calls::setting::colour(*m).harmony.amount : 60.0; },
                              [m](double v) {
                                  // Writing back an equal amount would store an edit that changes
                                  // nothing, so it is dropped. Otherwise the whole ColorEdit is
                                  // copied and only harmony.amount replaced, leaving scheme, key
                                  // hue and skin protection alone.
                                  if (!m || core_calls::setting::colour(*m).harmony.amount == v) return;
                                  ColorEdit colour = core_calls::setting::colour(*m);
                                  colour.harmony.amount = v;
                                  core_calls::setting::setColour(*m, std::move(colour));
                              },
                              holdOf(model)};
    amount->setSource(amountSource);
    ModelBinder::of(model).watch(amount, core::settings,
                                 [amount, amountSource] { amount->showValue(amountSource.get()); });
    sliders->layout()->addWidget(amount);
    row->addWidget(sliders, 1);
    details->layout()->addWidget(wheelRow);
    auto* protect = new QCheckBox("Protect skin tones", details);
    protect->setFont(Fonts::p(12.5, FontWeight::medium));
    styleCheck(protect);
    connect(protect, &QCheckBox::toggled, this, [m](bool on) {
        if (m && core_calls::setting::colour(*m).harmony.protectSkin != on)
            core_calls::colourModel(*m).updateHarmony(true, [on](Harmony& h) { h.protectSkin = on; });
    });
    ModelBinder::of(model).watch(protect, core::settings, [m, protect] {
        if (m && protect->isChecked() != core_calls::setting::colour(*m).harmony.protectSkin) {
            // As with the greys box, the model's value is set without emitting toggled, so showing
            // it is not taken for a click.
            QSignalBlocker quiet(protect);
            protect->setChecked(core_calls::setting::colour(*m).harmony.protectSkin);
        }
    });
    details->layout()->addWidget(protect);
    details->layout()->addWidget(liveTip(model, core::settings, details, [](const ModelState& a) {
        return QString(schemeHelp(core_calls::setting::colour(a).harmony.scheme)) +
               ". Each colour family moves toward the nearest hue of the scheme (white marks).";
    }));
    column->addWidget(details);
    // Hides the wheel, the sliders, the skin box and the help while no scheme is chosen. The
    // scheme choice sits outside `details`, so it stays visible and can bring them back.
    showWhile(model, details, core::settings,
              [](const ModelState& a) { return core_calls::setting::colour(a).harmony.scheme != HarmonyScheme::none; });
}

// ---- layer looks ----

LayersSection::LayersSection(ModelState& model, QWidget* parent) : QWidget(parent), model_(model) {
    auto* column = columnLayout(this, {0, 0, 0, 0}, 10);
    auto* cards = tabColumn(this);
    cards_ = static_cast<QVBoxLayout*>(cards->layout());
    cards_->setSpacing(8);
    column->addWidget(cards);

    auto* add = new QToolButton(this);
    add->setText("Lay a look over\u2026");
    add->setIcon(symbolIcon("square.3.layers.3d", Theme::fg()));
    add->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    // The button has no action of its own; a press opens the menu at once.
    add->setPopupMode(QToolButton::InstantPopup);
    add->setFont(Fonts::p(12, FontWeight::semibold));
    add->setFixedHeight(30);
    add->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    add->setStyleSheet(QStringLiteral("QToolButton { border: 1px solid %1; border-radius: 7px; padding: 0 8px; }"
                                      "QToolButton::menu-indicator { image: none; }")
                           .arg(Theme::line2().name(QColor::HexArgb)));
    auto* menu = new QMenu(add);
    ModelHandle m(model);
    // The menu is filled each time it opens, so it lists the looks the model has at that moment.
    // clear deletes the menu's earlier actions along with their connections, which keeps entries
    // from piling up.
    connect(menu, &QMenu::aboutToShow, menu, [m, menu] {
        menu->clear();
        if (!m) return;
        for (const auto& [group, looks] : lookGroups(looks_calls::looks(*m))) {
            menu->addSection(qs(group));
            for (const Look& look : looks) {
                QAction* a = menu->addAction(qs(look.name));
                // The id is copied into the lambda, since `look` is a loop reference and the click
                // comes after the loop has ended.
                QObject::connect(a, &QAction::triggered, menu, [m, id = look.id] {
                    if (m) core_calls::colourModel(*m).addLayer(id);
                });
            }
        }
    });
    add->setMenu(menu);
    column->addWidget(add);
    column->addWidget(panelText(PanelText::tip,
                                "Mix looks and imported .cube LUTs: each one goes over the grade at its own strength, "
                                "after the main look. Pins and curves work on the result.",
                                this));
    auto& binder = ModelBinder::of(model);
    binder.watch(this, core::settings, [this] { rebuildCards(); });
    binder.watch(this, looks_calls::looksRow(), [this] {
        // A look can change, its name for instance, while the layers keep their ids. Forgetting
        // the shown ids gets rebuildCards past its early return. With no layers the empty lists
        // still match and it returns, which is right as there are no cards to renew.
        shownIDs_.clear();
        rebuildCards();
    });
}

void LayersSection::rebuildCards() {
    std::vector<Uuid> ids;
    std::vector<std::string> lookIDs;
    for (const auto& layer : core_calls::setting::colour(model_).layers) {
        ids.push_back(layer.id);
        lookIDs.push_back(layer.lookID);
    }
    // Amounts are left out of the comparison on purpose of use: moving a strength slider changes
    // the settings and leads back here, and a rebuild would destroy that slider in mid-drag. The
    // look ids are compared as well, because a layer can keep its id and point to another look.
    if (ids == shownIDs_ && lookIDs == shownLooks_) return;
    shownIDs_ = ids;
    shownLooks_ = lookIDs;
    // takeAt hands over the layout item, which must be deleted here, but the item does not own its
    // widget. The card goes through deleteLater because its own Remove button may be what started
    // this rebuild.
    while (QLayoutItem* item = cards_->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
    ModelHandle m(model_);
    const auto& layers = core_calls::setting::colour(model_).layers;
    for (std::size_t i = 0; i < layers.size(); ++i) {
        auto* card = new Card(10, ThemeColour::pill, cards_->parentWidget());
        auto* column = columnLayout(card, {0, 0, 0, 0}, 4);
        column->setContentsMargins(9, 9, 9, 9);
        auto* top = new QHBoxLayout;
        top->setSpacing(6);
        // The layer can name a look the model does not have. It still gets a card with a
        // placeholder name, so it can be removed.
        auto look = core_calls::look(model_, layers[i].lookID);
        auto* name = new QLabel(look ? qs(look->name) : QString("Missing look"), card);
        name->setTextFormat(Qt::PlainText);
        name->setFont(Fonts::p(12, FontWeight::semibold));
        top->addWidget(name, 1);
        auto* remove = new QPushButton(card);
        remove->setFixedSize(20, 20);
        remove->setToolTip("Remove this layer");
        remove->setAccessibleName("Remove this layer");
        remove->setFlat(true);
        QIcon x = symbolIcon("xmark", Theme::fg());
        // If the symbol has no icon here, a multiplication sign stands in, so the button is not
        // blank.
        if (x.isNull()) remove->setText("\u00D7");
        else remove->setIcon(x);
        remove->setIconSize(QSize(10, 10));
        remove->setStyleSheet(
            QStringLiteral("QPushButton { background: %1; border-radius: 10px; }").arg(Theme::pill().name(QColor::HexArgb)));
        // Removal goes by the layer's id, so it hits the right layer wherever that now stands in
        // the list.
        connect(remove, &QPushButton::clicked, card, [m, id = layers[i].id] {
            if (m) core_calls::colourModel(*m).removeLayer(id);
        });
        top->addWidget(remove);
        column->addLayout(top);
        auto* strength = new ValueSlider("Strength", ValueRange{0, 100}, 50,
                                         [](double v) { return wholeText(v) + "%"; }, false, card);
        // The strength is found by position. Any reordering changes the list of ids and rebuilds
        // the cards, which renews `i`. A card awaiting deletion can still be asked for its value:
        // after one of three layers is removed, the last card's index 2 is past the end, so the
        // getter answers 0 and the setter does nothing.
        SliderSource source{[m, i] {
                                if (!m) return 0.0;
                                const auto& l = core_calls::setting::colour(*m).layers;
                                return i < l.size() ? l[i].amount : 0.0;
                            },
                            [m, i](double v) {
                                if (!m || i >= core_calls::setting::colour(*m).layers.size()) return;
                                ColorEdit colour = core_calls::setting::colour(*m);
                                colour.layers[i].amount = v;
                                core_calls::setting::setColour(*m, std::move(colour));
                            },
                            holdOf(model_)};
        strength->setSource(source);
        ModelBinder::of(model_).watch(strength, core::settings,
                                      [strength, source] { strength->showValue(source.get()); });
        column->addWidget(strength);
        cards_->addWidget(card);
    }
}

// ---- snapshots ----

SnapshotsNote::SnapshotsNote(ModelState& model, QWidget* parent) : QWidget(parent) {
    auto* row = rowLayout(this, {0, 0, 0, 0}, 10);
    QLabel* note = liveTip(model, snapshots_calls::snapshotsRow(), this,
                           [](const ModelState& a) { return qs(snapshotsNote(snapshots_calls::snapshots(a).size())); });
    row->addWidget(note, 1);
    auto* show = new GlassButton("Show", ButtonLook::glass, this);
    show->setCompact(true);
    ModelHandle m(model);
    connect(show, &QAbstractButton::clicked, this, [m] {
        if (m) snapshots_calls::toggleSnapshots(*m);
    });
    row->addWidget(show, 0, Qt::AlignVCenter);
    // The button is there only while the snapshots are not showing, so its toggle works as "open";
    // closing them is left to other controls.
    showWhile(model, show, core::showSnapshots, [](const ModelState& a) { return !core_calls::showSnapshots(a); });
}

}  // namespace k58
