/*
 * Builds the inspector's editing sections in two groups, and the panel part passed in decides
 * which are made. The controls keep no edit of their own: each writes a changed copy of the
 * settings or calls the edit model, and a ModelBinder watch brings the new value back to the
 * widget. The curve channel and the mixer band are the exception; they are view state held by the
 * tab and announced by channelChanged and bandChanged. Callbacks hold a ModelHandle or QPointer
 * and test it before use, since they may outlast what they refer to.
 */
#include "ui/inspector/edit_tab.h"
#include "ui/commands/commands.h"
#include "ui/inspector/portrait_section.h"
#include "ui/inspector/retouch_section.h"

#include "colour/lens_profile.h"
#include "engine/source_info.h"
#include "model/core_calls_edit_settings.h"
#include "model/core_calls_photo_info.h"
#include "model/core_calls_workspace.h"
#include "model/core_ids_edit.h"
#include "model/core_ids_photos.h"
#include "model/core_ids_window.h"
#include "model/edit_model.h"
#include "model/masks_calls.h"
#include "model/model_handle.h"
#include "model/sheets_calls.h"
#include "ui/controls/binding.h"
#include "ui/controls/box_layout.h"
#include "ui/controls/colour_wheel.h"
#include "ui/controls/curve_editor.h"
#include "ui/controls/fonts.h"
#include "ui/controls/glass_button.h"
#include "ui/controls/glass_segmented.h"
#include "ui/controls/panel_section.h"
#include "ui/controls/field_slider.h"
#include "ui/controls/icons.h"
#include "ui/controls/panel_rows.h"
#include "ui/controls/quick_control.h"
#include "ui/controls/theme.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace k58 {

namespace {

// The eight band cells of the mixer: swatch, selection ring, changed dot.
class MixerCells : public QWidget {
public:
    MixerCells(ModelState& model, EditTab& tab, QWidget* parent) : QWidget(parent), model_(model), tab_(tab) {
        setFixedHeight(32);
        setMinimumWidth(8 * 26);
        setMouseTracking(true);
        // What is painted depends on the chosen band and on the settings, so a change in either
        // repaints the cells.
        QObject::connect(&tab, &EditTab::bandChanged, this, [this] { update(); });
        ModelBinder::of(model).watch(this, core::settings, [this] { update(); });
    }
    // At a width of 240 a cell is 30 wide, so x = 95 falls in cell 3. The right edge, x = 240,
    // would give 8 and is held to 7; a drag or a rounding outside the widget cannot yield a bad
    // index.
    int cellAt(double x) const { return std::clamp(int(x / (width() / 8.0)), 0, 7); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const double cell = width() / 8.0;
        for (int i = 0; i < 8; ++i) {
            const MixerBandInfo& b = mixerBands()[std::size_t(i)];
            QPointF c(cell * (i + 0.5), height() / 2.0);
            p.setPen(Qt::NoPen);
            p.setBrush(QColor::fromRgbF(float(b.r), float(b.g), float(b.b)));
            p.drawEllipse(c, 11, 11);
            if (i == tab_.band()) {
                p.setBrush(Qt::NoBrush);
                // Radius 14 and half of the 2-wide pen reach 15 from the centre, which just fits
                // the fixed height of 32.
                p.setPen(QPen(Theme::fg(), 2));
                p.drawEllipse(c, 14, 14);
            }
            if (bandChanged(mixerBand(core_calls::settings(model_), i))) {
                p.setPen(Qt::NoPen);
                p.setBrush(Theme::fg());
                // 0.707 is the cosine of 45°, so the dot sits up and to the right of the swatch,
                // about 10.8 each way from its centre. The vertical part is negative because y
                // grows downwards.
                p.drawEllipse(c + QPointF(11 * 0.707 + 3, -11 * 0.707 - 3), 2.5, 2.5);
            }
        }
    }
    void mousePressEvent(QMouseEvent* e) override { tab_.setBand(cellAt(e->position().x())); }
    // One widget covers eight bands, so the tip's text is set for the cell under the pointer just
    // before the base class shows it.
    bool event(QEvent* e) override {
        if (e->type() == QEvent::ToolTip) {
            auto* help = static_cast<QHelpEvent*>(e);
            setToolTip(mixerBands()[std::size_t(cellAt(help->pos().x()))].name);
        }
        return QWidget::event(e);
    }

private:
    ModelState& model_;
    EditTab& tab_;
};

// A slider over one value of the mixer's selected band.
ValueSlider* bandSlider(ModelState& model, EditTab& tab, const char* title, double MixerBand::*part, QWidget* parent) {
    // The slider is not tied to a band: each read and write asks the tab for its band at that
    // moment. The member pointer chooses hue, saturation or luminance.
    auto* slider = new ValueSlider(title, ValueRange{-100, 100}, 0, signedText, false, parent);
    ModelHandle m(model);
    QPointer<EditTab> t(&tab);
    slider->setSource({[m, t, part] { return m && t ? mixerBand(core_calls::settings(*m), t->band()).*part : 0.0; },
                       [m, t, part](double v) {
                           if (!m || !t) return;
                           // The band is read whole and written back whole, so its other two
                           // values are kept.
                           MixerBand b = mixerBand(core_calls::settings(*m), t->band());
                           // An unchanged value is not written, which spares the model an edit
                           // that does nothing.
                           if (b.*part == v) return;
                           b.*part = v;
                           EditSettings s = core_calls::settings(*m);
                           setMixerBand(s, t->band(), b);
                           core_calls::setSettings(*m, std::move(s));
                       },
                       holdOf(model)});
    auto refresh = [m, t, slider, part] {
        if (m && t) slider->showValue(mixerBand(core_calls::settings(*m), t->band()).*part);
    };
    ModelBinder::of(model).watch(slider, core::settings, refresh);
    // Choosing another band changes no settings, so the slider has to listen for that as well.
    QObject::connect(&tab, &EditTab::bandChanged, slider, refresh);
    return slider;
}

}  // namespace

