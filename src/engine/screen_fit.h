#pragma once
// The fitted photo's picture made off the window's thread: where a fitted photo lies in device
// pixels and the size its picture is prepared at, so a paint copies it as it stands; the
// resampling to that size (the same filter as a smooth draw), the pictures a drag's frames are
// written into again and again, and the mark of a picture that covers what lies beneath it.
#include <QImage>
#include <QRect>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace k58 {

// A rectangle in view points laid on whole device pixels (the result is in device pixels).
QRect deviceRect(const QRectF& points, double dpr);

// The size a picture of `natural` pixels is prepared at to be copied unscaled into `device`
// pixels: the device size when the picture is larger, down to half of it; none when it is
// drawn as it is (already that size, smaller, or so much larger that a two-pixel filter
// would alias).
std::optional<QSize> preparedSize(QSize natural, QSize device);

// Where the stage fits the photo, copied on the main thread for a worker that prepares the
// picture: the area it fits into (view points), the backing factor, and whether the photo is
// zoomed instead (nothing is prepared then).
struct FitPlace {
    QRectF area;
    double dpr = 1;
    bool zoomed = false;
    // A photo of `natural` pixels fitted into the area (view points).
    QRectF fitted(QSize natural) const;
    // preparedSize for that photo; empty when it is drawn as it is.
    QSize prepared(QSize natural) const;
    friend bool operator==(const FitPlace& a, const FitPlace& b) {
        return a.area.x() == b.area.x() && a.area.y() == b.area.y() && a.area.width() == b.area.width() &&
               a.area.height() == b.area.height() && a.dpr == b.dpr && a.zoomed == b.zoomed;
    }
};

// The picture (32-bit, premultiplied) resampled to `size` with a two-by-two filter, the same
// filter as a smooth draw; rows in parallel. Its colour space and text are not kept.
QImage resampled(const QImage& picture, QSize size);

// Pictures made again and again at one size (a drag's frames): each is kept and written again
// once nobody else holds it, so a frame writes memory already mapped instead of fresh pages
// that fault in one by one. A picture the stage shows (or a render hands over) is still held
// there, so it is never written while shown. Safe to use from several threads.
class PicturePool {
public:
    explicit PicturePool(std::size_t most = 3) : most_(most) {}
    // A 32-bit premultiplied picture of `size` that nobody else holds: a kept one (its pixels
    // as they were, no longer marked opaque) or a new one.
    QImage take(QSize size);
    // `picture` kept for a later take(), once every other copy of it is gone; the oldest is
    // let go past `most`.
    void keep(const QImage& picture);
    std::size_t keptCount();
    // Lets every kept picture go.
    void letGo();

private:
    std::mutex mutex_;
    std::vector<QImage> kept_;
    std::size_t most_;
};

// Draws source rows [y0, y1) as 32-bit premultiplied words into `out`, rows `stride` words
// apart.
using SourceRows = std::function<void(int y0, int y1, std::uint32_t* out, std::size_t stride)>;

// resampled() of a picture of `from` pixels whose rows `draw` makes band by band as the
// resampling reads them, on the calling core while they are in its cache: no picture of the
// source's size is made. The same pixels as resampled() of the drawn picture. With `opaque`,
// whether every alpha of the result is 255. With `pool`, the result is written into a picture
// taken from it.
QImage resampledFrom(QSize from, QSize size, const SourceRows& draw, bool* opaque = nullptr,
                     PicturePool* pool = nullptr);

// A picture of `from` pixels resampled to `size` as its source rows come in, in any order and
// from any thread: each output row is made once every source row it mixes is in, while they
// are still in the core's cache. The same pixels as resampled() of the whole source.
class RowsResampler {
public:
    RowsResampler(QSize from, QSize size);
    ~RowsResampler();
    RowsResampler(const RowsResampler&) = delete;
    RowsResampler& operator=(const RowsResampler&) = delete;
    // Before the source's rows are shown (again): no output row is made yet.
    void begin();
    // Source rows [y0, y1) are in `source` (the whole source, rows `sourceStride` words apart):
    // the output rows they complete written into `out` (rows `stride` words apart). Each source
    // row once after a begin().
    void rowsIn(int y0, int y1, const std::uint32_t* source, std::size_t sourceStride, std::uint32_t* out,
                std::size_t stride);
    // Whether every alpha of the output rows made since begin() is 255.
    bool opaque() const;

private:
    struct Plan;
    std::unique_ptr<Plan> plan_;
};

// Whether every pixel of an RGB32 or ARGB32 picture has an alpha of 255 (false for other
// formats); rows in parallel.
bool allOpaque(const QImage& picture);
// A picture known to cover what lies beneath it: marked so by the worker that made it, so a
// paint need not lay the ground and shadow under it.
void markOpaque(QImage& picture);
bool markedOpaque(const QImage& picture);
// A picture marked opaque relabelled RGB32 (the same words, no copy when it is not shared):
// the raster painter then copies its rows where it would blend them. Others as they are.
QImage opaqueAsRgb32(QImage picture);

}  // namespace k58
