#pragma once
// What the film stages take of the whole picture while it is rendered a band of rows at a
// time (a full-size export of a very large source), and which pass over the bands runs:
// halation's scene gathered, then the picture as grain takes it, then the bands rendered.
#include <optional>

#include "engine/film_grain.h"
#include "engine/film_light.h"

namespace k58 {

struct BandedFilm {
    enum class Pass {
        scene,    // each band's scene handed to halation; the render ends there
        picture,  // each band's picture handed to grain as grain takes it; the render ends there
        render,   // the bands rendered with what was gathered
    };
    Pass pass = Pass::render;
    std::optional<BandedHalation> halation;
    std::optional<BandedGrain> grain;
    // While gathering: the picture's rows the band stands for (the others are its reach).
    int from = 0, to = 0;
};

}  // namespace k58