// The two tests are independent, so a part may draw the first group, the second or both. Sections
// of a group that is not drawn are never created.
EditTab::EditTab(ModelState& model, PanelPart part, QWidget* parent) : QWidget(parent), model_(model), part_(part) {
    auto* column = columnLayout(this, {0, 0, 0, 0}, 0);
    column->setAlignment(Qt::AlignTop);
    if (drawsFirst(part_)) buildFirst(column);
    if (drawsSecond(part_)) buildSecond(column);
}

// Returning early on the same channel ends the round trip in which channelChanged sets the picker
// and the picker calls back here.
void EditTab::setChannel(CurveChannel channel) {
    if (channel == channel_) return;
    channel_ = channel;
    Q_EMIT channelChanged();
}

void EditTab::setBand(int band) {
    // band_ is used as an index into mixerBands(), so it must stay within 0 to 7. Clamping comes
    // before the comparison: asking for 9 while 7 is chosen emits nothing.
    band = std::clamp(band, 0, 7);
    if (band == band_) return;
    band_ = band;
    Q_EMIT bandChanged();
}

// Makes a section with its heading, and a reset where editSectionReset() knows one for the id.
// Otherwise the reset function stays empty.
PanelSection* EditTab::section(const char* id, std::function<void()> onAuto) {
    std::function<void()> reset;
    if (auto change = editSectionReset(id)) {
        ModelHandle m(model_);
        // The change is copied into the function because the optional it comes from ends with this
        // block. oneStep() takes it as a single change.
        reset = [m, change = *change] {
            if (m) oneStep(*m, change);
        };
    }
    return tabSection(model_, sectionHeading(id), id, true, std::move(reset), std::move(onAuto), this);
}

void EditTab::buildFirst(QVBoxLayout* column) {
    column->addWidget(quickSection());
    column->addWidget(lightSection());
    column->addWidget(colourSection());
    column->addWidget(presenceSection());
    column->addWidget(vignetteSection());
    column->addWidget(curveSection());
}

// The reset button at the end is bound to a command by its id and starts without a title of its
// own.
void EditTab::buildSecond(QVBoxLayout* column) {
    column->addWidget(gradingSection());
    column->addWidget(mixerSection());
    column->addWidget(detailSection());
    column->addWidget(lensSection());
    column->addWidget(retouchSection());
    column->addWidget(portraitSection());
    column->addSpacing(18);
    auto* reset = new GlassButton(QString(), ButtonLook::ghost, this);
    bindButton(reset, "edit.resetAll", model_);
    column->addWidget(reset);
}

