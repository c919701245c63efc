#include "ui/photo/screen_colour.h"

#include <array>

#include "engine/screen_picture.h"
#include "platform/display_profile.h"

namespace k58 {

const std::shared_ptr<const ScreenProfile>& screenColours() {
    static const std::shared_ptr<const ScreenProfile> s =
        std::make_shared<const ScreenProfile>(ScreenProfile::published(screenProfile()));
    return s;
}

QString screenProfileName() { return QString::fromStdString(screenColours()->name); }

bool screenIsSrgb() { return screenColours()->srgb; }

namespace {

struct Converted {
    qint64 key = 0;
    QImage image;
};

}  // namespace

const QImage& inScreenColours(const QImage& image) {
    static std::array<Converted, 4> kept;
    static std::size_t next = 0;
    if (image.isNull() || markedInScreenColours(image)) return image;
    for (const Converted& c : kept)
        if (c.key == image.cacheKey() && !c.image.isNull()) return c.image;
    QImage out;
    if (!convertedToScreenColours(image, *screenColours(), out)) return image;  // Qt's own conversion to sRGB stands
    Converted& slot = kept[next++ % kept.size()];
    slot = {image.cacheKey(), std::move(out)};
    return slot.image;
}

QImage toScreenColours(const QImage& image) { return toScreenColours(image, *screenColours()); }

}  // namespace k58
