#pragma once
// Test clips: a still turned into a short ProRes 422 HQ clip whose pixels are encoded as a
// camera would record the scene, in its own gamut and log curve (or plain sRGB), tagged
// Rec. 709, optionally panning across the still. The input the log footage path is tested
// with when no camera footage is at hand.
#include <array>
#include <filesystem>

#include "edit/enums.h"

namespace k58 {

namespace VideoClip {

// Writes the clip: 1920 × 1080 at 24 frames a second, ⌊seconds × 24⌋ frames, the still
// decoded at a long edge of 2600 and scaled to the clip's width (1.25 times it when panning)
// and centred vertically; panning moves the view from the still's left edge to its right.
// An existing file at `to` is replaced only once the new clip is complete. Throws
// QuillfernError: the decoder's sentence, "decode failed", "writing failed" (or the
// writer's sentence), "A test clip needs at least one frame." for less than 1/24 s.
void makeTestClip(const std::filesystem::path& still, const std::filesystem::path& to, LogProfile log,
                  double seconds, bool pan);

// The inverse of a 3 × 3 matrix (row-major), from its cofactors over its determinant.
std::array<double, 9> invert3(const std::array<double, 9>& m);

}  // namespace VideoClip

}  // namespace k58
