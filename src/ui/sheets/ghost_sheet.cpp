/*
 * Combines two photos into one composite that the user adjusts with sliders before it is written
 * out as a finished picture. choose() sets the two shots, and prepare() renders them at preview
 * size and stores the outcome in prepared_, with guessed parameters in g_. After that, slider and
 * checkbox changes lead to render(), which has the scheduler composite a new preview_, while
 * refresh() keeps buttons, text and pane in step with the state. make() renders both shots again
 * at a larger size and composites them with the current g_. Both long tasks share working_, stop_
 * and ended(), so a sheet runs one of them at a time.
 */
#include "ui/sheets/ghost_sheet.h"

#include "edit/photo_url.h"
#include "library/photo_item.h"
#include "model/core_services.h"
#include "model/edit_model.h"
#include "model/core_calls_toast.h"
#include "model/core_calls_photos.h"
#include "model/core_calls_current_url.h"
#include "model/core_calls_selection.h"
#include "model/retail_model.h"
#include "platform/error.h"
#include "platform/file_url.h"
#include "platform/tasks.h"
#include "platform/video.h"
#include "retail/finished_image.h"
#include "ui/controls/box_layout.h"
#include "ui/controls/fonts.h"
#include "ui/sheets/retail_pictures.h"
#include "ui/sheets/sheet_parts.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QSlider>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <utility>

