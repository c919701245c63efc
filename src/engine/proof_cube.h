#pragma once
// The soft proof's cube: how a photo will look printed through one printer profile, as a
// colour cube over encoded Display P3 that the preview applies last. Given as data (the
// profile's path and how it is used), so the engine makes and keeps it.
#include <array>
#include <optional>
#include <string>

#include "platform/colour_cube.h"

namespace k58 {

struct ProofTransform {
    std::string profilePath;
    bool relativeIntent = false;  // into the printer relatively, else perceptually
    bool simulatePaper = false;   // back to the screen absolutely: the paper's white and the ink's black
    bool gamutWarning = false;    // colours the print cannot reach painted `proofWarning`
    friend bool operator==(const ProofTransform&, const ProofTransform&) = default;
};

// The points a side of the preview's proof cube: enough that its lookup stays within half a
// ΔE2000 of the transform itself (33 points strayed by 0.8 where the printer's gamut cuts
// through the cube).
inline constexpr int previewProofCubeSize = 65;

// The grey-blue that marks colours the print cannot reach (Display P3).
inline constexpr std::array<double, 3> proofWarning{0.62, 0.62, 0.66};

// The proof as a cube of n points a side (2 ≤ n ≤ ColourCube::maxSize): each lattice colour
// sent into the printer with the transform's intent and back to the screen relatively
// (absolutely with paper simulation); with the gamut warning, the colours the profile cannot
// reach (further than 5 from their relative round trip with black-point compensation, by
// proofColourDifference) in `proofWarning`. None when the profile cannot be used. Made anew
// each call: Engine::proofCube keeps the preview's.
std::optional<ColourCube> makeProofCube(const ProofTransform& transform, int n);

// OKLab distance × 100 of two encoded Display P3 colours (sign kept through the curve), the
// lightness counting a third: the gamut warning's measure.
double proofColourDifference(const std::array<double, 3>& p, const std::array<double, 3>& q);

}  // namespace k58
