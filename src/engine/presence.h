#pragma once
// Presence: local contrast at two scales (clarity, texture) and haze taken out or put in
// (dehaze), every size relative to the picture's long side so previews and exports agree.
#include "engine/tone.h"
#include "platform/image.h"

namespace k58 {

struct EditSettings;
struct StageContext;

// Whether the edit's texture, clarity or dehaze is not 0.
bool presenceActive(const EditSettings& settings);

// The stage in the render: the picture unchanged (the same value, no pass over the
// pixels) unless presenceActive. A picture handed over whose buffer no other value shares
// is flattened in that buffer, but for a live frame's clarity alone on a preview-sized
// picture, which leaves the picture's pending work to run with its own kernel.
// With `lift`: the same after tone's live lift, which tone left to be run here (see
// Tone::LiveLift): within the kernel of a live frame's clarity alone on a preview-sized picture,
// else as a kernel of its own before the stage's work. The band then weighs each pixel's luma
// lifted (the luma times the lift's gain) and multiplies its colours by both gains at once: within
// a few float steps (two parts in a million) of clarity on the lifted pixels, far below an 8-bit
// step; a lift rolled off is run first, its bits, and clarity on its pixels. Its blocks are kept
// for the next live frames of the same map and taken on to their shadows, within 2·10⁻⁴ of each
// colour of blocks made afresh while the shadows stay within 0.8 (with the roll-off, those of rows
// none of whose pixels may roll; the rest made afresh).
// With `upstream`: the same of a picture whose pending work is `upstream`'s gains on its source (or
// nothing said of it, null). A live frame's blocks of a lift are then kept as anchors at the gains'
// exposure and taken on to a later frame's exposure near one, while the gains keep their ratios (an
// exposure drag): within 0.012 of each block made afresh (see kGainedReach), each colour within 0.7
// % of the frame's at clarity 100.
Image presence(Image image, const EditSettings& settings, const StageContext& context,
               const Tone::LiveLift* lift = nullptr, const BrightnessMapCache::Upstream* upstream = nullptr);

// Texture, clarity and dehaze as slider values (−100…100, 0 = off), in this order of work:
// dehaze by a dark-channel haze map, then the clarity band, then the texture band, both
// bands taken from one log-luminance picture of the dehazed image. Each band multiplies
// red, green and blue alike, so colours keep their ratios. Every slider at 0 returns the
// image itself.
//
// The haze map and the coarse bands are wide blurs (up to 2 % of the long side); they are
// made on reduced copies and read back bilinearly, so a full-size export costs about what
// a preview does per pixel. On pictures of a few hundred pixels every map is made at full
// size, exactly as the blurs are defined.
// `interactive` (a control held): the logarithms and powers of the bands in their
// cheaper forms, and clarity alone on a preview-sized picture reads its blocks from a third of
// the rows, within an 8-bit step of the settled picture; `lift` and `upstream` as above.
Image presence(Image image, double texture, double clarity, double dehaze, bool interactive = false,
               const Tone::LiveLift* lift = nullptr, const BrightnessMapCache::Upstream* upstream = nullptr);

}  // namespace k58
