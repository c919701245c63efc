#include "engine/screen_picture.h"

#include "engine/render_ops.h"
#include "platform/display_profile.h"
#include "platform/icc.h"

#include <QColorSpace>
#include <QSysInfo>

#include <atomic>
#include <optional>
#include <utility>

namespace k58 {

ScreenProfile ScreenProfile::published(std::vector<std::uint8_t> icc) {
    ScreenProfile made;
    made.icc = std::move(icc);
    const std::string named = made.icc.empty() ? std::string() : iccDescription(made.icc);
    if (named.empty()) made.icc = iccProfile(ColourSpace::sRGB);  // none, or one we cannot read
    made.name = named.empty() ? iccDescription(made.icc) : named;
    made.srgb = made.icc == iccProfile(ColourSpace::sRGB);
    return made;
}

namespace {

// The mark of an image already in the screen's colours.
const QString kInScreenColours = QStringLiteral("k58-screen-colours");

std::vector<std::uint8_t> sourceProfile(const QImage& image) {
    const QColorSpace space = image.colorSpace();
    if (space == QColorSpace(QColorSpace::DisplayP3)) return iccProfile(ColourSpace::displayP3);
    const QByteArray embedded = space.isValid() ? space.iccProfile() : QByteArray();
    if (!embedded.isEmpty()) return {embedded.begin(), embedded.end()};
    return iccProfile(ColourSpace::sRGB);
}

// The same, straight into the raster painter's own format in one pass.
bool convertIntoPainterFormat(const QImage& image, const ScreenProfile& screen, QImage& out) {
    if (QSysInfo::ByteOrder != QSysInfo::LittleEndian) {
        if (!convertedToScreenColours(image, screen, out)) return false;
        out = std::move(out).convertToFormat(QImage::Format_ARGB32_Premultiplied);
        return true;
    }
    const QImage in = image.format() == QImage::Format_RGBA8888_Premultiplied
                          ? image
                          : image.convertToFormat(QImage::Format_RGBA8888_Premultiplied);
    out = QImage(in.size(), QImage::Format_ARGB32_Premultiplied);
    if (out.isNull()) return false;
    return convertRgba8ToBgra8(sourceProfile(image), screen.icc, in.constBits(), std::size_t(in.bytesPerLine()),
                               out.bits(), std::size_t(out.bytesPerLine()), in.width(), in.height());
}

}  // namespace

bool convertedToScreenColours(const QImage& image, const ScreenProfile& screen, QImage& out) {
    out = image.convertToFormat(QImage::Format_RGBA8888_Premultiplied);
    if (!convertRgba8(sourceProfile(image), screen.icc, out.bits(), out.width(), out.height(),
                      std::size_t(out.bytesPerLine())))
        return false;
    out.setColorSpace(QColorSpace());
    return true;
}

QImage toScreenColours(const QImage& image, const ScreenProfile& screen) {
    if (image.isNull()) return image;
    QImage out;
    if (!convertIntoPainterFormat(image, screen, out)) {
        out = image;
        out.convertToColorSpace(QColorSpace::SRgb);
        // The raster painter's own format, so that every paint of it draws without converting.
        out = std::move(out).convertToFormat(QImage::Format_ARGB32_Premultiplied);
    }
    markInScreenColours(out);
    return out;
}

void markInScreenColours(QImage& image) {
    image.setColorSpace(QColorSpace());
    image.setText(kInScreenColours, QStringLiteral("1"));
}

bool markedInScreenColours(const QImage& image) { return image.text(kInScreenColours) == QLatin1String("1"); }

namespace {

// Whether pictures are drawn straight into sRGB bytes in the painter's own format.
bool srgbBytes(const ScreenProfile& screen) { return screen.srgb && QSysInfo::ByteOrder == QSysInfo::LittleEndian; }

// Whether the picture is drawn straight into sRGB bytes in the painter's own format.
bool srgbDraw(const Image& image, const ScreenProfile& screen) { return srgbBytes(screen) && !image.empty(); }

// With `opaque`, whether every alpha is 255 where the draw found it out as it went.
QImage converted(const Image& image, const ScreenProfile& screen, PicturePool* pool, std::optional<bool>& opaque) {
    if (srgbDraw(image, screen)) {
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
    return toScreenColours(*rendered, screen);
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

QImage screenPicture(const Image& image, const ScreenProfile& screen, QSize size, PicturePool* pool) {
    if (srgbDraw(image, screen) && size.isValid() && !size.isEmpty() && size != QSize(image.width(), image.height())) {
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
    const bool drawnStraight = srgbDraw(image, screen);
    std::optional<bool> opaque;
    QImage out = converted(image, screen, pool, opaque);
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

QImage screenPicture(const Image& image, const ScreenConversion& screen, PicturePool* pool) {
    return opaqueAsRgb32(
        screenPicture(image, *screen.profile, screen.place.prepared(QSize(image.width(), image.height())), pool));
}

namespace {

class ScreenRowsDraw final : public ScreenRows {
public:
    ScreenRowsDraw(bool srgb, std::function<QSize(QSize)> sizeFor, std::shared_ptr<PicturePool> pool,
                   std::shared_ptr<PicturePool> drawnPool)
        : srgb_(srgb), sizeFor_(std::move(sizeFor)), pool_(std::move(pool)), drawnPool_(std::move(drawnPool)) {}

    bool begin(Extent extent) override {
        const QSize natural(extent.width, extent.height);
        if (!srgb_ || extent.empty()) return false;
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
    bool srgb_;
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

std::shared_ptr<ScreenRows> screenRows(const ScreenProfile& screen, std::function<QSize(QSize natural)> sizeFor,
                                       std::shared_ptr<PicturePool> pool, std::shared_ptr<PicturePool> drawnPool) {
    return std::make_shared<ScreenRowsDraw>(srgbBytes(screen), std::move(sizeFor), std::move(pool),
                                            std::move(drawnPool));
}

std::shared_ptr<ScreenRows> screenRows(const ScreenConversion& screen, std::shared_ptr<PicturePool> pool,
                                       std::shared_ptr<PicturePool> drawnPool) {
    return screenRows(
        *screen.profile, [place = screen.place](QSize natural) { return place.prepared(natural); }, std::move(pool),
        std::move(drawnPool));
}

}  // namespace k58
