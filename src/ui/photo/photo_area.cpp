#include "ui/photo/photo_area.h"
#include "ui/commands/commands.h"

#include "engine/engine.h"
#include "engine/render_ops.h"
#include "model/model_state.h"
#include "model/render_model.h"
#include "ui/photo/fit_drawing.h"
#include "ui/photo/screen_colour.h"
#include "ui/controls/theme.h"

#include <QColorSpace>
#include <QSysInfo>
#include <QEvent>
#include <QPainter>
#include <QPointer>

#include <atomic>
#include <optional>
#include <utility>

namespace k58 {

namespace {

// Whether the picture is drawn straight into sRGB bytes in the painter's own format.
bool srgbDraw(const Image& image) {
    return screenIsSrgb() && !image.empty() && QSysInfo::ByteOrder == QSysInfo::LittleEndian;
}

// With `opaque`, whether every alpha is 255 where the draw found it out as it went.
QImage converted(const Image& image, PicturePool* pool, std::optional<bool>& opaque) {
    if (srgbDraw(image)) {
        // Straight into sRGB bytes in the painter's own format, one pass with no colour
        // transform after it.
        const QSize size(image.width(), image.height());
        QImage out = pool ? pool->take(size) : QImage(size, QImage::Format_ARGB32_Premultiplied);
        if (out.isNull()) return {};
        bool drawnOpaque = false;
        Offscreen::displayBytes(image, out.bits(), out.width(), out.height(), std::size_t(out.bytesPerLine()),
                                true, nullptr, PixelSpace::sRGB, &drawnOpaque);
        opaque = drawnOpaque;
        markInScreenColours(out);
        return out;
    }
    auto rendered = Offscreen::render(image);
    if (!rendered || rendered->isNull()) return {};
    // Straight from Display P3 into the screen's colours, here off the main thread: the
    // paint then draws it as it stands.
    return toScreenColours(*rendered);
}

// A picture made for the pool is kept there in its final form: relabelled once it is shared,
// it would be copied.
QImage pooled(QImage picture, PicturePool* pool) {
    if (!pool) return picture;
    picture = opaqueAsRgb32(std::move(picture));
    pool->keep(picture);
    return picture;
}

}  // namespace

QImage screenPicture(const Image& image, QSize size, PicturePool* pool) {
    if (srgbDraw(image) && size.isValid() && !size.isEmpty() && size != QSize(image.width(), image.height())) {
        // The sRGB bytes drawn band by band as the resampling reads them.
        bool opaque = false;
        QImage fitted = resampledFrom(
            QSize(image.width(), image.height()), size,
            [&image](int y0, int y1, std::uint32_t* out, std::size_t stride) {
                Offscreen::displayRows(image, y0, y1, reinterpret_cast<std::uint8_t*>(out), stride * 4, true,
                                       PixelSpace::sRGB);
            },
            &opaque, pool);
        if (!fitted.isNull()) {
            markInScreenColours(fitted);
            if (opaque) markOpaque(fitted);
            return pooled(std::move(fitted), pool);
        }
    }
    const bool drawnStraight = srgbDraw(image);
    std::optional<bool> opaque;
    QImage out = converted(image, pool, opaque);
    if (!out.isNull() && size.isValid() && !size.isEmpty() && size != out.size()) {
        QImage fitted = resampled(out, size);
        if (!fitted.isNull()) {
            markInScreenColours(fitted);
            out = std::move(fitted);
            opaque.reset();  // the resampled picture's own
        }
    }
    // The draw's own finding spares a second pass over the picture.
    if (opaque ? *opaque : allOpaque(out)) markOpaque(out);
    // Only the straight draw at the image's own size is the pool's picture.
    return drawnStraight && out.size() == QSize(image.width(), image.height()) ? pooled(std::move(out), pool) : out;
}

namespace {

class ScreenRowsDraw final : public ScreenRows {
public:
    ScreenRowsDraw(std::function<QSize(QSize)> sizeFor, std::shared_ptr<PicturePool> pool,
                   std::shared_ptr<PicturePool> drawnPool)
        : sizeFor_(std::move(sizeFor)), pool_(std::move(pool)), drawnPool_(std::move(drawnPool)) {}

