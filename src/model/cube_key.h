#pragma once
// Kept apart from model_types.h: only the preview's cube cache compares palettes.
#include <optional>

#include "colour/palette.h"
#include "edit/edit_keys.h"
#include "edit/enums.h"

namespace k58 {

// The key of a preview render's colour cubes: the colour-relevant part of the edit, the
// part of the picture the look applies to, and the photo's palette while colour unity uses
// it. Palettes compare exactly, element by element.
struct CubeKey {
    ColorKey color;
    LookTarget target = LookTarget::all;
    std::optional<Palette> palette;
    friend bool operator==(const CubeKey&, const CubeKey&) = default;
};

}  // namespace k58
