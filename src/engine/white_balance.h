#pragma once
// White balance and exposure of a render as one gain per channel.
#include <array>
#include <optional>
#include <vector>

#include "platform/image.h"

namespace k58 {

struct DecodeKey;
struct EditSettings;
struct SourceInfo;

// The gains of the recipe's temperature, tint and exposure. A raw decoder has already
// applied the decode key's share, so for a raw source only the remainder is left.
std::array<double, 3> whiteBalanceGains(const EditSettings& settings, const SourceInfo& info,
                                        const std::optional<DecodeKey>& decoded);

// Whether the gains change anything: all but exactly 1, 1, 1.
bool gainsActive(const std::array<double, 3>& gains);

// Red, green and blue multiplied by their gains (premultiplied values scale alike).
Image gained(const Image& image, const std::array<double, 3>& gains);

// Whether the source's pixels carry the raw development's base contrast: a raw photo
// developed with it (not flat, as a negative is).
bool underBaseContrast(const SourceInfo& info, const std::optional<DecodeKey>& decoded);

// The gains beneath the curve are sampled over [0, 1] at (i / beneathSteps)², even steps of the
// square root, fine where the curve bends most (the shadows), a square root costing far less a
// pixel than undoing the curve; this is the curve undone at each sample, i = 0…beneathSteps.
inline constexpr int beneathSteps = 1024;
const std::vector<double>& beneathSampleLight();

// The gains applied beneath the raw base contrast, in the light the sensor saw: the
// curve undone, the gains, the curve again. So a change of exposure gives the picture
// that developing the raw anew with it would give, without the decoder.
Image gainedBeneathBaseContrast(const Image& image, const std::array<double, 3>& gains);
// The same with tone's roll-off of a raw picture whose highlights and shadows are at 0 worked
// in the same kernel (`rolledOff`): the bits of Tone::tone(that picture, 0, 0, true, unit).
Image gainedBeneathBaseContrast(const Image& image, const std::array<double, 3>& gains, bool rolledOff);

}  // namespace k58
