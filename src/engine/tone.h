#pragma once
// Whether the tone stage runs: highlights or shadows set, or a raw or HDR source, whose
// roll-off it always applies. The stage itself is Tone::tone.

namespace k58 {

class Image;
struct EditSettings;
struct SourceInfo;

bool toneActive(const EditSettings& settings, const SourceInfo& info);

namespace detail {
// Tone::brightnessMap with its upsample at most `lanes` pixels at a time (16 or 8, where
// the processor has them, or fewer): the same values whichever.
Image brightnessMapLanes(const Image& image, double unit, int lanes);
}  // namespace detail

namespace Tone {

// Highlights and shadows (fractions, −1…1) judged by local brightness, and the soft
// roll-off above 0.85 of raw and HDR sources.
Image tone(const Image& image, double highlights, double shadows, bool rolloff, double unit);
// Grey local brightness: luminance at an eighth of the size, blurred, brought back
// with an edge-preserving upsample.
Image brightnessMap(const Image& image, double unit);

}  // namespace Tone

}  // namespace k58
