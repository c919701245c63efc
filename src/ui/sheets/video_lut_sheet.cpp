/*
 * Collects the footage, format and size for a LUT export, with the value of each choice stored as
 * its combo item's data. exportLUTs reads the three values, closes the dialog and hands them to
 * the packs model from the event loop. While the dialog is open, its explanation follows the
 * model's settings and looks.
 */
#include "ui/sheets/video_lut_sheet.h"

#include "model/model_state.h"
#include "model/packs_model.h"
#include "packs/video_lut.h"
#include "ui/controls/window_rules.h"
#include "ui/sheets/look_sheet_rules.h"
#include "ui/sheets/sheet_parts.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace k58 {

namespace {

// Gives nullopt when the model finds no look for the current lookID; videoLUTExplanation takes
// that case as well.
std::optional<std::string> lookName(const ModelState& m) {
    if (auto look = m.look(m.settings().lookID)) return look->name;
    return std::nullopt;
}

}  // namespace

VideoLUTSheet::VideoLUTSheet(ModelState& model, QWidget* parent) : QDialog(parent), model_(model) {
    setObjectName("videoLUTSheet");
    auto* col = sheetColumn(this, QStringLiteral("Export video LUTs"), 460);
    col->setSpacing(16);
    explanation_ = caption(QString(), 12, this);
    col->addWidget(explanation_);
    auto* form = new QFormLayout;
    footage_ = new QComboBox(this);
    footage_->addItem(QStringLiteral("All (one LUT for each)"), QString::fromUtf8(allFootage));
    // The picker lists what videoLUTInputs makes of the "all" choice, and exportLUTs calls the
    // same function, so the list and an export of everything agree. Texts are passed with their
    // length, so they need no closing null.
    for (LogProfile p : videoLUTInputs(allFootage))
        footage_->addItem(QString::fromUtf8(title(p).data(), int(title(p).size())),
                          QString::fromUtf8(rawValue(p).data(), int(rawValue(p).size())));
    form->addRow(QStringLiteral("Footage"), footage_);
    format_ = new QComboBox(this);
    for (VideoLUT::Format f : {VideoLUT::Format::cube, VideoLUT::Format::dctl, VideoLUT::Format::both})
        format_->addItem(QString::fromUtf8(VideoLUT::title(f).data(), int(VideoLUT::title(f).size())), int(f));
    form->addRow(QStringLiteral("Format"), format_);
    size_ = new QComboBox(this);
    // The number is the points along one edge of the lattice: 33 makes 33 × 33 × 33 = 35,937
    // entries, 65 makes 274,625, over seven times as many.
    size_->addItem(QStringLiteral("33 (standard)"), 33);
    size_->addItem(QStringLiteral("65 (finest)"), 65);
    form->addRow(QStringLiteral("Size"), size_);
    col->addLayout(form);
    col->addWidget(caption(QStringLiteral("Grain, halation, bloom, vignette and highlight/shadow recovery can't live in a "
                                          "LUT; add them in your video app, or grade the clip here. Final Cut: Custom "
                                          "LUT effect. Premiere: Lumetri \u203A Creative. Resolve: a node's LUT, or the DCTL."),
                           11.5, this));
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
    choose_ = new QPushButton(QStringLiteral("Choose Folder\u2026"), this);
    choose_->setDefault(true);
    buttons->addWidget(cancel);
    buttons->addWidget(choose_);
    col->addLayout(buttons);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(choose_, &QPushButton::clicked, this, &VideoLUTSheet::exportLUTs);

    const std::string start = videoLUTStartInput(model_.info(), model_.settings().logProfile);
    // findData gives -1 when the start value is not in the list; max turns that into 0, the "All"
    // entry.
    footage_->setCurrentIndex(std::max(0, footage_->findData(QString::fromStdString(start))));
    using P = ModelState::Prop;
    auto refresh = [this] { explanation_->setText(QString::fromStdString(videoLUTExplanation(lookName(model_)))); };
    watchModel(model_, this, {P::settings, P::looks}, refresh);
    // The label was created empty, so the first text is set by hand.
    refresh();
}

std::string VideoLUTSheet::input() const { return footage_->currentData().toString().toStdString(); }

void VideoLUTSheet::exportLUTs() {
    const auto inputs = videoLUTInputs(input());
    // The cast back is valid because the item data was made from the enum's own values.
    const auto format = VideoLUT::Format(format_->currentData().toInt());
    const int size = size_->currentData().toInt();
    // The choices are read before accept(), and the timer's lambda captures values instead of the
    // sheet, so it can run after the sheet is deleted. The model may go in between too, hence the
    // QPointer.
    QPointer<ModelState> model(&model_);
    accept();
    // The folder panel opens once the sheet has gone.
    QTimer::singleShot(0, [model, inputs, format, size] {
        if (model) model->packsModel().exportVideoLUTs(inputs, format, size);
    });
}

}  // namespace k58
