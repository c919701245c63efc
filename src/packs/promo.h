#pragma once
// Pictures that advertise a look: before/after slides with a divider, a title card, a grid
// of looks and a slider video in which the divider wipes across the photo and back. Drawn
// from finished 8-bit sRGB bitmaps (QImage, RGB32) with QPainter in one font family that the
// setup script installs (DejaVu Sans), so they come out the same on every machine.
//
// Positions given to the text and layout functions follow the design's own convention:
// origin at the bottom-left corner, y upwards; they are turned into the bitmap's rows here.
#include <QImage>
#include <QRectF>
#include <QSize>
#include <QSizeF>

#include <filesystem>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <utility>
#include <vector>

namespace k58 {

class Image;

namespace Promo {

// A social-media carousel slide, portrait 4:5.
inline const QSize carouselSize{1080, 1350};

// The image scaled to cover `size` and cropped to it, centred: the overflow is cut equally
// from both sides of the long direction.
Image fill(const Image& image, QSize size);
// The finished picture as an 8-bit sRGB bitmap without alpha; none when empty or too large.
std::optional<QImage> bitmap(const Image& image);
// bitmap(fill(image, size)).
std::optional<QImage> picture(const Image& image, QSize size);

// A fresh canvas of the size truncated to whole pixels; none when it can't be made.
std::optional<QImage> canvas(QSizeF size);

enum class Weight { medium, semibold, bold, heavy };
enum class Align { left, right, centre };

// One line of text with a soft shadow (blur size × 0.5, black at 0.45), its baseline
// starting at `at` (before the alignment is applied), tracking in pixels between letters.
void text(QImage& canvas, const std::string& text, double size, Weight weight, QPointF at, Align align, QColor colour,
          double tracking);
// The text's typographic width.
double textWidth(const std::string& text, double size, Weight weight, double tracking);

// The before picture left of the split (0…1 of the width), the after picture right of it, a
// white divider between, "BEFORE" and "AFTER" near the top when `labels`, and the brand in
// the bottom-right corner when given and not empty. None when the canvas can't be made.
std::optional<QImage> beforeAfter(const QImage& before, const QImage& after, QSize size, double split, bool labels,
                                  const std::optional<std::string>& brand);

// The picture with its bottom darkened, the title and subtitle over it, and the brand.
std::optional<QImage> titleCard(const QImage& image, const std::string& title, const std::string& subtitle,
                                QSize size, const std::optional<std::string>& brand);

// Where the grid puts its cells and title: computed from the item count, the size, the first
// item's aspect and whether a title and a brand are given (an empty one counts as given).
struct GridLayout {
    int columns = 0, rows = 0;
    double gap = 0, titleBand = 0, bottom = 0;
    double cellWidth = 0, cellHeight = 0, labelSize = 0;
    std::vector<QRectF> cells;  // in list order, origin at the bottom left
};
GridLayout gridLayout(int items, QSizeF size, double firstAspect, bool title, bool brand);

// The looks as a grid of labelled cells on dark grey, each row centred, the title in a band
// at the top. None for no items or when the canvas can't be made.
std::optional<QImage> grid(const std::vector<std::pair<std::string, QImage>>& items, QSizeF size,
                           const std::optional<std::string>& title, const std::optional<std::string>& brand);

// The height of a pack's cover of this many 900 × 1125 look tiles at 2400 pixels wide, at
// most 3600.
double coverHeight(int tiles);

// Writes the bitmap, drawn in sRGB, as a JPEG (quality 0…1) that carries the sRGB profile and no
// other metadata, replacing a file there, atomically.
// Throws QuillfernError "Can't write NAME." or "Saving NAME failed.".
void writeJPEG(const QImage& image, const std::filesystem::path& file, double quality);

// Where the slider video's divider stands in frame i of n: resting near the right edge,
// sweeping with a cosine ease to near the left, resting, and back.
double sliderSplit(int frame, int frames);

// The before/after slider video: fps × seconds frames (truncated) of beforeAfter with labels
// and the brand, H.264 in MPEG-4 at 12 Mbit/s tagged BT.709, replacing a file there. Throws
// QuillfernError ("Couldn't start the video.", "Writing the video failed." or the encoder's
// own sentence). A stopped run leaves no file. `progress`, when given, is told the share of
// frames written.
void sliderVideo(const QImage& before, const QImage& after, QSize size, double seconds, double fps,
                 const std::optional<std::string>& brand, const std::filesystem::path& file, std::stop_token stop = {},
                 const std::function<void(double)>& progress = nullptr);

}  // namespace Promo
}  // namespace k58
