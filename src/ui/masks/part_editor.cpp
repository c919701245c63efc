/*
 * Builds the controls for one part of a mask layer, with the chip and slider helpers they use. The
 * constructor works in a fixed order: controls special to the part's kind, the sliders listed for
 * that kind, then a closing hint or button. Sliders and range bars don't hold the part; they get a
 * pair of functions that reach its value by id on every read and write. Watches push model changes
 * back into these controls, so the write path needn't update them itself.
 */
#include "ui/masks/part_editor.h"
#include "ui/commands/commands.h"

#include "model/core_ids_edit.h"
#include "model/masks_model.h"
#include "model/model_handle.h"
#include "model/model_row_type.h"
#include "ui/colour/colour_view_rules.h"
#include "ui/controls/binding.h"
#include "ui/controls/box_layout.h"
#include "ui/controls/fonts.h"
#include "ui/controls/glass_button.h"
#include "ui/controls/glass_segmented.h"
#include "ui/controls/panel_find.h"
#include "ui/controls/vocabularies.h"
#include "ui/masks/mask_view_rules.h"
#include "ui/masks/range_bar.h"
#include "ui/controls/theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QVBoxLayout>

#include <algorithm>

namespace k58 {

using mask_view::PartNote;
using K = MaskPart::Kind;

// The on state is given at construction and the button isn't checkable: a click just reports
// itself, and what it means for the model is up to the connected handler.
MaskChip::MaskChip(const QString& title, bool on, QWidget* parent) : QAbstractButton(parent), on_(on) {
    setText(title);
    setCursor(Qt::PointingHandCursor);
    setFont(Fonts::p(11, FontWeight::semibold));
    setFixedHeight(24);
    setAccessibleName(title);
    setCheckable(false);
}

QSize MaskChip::sizeHint() const { return {fontMetrics().horizontalAdvance(text()) + 20, 24}; }

void MaskChip::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QColor fill = Theme::fg();
    // A selected chip has a full-strength fill with contrasting text, so pressing shows just on
    // unselected ones, where the alpha factor goes from 0.1 to 0.18.
    if (!on_) fill.setAlphaF(float(fill.alphaF() * (isDown() ? 0.18 : 0.1)));
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), 7, 7);
    p.fillPath(path, fill);
    p.setPen(on_ ? Theme::of(ThemeColour::buttonFg) : Theme::fg());
    p.drawText(rect(), Qt::AlignCenter, text());
}

ValueSlider* maskSlider(ModelState& model, const QString& title, ValueRange range, double defaultValue,
                        ValueSlider::Format format, SliderSource source, QWidget* parent) {
    auto* slider = new ValueSlider(title, range, defaultValue, std::move(format), false, parent);
    // Set on this function's own copy before setSource, so it replaces any held the caller
    // supplied.
    source.held = holdOf(model);
    slider->setSource(source);
    // The watch copies get because source ends with this function. It follows the edit settings
    // alone; a value kept elsewhere needs a further watch, as the brush size in addSliders has.
    ModelBinder::of(model).watch(slider, core::settings, [slider, get = source.get] {
        slider->showValue(get());
    });
    return slider;
}

namespace {

QLabel* notePartEditor(const PartNote& n, QWidget* parent) {
    return panelText(n.tip ? PanelText::tip : PanelText::hint, QString::fromStdString(n.text), parent);
}

QWidget* row(QWidget* parent, int spacing) {
    auto* w = new QWidget(parent);
    rowLayout(w, {0, 0, 0, 0}, spacing);
    return w;
}

// The picked colour of a colour-range part.
class Swatch : public QWidget {
public:
    Swatch(QColor colour, QWidget* parent) : QWidget(parent), colour_(colour) { setFixedSize(20, 20); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(colour_);
        p.drawEllipse(QRectF(rect()));
        QColor ring = Theme::fg();
        ring.setAlphaF(0.4f);
        p.setPen(QPen(ring, 1));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
    }

private:
    QColor colour_;
};

// Captures the part's id, not a reference, since the settings that hold the part may be replaced
// between calls. The same field and scale go to the read and the write, so both use one
// conversion. With an empty handle, reads give 0 and writes do nothing.
SliderSource partSource(ModelState& model, Uuid part, double MaskPart::*field, double scale) {
    ModelHandle m(model);
    return {[m, part, field, scale] { return m ? mask_view::partValue(*m, part, field, scale) : 0.0; },
            [m, part, field, scale](double v) {
                if (m) mask_view::setPartValue(*m, part, field, scale, v);
            }};
}

}  // namespace

