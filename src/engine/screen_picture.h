#pragma once
// A finished preview turned into the screen's picture: 8 bits in the screen's colours, fitted
// at the device pixels the window draws it at. What the conversion needs is a value the window
// hands over (the screen's profile, where and at what backing factor the photo is fitted), so
// the render's worker makes the picture with no code of the window's.
#include <QImage>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/screen_fit.h"
#include "platform/image.h"

namespace k58 {

// The screen's colours: the profile pictures are converted into and its description. A screen
// that publishes no profile (or one that cannot be read) is shown the program's own sRGB.
struct ScreenProfile {
    std::vector<std::uint8_t> icc;
    std::string name;
    bool srgb = true;  // the program's own sRGB: pictures are written in its bytes directly
    // The profile a screen publishes (empty: none).
    static ScreenProfile published(std::vector<std::uint8_t> icc);
    friend bool operator==(const ScreenProfile&, const ScreenProfile&) = default;
};

// Everything the conversion of a preview for the screen reads, copied as each render starts.
struct ScreenConversion {
    std::shared_ptr<const ScreenProfile> profile;
    FitPlace place;  // where the photo is fitted (view points) and the backing factor
    friend bool operator==(const ScreenConversion& a, const ScreenConversion& b) {
        return a.place == b.place && (a.profile == b.profile || (a.profile && b.profile && *a.profile == *b.profile));
    }
};

// The screen's picture of a preview drawn from the render's finished rows as it makes them,
// while they are still in the core's cache: the picture screenPicture makes of the finished
// image.
class ScreenRows {
public:
    virtual ~ScreenRows() = default;
    // Before the rows of a picture of `extent`: whether it is drawn so (else no rows are shown).
    virtual bool begin(Extent extent) = 0;
    // Rows [y0, y1), width × 4 floats a row; from any thread, each row drawn as last shown.
    virtual void rows(int y0, int y1, const float* rgba) = 0;
    // The picture, once every row was shown.
    virtual QImage picture() = 0;
};

// The image converted for the screen: 8 bits in the screen's colours, none when empty;
// resampled to `size` when one is given. With `pool`, written into a picture of it where it
// can be (and kept there, already relabelled RGB32 where it is opaque).
QImage screenPicture(const Image& image, const ScreenProfile& screen, QSize size = {}, PicturePool* pool = nullptr);

// The same picture drawn from a render's finished rows as it makes them, where it is drawn
// in sRGB bytes, at the image's own size or resampled from them as the rows come; `size` and
// `pool` as above. `sizeFor` gives the size wanted for an image of a natural size (none for its
// own). With `drawnPool`, the rows of a resampled picture are drawn at their own size into a
// picture of it.
std::shared_ptr<ScreenRows> screenRows(const ScreenProfile& screen, std::function<QSize(QSize natural)> sizeFor,
                                       std::shared_ptr<PicturePool> pool,
                                       std::shared_ptr<PicturePool> drawnPool = nullptr);

// A preview's picture as the window draws it where `screen` fits it (opaque ones relabelled
// RGB32), and the same drawn from its finished rows.
QImage screenPicture(const Image& image, const ScreenConversion& screen, PicturePool* pool);
std::shared_ptr<ScreenRows> screenRows(const ScreenConversion& screen, std::shared_ptr<PicturePool> pool,
                                       std::shared_ptr<PicturePool> drawnPool);

// A picture converted into the screen's colours (an image without a colour space is taken as
// sRGB), in the raster painter's own format and marked so; converted by Qt to sRGB when the
// profiles cannot be used.
QImage toScreenColours(const QImage& image, const ScreenProfile& screen);
// The same as 8-bit premultiplied RGBA, for a paint's cache; false when the profiles cannot be
// used.
bool convertedToScreenColours(const QImage& image, const ScreenProfile& screen, QImage& out);

// Marks an image written in the screen's colours, so that a paint draws it as it is.
void markInScreenColours(QImage& image);
bool markedInScreenColours(const QImage& image);

}  // namespace k58