    bool begin(Extent extent) override {
        const QSize natural(extent.width, extent.height);
        if (!screenIsSrgb() || QSysInfo::ByteOrder != QSysInfo::LittleEndian || extent.empty()) return false;
        QSize size = sizeFor_ ? sizeFor_(natural) : QSize();
        if (!size.isValid() || size.isEmpty()) size = natural;
        if (picture_.size() != size || natural_ != natural) {
            picture_ = pool_ ? pool_->take(size) : QImage(size, QImage::Format_ARGB32_Premultiplied);
            if (picture_.isNull()) return false;
            bits_ = picture_.bits();  // once, here: bits() on a worker could detach
            stride_ = std::size_t(picture_.bytesPerLine());
            // A picture the stage draws smaller: the rows drawn at their own size, then each
            // output row resampled from them once its source rows are in.
            resampler_.reset();
            drawn_ = QImage();
            if (size != natural) {
                drawn_ = drawnPool_ ? drawnPool_->take(natural) : QImage(natural, QImage::Format_ARGB32_Premultiplied);
                if (drawn_.isNull()) return false;
                drawnBits_ = drawn_.bits();
                drawnStride_ = std::size_t(drawn_.bytesPerLine());
                resampler_.emplace(natural, size);
            }
            draw_.emplace(extent.width, true, PixelSpace::sRGB);
            natural_ = natural;
        }
        if (resampler_) resampler_->begin();
        opaque_.store(true, std::memory_order_relaxed);
        return true;
    }

    void rows(int y0, int y1, const float* rgba) override {
        if (!resampler_) {
            if (!draw_->draw(rgba, y1 - y0, bits_ + std::size_t(y0) * stride_, stride_))
                opaque_.store(false, std::memory_order_relaxed);
            return;
        }
        draw_->draw(rgba, y1 - y0, drawnBits_ + std::size_t(y0) * drawnStride_, drawnStride_);
        resampler_->rowsIn(y0, y1, reinterpret_cast<const std::uint32_t*>(drawnBits_), drawnStride_ / 4,
                           reinterpret_cast<std::uint32_t*>(bits_), stride_ / 4);
    }