PanelSection* EditTab::quickSection() {
    auto* s = tabSection(model_, sectionHeading("quick"), "quick", false, {}, {}, this);
    // The sliders get a holder of their own, so that a rebuild can empty its layout without
    // touching the rest of the section.
    auto* holder = new QWidget(s);
    auto* rows = columnLayout(holder, {0, 0, 0, 0}, 8);
    s->content()->addWidget(holder);
    ModelHandle m(model_);
    // The pinned sliders, rebuilt when the pins change.
    ModelBinder::of(model_).watch(holder, core::quickKeys, [m, holder, rows] {
        if (!m) return;
        // Taking an item out of a layout does not delete its widget; without the first delete the
        // old sliders would stay on the holder.
        while (QLayoutItem* item = rows->takeAt(0)) {
            delete item->widget();
            delete item;
        }
        for (const std::string& key : core_calls::quickKeys(*m))
            if (const QuickControl* c = QuickControl::find(key))
                rows->addWidget(quickSlider(*m, *c, QString::fromStdString(c->title), false, holder));
    });
    // The section is hidden while no keys are pinned. The test looks at the keys, not at how many
    // of them found a control.
    showWhile(model_, s, core::quickKeys, [](const ModelState& a) { return !core_calls::quickKeys(a).empty(); });
    return s;
}

// The Auto button is handed to section() as a function. The sliders appear in the order of the
// array.
PanelSection* EditTab::lightSection() {
    ModelHandle m(model_);
    auto* s = section("light", [m] {
        if (m) core_calls::editModel(*m).autoLight();
    });
    const SliderName rows[] = {"exposure", "contrast", "highlights", "shadows", "whites", "blacks"};
    for (SliderName f : rows) s->content()->addWidget(editSlider(model_, f, s));
    return s;
}

PanelSection* EditTab::colourSection() {
    ModelHandle m(model_);
    auto* s = section("color", [m] {
        if (m) core_calls::editModel(*m).autoWhiteBalance();
    });
    // The white-balance row: its presets and the eyedropper.
    auto* wb = new QWidget(s);
    auto* row = rowLayout(nullptr, {0, 0, 0, 0}, 6);
    wb->setLayout(row);
    auto* label = new QLabel("White balance", wb);
    label->setFont(Fonts::p(12));
    themeText(label, ThemeColour::soft);
    row->addWidget(label);
    row->addStretch(1);
    auto* presets = new QToolButton(wb);
    presets->setAutoRaise(true);
    // The menu opens at the first click, as the button has no action besides it.
    presets->setPopupMode(QToolButton::InstantPopup);
    presets->setFont(Fonts::p(12, FontWeight::medium));
    // The colour is written into the style sheet as text, so the sheet must be made again when the
    // theme changes. Qt's own menu arrow is hidden because the title carries one.
    followTheme(presets, [presets] {
        presets->setStyleSheet(QString("QToolButton { color: %1; } QToolButton::menu-indicator { image: none; width: 0; }")
                                   .arg(Theme::fg().name()));
    });
    auto* menu = new QMenu(presets);
    presets->setMenu(menu);
    row->addWidget(presets);
    auto* dropper = new GlassButton(QString(), ButtonLook::icon, wb);
    dropper->setIcon(symbolIcon("eyedropper", Theme::soft()));
    // If the symbol could not be loaded, a character stands in so that the button is not blank.
    if (dropper->icon().isNull()) dropper->setText("\u2316");
    dropper->setToolTip(commandTip("photo.pickWhite", QStringLiteral("Click something on the photo that should be white or grey")));
    dropper->setAccessibleName("Pick white balance from the photo");
    connect(dropper, &QAbstractButton::clicked, this, [m] {
        if (m) core_calls::editModel(*m).togglePickWhite();
    });
    // The button's active look comes from the model, so it also goes out when picking ends in some
    // way other than a click here.
    ModelBinder::of(model_).watch(dropper, masks_calls::pickingWhiteRow(), [m, dropper] {
        if (m) dropper->setActive(masks_calls::pickingWhite(*m));
    });
    row->addWidget(dropper);
    auto refreshPresets = [m, presets, menu] {
        if (!m) return;
        // With no photo info this is false, and the tip for files that are not RAW is shown.
        bool raw = core_calls::info(*m) && core_calls::info(*m)->isRAW;
        presets->setText(QString::fromStdString(core_calls::editModel(*m).whiteBalanceName()) + " \u25BE");
        presets->setToolTip(raw ? "Presets for the light it was taken in"
                                : "Presets need a RAW file; use the picker or Auto");
        // Clearing deletes the actions the menu owns, and their connections go with them, so
        // repeated refreshes do not pile up entries.
        menu->clear();
        // Each action captures its preset by value, because the loop variable is gone by the time
        // the user chooses.
        for (WhiteBalancePreset p : core_calls::editModel(*m).whiteBalancePresets())
            QObject::connect(menu->addAction(QString::fromUtf8(k58::label(p).data())), &QAction::triggered, menu, [m, p] {
                if (m) core_calls::editModel(*m).setWhiteBalance(p);
            });
    };
    ModelBinder::of(model_).watch(presets, core::settings, refreshPresets);
    // The tip depends on the photo's info, which can change without the settings, so both are
    // watched.
    ModelBinder::of(model_).watch(presets, core::info, refreshPresets);
    s->content()->addWidget(wb);

    const SliderName rows[] = {"temp", "tint", "vibrance", "saturation"};
    for (SliderName f : rows) s->content()->addWidget(editSlider(model_, f, s));
    return s;
}