// Chips, notes and the swatch are chosen here from the part and the masks as they are at
// construction. The paint button, the erase choice, the range bar and the sliders follow the model
// through watches.
PartEditor::PartEditor(ModelState& model, const MaskPart& part, QWidget* parent)
    : QWidget(parent), model_(model), part_(part) {
    setObjectName("partEditor");
    auto* column = columnLayout(this, {0, 0, 0, 0}, 10);
    ModelHandle m(model);
    const Uuid id = part.id;
    const ModelState& a = model;

    switch (part.kind) {
        case K::subject: {
            const auto chips = mask_view::instanceChips(part.instances, core_calls::masksModel(a).subjectInstances().size());
            // Without chips a note tells whether the mask is loading or present. The break leaves
            // the switch, not the constructor, so the sliders are still added.
            if (chips.empty()) {
                column->addWidget(notePartEditor(mask_view::subjectNote(core_calls::masksModel(a).maskLoading(), bool(core_calls::masksModel(a).subjectMask())), this));
                break;
            }
            auto* line = row(this, 5);
            for (const auto& chip : chips) {
                auto* button = new MaskChip(QString::fromStdString(chip.title), chip.on, line);
                // Each chip carries the complete instance list that a click should result in,
                // worked out by instanceChips, so the handler stores it without knowing the
                // present selection.
                connect(button, &QAbstractButton::clicked, this, [m, id, chosen = chip.clicked] {
                    if (m) core_calls::masksModel(*m).updatePart(id, true, [&](MaskPart& p) { p.instances = chosen; });
                });
                line->layout()->addWidget(button);
            }
            static_cast<QHBoxLayout*>(line->layout())->addStretch(1);
            column->addWidget(line);
            column->addWidget(notePartEditor({mask_view::subjectsFound(core_calls::masksModel(a).subjectInstances().size()), false}, this));
            break;
        }
        case K::people: column->addWidget(notePartEditor(mask_view::peopleNote(core_calls::masksModel(a).peopleLoading(), bool(core_calls::masksModel(a).peopleMask())), this)); break;
        case K::background: column->addWidget(notePartEditor({"Everything that isn't the subject.", true}, this)); break;
        case K::sky: column->addWidget(notePartEditor(mask_view::skyNote(core_calls::masksModel(a).skyLoading(), bool(core_calls::masksModel(a).skyMask())), this)); break;
        case K::brush: {
            auto* line = row(this, 8);
            auto* paint = new GlassButton(core_calls::masksModel(a).maskPainting() ? "Done" : "Paint", ButtonLook::glass, line);
            paint->setObjectName("paintButton");
            paint->setCompact(true);
            paint->setToolTip(commandTip("photo.brush", QStringLiteral("Paint on the photo")));
            // Reads the state at click time and stores the opposite. The label isn't touched here:
            // the watch below sets it, also when painting is switched from elsewhere.
            connect(paint, &QAbstractButton::clicked, this, [m] {
                if (m) core_calls::masksModel(*m).setMaskPainting(!core_calls::masksModel(*m).maskPainting());
            });
            ModelBinder::of(model).watch(paint, MasksProp::maskPainting, [m, paint] {
                if (!m) return;
                paint->setText(core_calls::masksModel(*m).maskPainting() ? "Done" : "Paint");
                paint->setProminent(core_calls::masksModel(*m).maskPainting());
            });
            line->layout()->addWidget(paint);
            auto* erase = new GlassSegmented({"Add", "Erase"}, 28, 12, line);
            erase->setObjectName("eraseChoice");
            // Indexes follow the order of the titles, 0 for Add and 1 for Erase; the watch below
            // maps the flag back the same way.
            erase->setWrite([m](int i) {
                if (m) core_calls::masksModel(*m).setMaskErase(i == 1);
            });
            ModelBinder::of(model).watch(erase, MasksProp::maskErase, [m, erase] {
                if (m) erase->setSelected(core_calls::masksModel(*m).maskErase() ? 1 : 0);
            });
            line->layout()->addWidget(erase);
            column->addWidget(line);
            break;
        }
        case K::linear:
            column->addWidget(
                notePartEditor({"Drag the handles on the photo: full at the solid line, faded out by the dashed one.", false}, this));
            break;
        case K::colour: {
            auto* line = row(this, 8);
            line->layout()->addWidget(new Swatch(displayColour(part.l, part.c, part.h), line));
            line->layout()->addWidget(notePartEditor({"Click the photo to pick the colour.", false}, line));
            column->addWidget(line);
            break;
        }
        case K::luminance:
        case K::depth: {
            const bool light = part.kind == K::luminance;
            std::vector<QColor> track;
            // The grey track has 11 stops from black to white: i = 5 gives 0.5 in all three
            // channels.
            if (light)
                for (int i = 0; i <= 10; ++i) track.push_back(QColor::fromRgbF(i / 10.f, i / 10.f, i / 10.f));
            else
                track = {QColor::fromRgbF(1, 0.75f, 0.4f), QColor::fromRgbF(0.3f, 0.45f, 0.9f)};
            auto* bar = new RangeBar(partSource(model, id, light ? &MaskPart::low : &MaskPart::near, 1),
                                     partSource(model, id, light ? &MaskPart::high : &MaskPart::far, 1), std::move(track),
                                     light ? std::pair<QString, QString>{"Black", "White"}
                                           : std::pair<QString, QString>{"Near", "Far"},
                                     this);
            ModelBinder::of(model).watch(bar, core::settings, [bar] { bar->refresh(); });
            column->addWidget(bar);
            break;
        }
        case K::radial: break;
    }
    // Widgets go to the end of the column, so the place of this call puts the sliders under the
    // kind's own controls and above the hint or button.
    addSliders();
    if (part.kind == K::radial)
        column->addWidget(notePartEditor({"Drag the centre to move it, the edge handles to size it.", false}, this));
    if (part.kind == K::brush && !part.strokes.empty()) {
        auto* clear = new GlassButton("Clear strokes", ButtonLook::ghost, this);
        clear->setObjectName("clearStrokes");
        connect(clear, &QAbstractButton::clicked, this, [m, id] {
            if (m) core_calls::masksModel(*m).updatePart(id, true, [](MaskPart& p) { p.strokes.clear(); });
        });
        column->addWidget(clear);
    }
}