    QImage picture() override {
        QImage out = std::move(picture_);
        markInScreenColours(out);
        if (resampler_ ? resampler_->opaque() : opaque_.load()) markOpaque(out);
        if (drawnPool_ && !drawn_.isNull()) drawnPool_->keep(std::exchange(drawn_, QImage()));
        return pooled(std::move(out), pool_.get());
    }

private:
    std::function<QSize(QSize)> sizeFor_;
    std::shared_ptr<PicturePool> pool_, drawnPool_;
    QImage picture_, drawn_;
    QSize natural_;
    std::uint8_t* bits_ = nullptr;
    std::uint8_t* drawnBits_ = nullptr;
    std::size_t stride_ = 0, drawnStride_ = 0;
    std::optional<Offscreen::RowDraw> draw_;
    std::optional<RowsResampler> resampler_;
    std::atomic<bool> opaque_{true};
};

}  // namespace

std::shared_ptr<ScreenRows> screenRows(std::function<QSize(QSize natural)> sizeFor, std::shared_ptr<PicturePool> pool,
                                       std::shared_ptr<PicturePool> drawnPool) {
    return std::make_shared<ScreenRowsDraw>(std::move(sizeFor), std::move(pool), std::move(drawnPool));
}

PhotoArea::PhotoArea(ModelState& model, QWidget* parent)
    : QWidget(parent), model_(model), pool_(std::make_shared<PicturePool>()), drawnPool_(std::make_shared<PicturePool>(1)) {
    (void)screenProfileName();  // looked up here, on the main thread, before any worker converts

    setMinimumSize(200, 200);
    connect(&model_, &ModelState::renderingChanged, this, [this](ModelState::Prop p) {
        if (p == ModelState::Prop::display) refresh();
    });
    connect(&model_, &ModelState::photosChanged, this, [this](ModelState::Prop p) {
        if (p == ModelState::Prop::isLoading || p == ModelState::Prop::currentIndex || p == ModelState::Prop::photos) refresh();
    });
}

void PhotoArea::refresh() {
    // The finished preview when there is one; the decoded proxy while it is on its way.
    ImageRef wanted = model_.display() ? model_.display() : model_.proxy();
    if (!model_.currentIndex()) wanted = nullptr;
    if (wanted == shown_) return;
    shown_ = wanted;
    // The natural-size rows of a drag's resampled frames are kept only while it lasts.
    if (model_.renderModel().displaySettled()) drawnPool_->letGo();
    int generation = ++*generation_;
    if (!wanted) {
        pictureGeneration_ = generation;
        picture_ = {};
        pictureSource_ = nullptr;
        update();
        Q_EMIT pictureChanged();
        return;
    }
    // Converting a large preview takes a while: off the main thread. A conversion that
    // finishes after a newer preview arrived is still shown unless a newer one is already
    // up, so a drag whose previews come faster than they convert keeps moving; the
    // conversions of another photo's previews are not shown at all.
    QPointer<PhotoArea> self(this);
    const std::optional<QUrl> photo = model_.currentURL();
    const QSize size = preparedSizeFor(QSize(wanted->width(), wanted->height()));
    preparedFor_ = size;
    // The render made the picture already when the size it made it at still holds.
    if (const QImage& ready = model_.renderModel().screenPictureOf(wanted);
        !ready.isNull() && ready.size() == (size.isEmpty() ? QSize(wanted->width(), wanted->height()) : size)) {
        pictureGeneration_ = generation;
        picture_ = ready;
        pictureSource_ = wanted;
        update();
        Q_EMIT pictureChanged();
        return;
    }
    model_.scheduler().run<QImage>(
        TaskPriority::userInitiated,
        [wanted, size, pool = pool_] { return opaqueAsRgb32(screenPicture(*wanted, size, pool.get())); },
        [self, generation, wanted, photo](TaskResult<QImage> done) {
            if (!self || !done.value || generation <= self->pictureGeneration_) return;
            if (generation != *self->generation_ && self->model_.currentURL() != photo) return;
            self->pictureGeneration_ = generation;
            self->picture_ = std::move(*done.value);
            self->pictureSource_ = wanted;
            self->update();
            Q_EMIT self->pictureChanged();
        });
}

QSize PhotoArea::preparedSizeFor(QSize) const { return {}; }

void PhotoArea::refit() {
    if (!shown_ || preparedSizeFor(QSize(shown_->width(), shown_->height())) == preparedFor_) return;
    shown_ = nullptr;
    refresh();
}

QSize PhotoArea::naturalSize() const {
    return pictureSource_ ? QSize(pictureSource_->width(), pictureSource_->height()) : picture_.size();
}

bool PhotoArea::event(QEvent* e) {
    const bool handled = QWidget::event(e);
    if (e->type() == QEvent::Paint) Q_EMIT painted();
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
        QString text = model_.isLoading() ? QStringLiteral("Opening\u2026")
                       : model_.photos().empty() ? commandTip("file.open", QStringLiteral("Open a photo or a folder of photos"))
                                                 : QString();
        p.drawText(rect(), Qt::AlignCenter, text);
        return;
    }
    const double margin = 24;
    QSizeF area(width() - 2 * margin, height() - 2 * margin);
    if (area.width() <= 0 || area.height() <= 0) return;
    QSizeF size = QSizeF(picture_.size()).scaled(area, Qt::KeepAspectRatio);
    QRectF target(QPointF((width() - size.width()) / 2, (height() - size.height()) / 2), size);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(target, picture_);
}

}  // namespace k58
