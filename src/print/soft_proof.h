#pragma once
// Soft proofing: how a photo will look printed with one printer profile, as a colour cube
// the preview applies last, with the paper simulation and gamut warning of the settings.
#include <array>
#include <optional>
#include <string>

#include "engine/proof_cube.h"
#include "platform/colour_cube.h"
#include "platform/image.h"

namespace k58 {

struct ProofSettings;

namespace SoftProof {

// The points a side of the preview's proof cube.
inline constexpr int previewCubeSize = previewProofCubeSize;

// The grey-blue that marks colours the print cannot reach (Display P3).
inline constexpr std::array<double, 3> warning = proofWarning;

// The settings' profile and how it is used, as the engine's proof stage takes them.
ProofTransform transform(const ProofSettings& settings);

// "PATH|INTENT|PAPER|GAMUT|N": what a cube is made of (the added profiles are not).
std::string cubeKey(const ProofSettings& settings, int n);

// The proof as a cube of n points a side (2 ≤ n ≤ ColourCube::maxSize) over encoded
// Display P3: each lattice colour sent into the printer with the settings' intent and back
// to the screen relatively (absolutely with paper simulation); with the gamut warning, the
// colours the profile cannot reach (further than 5 from their relative round trip with
// black-point compensation, by colourDifference) in `warning`. None without a profile or
// when the profile cannot be used. The last cube made is kept with its key: asking again
// with the same settings costs a comparison of texts and shares its values.
std::optional<ColourCube> cube(const ProofSettings& settings, int n);

// OKLab distance × 100 of two encoded Display P3 colours (sign kept through the curve), the
// lightness counting a third: the gamut warning's measure.
double colourDifference(const std::array<double, 3>& p, const std::array<double, 3>& q);
// The plain OKLab distance × 100.
double difference(const std::array<double, 3>& p, const std::array<double, 3>& q);

// The image looked up in a proof cube in encoded Display P3 (a colour kernel).
Image apply(const Image& image, const ColourCube& cube);

}  // namespace SoftProof
}  // namespace k58
