#pragma once
// Mixing two looks: the per-colour rule, the 33-point cube it is baked into, and the look,
// note and source a blend is previewed and saved with. Pure functions of the two looks.
#include <string>
#include <vector>

#include "colour/color_space.h"
#include "colour/look.h"

namespace k58 {

// A cube of n points a side looked up at a colour: each channel clamped to 0…1, trilinear in
// double precision over the cell whose lower index is min(n − 2, ⌊c · (n − 1)⌋), so 1 uses the
// top cell at fraction 1. Alpha is not read. The caller guarantees 4 · n³ floats and n ≥ 2.
Vec3 sampleCube(const float* cube, int n, const Vec3& colour);

// Whether a look's cube can be looked up: n ≥ 2 and 4 · n³ floats.
bool hasUsableCube(const Look& look);

namespace LookBlend {

inline constexpr int size = 33;
inline constexpr const char* previewID = "blend-preview";

// The 33³ cube whose every entry is (1 − t) · a + t · b of the two looks at that lattice
// colour, in the values the cubes hold, unclamped; alpha 1. A look whose cube cannot be looked
// up takes part as the identity.
std::vector<float> cube(const Look& a, const Look& b, double t);

// The film preset of a below t 0.5, else b's.
const std::optional<FilmPreset>& film(const Look& a, const Look& b, double t);

// The temporary look a blend is previewed with (id "blend-preview").
Look look(const Look& a, const Look& b, double t, const std::string& name);

// "70% A, 30% B.": each share rounded on its own, halves away from zero.
std::string note(const Look& a, const Look& b, double t);
// "A × B".
std::string source(const Look& a, const Look& b);

}  // namespace LookBlend
}  // namespace k58
