#pragma once
// Finding the horizon of a photo: a long straight edge across most of the frame, near
// horizontal, with a clear step in brightness across it. A classical detector (edges and a
// line transform) that answers nothing rather than guess: a photo without one clear
// horizon is never tilted.
#include <optional>

#include "platform/image.h"

namespace k58 {

struct Pixels;

// The straighten angle in degrees that levels the horizon (positive turns the picture
// anticlockwise on screen, as the crop's angle does); none without a clear horizon.
// The picture is examined at most 1024 pixels on its long edge.
std::optional<double> horizonTilt(const Image& image);
// The same over pixels already read back in sRGB (rows top first).
std::optional<double> horizonTilt(const Pixels& pixels);

}  // namespace k58
