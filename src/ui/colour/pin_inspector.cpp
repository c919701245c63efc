/*
 * Builds the controls for one pin and keeps them in step with the model in both directions. The
 * controls carry the pin's id instead of a pointer: a read looks the pin up again, and a write
 * goes through updatePin. When the settings change, refresh() pulls the values back into the
 * widgets and picks the width sliders that suit the pin's range. The range check box stands apart,
 * with its own watcher, because it shows a state of the model and not of the pin.
 */
#include "ui/colour/pin_inspector.h"
#include "ui/commands/commands.h"

#include "model/colour_model.h"
#include "model/core_ids_edit.h"
#include "model/edit_model.h"
#include "model/model_handle.h"
#include "model/model_row_type.h"
#include "ui/colour/colour_view_rules.h"
#include "ui/colour/precise_slider.h"
#include "ui/controls/binding.h"
#include "ui/controls/box_layout.h"
#include "ui/controls/fonts.h"
#include "ui/controls/glass_segmented.h"
#include "ui/controls/panel_find.h"
#include "ui/controls/value_slider.h"
#include "ui/controls/panel_rows.h"
#include "ui/controls/theme.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QVBoxLayout>

#include <cmath>
#include <cstdio>

namespace k58 {

namespace {

// Searches by id and returns null when the target has no such pin. The pointer leads into the
// model's own list, so use it at once and do not keep it across a change to the pins.
const ColorPin* findPin(const ModelState& m, const Uuid& id) {
    for (const auto& p : core_calls::colourModel(m).targetColour().pins)
        if (p.id == id) return &p;
    return nullptr;
}

// A two-way value of one field of the pin, shown times `scale`; 0 once the pin is gone.
SliderSource pinValue(ModelState& model, Uuid id, double ColorPin::*field, double scale) {
    // The closures hold a handle, the id and a member pointer, so they can outlive the pin; the
    // handle is tested before each use.
    ModelHandle m(model);
    return {[m, id, field, scale] {
                const ColorPin* p = m ? findPin(*m, id) : nullptr;
                return p ? p->*field * scale : 0.0;
            },
            [m, id, field, scale](double v) {
                // Undoes the scale used for display: with scale 100, a slider value of 5 is stored
                // as 0.05 and read back as 5. The scale must not be 0.
                if (m) core_calls::colourModel(*m).updatePin(id, [&](ColorPin& p) { p.*field = v / scale; });
            },
            holdOf(model)};
}

// The pattern has to take exactly one double. snprintf cuts longer output to fit the buffer, and a
// value that is not finite prints as 0.
std::string formatted(const char* pattern, double v) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, pattern, std::isfinite(v) ? v : 0.0);
    return buffer;
}

}  // namespace

