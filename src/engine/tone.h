#pragma once
// Whether the tone stage runs: highlights or shadows set, or a raw or HDR source, whose
// roll-off it always applies. The stage itself is Engine::tone.

namespace k58 {

class Image;
struct EditSettings;
struct SourceInfo;

bool toneActive(const EditSettings& settings, const SourceInfo& info);

namespace detail {
// Engine::brightnessMap with its upsample at most `lanes` pixels at a time (16 or 8, where
// the processor has them, or fewer): the same values whichever.
Image brightnessMapLanes(const Image& image, double unit, int lanes);
}  // namespace detail

}  // namespace k58