// No function is passed for Auto, so this section gets none; section() still looks up a reset. The
// vignette, curve, grading, mixer and lens sections below do the same.
PanelSection* EditTab::presenceSection() {
    auto* s = section("presence");
    const SliderName rows[] = {"texture", "clarity", "dehaze"};
    for (SliderName f : rows) s->content()->addWidget(editSlider(model_, f, s));
    return s;
}

PanelSection* EditTab::vignetteSection() {
    auto* s = section("vignette");
    const SliderName rows[] = {"postVignette", "vignetteMidpoint", "vignetteRoundness", "vignetteFeather"};
    for (SliderName f : rows) s->content()->addWidget(editSlider(model_, f, s));
    s->content()->addWidget(
        rowNote("Darkens (or lightens) the corners of the crop. Film has its own, in the Film tab.", s));
    return s;
}

PanelSection* EditTab::curveSection() {
    auto* s = section("curve");
    auto* picker = new GlassSegmented({"RGB", "Red", "Green", "Blue"}, 28, 12, s);
    picker->setSelected(int(channel_));
    QPointer<EditTab> self(this);
    picker->setWrite([self](int i) {
        if (self) self->setChannel(CurveChannel(i));
    });
    s->content()->addWidget(picker);
    auto colourOf = [](CurveChannel c) {
        switch (c) {
            case CurveChannel::red: return QColor::fromRgbF(1.0f, 0.42f, 0.42f);
            case CurveChannel::green: return QColor::fromRgbF(0.36f, 0.82f, 0.55f);
            case CurveChannel::blue: return QColor::fromRgbF(0.36f, 0.61f, 1.0f);
            // The master curve has no tint of its own and falls through to the theme's foreground
            // colour.
            case CurveChannel::master: break;
        }
        return Theme::fg();
    };
    // One editor per channel, the chosen one shown, so each draws in its own colour.
    ModelHandle m(model_);
    for (CurveChannel c : allCases<CurveChannel>()) {
        auto* editor = new CurveEditor(colourOf(c), s);
        editor->setWrite([m, c](std::vector<Point> points) {
            // The watch below gives the editor the model's points. Comparing first keeps the same
            // points from being written back as a new edit.
            if (!m || core_calls::settings(*m).curve.channel(c) == points) return;
            EditSettings e = core_calls::settings(*m);
            e.curve.channel(c) = std::move(points);
            core_calls::setSettings(*m, std::move(e));
        });
        // Hidden editors are kept up to date too, so switching channels needs no more than a
        // change of visibility.
        ModelBinder::of(model_).watch(editor, core::settings, [m, editor, c] {
            if (m) editor->showPoints(core_calls::settings(*m).curve.channel(c));
        });
        editor->setVisible(c == channel_);
        // Each editor shows itself if its channel is the chosen one and hides otherwise. The
        // picker is set here as well, so it follows when setChannel() is called from somewhere
        // other than the picker.
        connect(this, &EditTab::channelChanged, editor, [self, editor, c, picker] {
            if (!self) return;
            editor->setVisible(self->channel() == c);
            picker->setSelected(int(self->channel()));
        });
        s->content()->addWidget(editor);
    }
    s->content()->addWidget(rowNote("Click to add a point, drag to shape, double-click a point to remove it.", s));
    return s;
}