namespace k58 {

namespace fs = std::filesystem;

namespace {

// The two edges limit the length of a rendered shot, for the preview and for the finished picture.
// paneSide is in widget units, and render() multiplies it by the device pixel ratio. With 1000
// steps, a slider covering 0 to 1 moves its value by 0.001 a step.
constexpr int previewEdgeGhostSheet = 1100, makeEdge = 4000, paneSide = 440, sliderSteps = 1000;

// Ties a slider to a GhostParams field through a pointer to member, so one loop can build and sync
// them all. low and high are the field's values at the slider's two ends.
struct SliderRow {
    const char* title;
    double GhostParams::*field;
    double low, high;
};
// The order matters: a row's index is also its slider's index in sliders_, and the constructor
// puts the "Inside shot" heading before index 4. Both loops over the rows count to 8, so a new row
// means changing them too.
const SliderRow rows[] = {
    {"Across", &GhostParams::cx, 0, 1},          {"Down", &GhostParams::cy, 0, 1},
    {"Width", &GhostParams::rx, 0.02, 0.35},     {"Height", &GhostParams::ry, 0.01, 0.25},
    {"Left / right", &GhostParams::dx, -0.2, 0.2}, {"Up / down", &GhostParams::dy, -0.2, 0.2},
    {"Size", &GhostParams::scale, 0.5, 2},       {"Shade", &GhostParams::shade, 0, 0.6},
};

// Photos with the same file name in different folders read alike in the pickers. The choice is
// still exact, because it goes by index and not by this text.
QString nameOf(const QUrl& url) {
    return QString::fromStdString(fs::path(fileOnly(url).toLocalFile().toStdString()).filename().string());
}

// One shot as the preview shows it, at most `edge` long; throws on failure.
Image shot(const SetPhoto& job, const PhotoRender& render, double edge, std::stop_token stop) {
    // A job without a look passes null. Otherwise the pointer refers into job, which the caller
    // has to keep alive during the call.
    auto image = render(job.url, job.settings, job.look ? &*job.look : nullptr, edge, stop);
    // An empty result becomes an exception, so the tasks can use both images without checking
    // them.
    if (!image) throw QuillfernError("Stopped.");
    return std::move(*image);
}

QLabel* heading(const QString& text, QWidget* parent) {
    auto* l = new QLabel(text, parent);
    l->setFont(Fonts::p(11.5, FontWeight::semibold));
    return l;
}

}  // namespace

// Keeps the order of the model's photos and leaves out videos.
std::vector<QUrl> ghostCandidates(const ModelState& model) {
    std::vector<QUrl> out;
    for (const PhotoItem& p : core_calls::photos(model))
        if (!Video::isVideo(fs::path(fileOnly(p.url).toLocalFile().toStdString()))) out.push_back(p.url);
    return out;
}

GhostSheet::GhostSheet(ModelState& model, QWidget* parent) : Sheet(parent), model_(model) {
    auto* col = column(QStringLiteral("Ghost mannequin"), 760,
                       QStringLiteral("The front shot on the mannequin, with the neck cut away and the inside-neck shot "
                                      "showing through, on white. Place the opening over the mannequin's neck, then line "
                                      "the inside shot up."), 12);
    // The pickers are filled from this list in the same order, so picker index i stands for
    // candidates_[i]. The pick lambda and choose() both rely on that.
    candidates_ = ghostCandidates(model_);
    auto* pickers = new QHBoxLayout;
    frontPicker_ = new QComboBox(this);
    insidePicker_ = new QComboBox(this);
    // Each picker with its title takes 300 points, so both fit beside "Prepare" in the sheet.
    for (auto [picker, title] : {std::pair{frontPicker_, QStringLiteral("Front")}, std::pair{insidePicker_, QStringLiteral("Inside")}}) {
        for (const QUrl& url : candidates_) picker->addItem(nameOf(url));
        // Sizes the picker by the minimum length set below instead of its longest entry, so a long
        // file name can't push it past the fixed width of its box.
        picker->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
        picker->setMinimumContentsLength(8);
        auto* box = new QWidget(this);
        box->setFixedWidth(300);
        auto* line = new QHBoxLayout(box);
        line->setContentsMargins(0, 0, 0, 0);
        line->addWidget(new QLabel(title, box));
        line->addWidget(picker, 1);
        pickers->addWidget(box);
    }
    prepareButton_ = new QPushButton(QStringLiteral("Prepare"), this);
    pickers->addWidget(prepareButton_);
    pickers->addStretch(1);
    col->addLayout(pickers);

    auto* work = new QHBoxLayout;
    work->setSpacing(14);
    const PictureBox pane = pictureBox(paneSide, this, this);
    pane_ = pane.box;
    paneText_ = pane.text;
    work->addWidget(pane_, 0, Qt::AlignTop);

    auto* controls = new QWidget(this);
    controls->setFixedWidth(250);
    auto* column = columnLayout(controls, {0, 0, 0, 0}, 6);
    column->addWidget(heading(QStringLiteral("Opening"), controls));
    for (int i = 0; i < 8; ++i) {
        if (i == 4) {
            column->addSpacing(6);
            column->addWidget(heading(QStringLiteral("Inside shot"), controls));
        }
        auto* line = new QHBoxLayout;
        auto* title = new QLabel(QString::fromUtf8(rows[i].title), controls);
        title->setFont(Fonts::p(11, FontWeight::regular));
        title->setFixedWidth(78);
        auto* slider = new QSlider(Qt::Horizontal, controls);
        slider->setRange(0, sliderSteps);
        slider->setAccessibleName(title->text());
        sliders_.push_back(slider);
        line->addWidget(title);
        line->addWidget(slider, 1);
        column->addLayout(line);
        // Maps the step linearly onto the row's range: 500 on "Width" gives 0.02 + 0.33 * 0.5 =
        // 0.185. The index is captured by value, so each slider keeps its own row.
        connect(slider, &QSlider::valueChanged, this, [this, i](int v) {
            const SliderRow& r = rows[i];
            const double value = r.low + (r.high - r.low) * double(v) / sliderSteps;
            if (std::abs(g_.*r.field - value) < 1e-9) return;
            g_.*r.field = value;
            render();
        });
    }
    column->addSpacing(4);
    guide_ = new QCheckBox(QStringLiteral("Show the opening"), controls);
    guide_->setChecked(true);
    column->addWidget(guide_);
    column->addStretch(1);
    work->addWidget(controls, 0, Qt::AlignTop);
    work->addStretch(1);
    col->addLayout(work);

    auto* note = caption(QStringLiteral("Arms or a base showing elsewhere still need retouching."), 11, this);
    note->setWordWrap(false);
    footer().lead(note);
    footer().cancel();
    makeButton_ = footer().primary(QStringLiteral("Make Ghost Mannequin"));

    // Turns a picker index into a URL; -1, which a combo box uses for no entry, gives no shot.
    auto pick = [this](int index) -> std::optional<QUrl> {
        if (index < 0 || index >= int(candidates_.size())) return std::nullopt;
        return candidates_[std::size_t(index)];
    };
    // activated is emitted for the user's choices and not for setCurrentIndex(), so choose() can
    // set the pickers without being called again.
    connect(frontPicker_, &QComboBox::activated, this, [this, pick](int i) { choose(pick(i), inside_); });
    connect(insidePicker_, &QComboBox::activated, this, [this, pick](int i) { choose(front_, pick(i)); });
    connect(prepareButton_, &QPushButton::clicked, this, &GhostSheet::prepare);
    connect(guide_, &QCheckBox::toggled, this, &GhostSheet::setShowGuide);
    connect(makeButton_, &QPushButton::clicked, this, &GhostSheet::make);

    std::vector<QUrl> strip, selection;
    // Walks the photos and tests each for membership, so the selection handed to firstShots() is
    // in the order of the strip.
    for (const PhotoItem& p : core_calls::photos(model_)) strip.push_back(p.url);
    for (const QUrl& url : strip)
        if (core_calls::selection(model_).count(url)) selection.push_back(url);
    const Ghost::ShotChoice first = Ghost::firstShots(strip, selection, core_calls::currentURL(model_), candidates_);
    syncSliders();
    choose(first.front, first.inside);
}

// The running task holds its own share of the stop source, so the request still reaches it once
// the sheet is gone. Its completion then finds the QPointer null and returns.
GhostSheet::~GhostSheet() {
    if (stop_) stop_->request_stop();
}

// The pickers pass front_ or inside_ back in for the side that stays the same. Taking the
// arguments by value makes the moves below work on copies, not on the members themselves.
void GhostSheet::choose(std::optional<QUrl> front, std::optional<QUrl> inside) {
    front_ = std::move(front);
    inside_ = std::move(inside);
    // Without a URL, or with one that isn't a candidate, this gives -1 and the picker shows no
    // entry.
    auto indexOf = [this](const std::optional<QUrl>& url) {
        if (!url) return -1;
        const auto at = std::find(candidates_.begin(), candidates_.end(), *url);
        return at == candidates_.end() ? -1 : int(at - candidates_.begin());
    };
    frontPicker_->setCurrentIndex(indexOf(front_));
    insidePicker_->setCurrentIndex(indexOf(inside_));
    refresh();
}

// Stores the values as given, even beyond a slider's range; only the slider positions are clamped.
void GhostSheet::setParams(const GhostParams& g) {
    g_ = g;
    syncSliders();
    render();
}

void GhostSheet::setShowGuide(bool on) {
    // Setting the checkbox below emits toggled, which calls this method again. By then showGuide_
    // already equals on, so the second call ends here and the preview is drawn once.
    if (showGuide_ == on) return;
    showGuide_ = on;
    guide_->setChecked(on);
    render();
}

// Moves the sliders to match g_ without changing it. "Size" 1 in the range 0.5 to 2 lands on step
// 333, which would read back as 0.9995; blocking the signals keeps that rounding out of g_ and
// avoids a render per slider.
void GhostSheet::syncSliders() {
    for (int i = 0; i < 8; ++i) {
        const SliderRow& r = rows[i];
        const double t = std::clamp((g_.*r.field - r.low) / (r.high - r.low), 0.0, 1.0);
        QSignalBlocker quiet(sliders_[std::size_t(i)]);
        sliders_[std::size_t(i)]->setValue(int(std::lround(t * sliderSteps)));
    }
}

void GhostSheet::prepare() {
    // Needs two different shots and no task under way; otherwise the call does nothing.
    if (!front_ || !inside_ || *front_ == *inside_ || working_) return;
    // Has to come before photoJob(), so that the jobs are read after the commit.
    core_calls::editModel(model_).commit();
    RetailModel& retail = retailModel(model_);
    // The jobs and the render function are fetched here and copied into the task, which therefore
    // touches neither the sheet nor the model while it works.
    const SetPhoto front = retail.photoJob(*front_), inside = retail.photoJob(*inside_);
    const PhotoRender render = retail.photoRender();
    working_ = true;
    error_.clear();
    // With the old picture and error cleared, refresh() shows "Working…" in the pane.
    preview_ = QImage();
    refresh();
    stop_ = std::make_shared<std::stop_source>();
    auto stop = stop_;
    QPointer<GhostSheet> self(this);
    using Ready = std::pair<std::shared_ptr<const Ghost::Prepared>, GhostParams>;
    core_calls::scheduler(model_).run<Ready>(
        TaskPriority::userInitiated,
        [front, inside, render, stop] {
            const Image f = shot(front, render, previewEdgeGhostSheet, stop->get_token());
            const Image i = shot(inside, render, previewEdgeGhostSheet, stop->get_token());
            auto shots = std::make_shared<const Ghost::Prepared>(Ghost::prepare(f, i));
            return Ready{shots, Ghost::guess(*shots)};
        },
        [self](TaskResult<Ready> done) {
            // ended() has to run first: it clears working_, which the refresh() below reads to
            // enable the buttons again.
            if (!self || !self->ended(done.value.has_value(), done.error)) return;
            self->prepared_ = done.value->first;
            // The guess replaces whatever the sliders had set before, so they are synced to it
            // before the preview is drawn.
            self->g_ = done.value->second;
            self->syncSliders();
            self->refresh();
            self->render();
        },
        "Couldn't prepare the shots.");
}

// Does nothing until shots are prepared. Three slider moves during one composite lead to a single
// further run, which uses the values of the third.
void GhostSheet::render() {
    if (!prepared_) return;
    // One preview at a time; a change meanwhile is drawn when it is done, with the latest values.
    if (previewRunning_) {
        previewPending_ = true;
        return;
    }
    previewRunning_ = true;
    previewPending_ = false;
    // The task shares ownership of the shots and copies the parameters, so a later prepare() or
    // slider move can't change what it is drawing.
    const auto shots = prepared_;
    const GhostParams g = g_;
    const bool guide = showGuide_;
    // In device pixels: 440 at a ratio of 1, 880 at a ratio of 2.
    const int edge = int(paneSide * devicePixelRatioF());
    QPointer<GhostSheet> self(this);
    core_calls::scheduler(model_).run<QImage>(
        TaskPriority::userInitiated,
        [shots, g, guide, edge] {
            Image picture = Ghost::composite(*shots, g);
            if (guide) picture = Ghost::withGuide(picture, g);
            return retailPicture(picture, edge);
        },
        [self](TaskResult<QImage> done) {
            if (!self) return;
            self->previewRunning_ = false;
            // If the composite fails, the last picture stays in place, and a pending change is
            // still drawn.
            if (done.value) self->preview_ = std::move(*done.value);
            self->refresh();
            if (self->previewPending_) self->render();
        });
}

// Needs prepared_ only as a sign that the preview stage is done: the task prepares its own shots
// at makeEdge and takes just the parameters from the sheet.
void GhostSheet::make() {
    if (!front_ || !inside_ || !prepared_ || working_) return;
    core_calls::editModel(model_).commit();
    RetailModel& retail = retailModel(model_);
    const SetPhoto front = retail.photoJob(*front_), inside = retail.photoJob(*inside_);
    const PhotoRender render = retail.photoRender();
    const GhostParams g = g_;
    const fs::path folder = pathOfUrl(fileOnly(*front_)).parent_path();
    // The result goes into the front shot's folder.
    const fs::path wanted = folder / Ghost::ghostFileName(*front_);
    const std::string caption = Ghost::ghostCaption(*front_, *inside_);
    working_ = true;
    error_.clear();
    refresh();
    stop_ = std::make_shared<std::stop_source>();
    auto stop = stop_;
    QPointer<GhostSheet> self(this);
    const QUrl source = *front_;
    core_calls::scheduler(model_).run<fs::path>(
        TaskPriority::userInitiated,
        [front, inside, render, stop, g, wanted, caption, shotFile = pathOfUrl(fileOnly(source))] {
            const Image f = shot(front, render, makeEdge, stop->get_token());
            const Image i = shot(inside, render, makeEdge, stop->get_token());
            const Ghost::Prepared shots = Ghost::prepare(f, i);
            // Checked once more after the slow steps, so a sheet closed by then leaves no file
            // behind.
            if (stop->stop_requested()) throw QuillfernError("Stopped.");
            // The free name is looked up just before writing and may differ from the wanted one,
            // so the completion uses the returned path for the model and the toast.
            return writeFinished(Ghost::composite(shots, g), uniqueFinishedPath(wanted), caption, Ghost::ghostKeywords(),
                                 shotFile);
        },
        [self, source](TaskResult<fs::path> done) {
            if (!self || !self->ended(done.value.has_value(), done.error)) return;
            ModelState& model = self->model_;
            retailModel(model).addFinished({urlOfPath(*done.value)}, source);
            core_calls::showToast(model, "Made " + done.value->filename().string());
            // Comes last, since it closes the sheet.
            self->accept();
        },
        "Couldn't make the ghost mannequin.");
}

// Shared ending of prepare() and make(). On failure it shows the error and returns false, so the
// caller stops; on success it leaves the refresh to the caller, because make() closes the sheet
// instead.
bool GhostSheet::ended(bool ok, const std::string& error) {
    working_ = false;
    if (ok) return true;
    error_ = error;
    refresh();
    return false;
}

// Derives the controls' state from the members and starts no work, so it can be called after any
// change.
void GhostSheet::refresh() {
    prepareButton_->setEnabled(front_ && inside_ && *front_ != *inside_ && !working_);
    makeButton_->setEnabled(prepared_ && !working_);
    if (!preview_.isNull() && error_.empty()) {
        paneText_->hide();
    } else {
        paneText_->show();
        // An error while a preview shows is written over it, so it is never missed.
        paneText_->setText(!error_.empty() ? QString::fromStdString(error_)
                           : working_      ? QStringLiteral("Working\u2026")
                                           : QStringLiteral("Choose the two shots, then Prepare."));
    }
    // Schedules a repaint, which reaches eventFilter() as a paint event and draws the current
    // preview_.
    pane_->update();
}

// Draws the pane from here, so it needs no widget class of its own. Returning true keeps the
// pane's own painting from running afterwards; other events go on to Sheet.
bool GhostSheet::eventFilter(QObject* watched, QEvent* event) {
    if (watched == pane_ && event->type() == QEvent::Paint) {
        QPainter p(pane_);
        paintPictureBox(p, QRectF(pane_->rect()), preview_, false);
        return true;
    }
    return Sheet::eventFilter(watched, event);
}

}  // namespace k58
