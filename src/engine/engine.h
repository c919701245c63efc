#pragma once
// The render engine: one per window model, command-line run or automation run, shared by
// every render of its owner and safe to use from several threads at once.
//
// The render stages are static functions of values, one family per source file
// (geometry.cpp, decode.cpp, ...); `process` reads as the fixed stage order.
#include <array>
#include <atomic>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "edit/sub_records.h"
#include "engine/histogram.h"
#include "platform/image.h"

namespace k58 {

// The colour spaces pixels are read back or written in. `linear` is the working space
// itself (linear, sRGB primaries, values beyond 0…1 kept); the others are display-encoded.
enum class PixelSpace { linear, sRGB, displayP3, adobeRGB };

// Pixels read back from an image: width × height × 4 floats, rows top first.
struct Pixels {
    int width = 0;
    int height = 0;
    std::vector<float> rgba;
};

class Engine {
public:
    Engine();

    // The long edge at which every size-dependent effect is tuned.
    static constexpr double referenceLongEdge = 1600;
    // True while a control is being dragged: grain picks its cheaper form.
    static bool interactive();
    static void setInteractive(bool value);

    // ---- geometry (geometry.cpp) ----
    // Frames and quadrilaterals have the origin at the bottom left and y up, as the crop
    // tools define them; images are top-left. Every result starts at the origin.

    // Mirrors left to right when flipped, then turns by `turns` quarter turns clockwise
    // (modulo 4, so −1 acts as 3).
    static Image orient(const Image& image, std::int64_t turns, bool flipped);
    // The keystone quadrilateral of a frame: bottom-left, bottom-right, top-right, top-left.
    static std::array<Point, 4> perspectiveQuad(Size frame, double vertical, double horizontal);
    // The largest rectangle of the frame's aspect, centred on the quadrilateral, inside it.
    static Rect perspectiveFrame(Size frame, double vertical, double horizontal);
    // Maps the frame onto the keystone quadrilateral and crops to the whole-pixel largest
    // frame; unchanged when both corrections are 0.
    static Image perspective(const Image& image, const CropSettings& crop);
    // The largest centred rectangle of the frame's aspect inside the frame turned by angle.
    static Rect straightenedFrame(Size frame, double angle);
    // Turns the picture about its centre by `angle` degrees (positive anticlockwise on
    // screen), edges clamped, cropped to the whole-pixel straightened frame; unchanged at 0.
    static Image straighten(const Image& image, double angle);
    // Crops to a unit rectangle (origin top left) expanded to whole pixels and clipped to the
    // image; unchanged for (0, 0, 1, 1); wholly outside gives an empty image.
    static Image crop(const Image& image, const Rect& rect);
    // Centres the picture on an opaque black canvas of the given aspect (width / height).
    static Image letterbox(const Image& image, double aspect);
    // orient → perspective → straighten with the crop's settings, as masks are fitted too.
    static Image orientPerspectiveStraighten(const Image& image, const CropSettings& crop);

    // ---- off-screen rendering (render_ops.cpp) ----

    // Renders the image once into memory, so later renders start from pixels. Throws
    // QuillfernError("Couldn't prepare a preview of this photo.") for an empty image.
    static Image bake(const Image& image);
    // The image converted from the working space to `space` (a colour kernel; alpha kept).
    static Image inSpace(const Image& image, PixelSpace space);
    // The image scaled down (Lanczos) so its long edge is at most `longEdge`, read back in
    // `space`; none when empty or too large to address.
    static std::optional<Pixels> pixels(const Image& image, double longEdge, PixelSpace space = PixelSpace::linear);
    // OKLab of every pixel of a 200-pixel read-back in sRGB, clamped to 0…1 first.
    static std::vector<std::array<double, 3>> labSamples(const Image& image);

    // ---- measurements (histogram.cpp) ----
    static Histogram histogram(const Image& image);
    static AutoLight autoLight(const Image& image, bool isRAW);
    static std::pair<double, double> autoWhiteBalance(const Image& image, double asShot);

private:
    static std::atomic<bool> interactive_;
};

}  // namespace k58
