/*
 * Reads a colour chart in the open photo and turns the reading into a calibration that can be
 * saved for the camera. One search starts in the constructor with no corners given; four taps on
 * the photo start another from those points. The callback of read stores the reading, derives the
 * calibration from it and calls refresh, which rebuilds the status line, markers and buttons from
 * the stored state. Handlers therefore change the state first and refresh afterwards. The preview
 * is rendered by a separate task and plays no part in the reading.
 */
#include "ui/sheets/chart_calibration_sheet.h"

#include "edit/photo_url.h"
#include "engine/decode.h"
#include "engine/render_ops.h"
#include "model/core_calls_current_url.h"
#include "model/core_services.h"
#include "model/match_model.h"
#include "platform/tasks.h"
#include "tools/chart_calibration.h"
#include "ui/controls/fonts.h"
#include "ui/sheets/chart_photo_area.h"
#include "ui/sheets/sheet_parts.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>
#include <cstdio>

namespace k58 {

// The order of the tests sets the priority: a running search hides an older result, and a result
// hides the count of clicks. One click gives "Click 3 more corner patches.", three give "Click 1
// more corner patch."
ChartStatus chartStatus(bool searching, const std::optional<ColorChecker::Reading>& reading,
                        const std::optional<ColorChecker::Calibration>& calibration, std::size_t clicks) {
    using K = ChartStatus::Kind;
    if (searching) return {K::searching, "Looking for the chart\u2026"};
    if (calibration) {
        char text[160];
        std::snprintf(text, sizeof text, "%s: colour difference to the chart %.1f \u2192 %.1f (\u2248 \u0394E)",
                      reading && reading->found ? "Found the chart" : "Read from your corners", calibration->before,
                      calibration->after);
        return {K::result, text};
    }
    if (clicks > 0) {
        // The count is unsigned, so 4 - clicks would wrap to a huge number past four clicks; the
        // test holds it at 0.
        const std::size_t left = clicks >= 4 ? 0 : 4 - clicks;
        return {K::asking, "Click " + std::to_string(left) + " more corner patch" + (clicks == 3 ? "" : "es") + "."};
    }
    return {K::asking, "Couldn't find the chart. Click the centres of its four corner patches."};
}

ChartCalibrationSheet::ChartCalibrationSheet(ModelState& model, QWidget* parent) : Sheet(parent), model_(model) {
    auto* col = column(QStringLiteral("Calibrate from a colour chart"), 620);
    col->setSpacing(12);
    col->addWidget(caption(QStringLiteral("Shoot a ColorChecker (Classic, 24 patches) in your light, open that photo, and "
                                          "K-58 finds the chart and builds this camera's colour profile. Greys, exposure "
                                          "and white balance are left alone; only colour is corrected."),
                           12, this));
    area_ = new ChartPhotoArea(this);
    area_->tapped = [this](PointF p) { tap(p); };
    col->addWidget(area_);

    auto* statusRow = new QHBoxLayout;
    spinner_ = new QProgressBar(this);
    spinner_->setRange(0, 0);  // busy
    spinner_->setFixedSize(60, 8);
    spinner_->setTextVisible(false);
    status_ = new QLabel(this);
    status_->setTextFormat(Qt::PlainText);
    status_->setWordWrap(true);
    statusRow->addWidget(spinner_);
    statusRow->addWidget(status_, 1);
    col->addLayout(statusRow);

    const auto url = core_calls::currentURL(model_);
    camera_ = url ? MatchModel::cameraName(fileOnly(*url)) : std::string();
    instead_ = footer().leadButton(QStringLiteral("Click the Corners Instead"));
    instead_->setFont(Fonts::p(11));
    footer().cancel();
    use_ = footer().primary(QString::fromStdString("Use for " + (url ? camera_ : std::string("This Camera"))));
    connect(instead_, &QPushButton::clicked, this, &ChartCalibrationSheet::clickCornersInstead);
    connect(use_, &QPushButton::clicked, this, &ChartCalibrationSheet::save);

    // The preview as the default edit renders it, made off the main thread.
    if (url) {
        // The sheet can be closed while the render runs. The task holds only the engine and the
        // photo, and the callback looks at the guarded pointer before touching the sheet.
        QPointer<ChartCalibrationSheet> self(this);
        core_calls::scheduler(model_).run<std::optional<QImage>>(
            TaskPriority::userInitiated,
            [engine = core_calls::engine(model_), photo = fileOnly(*url)]() -> std::optional<QImage> {
                const auto rendered = ChartCalibration::defaultRender(photo, *engine);
                if (!rendered) return std::nullopt;
                return Offscreen::render(Decoding::scaled(*rendered, 1100));
            },
            [self](TaskResult<std::optional<QImage>> done) {
                // There are two layers of optional here: the outer one is the task's value, the
                // inner one the render's. If either is empty, the area stays without a preview.
                if (self && done.value && *done.value) self->area_->setPreview(std::move(**done.value));
            });
    }
    // This comes after the widgets are made, because read calls refresh at once and refresh uses
    // the labels, the photo area and both buttons.
    read(std::nullopt);
    refresh();
}

void ChartCalibrationSheet::read(std::optional<std::vector<PointF>> corners) {
    searching_ = true;
    refresh();
    QPointer<ChartCalibrationSheet> self(this);
    core_calls::matchModel(model_).readChart(std::move(corners), [self](std::optional<ColorChecker::Reading> reading) {
        if (!self) return;
        self->reading_ = std::move(reading);
        // The old calibration is dropped first, so when no reading comes back none is left over
        // from an earlier chart.
        self->calibration_.reset();
        if (self->reading_) self->calibration_ = ColorChecker::calibrate(*self->reading_);
        self->searching_ = false;
        self->refresh();
    });
}

void ChartCalibrationSheet::tap(PointF point) {
    if (reading_ && reading_->found) return;  // a found chart is not clicked over
    clicks_.push_back(point);
    // The test is for exactly four, so the fourth click starts the read. It gets a copy, and
    // clicks_ keeps its points for the rings on the photo.
    if (clicks_.size() == 4) read(clicks_);
    refresh();
}

void ChartCalibrationSheet::clickCornersInstead() {
    // Dropping the reading is what lets tap accept points again, since a found chart blocks it.
    // The calibration goes too, which disables the save button until four corners have been read.
    reading_.reset();
    calibration_.reset();
    clicks_.clear();
    refresh();
}

void ChartCalibrationSheet::refresh() {
    const ChartStatus s = chartStatus(searching_, reading_, calibration_, clicks_.size());
    status_->setText(QString::fromStdString(s.text));
    spinner_->setVisible(s.kind == ChartStatus::Kind::searching);
    status_->setFont(Fonts::p(s.kind == ChartStatus::Kind::searching ? 12 : 12.5,
                              s.kind == ChartStatus::Kind::result ? FontWeight::medium : FontWeight::regular));
    QPalette palette = status_->palette();
    // The normal colour is taken from the sheet's palette, because the label's own may still hold
    // the orange of an earlier refresh.
    palette.setColor(QPalette::WindowText, s.kind == ChartStatus::Kind::asking ? QColor(255, 149, 0)
                                                                              : this->palette().color(QPalette::WindowText));
    status_->setPalette(palette);
    area_->setPatches(reading_ ? reading_->centers : std::vector<PointF>{});
    area_->setClicks(clicks_);
    // Hidden during the first search, and again once pressed, when neither a reading nor a click
    // is left to discard.
    instead_->setVisible(reading_.has_value() || !clicks_.empty());
    use_->setEnabled(calibration_.has_value() && core_calls::currentURL(model_).has_value());
}

void ChartCalibrationSheet::save() {
    if (!calibration_) return;
    core_calls::matchModel(model_).saveChartCalibration(*calibration_);
    accept();
}

}  // namespace k58
