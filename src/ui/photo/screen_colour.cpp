#include "ui/photo/screen_colour.h"

#include <array>
#include <cstdint>
#include <vector>

#include <QColorSpace>
#include <QSysInfo>

#include "platform/display_profile.h"
#include "platform/icc.h"

namespace k58 {

namespace {

struct Screen {
    std::vector<std::uint8_t> icc;
    QString name;
    bool srgb = false;
};

const Screen& screen() {
    static const Screen s = [] {
        Screen made;
        made.icc = screenProfile();
        const std::string named = made.icc.empty() ? std::string() : iccDescription(made.icc);
        if (named.empty()) made.icc = iccProfile(ColourSpace::sRGB);  // none, or one we cannot read
        made.name = QString::fromStdString(named.empty() ? iccDescription(made.icc) : named);
        made.srgb = made.icc == iccProfile(ColourSpace::sRGB);
        return made;
    }();
    return s;
}

struct Converted {
    qint64 key = 0;
    QImage image;
};

}  // namespace

QString screenProfileName() { return screen().name; }

bool screenIsSrgb() { return screen().srgb; }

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

// False when the profiles cannot be used.
bool convertInto(const QImage& image, QImage& out) {
    out = image.convertToFormat(QImage::Format_RGBA8888_Premultiplied);
    if (!convertRgba8(sourceProfile(image), screen().icc, out.bits(), out.width(), out.height(),
                      std::size_t(out.bytesPerLine())))
        return false;
    out.setColorSpace(QColorSpace());
    return true;
}

// The same, straight into the raster painter's own format in one pass.
bool convertIntoPainterFormat(const QImage& image, QImage& out) {
    if (QSysInfo::ByteOrder != QSysInfo::LittleEndian) {
        if (!convertInto(image, out)) return false;
        out = std::move(out).convertToFormat(QImage::Format_ARGB32_Premultiplied);
        return true;
    }
    const QImage in = image.format() == QImage::Format_RGBA8888_Premultiplied
                          ? image
                          : image.convertToFormat(QImage::Format_RGBA8888_Premultiplied);
    out = QImage(in.size(), QImage::Format_ARGB32_Premultiplied);
    if (out.isNull()) return false;
    return convertRgba8ToBgra8(sourceProfile(image), screen().icc, in.constBits(), std::size_t(in.bytesPerLine()),
                               out.bits(), std::size_t(out.bytesPerLine()), in.width(), in.height());
}

}  // namespace

const QImage& inScreenColours(const QImage& image) {
    static std::array<Converted, 4> kept;
    static std::size_t next = 0;
    if (image.isNull() || image.text(kInScreenColours) == QLatin1String("1")) return image;
    for (const Converted& c : kept)
        if (c.key == image.cacheKey() && !c.image.isNull()) return c.image;
    QImage out;
    if (!convertInto(image, out)) return image;  // Qt's own conversion to sRGB stands
    Converted& slot = kept[next++ % kept.size()];
    slot = {image.cacheKey(), std::move(out)};
    return slot.image;
}

QImage toScreenColours(const QImage& image) {
    if (image.isNull()) return image;
    QImage out;
    if (!convertIntoPainterFormat(image, out)) {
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

}  // namespace k58
