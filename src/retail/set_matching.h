#pragma once
// Matching the flagged photos of a set to its reference: each photo's exposure, then its
// white balance (temperature and tint), stepped toward the reference's product exposure and
// background cast by measuring small renders of the photo. The product's colour is left.
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "retail/consistency.h"

namespace k58 {

namespace SetMatching {
inline constexpr int exposurePasses = 2;
inline constexpr double exposureGain = 0.95;
inline constexpr int balancePasses = 2;
inline constexpr double castGood = 0.6;   // a background cast this close is left alone
inline constexpr double probe = 8;        // slider units of the temperature and tint probes
inline constexpr double largestStep = 30;  // of temperature or tint in one pass
}  // namespace SetMatching

// The photo's edit with its exposure, temperature and tint moved toward `reference`: two
// exposure passes, then up to two Newton steps of the white balance from its measured
// sensitivity. A render or measure that fails ends the passes where they stand.
EditSettings matchedToSet(const SetPhoto& photo, const SetMeasure& reference, const PhotoRender& render,
                         std::stop_token stop = {});

// matchedToSet for every photo, several at once, in the order given; `progress(done, total)`
// after each.
std::vector<EditSettings> matchSet(const std::vector<SetPhoto>& photos, const SetMeasure& reference,
                                   const PhotoRender& render, const std::function<void(int done, int total)>& progress = {},
                                   std::stop_token stop = {});

// "Matched 1 photo to the set", "Matched 3 photos to the set"; with the photos whose edit
// was changed while they were matched (and so left as the user made them):
// "Matched 0 photos to the set; kept your changes to a.jpg, b.jpg".
std::string matchedMessage(int count, const std::vector<std::string>& kept = {});
// The History step of a matched photo: "Match to “blue.jpg”", or "Match to the set's middle".
std::string matchStepName(const std::optional<std::string>& referenceName);

}  // namespace k58
