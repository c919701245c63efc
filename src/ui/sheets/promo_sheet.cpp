/*
 * Collects the choices for a set of promo images and runs the job that makes them. make asks for a
 * folder, marks the sheet busy and starts the job in the packs model, keeping the stop source it
 * returns; the job's callback clears that state and closes the sheet. refresh derives the buttons
 * and the spinner from busy_, the three boxes and the sample photos. While a job runs, reject asks
 * it to stop and leaves the closing to the callback.
 */
#include "ui/sheets/promo_sheet.h"

#include "model/core_calls.h"
#include "model/core_calls_edit_fields.h"
#include "model/core_ids_edit.h"
#include "model/core_ids_photos.h"
#include "model/core_services.h"
#include "model/looks_calls.h"
#include "model/model_row_type.h"
#include "model/packs_model.h"
#include "platform/defaults_store.h"
#include "ui/controls/window_rules.h"
#include "ui/sheets/look_sheet_rules.h"
#include "ui/sheets/sheet_parts.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace k58 {

namespace {
constexpr const char* brandKey = "promo.brand";
}

PromoSheet::PromoSheet(ModelState& model, QWidget* parent) : Sheet(parent), model_(model) {
    setObjectName("promoSheet");
    auto* col = column(QStringLiteral("Promo images"), 460);
    description_ = caption(QString(), 12, this);
    col->addWidget(description_);
    brand_ = new QLineEdit(QString::fromStdString(core_calls::defaults(model_).text(brandKey).value_or("")), this);
    brand_->setPlaceholderText(QStringLiteral("Your name or brand (on each image)"));
    col->addWidget(brand_);
    carousel_ = new QCheckBox(QStringLiteral("Instagram carousel (1080 \u00D7 1350)"), this);
    split_ = new QCheckBox(QStringLiteral("Before/after (2048 px)"), this);
    video_ = new QCheckBox(QStringLiteral("Slider video (MP4, 6 s)"), this);
    for (QCheckBox* b : {carousel_, split_, video_}) {
        // Ticked before the signal is connected: refresh uses the spinner and the footer buttons,
        // which do not exist yet at this point.
        b->setChecked(true);
        col->addWidget(b);
        connect(b, &QCheckBox::toggled, this, [this] { refresh(); });
    }
    spinner_ = new QProgressBar(this);
    // An empty range makes Qt show a moving bar with no percentage.
    spinner_->setRange(0, 0);
    spinner_->setFixedWidth(60);
    spinner_->setTextVisible(false);
    footer().lead(spinner_);
    cancel_ = footer().cancel();
    make_ = footer().primary(QStringLiteral("Make\u2026"));
    connect(make_, &QPushButton::clicked, this, &PromoSheet::make);
    namespace P = core;
    watchModel(model_, this, {P::settings, looks_calls::looksRow(), P::photos, P::selection}, [this] { refresh(); });
}

// A sheet destroyed in mid-job asks the job to end; the callback may still come, and its QPointer
// is null by then.
PromoSheet::~PromoSheet() {
    if (stop_) stop_->request_stop();
}

void PromoSheet::refresh() {
    const auto look = core_calls::look(model_, core_calls::setting::lookID(model_));
    const std::size_t samples = core_calls::packsModel(model_).packSamples().size();
    description_->setText(QString::fromStdString(promoDescription(look ? std::optional(look->name) : std::nullopt, samples)));
    spinner_->setVisible(busy_);
    const bool any = carousel_->isChecked() || split_->isChecked() || video_->isChecked();
    // Needs no running job, at least one sample photo and at least one kind of output: three
    // samples with all boxes clear still leave the button disabled.
    make_->setEnabled(!busy_ && samples > 0 && any);
    cancel_->setText(busy_ ? QStringLiteral("Stop") : QStringLiteral("Cancel"));
}

void PromoSheet::make() {
    if (busy_) return;
    const auto folder = folderPanel()(this, QStringLiteral("Choose a folder for the promo images"), QStringLiteral("Save Here"));
    // Leaving the folder panel changes nothing: the brand is not stored and the sheet is not busy
    // yet.
    if (!folder) return;
    const std::string brand = brand_->text().toStdString();
    core_calls::defaults(model_).set(brandKey, brand);
    // Set before the job starts, so the refresh turns Cancel into Stop and disables Make; the test
    // at the top then turns away a second call.
    busy_ = true;
    refresh();
    QPointer<PromoSheet> self(this);
    // An empty brand is passed as no brand at all, though the empty text is stored above so that a
    // cleared field stays cleared next time.
    stop_ = core_calls::packsModel(model_).makePromo(brand.empty() ? std::nullopt : std::optional(brand), carousel_->isChecked(),
                                          video_->isChecked(), split_->isChecked(), *folder, [self](const std::string&) {
                                              if (!self) return;
                                              self->busy_ = false;
                                              self->stop_.reset();
                                              self->accept();
                                          });
}

void PromoSheet::reject() {
    if (busy_) {
        if (stop_) stop_->request_stop();
        // One request is enough. The button stays disabled from here on, as the sheet closes when
        // the job calls back.
        cancel_->setEnabled(false);
        return;
    }
    Sheet::reject();
}

}  // namespace k58