PanelSection* EditTab::gradingSection() {
    auto* s = section("grading");
    auto* wheels = new QWidget(s);
    auto* row = rowLayout(nullptr, {0, 0, 0, 0}, 12);
    wheels->setLayout(row);
    ModelHandle m(model_);
    // Each wheel is paired with the settings field it edits, so one loop body serves all three.
    const std::pair<const char*, GradeWheel EditSettings::*> list[] = {{"Shadows", &EditSettings::gradeShadows},
                                                                         {"Midtones", &EditSettings::gradeMidtones},
                                                                         {"Highlights", &EditSettings::gradeHighlights}};
    for (const auto& [title, field] : list) {
        auto* wheel = new ColourWheel(title, wheels);
        wheel->setMinimumSize(72, 96);
        // A plain copy for the functions below: names from a structured binding could not be
        // captured by a lambda before C++20.
        auto f = field;
        wheel->setWrite([m, f](GradeWheel w) {
            if (m) writeEdit(*m, f, w);
        });
        ModelBinder::of(model_).watch(wheel, core::settings, [m, wheel, f] {
            if (m) wheel->showWheel(core_calls::settings(*m).*f);
        });
        row->addWidget(wheel, 1, Qt::AlignTop);
    }
    s->content()->addWidget(wheels);
    s->content()->addWidget(editSlider(model_, "gradeBalance", s));
    s->content()->addWidget(editSlider(model_, "gradeBlending", s));
    return s;
}

PanelSection* EditTab::mixerSection() {
    auto* s = section("mixer");
    s->content()->addWidget(new MixerCells(model_, *this, s));
    auto* name = new QLabel(mixerBands()[std::size_t(band_)].name, s);
    name->setFont(Fonts::p(12, FontWeight::semibold));
    themeText(name, ThemeColour::soft);
    // The label is set once when made and then follows bandChanged, as the three sliders under it
    // do.
    connect(this, &EditTab::bandChanged, name, [this, name] { name->setText(mixerBands()[std::size_t(band_)].name); });
    s->content()->addWidget(name);
    s->content()->addWidget(bandSlider(model_, *this, "Hue", &MixerBand::hue, s));
    s->content()->addWidget(bandSlider(model_, *this, "Saturation", &MixerBand::sat, s));
    s->content()->addWidget(bandSlider(model_, *this, "Luminance", &MixerBand::lum, s));
    return s;
}

PanelSection* EditTab::detailSection() {
    // Calls tabSection() directly with empty functions, so this section has neither a reset nor an
    // Auto.
    auto* s = tabSection(model_, sectionHeading("detail"), "detail", true, {}, {}, this);
    s->content()->addWidget(editSlider(model_, "sharpening", s));
    s->content()->addWidget(editSlider(model_, "noiseReduction", s));
    return s;
}

// A profile without a lens name is titled by its camera: lens "50mm" gives "My lens profile
// (50mm)", and an empty lens puts the camera's name in the brackets.
std::string lensProfileRowTitle(const LensProfile& profile) {
    return "My lens profile (" + (profile.lens.empty() ? profile.camera : profile.lens) + ")";
}

