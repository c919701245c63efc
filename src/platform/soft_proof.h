#pragma once
// Colours sent through a printer profile and back, as soft proofing shows them.
#include <filesystem>
#include <optional>
#include <vector>

namespace k58::SoftProof {

enum class Intent { perceptual, relativeColorimetric, saturation, absoluteColorimetric };

// `count` gamma-encoded Display P3 triples into the printer profile with `intent` and back
// to Display P3 with `proofIntent`; none when a profile cannot be opened or the transform
// cannot be made.
std::optional<std::vector<float>> roundTrip(const std::vector<float>& p3, std::size_t count,
                                            const std::filesystem::path& profile, Intent intent,
                                            Intent proofIntent, bool blackPoint);

}  // namespace k58::SoftProof
