#pragma once
// Colours of generated scenes of different content (a coffee table, a street, a portrait, a
// landscape, a market stall), drawn surface by surface in OKLab within the sRGB gamut, each
// with its deepest shadows and a few specular lights, for
// tests of matching that must not mistake a scene's content for its colour rendering.
#include <string>
#include <vector>

#include "colour/color_space.h"

namespace k58::test {

// The scenes by name: "coffee", "street", "portrait", "landscape", "market", "sky" (a clear
// blue sky with a red kite).
const std::vector<std::string>& sceneNames();

// `count` colours (about) of the scene, linear sRGB in 0…1, the same for the same seed. With
// `surfaces`, also the index of the surface each colour belongs to, in the scene's order (the
// deepest shadows and the specular lights come last).
std::vector<Vec3> sceneColours(const std::string& name, unsigned seed, int count = 5000,
                               std::vector<int>* surfaces = nullptr);

}  // namespace k58::test