PanelSection* EditTab::lensSection() {
    auto* s = section("lens");
    ModelHandle m(model_);
    auto* correction = editCheck(model_, "Lens correction", &EditSettings::lensCorrection, {}, false, s);
    // Shown for RAW files alone. Hiding the box leaves the setting as it is. The info pointer is
    // tested first because it can be null when no photo is open.
    showWhile(model_, correction, core::info, [](const ModelState& a) { return core_calls::info(a) && core_calls::info(a)->isRAW; });
    s->content()->addWidget(correction);
    auto* profile = new QPushButton(s);
    profile->setFlat(true);
    profile->setCursor(Qt::PointingHandCursor);
    profile->setFont(Fonts::p(11.5));
    // The link colour of the scheme: the palette's own link blue is unreadable on the dark panel.
    followTheme(profile, [profile] {
        profile->setStyleSheet(QString("QPushButton { text-align: left; border: none; padding: 0; color: %1; }")
                                   .arg(Theme::dark() ? "#409cff" : "#0066d6"));
    });
    bindButton(profile, "studio.lensProfile", model_, nullptr, ButtonFace::noSymbol);
    s->content()->addWidget(profile, 0, Qt::AlignLeft);
    // Shown, and titled, for the user's own profile that matches the open photo.
    auto* mine = editCheck(model_, "My lens profile", &EditSettings::useLensProfile,
                           "Your own distortion and vignetting correction for this camera and lens (Studio \u203A Make a "
                           "Lens Profile)",
                           false, s);
    // Looks for a stored profile by camera model, lens and focal length. Without photo info, or
    // without a match, p stays empty and the row is hidden, keeping its last title unseen.
    auto refreshMine = [m, mine] {
        if (!m) return;
        std::optional<LensProfile> p;
        if (core_calls::info(*m)) p = LensProfileStore::shared().match(core_calls::info(*m)->model, core_calls::info(*m)->lens, core_calls::info(*m)->focal);
        if (p) mine->setText(QString::fromStdString(lensProfileRowTitle(*p)));
        mine->setVisible(p.has_value());
    };
    // The sheet that saves and deletes profiles closing is when the list may have changed.
    ModelBinder::of(model_).watch(mine, core::info, refreshMine);
    ModelBinder::of(model_).watch(mine, sheets_calls::lensProfileRow(), refreshMine);
    s->content()->addWidget(mine);
    // Turning it on measures this photo's fringing, so the box goes through the model's own
    // operation rather than writing the field.
    auto* ca = new QCheckBox("Remove chromatic aberration", s);
    ca->setFont(Fonts::p(12.5, FontWeight::medium));
    styleCheck(ca);
    ca->setToolTip("Lines up the red and blue edges with green's, so the coloured outlines toward the corners go "
                   "(measured from this photo)");
    connect(ca, &QCheckBox::toggled, ca, [m, ca](bool on) {
        if (!m) return;
        // The box may already agree with the model; then the operation, which measures the photo,
        // is not run again.
        if (core_calls::settings(*m).removeCA != on) core_calls::editModel(*m).setRemoveCA(on);
        // The model has the last word, so the box is set from it after the call. The blocker keeps
        // that from emitting toggled and entering this handler a second time.
        QSignalBlocker quiet(ca);
        ca->setChecked(core_calls::settings(*m).removeCA);  // no proxy yet: nothing changed
    });
    // Follows changes made elsewhere. The signal is blocked because an update that comes from the
    // model must not start the measurement.
    ModelBinder::of(model_).watch(ca, core::settings, [m, ca] {
        if (!m || ca->isChecked() == core_calls::settings(*m).removeCA) return;
        QSignalBlocker quiet(ca);
        ca->setChecked(core_calls::settings(*m).removeCA);
    });
    s->content()->addWidget(ca);
    // The two shift sliders share a column so that they appear and disappear together with the box
    // above. The cast relies on tabColumn() giving a QVBoxLayout.
    auto* shifts = tabColumn(s);
    static_cast<QVBoxLayout*>(shifts->layout())->setSpacing(8);
    shifts->layout()->addWidget(editSlider(model_, "caRed", shifts));
    shifts->layout()->addWidget(editSlider(model_, "caBlue", shifts));
    showWhile(model_, shifts, core::settings, [](const ModelState& a) { return core_calls::settings(a).removeCA; });
    s->content()->addWidget(shifts);
    // These two sit outside the column, so they stay visible whether or not the aberration box is
    // ticked.
    s->content()->addWidget(editSlider(model_, "defringePurple", s));
    s->content()->addWidget(editSlider(model_, "defringeGreen", s));
    return s;
}

// This section and the portrait one are classes of their own and do not pass through section(), so
// their headings and resets are not set up here.
PanelSection* EditTab::retouchSection() { return new RetouchSection(model_, this); }

PanelSection* EditTab::portraitSection() { return new PortraitSection(model_, this); }

}  // namespace k58
