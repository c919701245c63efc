/*
 * Turns the model's preview into a picture in the screen's colours and paints it centred in the
 * widget. refresh() picks the image and either takes a picture the render model has ready or
 * queues a conversion, whose callback installs the result. Two numbers keep this in order: one
 * counts requests, the other tells which request the picture on screen came from. The picture, its
 * source, its number and its time change together, and event() measures paints against that time.
 */
#include "ui/photo/photo_area.h"
#include "ui/commands/commands.h"

#include "engine/screen_picture.h"
#include "model/core_calls.h"
#include "model/core_calls_has_photo.h"
#include "model/core_calls_photos.h"
#include "model/core_calls_photo_source.h"
#include "model/core_calls_current_url.h"
#include "model/core_calls_display.h"
#include "model/core_calls_current_index.h"
#include "model/core_ids_photos.h"
#include "model/core_ids_rendering.h"
#include "model/core_services.h"
#include "model/render_model.h"
#include "ui/photo/fit_drawing.h"
#include "ui/photo/screen_colour.h"
#include "ui/controls/theme.h"

#include <QEvent>
#include <QPainter>
#include <QPointer>

#include <chrono>
#include <optional>
#include <utility>

namespace k58 {

namespace {
long long steadyNs() {
    // A steady clock never runs backwards, so differences between two readings are valid
    // durations.
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
}
}  // namespace

QImage screenPicture(const Image& image, QSize size, PicturePool* pool) {
    return screenPicture(image, *screenColours(), size, pool);
}

std::shared_ptr<ScreenRows> screenRows(std::function<QSize(QSize natural)> sizeFor, std::shared_ptr<PicturePool> pool,
                                       std::shared_ptr<PicturePool> drawnPool) {
    return screenRows(*screenColours(), std::move(sizeFor), std::move(pool), std::move(drawnPool));
}

PhotoArea::PhotoArea(ModelState& model, QWidget* parent)
    : QWidget(parent), model_(model) {
    (void)screenProfileName(this);  // looked up here, on the main thread, before any worker converts
    onScreenChanged(this, [this] { screenMoved(); });

    setMinimumSize(200, 200);
    core_calls::onChanged(model_, ChangeGroup::rendering, this, [this](CoreProp p) {
        if (p == core::display) refresh();
    });
    core_calls::onChanged(model_, ChangeGroup::photos, this, [this](CoreProp p) {
        if (p == core::isLoading || p == core::currentIndex || p == core::photos) refresh();
    });
}

void PhotoArea::refresh() {
    // The finished preview when there is one; the decoded proxy while it is on its way.
    ImageRef wanted = core_calls::display(model_) ? core_calls::display(model_) : core_calls::proxy(model_);
    // Without a current photo nothing is shown, even if the model still holds a preview.
    if (!core_calls::currentIndex(model_)) wanted = nullptr;
    // The same image again needs no work. screenMoved() and refit() clear `shown_` to get past
    // this check.
    if (wanted == shown_) return;
    shown_ = wanted;
    // The natural-size rows of a drag's resampled frames are kept only while it lasts.
    if (core_calls::renderModel(model_).displaySettled()) drawnPool()->letGo();
    int generation = ++*generation_;
    if (!wanted) {
        // Taking the number at once makes conversions still running count as older, so none of
        // them can bring a picture back after it was cleared.
        pictureGeneration_ = generation;
        picture_ = {};
        pictureSource_ = nullptr;
        pictureAtNs_ = steadyNs();
        update();
        Q_EMIT pictureChanged();
        return;
    }
    // Converting a large preview takes a while: off the main thread. A conversion that
    // finishes after a newer preview arrived is still shown unless a newer one is already
    // up, so a drag whose previews come faster than they convert keeps moving; the
    // conversions of another photo's previews are not shown at all.
    QPointer<PhotoArea> self(this);
    const std::optional<QUrl> photo = core_calls::currentURL(model_);
    const QSize size = preparedSizeFor(QSize(wanted->width(), wanted->height()));
    // Remembered so that refit() can tell whether a new conversion is needed.
    preparedFor_ = size;
    // The render made the picture already when the size it made it at still holds.
    if (const QImage& ready = core_calls::renderModel(model_).screenPictureOf(wanted);
        !ready.isNull() && ready.size() == (size.isEmpty() ? QSize(wanted->width(), wanted->height()) : size)) {
        // Installed without a worker; an older conversion that finishes later has a lower number
        // and is dropped.
        pictureGeneration_ = generation;
        picture_ = ready;
        pictureSource_ = wanted;
        pictureAtNs_ = steadyNs();
        update();
        Q_EMIT pictureChanged();
        return;
    }
    core_calls::scheduler(model_).run<QImage>(
        TaskPriority::userInitiated,
        [wanted, size, pool = picturePool(), colours = screenColours(this)] {
            return opaqueAsRgb32(screenPicture(*wanted, *colours, size, pool.get()));
        },
        [self, generation, wanted, photo](TaskResult<QImage> done) {
            // With requests 5, 6 and 7 running, if 6 finishes first it is shown, 5 is then dropped
            // and 7 still replaces it. A failed conversion leaves the earlier picture up.
            if (!self || !done.value || generation <= self->pictureGeneration_) return;
            if (generation != *self->generation_ && core_calls::currentURL(self->model_) != photo) return;
            self->pictureGeneration_ = generation;
            self->picture_ = std::move(*done.value);
            self->pictureSource_ = wanted;
            self->pictureAtNs_ = steadyNs();
            self->update();
            Q_EMIT self->pictureChanged();
        });
}

// An empty size stands for the picture's natural size; refresh() reads it that way when it checks
// a ready picture.
QSize PhotoArea::preparedSizeFor(QSize) const { return {}; }

void PhotoArea::screenMoved() {
    // The image is the same but its screen colours may not be, so the conversion is forced to run
    // again.
    shown_ = nullptr;
    refresh();
}

const std::shared_ptr<PicturePool>& PhotoArea::drawnPool() const { return core_calls::renderModel(model_).drawnPool(); }

const std::shared_ptr<PicturePool>& PhotoArea::picturePool() const { return core_calls::renderModel(model_).picturePool(); }

void PhotoArea::refit() {
    // Compares the size wanted now with the one last prepared, so a resize that does not change it
    // costs no conversion.
    if (!shown_ || preparedSizeFor(QSize(shown_->width(), shown_->height())) == preparedFor_) return;
    shown_ = nullptr;
    refresh();
}

QSize PhotoArea::naturalSize() const {
    // The picture may have been prepared at another size, so the source's size is preferred.
    return pictureSource_ ? QSize(pictureSource_->width(), pictureSource_->height()) : picture_.size();
}

bool PhotoArea::event(QEvent* e) {
    if (e->type() != QEvent::Paint) return QWidget::event(e);
    const long long start = steadyNs();
    const bool handled = QWidget::event(e);
    paintMs_ = double(steadyNs() - start) / 1e6;
    // Counts from the moment the picture was installed to the start of this paint, in
    // milliseconds; a repaint of an unchanged picture therefore reports a growing wait.
    waitMs_ = double(start - pictureAtNs_) / 1e6;
    Q_EMIT painted();
    return handled;
}

void PhotoArea::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), Theme::stage());
    if (picture_.isNull()) {
        p.setPen(Theme::dim());
        QFont f = font();
        f.setPointSizeF(13);
        p.setFont(f);
        // When photos are there but no picture is ready and nothing is loading, the text stays
        // empty.
        QString text = core_calls::isLoading(model_) ? QStringLiteral("Opening\u2026")
                       : core_calls::photos(model_).empty() ? commandTip("file.open", QStringLiteral("Open a photo or a folder of photos"))
                                                 : QString();
        p.drawText(rect(), Qt::AlignCenter, text);
        return;
    }
    const double margin = 24;
    QSizeF area(width() - 2 * margin, height() - 2 * margin);
    if (area.width() <= 0 || area.height() <= 0) return;
    // Small pictures are scaled up as well. In a widget of 1000 by 1000 the area is 952 by 952, so
    // a 4000 by 3000 picture is drawn at 952 by 714 with its top at 143.
    QSizeF size = QSizeF(picture_.size()).scaled(area, Qt::KeepAspectRatio);
    QRectF target(QPointF((width() - size.width()) / 2, (height() - size.height()) / 2), size);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(target, picture_);
}

}  // namespace k58