PinInspector::PinInspector(ModelState& model, const Uuid& pin, QWidget* parent)
    : Card(12, ThemeColour::pill, parent), model_(model), pin_(pin) {
    setObjectName("pinInspector");
    auto* column = columnLayout(this, {11, 11, 11, 11}, 12);

    name_ = new QLineEdit(this);
    name_->setPlaceholderText("Name this pin");
    name_->setFont(Fonts::p(13, FontWeight::semibold));
    name_->setFixedHeight(26);
    name_->setFrame(false);
    // HexArgb keeps the alpha of the pill colour, which a plain hex name would drop.
    name_->setStyleSheet(QStringLiteral("QLineEdit { background: %1; border-radius: 7px; padding: 0 8px; }")
                             .arg(Theme::pill().name(QColor::HexArgb)));
    ModelHandle m(model);
    // textEdited fires for the user's typing only, so the setText in refresh() does not write the
    // name back to the model.
    connect(name_, &QLineEdit::textEdited, this, [m, pin](const QString& text) {
        if (m) core_calls::colourModel(*m).updatePin(pin, [&](ColorPin& p) { p.name = text.toStdString(); });
    });
    column->addWidget(name_);

    std::vector<QString> ranges;
    for (PinRange r : allCases<PinRange>()) ranges.push_back(QString::fromUtf8(title(r).data()));
    range_ = new GlassSegmented(ranges, 24, 11, this);
    range_->setWrite([m, pin](int i) {
        if (!m) return;
        // The segment index is cast straight to the enum, so allCases must list the ranges in the
        // order of their values, starting at 0.
        core_calls::colourModel(*m).updatePin(pin, [&](ColorPin& p) { p.range = PinRange(i); });
        core_calls::editModel(*m).commit();
    });
    column->addWidget(range_);

    // Bounds are in the units the slider shows; the scale turns the stored field into those units.
    struct Move {
        const char* title;
        double ColorPin::*field;
        double scale, lower, upper;
        int digits;
        const char* unit;
    };
    // Saturation from -30 to 30 at scale 100 means a stored dC from -0.3 to 0.3. Each move
    // defaults to 0, which is what a double click on its slider writes.
    const Move moves[] = {{"Hue", &ColorPin::dH, 1, -180, 180, 0, "\u00B0"},
                          {"Saturation", &ColorPin::dC, 100, -30, 30, 1, ""},
                          {"Lightness", &ColorPin::dL, 100, -50, 50, 1, ""},
                          {"Contrast", &ColorPin::contrast, 1, -100, 100, 0, ""},
                          {"Gather", &ColorPin::gather, 1, 0, 100, 0, ""}};
    for (const Move& mv : moves) {
        auto* s = new PreciseSlider(mv.title, mv.lower, mv.upper, 0, mv.digits, mv.unit, this);
        s->setSource(pinValue(model, pin, mv.field, mv.scale));
        moves_.push_back(s);
        column->addWidget(s);
    }

    column->addWidget(panelText(PanelText::eyebrow, "Range", this));
    struct Width {
        const char* title;
        double ColorPin::*field;
        double scale, lower, upper, defaultValue;
        ValueSlider::Format format;
    };
    // The order matters: refresh() uses a row's position here as the column in its visibility
    // table. Defaults are in shown units too, so the 7 for saturation width stands for 0.07 in the
    // pin.
    const Width widths[] = {
        {"Hue width", &ColorPin::hueWidth, 1, 4, 90, 28, [](double v) { return "\u00B1" + wholeText(v) + "\u00B0"; }},
        {"Saturation width", &ColorPin::chromaWidth, 100, 1, 30, 7, [](double v) { return formatted("\u00B1%.1f", v); }},
        {"Lightness width", &ColorPin::lightWidth, 100, 3, 80, 28, [](double v) { return formatted("\u00B1%.0f", v); }},
        {"Softness", &ColorPin::softness, 1, 0, 100, 60, [](double v) { return wholeText(v); }},
    };
    for (const Width& w : widths) {
        auto* s = new ValueSlider(w.title, ValueRange{w.lower, w.upper}, w.defaultValue, w.format, false, this);
        // The source is kept as well, because refresh() reads the value itself and hands it to
        // showValue. Both vectors grow together, so index i means the same slider in each.
        widthSources_.push_back(pinValue(model, pin, w.field, w.scale));
        s->setSource(widthSources_.back());
        widths_.push_back(s);
        column->addWidget(s);
    }

    showRange_ = new QCheckBox("Show the range on the photo", this);
    showRange_->setFont(Fonts::p(12.5, FontWeight::medium));
    showRange_->setToolTip("Everything this pin doesn't touch goes dark (G)");
    styleCheck(showRange_);
    connect(showRange_, &QCheckBox::toggled, this, [m](bool on) {
        // Writes only on a real difference, so a box that already agrees with the model causes no
        // further change.
        if (m && core_calls::colourModel(*m).showRange() != on) core_calls::colourModel(*m).setShowRange(on);
    });
    column->addWidget(showRange_);

    readout_ = new QLabel(this);
    readout_->setTextFormat(Qt::PlainText);
    readout_->setFont(Fonts::mono(10));
    readout_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    readout_->setWordWrap(true);
    themeText(readout_, ThemeColour::dim);
    column->addWidget(readout_);
    QLabel* hint = new QLabel(QStringLiteral("Arrow keys nudge the pin (shift for more); %1 removes it.").arg(commandKeys("colour.deletePin")),
                              this);
    hint->setTextFormat(Qt::PlainText);
    hint->setWordWrap(true);
    hint->setFont(Fonts::p(10.5));
    themeText(hint, ThemeColour::dim);
    column->addWidget(hint);

    auto& binder = ModelBinder::of(model);
    binder.watch(this, core::settings, [this] { refresh(); });
    binder.watch(this, ColourProp::showRange, [this] {
        if (showRange_->isChecked() != core_calls::colourModel(model_).showRange()) {
            // Without the blocker, setChecked would emit toggled and run the handler that writes
            // to the model.
            QSignalBlocker quiet(showRange_);
            showRange_->setChecked(core_calls::colourModel(model_).showRange());
        }
    });
}

void PinInspector::refresh() {
    // The sliders come before the lookup because their sources cope with a missing pin by giving
    // 0; everything after the lookup needs the pin itself.
    for (auto* s : moves_) s->refresh();
    for (std::size_t i = 0; i < widths_.size(); ++i) widths_[i]->showValue(widthSources_[i].get());
    const ColorPin* p = findPin(model_, pin_);
    if (!p) return;
    const QString name = QString::fromStdString(p->name);
    // A focused field is left alone, so a model change cannot replace the text or move the cursor
    // while the user types.
    if (!name_->hasFocus() && name_->text() != name) name_->setText(name);
    range_->setSelected(int(p->range));
    range_->setToolTip(pinRangeHelp(p->range));
    // One line per range value, one column per width slider. Range value 1 shows hue width and
    // softness; value 3 hides all four. A new range kind needs its own line here.
    const bool shows[4][4] = {// hue width, saturation width, lightness width, softness
                              {true, true, true, true},
                              {true, false, false, true},
                              {false, false, true, true},
                              {false, false, false, false}};
    for (std::size_t i = 0; i < widths_.size(); ++i) {
        const bool show = shows[int(p->range)][i];
        // isVisibleTo ignores whether the inspector itself is on screen; isVisible would be false
        // for every slider while the panel is hidden.
        if (widths_[i]->isVisibleTo(this) != show) widths_[i]->setVisible(show);
    }
    const QString readout = QString::fromStdString(pinReadout(*p));
    if (readout_->text() != readout) readout_->setText(readout);
}


}  // namespace k58
