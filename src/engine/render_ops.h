#pragma once
// Off-screen rendering: a picture baked into memory, drawn into 8-bit display bytes, or
// read back as floats in a colour space.
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "platform/image.h"

class QImage;

namespace k58 {

struct HistogramCounts;

// The colour spaces pixels are read back or written in. `linear` is the working space
// itself (linear, sRGB primaries, values beyond 0…1 kept); the others are display-encoded.
enum class PixelSpace { linear, sRGB, displayP3, adobeRGB };

// Pixels read back from an image: width × height × 4 floats, rows top first.
struct Pixels {
    int width = 0;
    int height = 0;
    std::vector<float> rgba;
};

namespace Offscreen {

// Renders the image once into memory, so later renders start from pixels. Throws
// QuillfernError("Couldn't prepare a preview of this photo.") for an empty image.
Image bake(const Image& image);
// The finished picture as an 8-bit Display P3 bitmap (premultiplied RGBA); none when the
// image is empty or too large for a bitmap.
std::optional<QImage> render(const Image& image);
// The picture as render gives it (Display P3, premultiplied, 8 bits) written into
// `pixels`, rows `stride` bytes apart, in RGBA or BGRA order: at most width × height of
// it. One pass in parallel bands, with no full-size copy in floats.
// With `histogram`, the drawn pixels are counted into it in the same pass, so a frame's
// histogram costs no second pass over the picture. `space` is displayP3 or sRGB (for a
// screen that is sRGB, with no second conversion after it). With `opaque`, whether every
// alpha drawn is 255, found in the same pass.
void displayBytes(const Image& image, std::uint8_t* pixels, int width, int height, std::size_t stride, bool bgra,
                  HistogramCounts* histogram = nullptr, PixelSpace space = PixelSpace::displayP3,
                  bool* opaque = nullptr);
// Rows [y0, y1) of what displayBytes draws of the whole width, into `pixels` (row y0 first),
// on the calling thread: for a caller that works the picture in bands of its own.
void displayRows(const Image& image, int y0, int y1, std::uint8_t* pixels, std::size_t stride, bool bgra,
                 PixelSpace space = PixelSpace::displayP3);
// What displayRows draws, for rows of finished floats a caller hands over as it makes them
// (while they are still in the core's cache): the same bytes. Copies share one set-up.
class RowDraw {
public:
    RowDraw(int width, bool bgra, PixelSpace space = PixelSpace::displayP3);
    // `rows` rows of `width` pixels (four floats each, one after another) into `pixels`, rows
    // `stride` bytes apart; whether every alpha drawn is 255. From any thread.
    bool draw(const float* rgba, int rows, std::uint8_t* pixels, std::size_t stride) const;

private:
    std::shared_ptr<const void> draw_;  // the draw's set-up (render_ops.cpp)
};
// The image converted from the working space to `space` (a colour kernel; alpha kept).
Image inSpace(const Image& image, PixelSpace space);
// The image scaled down (Lanczos) so its long edge is at most `longEdge`, read back in
// `space`; none when empty or too large to address.
std::optional<Pixels> pixels(const Image& image, double longEdge, PixelSpace space = PixelSpace::linear);
// OKLab of every pixel of a 200-pixel read-back in sRGB, clamped to 0…1 first, row by row;
// `width`, when given, receives the read-back's width. Pixels more clear than not are left
// out (and `width` is then 0).
std::vector<std::array<double, 3>> labSamples(const Image& image, int* width = nullptr);

}  // namespace Offscreen

}  // namespace k58
