/*
 * Builds a sheet that turns one or two chosen photos into a lens profile and lists the saved
 * profiles for deletion. The pickers write wall_ and lines_, measure() hands copies of them to a
 * scheduler task, and the outcome lands in result_ and message_. refresh() redraws the controls
 * from those members, so code that changes one of them calls it afterwards. The list of saved
 * profiles is drawn separately by refreshProfiles(), straight from the shared LensProfileStore.
 * Saving or deleting changes that store first and then asks for a new render.
 */
#include "ui/sheets/lens_profile_sheet.h"

#include "library/photo_item.h"
#include "model/core_calls_edit_fields.h"
#include "model/core_calls_toast.h"
#include "model/core_calls_photos.h"
#include "model/core_calls_current_url.h"
#include "model/core_services.h"
#include "model/render_model.h"
#include "platform/tasks.h"
#include "platform/video.h"
#include "tools/lens_fit.h"
#include "ui/controls/box_layout.h"
#include "ui/controls/fonts.h"
#include "ui/sheets/sheet_parts.h"

#include <QComboBox>
#include <QFormLayout>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>
#include <cmath>
#include <cstdio>

namespace k58 {

std::vector<QUrl> lensPhotoCandidates(const std::vector<PhotoItem>& photos) {
    std::vector<QUrl> out;
    for (const PhotoItem& p : photos)
        if (!Video::isVideo(p.url.toLocalFile().toStdString())) out.push_back(p.url);
    return out;
}

std::optional<std::string> lensDistortionLine(const LensProfile& p) {
    // Without a value, refresh() hides the row instead of showing a line of zeros.
    if (p.k1 == 0 && p.k2 == 0) return std::nullopt;
    char text[96];
    std::snprintf(text, sizeof text, "Distortion: %s (k1 %.3f, k2 %.3f)", p.k1 < 0 ? "barrel" : "pincushion", p.k1, p.k2);
    return std::string(text);
}

std::optional<std::string> lensVignettingLine(const LensProfile& p) {
    if (!p.hasVignette()) return std::nullopt;
    char text[80];
    // The sum is the share of light left at the corners, turned into stops: terms adding up to
    // -0.5 leave 0.5, which is 1.0 stop darker. The floor of 0.01 keeps the logarithm finite when
    // the terms reach -1 or less, so the line tops out at 6.6 stops.
    std::snprintf(text, sizeof text, "Vignetting: corners %.1f stops darker",
                  -std::log2(std::max(1 + p.v1 + p.v2 + p.v3, 0.01)));
    return std::string(text);
}

std::string lensResultTitle(const LensProfile& p) {
    const std::string name = p.name();
    return name.empty() ? "Unknown camera and lens" : name;
}

LensProfileSheet::LensProfileSheet(ModelState& model, QWidget* parent) : Sheet(parent), model_(model) {
    auto* col = column(QStringLiteral("Lens profile from your own shots"), 600);
    col->setSpacing(12);
    col->addWidget(caption(QStringLiteral("Vignetting: a photo of a plain, evenly lit wall or sky, filling the frame "
                                          "(slightly out of focus is fine). Distortion: a photo of straight lines across "
                                          "the whole frame \u2014 a grid, tiles, window frames, a building, shot square on. "
                                          "Same camera, lens and focal length; K-58 then corrects every photo taken with "
                                          "that combination."),
                           12, this));
    // Taken once, when the sheet opens. The picker rows and the index arithmetic below both rest
    // on this order, so the list must not change without refilling the pickers.
    candidates_ = lensPhotoCandidates(core_calls::photos(model_));
    auto* form = new QFormLayout;
    wallPicker_ = new QComboBox(this);
    linesPicker_ = new QComboBox(this);
    for (QComboBox* picker : {wallPicker_, linesPicker_}) {
        picker->addItem(QStringLiteral("None"));
        for (const QUrl& url : candidates_) picker->addItem(url.fileName());
    }
    form->addRow(QStringLiteral("Plain wall (vignetting)"), wallPicker_);
    form->addRow(QStringLiteral("Straight lines (distortion)"), linesPicker_);
    col->addLayout(form);
    // Row 0 is "None", so row 3 stands for candidates_[2]. An index outside the list, such as the
    // -1 of an empty selection, also counts as no photo.
    auto pick = [this](int index) -> std::optional<QUrl> {
        if (index <= 0 || index > int(candidates_.size())) return std::nullopt;
        return candidates_[std::size_t(index - 1)];
    };
    // activated comes from the user's choice and not from setCurrentIndex(), so refresh() can set
    // the pickers without coming back here.
    connect(wallPicker_, &QComboBox::activated, this, [this, pick](int i) {
        wall_ = pick(i);
        refresh();
    });
    connect(linesPicker_, &QComboBox::activated, this, [this, pick](int i) {
        lines_ = pick(i);
        refresh();
    });

    auto* run = new QHBoxLayout;
    measure_ = new QPushButton(QStringLiteral("Measure"), this);
    spinner_ = new QProgressBar(this);
    // An empty range makes Qt draw a moving busy bar, as the measurement reports no progress.
    spinner_->setRange(0, 0);
    spinner_->setFixedSize(60, 8);
    spinner_->setTextVisible(false);
    messageLabel_ = plainLabel({}, 12, FontWeight::regular, this);
    makeSecondary(messageLabel_);
    messageLabel_->setWordWrap(true);
    run->addWidget(measure_);
    run->addWidget(spinner_);
    run->addWidget(messageLabel_, 1);
    col->addLayout(run);
    connect(measure_, &QPushButton::clicked, this, &LensProfileSheet::measure);

    auto* panel = new QFrame(this);
    // The style names this object so that the background and rounded corners stay off the labels
    // inside the panel.
    panel->setObjectName("lensResult");
    panel->setStyleSheet("QFrame#lensResult { background: rgba(128, 128, 128, 20); border-radius: 8px; }");
    auto* lines = columnLayout(panel, {10, 10, 10, 10}, 3);
    resultName_ = plainLabel({}, 12.5, FontWeight::semibold, panel);
    distortionLine_ = plainLabel({}, 11.5, FontWeight::regular, panel);
    vignettingLine_ = plainLabel({}, 11.5, FontWeight::regular, panel);
    lines->addWidget(resultName_);
    lines->addWidget(distortionLine_);
    lines->addWidget(vignettingLine_);
    panel_ = panel;
    col->addWidget(panel_);

    profilesBox_ = new QWidget(this);
    auto* box = columnLayout(profilesBox_, {0, 0, 0, 0}, 4);
    box->addWidget(plainLabel(QStringLiteral("Your profiles"), 11.5, FontWeight::semibold, profilesBox_));
    profileRows_ = new QVBoxLayout;
    profileRows_->setSpacing(2);
    box->addLayout(profileRows_);
    col->addWidget(profilesBox_);

    footer().cancel();
    save_ = footer().primary(QStringLiteral("Save Profile"));
    connect(save_, &QPushButton::clicked, this, &LensProfileSheet::save);

    // The open photo is the first guess for the lines, even a clip the pickers leave out.
    lines_ = core_calls::currentURL(model_);
    // These come last because they use the widgets made above, and refresh() also shows the first
    // guess just put in lines_.
    refreshProfiles();
    refresh();
}

void LensProfileSheet::choose(std::optional<QUrl> wall, std::optional<QUrl> lines) {
    wall_ = std::move(wall);
    lines_ = std::move(lines);
    refresh();
}

// Does nothing while a measurement runs or when neither photo is set; one of the two is enough. A
// second call can therefore not start an overlapping run whose result would replace the first.
void LensProfileSheet::measure() {
    if (working_ || (!wall_ && !lines_)) return;
    working_ = true;
    message_.clear();
    refresh();
    // Turns null when the sheet is destroyed, so the completion below can tell whether there is
    // still a sheet to update.
    QPointer<LensProfileSheet> self(this);
    // The run goes on when the sheet closes; its result then has nowhere to go.
    core_calls::scheduler(model_).run<std::pair<LensProfile, std::string>>(
        TaskPriority::userInitiated,
        [wall = wall_, lines = lines_, builtIn = core_calls::setting::lensCorrection(model_)] {
            return LensFit::measure(wall, lines, builtIn);
        },
        [self](TaskResult<std::pair<LensProfile, std::string>> done) {
            if (!self) return;
            // On failure only the message changes: a profile from an earlier run stays in result_
            // and can still be saved.
            if (done.value) {
                self->result_ = done.value->first;
                self->message_ = done.value->second;
            } else {
                self->message_ = done.error;
            }
            // Cleared on success and on failure alike, before refresh(), or Measure would stay
            // disabled and the spinner visible.
            self->working_ = false;
            self->refresh();
        });
}

void LensProfileSheet::refresh() {
    // Turns a URL back into its picker row, the reverse of pick in the constructor: candidates_[2]
    // gives 3. No URL, or one that isn't offered, gives 0, the "None" row, and the member keeps
    // its value.
    auto indexOf = [this](const std::optional<QUrl>& url) {
        if (!url) return 0;
        for (std::size_t i = 0; i < candidates_.size(); ++i)
            if (candidates_[i] == *url) return int(i) + 1;
        return 0;
    };
    wallPicker_->setCurrentIndex(indexOf(wall_));
    linesPicker_->setCurrentIndex(indexOf(lines_));
    // The same condition as the guard in measure(); change the two together.
    measure_->setEnabled(!working_ && (wall_ || lines_));
    spinner_->setVisible(working_);
    messageLabel_->setText(QString::fromStdString(message_));
    panel_->setVisible(result_.has_value());
    if (result_) {
        resultName_->setText(QString::fromStdString(lensResultTitle(*result_)));
        const auto d = lensDistortionLine(*result_), v = lensVignettingLine(*result_);
        distortionLine_->setText(QString::fromStdString(d.value_or("")));
        distortionLine_->setVisible(d.has_value());
        vignettingLine_->setText(QString::fromStdString(v.value_or("")));
        vignettingLine_->setVisible(v.has_value());
    }
    save_->setEnabled(result_.has_value());
}

void LensProfileSheet::refreshProfiles() {
    // Deleting a layout item leaves its widget alive, so the two are removed separately. The row
    // goes through deleteLater() because this can run inside the click handler of that row's own
    // Delete button, which must outlive the signal.
    while (QLayoutItem* item = profileRows_->takeAt(0)) {
        if (QWidget* w = item->widget()) w->deleteLater();
        delete item;
    }
    const auto profiles = LensProfileStore::shared().list();
    for (const LensProfile& p : profiles) {
        auto* row = new QWidget(profilesBox_);
        auto* h = new QHBoxLayout(row);
        h->setContentsMargins(0, 0, 0, 0);
        h->addWidget(plainLabel(QString::fromStdString(p.name()), 12, FontWeight::regular, row));
        h->addStretch(1);
        auto* del = new QPushButton(QStringLiteral("Delete"), row);
        del->setFont(Fonts::p(11));
        h->addWidget(del);
        // The button holds the profile's id, not its position, and reads the list again when
        // clicked, so it removes the right entry even if the store has changed since the rows were
        // built.
        connect(del, &QPushButton::clicked, this, [this, id = p.id] {
            auto list = LensProfileStore::shared().list();
            std::erase_if(list, [&id](const LensProfile& q) { return q.id == id; });
            LensProfileStore::shared().set(std::move(list));
            refreshProfiles();
            core_calls::renderModel(model_).requestRender();
        });
        profileRows_->addWidget(row);
    }
    // With no profiles the heading is hidden along with the rows.
    profilesBox_->setVisible(!profiles.empty());
}

void LensProfileSheet::save() {
    if (result_) {
        // The list and the photo are updated whether or not the file was written, since the
        // profile is in use either way; only the toast differs. The sheet then closes in both
        // cases.
        const bool written = LensProfileStore::shared().save(*result_);
        refreshProfiles();
        core_calls::renderModel(model_).requestRender();
        // Said plainly when the file could not be written: the profile lasts only this run.
        core_calls::showToast(model_, written ? "Saved the profile for " + result_->name()
                                 : "Couldn't save the profile for " + result_->name() + "; it applies until K-58 quits");
    }
    accept();
}

}  // namespace k58
