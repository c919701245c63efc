/*
 * Offers the choices for exporting the grade as video LUTs and hands them to a callback. The
 * constructor fills three combo boxes from the profile and format helpers and stores a machine
 * value behind each visible title. choice() reads those stored values back, so the titles can
 * change without affecting the result. chooseFolder() takes the choice, closes the sheet and runs
 * the callback from the event loop.
 */
#include "ui/controls/video_lut_sheet.h"

#include "colour/look.h"
#include "engine/source_info.h"
#include "model/core_calls.h"
#include "model/core_calls_edit_fields.h"
#include "model/core_calls_photo_info.h"
#include "ui/controls/fonts.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace k58 {

// Each title is a literal and so ends in a null character, which matters because the sheet passes
// only data() to Qt, without a length.
std::string_view videoLUTFormatTitle(VideoLUTFormat f) {
    switch (f) {
        case VideoLUTFormat::cube: return "Cube (.cube)";
        case VideoLUTFormat::dctl: return "DaVinci DCTL";
        case VideoLUTFormat::both: return "Both";
    }
    return {};
}

const std::vector<LogProfile>& videoLUTProfiles() {
    using L = LogProfile;
    // Built on the first call and kept for the life of the program, so the returned reference
    // stays valid. This order is also the order of the footage entries and of the profiles in an
    // "all" choice.
    static const std::vector<LogProfile> all{L::none, L::slog3, L::appleLog, L::vlog, L::canonLog3, L::fLog, L::fLog2, L::nLog};
    return all;
}

std::string_view videoLUTProfileTitle(LogProfile p) { return title(p); }

// Filters the full list, so the result keeps its order: "all" gives all eight profiles, one stored
// name gives a single profile, and a name that matches none gives an empty list.
std::vector<LogProfile> videoLUTInputs(const std::string& footage) {
    std::vector<LogProfile> out;
    for (LogProfile p : videoLUTProfiles())
        if (footage == "all" || footage == rawValue(p)) out.push_back(p);
    return out;
}

std::string videoLUTExplanation(const ModelState& model) {
    // With no look found, the sentence reads "The colour of this grade — your edit with your
    // light…".
    auto look = core_calls::look(model, core_calls::setting::lookID(model));
    return "The colour of this grade \u2014 " + (look ? look->name : std::string("your edit")) +
           " with your light, colour and film colour settings \u2014 as LUTs for DaVinci Resolve, Final Cut Pro, "
           "Premiere Pro and other video apps. Output is Rec.709.";
}

VideoLUTSheet::VideoLUTSheet(ModelState& model, std::function<void(VideoLUTChoice)> exportLUTs, QWidget* parent)
    : Sheet(parent), export_(std::move(exportLUTs)) {
    setWindowModality(Qt::WindowModal);
    auto* col = column(QStringLiteral("Export video LUTs"), 460);
    col->setSpacing(12);
    auto* text = new QLabel(this);
    text->setTextFormat(Qt::PlainText);  // the look's name is the user's own text
    text->setWordWrap(true);
    text->setText(QString::fromStdString(videoLUTExplanation(model)));
    col->addWidget(text);
    auto* form = new QFormLayout;
    footage_ = new QComboBox(this);
    // The second argument is the item's data: "all" here and a profile's raw name below.
    // videoLUTInputs() compares against exactly these strings, and findData() uses them to
    // preselect a clip's profile.
    footage_->addItem(QStringLiteral("All (one LUT for each)"), QStringLiteral("all"));
    for (LogProfile p : videoLUTProfiles())
        footage_->addItem(QString::fromUtf8(videoLUTProfileTitle(p).data()), QString::fromStdString(std::string(rawValue(p))));
    format_ = new QComboBox(this);
    // The enum is stored as an int, which choice() casts back to VideoLUTFormat.
    for (auto f : {VideoLUTFormat::cube, VideoLUTFormat::dctl, VideoLUTFormat::both})
        format_->addItem(QString::fromUtf8(videoLUTFormatTitle(f).data()), int(f));
    size_ = new QComboBox(this);
    size_->addItem(QStringLiteral("33 (standard)"), 33);
    size_->addItem(QStringLiteral("65 (finest)"), 65);
    form->addRow(QStringLiteral("Footage"), footage_);
    form->addRow(QStringLiteral("Format"), format_);
    form->addRow(QStringLiteral("Size"), size_);
    col->addLayout(form);
    auto* note = new QLabel(QStringLiteral("Grain, halation, bloom, vignette and highlight/shadow recovery can't live in a "
                                           "LUT; add them in your video app, or grade the clip here. Final Cut: Custom LUT "
                                           "effect. Premiere: Lumetri \u203a Creative. Resolve: a node's LUT, or the DCTL."),
                            this);
    note->setWordWrap(true);
    note->setFont(Fonts::p(11.5));
    col->addWidget(note);
    footer().cancel();
    auto* choose = footer().primary(QStringLiteral("Choose Folder\u2026"));
    connect(choose, &QPushButton::clicked, this, &VideoLUTSheet::chooseFolder);
    // A clip opens on its own log encoding.
    if (core_calls::info(model) && core_calls::info(model)->isVideo)
        footage_->setCurrentIndex(
            footage_->findData(QString::fromStdString(std::string(rawValue(core_calls::setting::logProfile(model))))));
}

VideoLUTChoice VideoLUTSheet::choice() const {
    return {videoLUTInputs(footage_->currentData().toString().toStdString()),
            VideoLUTFormat(format_->currentData().toInt()), size_->currentData().toInt()};
}

void VideoLUTSheet::chooseFolder() {
    // Read before accept(), while the combo boxes are certain to exist.
    VideoLUTChoice c = choice();
    accept();
    // The folder panel opens after the sheet has closed.
    auto run = export_;
    // The lambda holds copies of the callback and the choice and does not touch the sheet, so it
    // can still run if the sheet has been deleted by then. An empty callback is skipped.
    QTimer::singleShot(0, [run, c] {
        if (run) run(c);
    });
}

}  // namespace k58
