/*
 * Shows how many faces a photo has with the sliders that retouch them, or a line saying why there
 * are none to work on. The face list and the video flag are reduced to one of four states, and
 * that state alone picks which of the spinner row, the note and the sliders are visible. Slider
 * moves go into the edit's portrait settings, and a watch on the settings brings changes back to
 * the sliders. While the faces are unknown and the row can be seen, the masks model is asked for
 * them; its change of faceShapes then refreshes the section.
 */
#include "ui/inspector/portrait_section.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

#include "engine/portrait.h"
#include "engine/source_info.h"
#include "model/core_calls_edit_fields.h"
#include "model/core_calls_photo_info.h"
#include "model/core_ids_edit.h"
#include "model/core_ids_photos.h"
#include "model/core_ids_rendering.h"
#include "model/edit_model.h"
#include "model/masks_model.h"
#include "model/model_handle.h"
#include "model/model_row_type.h"
#include "ui/controls/binding.h"
#include "ui/controls/box_layout.h"
#include "ui/controls/fonts.h"
#include "ui/controls/spinner.h"
#include "ui/controls/value_slider.h"
#include "ui/controls/panel_rows.h"
#include "ui/controls/panel_rules.h"

namespace k58 {

namespace portrait_section {

Status status(const std::optional<std::vector<FaceShape>>& faces, bool isVideo) {
    // A clip is never searched: saying "looking" would spin for ever.
    if (isVideo) return Status::clip;
    // No list means the faces are not known yet; an empty list means the search ended with
    // nothing. Mixing the two up would leave the spinner running on a photo without faces.
    if (!faces) return Status::looking;
    return faces->empty() ? Status::none : Status::found;
}

// The count is used by the found state alone, so the other states can pass 0.
QString text(Status status, std::size_t count) {
    switch (status) {
        case Status::looking: return QStringLiteral("Looking for faces\u2026");
        case Status::none: return QStringLiteral("No faces found in this photo.");
        case Status::clip: return QStringLiteral("Portrait retouching works on photos, not clips.");
        case Status::found: return QString("%1 face%2 found").arg(qlonglong(count)).arg(count == 1 ? "" : "s");
    }
    return {};
}

}  // namespace portrait_section

namespace {

// The member pointer names the setting, so one function serves all the rows: the same field is
// read, written and watched.
ValueSlider* portraitSlider(ModelState& model, const char* title, double PortraitSettings::*field, double def,
                            QWidget* parent) {
    auto* slider = new ValueSlider(title, ValueRange{0, 100}, def, panel_format::plain, false, parent);
    ModelHandle m(model);
    slider->setSource({[m, field] { return m ? core_calls::setting::portrait(*m).*field : 0.0; },
                       [m, field](double v) {
                           // Setting the value that is already stored writes nothing, so the edit
                           // is not touched for no change.
                           if (!m || core_calls::setting::portrait(*m).*field == v) return;
                           // The settings are written as a whole: a copy is taken and one field
                           // changed, so the other sliders' values are kept.
                           PortraitSettings portrait = core_calls::setting::portrait(*m);
                           portrait.*field = v;
                           core_calls::setting::setPortrait(*m, std::move(portrait));
                       },
                       holdOf(model)});
    // Brings in changes made elsewhere, such as the section's Reset, which do not pass through the
    // slider.
    ModelBinder::of(model).watch(slider, core::settings, [m, slider, field] {
        if (m) slider->showValue(core_calls::setting::portrait(*m).*field);
    });
    return slider;
}

}  // namespace

PortraitSection::PortraitSection(ModelState& model, QWidget* parent) : PanelSection(sectionHeading("portrait"), "portrait", parent) {
    using namespace portrait_section;
    setObjectName("portrait");
    ModelHandle m(model);
    // Its Reset says what differs; no changed dot beside it.
    setChangedShown(false);
    setResetOffered([m] { return m && Portrait::active(core_calls::setting::portrait(*m)); });
    bindToModel(
        model, false, [m] {
            if (!m) return;
            // Assigns fresh settings in a single change, so every portrait field returns to its
            // default together.
            core_calls::editModel(*m).apply([](EditSettings& s) { s.portrait = PortraitSettings{}; });
        });

    auto* looking = new QWidget(this);
    auto* row = rowLayout(looking, {0, 0, 0, 0}, 8);
    row->addWidget(new Spinner(Spinner::Size::mini, looking), 0, Qt::AlignVCenter);
    auto* lookingText = new QLabel(text(Status::looking, 0), looking);
    lookingText->setFont(Fonts::p(12));
    row->addWidget(lookingText, 1, Qt::AlignVCenter);
    content()->addWidget(looking);

    auto* note = rowNote(QString(), this);
    content()->addWidget(note);

    auto* sliders = tabColumn(this);
    static_cast<QVBoxLayout*>(sliders->layout())->setSpacing(8);
    // The last number is the default handed to the slider: 70 for the texture, 0 for the rest.
    const std::tuple<const char*, double PortraitSettings::*, double> rows[] = {
        {"Smooth skin", &PortraitSettings::smoothing, 0},
        {"Keep texture", &PortraitSettings::texture, 70},
        {"Brighten eyes", &PortraitSettings::eyes, 0},
        {"Soften under eyes", &PortraitSettings::underEyes, 0},
        {"Whiten teeth", &PortraitSettings::teeth, 0}};
    for (const auto& [title, field, def] : rows) sliders->layout()->addWidget(portraitSlider(model, title, field, def, sliders));
    content()->addWidget(sliders);

    auto refresh = [m, looking, note, sliders] {
        if (!m) return;
        // Before the item's info is there it counts as a photo, so the state is looking or follows
        // the face list.
        const Status st = status(core_calls::masksModel(*m).faceShapes(), core_calls::info(*m) && core_calls::info(*m)->isVideo);
        looking->setVisible(st == Status::looking);
        note->setVisible(st != Status::looking);
        // With faces found the note is a small caption over the sliders; otherwise it is the
        // section's only text and is set larger.
        note->setFont(Fonts::p(st == Status::found ? 11 : 12));
        note->setText(text(st, core_calls::masksModel(*m).faceShapes() ? core_calls::masksModel(*m).faceShapes()->size() : 0));
        sliders->setVisible(st == Status::found);
    };
    // Shown while faces are unknown: ask for them (once per photo; repeated calls start nothing).
    // The photo's preview may come after the row shows: asked again when it does.
    ask_ = [m, looking] {
        // isVisibleTo asks whether the row would show once its window does. A row hidden itself or
        // inside a hidden parent therefore starts no search.
        if (m && status(core_calls::masksModel(*m).faceShapes(), core_calls::info(*m) && core_calls::info(*m)->isVideo) == Status::looking &&
            looking->isVisibleTo(looking->window()))
            core_calls::masksModel(*m).ensureFaces();
    };
    // The order matters: refresh sets the visibility of the spinner row, and ask_ tests it. Asked
    // first, a row just about to appear would still count as hidden.
    auto refreshAndAsk = [refresh, this] {
        refresh();
        ask_();
    };
    auto& binder = ModelBinder::of(model);
    binder.watch(this, MasksProp::faceShapes, refreshAndAsk);
    binder.watch(this, core::info, refreshAndAsk);
    // Loading and the preview do not change what the section shows, so they only repeat the
    // request.
    binder.watch(this, core::isLoading, [this] { ask_(); });
    binder.watch(this, core::display, [this] { ask_(); });
    binder.watch(this, core::settings, [this] { refreshHeader(); });
    connect(this, &PanelSection::openToggled, this, [refreshAndAsk](bool open) {
        // A request made while the section was closed may have been dropped because the row was
        // hidden, so opening it asks again.
        if (open) refreshAndAsk();
    });
}

void PortraitSection::showEvent(QShowEvent* event) {
    PanelSection::showEvent(event);
    // Coming into view can be the moment the row first counts as visible. The test avoids calling
    // an empty function, which would throw.
    if (ask_) ask_();
}

}  // namespace k58