// Finds the column through layout() and casts it unchecked, so the constructor must have set that
// layout before calling this.
void PartEditor::addSliders() {
    ModelHandle m(model_);
    auto* column = static_cast<QVBoxLayout*>(layout());
    for (const auto& r : mask_view::partSliders(part_.kind)) {
        SliderSource source;
        if (r.field) {
            source = partSource(model_, part_.id, r.field, r.scale);
        } else {
            // The brush size: an app setting on a logarithmic slider, never an undo step.
            source = {[m] {
                          // The size is clamped to brushMin and brushMax before it becomes a
                          // slider position, and again after a position becomes a size, so neither
                          // direction leaves the range.
                          return m ? BrushScale::position(std::clamp(core_calls::masksModel(*m).maskBrushSize(), MasksModel::brushMin,
                                                                     MasksModel::brushMax))
                                   : 0.0;
                      },
                      [m](double p) {
                          if (!m) return;
                          const double size = std::clamp(BrushScale::size(p), MasksModel::brushMin, MasksModel::brushMax);
                          // Positions that clamp to the size already set cause no write.
                          if (size != core_calls::masksModel(*m).maskBrushSize()) core_calls::masksModel(*m).setMaskBrushSize(size);
                      }};
        }
        ValueSlider* slider =
            maskSlider(model_, QString::fromStdString(r.title), r.range, r.defaultValue, r.format, source, this);
        // The brush size isn't part of the edit settings, so the settings watch from maskSlider
        // doesn't report its changes, such as those made with two fingers on the photo. This
        // second watch shows them.
        if (!r.field) {
            slider->setHelp("Brush size. While painting, move two fingers up or down on the photo to change it");
            ModelBinder::of(model_).watch(slider, MasksProp::maskBrushSize,
                                          [slider, get = source.get] { slider->showValue(get()); });
        }
        column->addWidget(slider);
    }
}

}  // namespace k58
