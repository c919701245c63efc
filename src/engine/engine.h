#pragma once
// The render engine: one per window model, command-line run or automation run, shared by
// every render of its owner and safe to use from several threads at once.
//
// The render stages are static functions of values, one family per source file
// (geometry.cpp, decode.cpp, ...); `process` reads as the fixed stage order.
#include <array>
#include <atomic>
#include <cstdint>

#include "edit/sub_records.h"
#include "platform/image.h"

namespace k58 {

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

private:
    static std::atomic<bool> interactive_;
};

}  // namespace k58
