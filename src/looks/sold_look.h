#pragma once
// A look as it is sold: its colour and its film colour on a neutral edit, so what a buyer
// gets depends on no photo of the seller's. Every colour file of a look pack is made from
// this one cube.
#include <vector>

#include "edit/edit_settings.h"

namespace k58 {

struct Look;

namespace LookPack {

// The default edit carrying only the look: its id, and its film preset with film on when
// it has one. Every other field keeps its default, strength included.
EditSettings soldEdit(const Look& look);

// The sold edit baked over the sRGB lattice, n points a side (4 · n³ floats, red fastest,
// alpha 1): the creative grade only, film colour included. Reads nothing but its arguments.
std::vector<float> soldCube(const Look& look, int n);

}  // namespace LookPack
}  // namespace k58
