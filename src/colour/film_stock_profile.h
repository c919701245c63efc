#pragma once
// The colour character of each film stock, laid over the finished grade by the colour
// pipeline's stock step, and the Film tab's grouping and description of the stocks.
#include <array>
#include <optional>
#include <string_view>

#include "colour/color_space.h"
#include "edit/film_stock.h"

namespace k58 {

struct FilmStockProfile {
    struct Tint {
        double hue = 0;       // degrees
        double strength = 0;
        friend bool operator==(const Tint&, const Tint&) = default;
    };

    // (hue, saturation, luminance) shifts per colour-mixer band (red, orange, yellow, green,
    // aqua, blue, purple, magenta) in the mixer's unit scale (slider values / 100).
    std::array<Vec3, 8> bands{};
    double saturation = 1;  // chroma factor
    double contrast = 0;    // for the pipeline's contrast curve; 0 = none
    double lift = 0;        // black lift: lift + (1 − lift) × value
    Tint shadowTint;
    Tint highlightTint;
    // Black-and-white stocks only: linear red, green and blue weights into grey (sum 1).
    std::optional<Vec3> mono;

    friend bool operator==(const FilmStockProfile&, const FilmStockProfile&) = default;
};

// The stock's profile; none for FilmStock::none.
std::optional<FilmStockProfile> profile(FilmStock stock);

// The one-line description shown under the picker ("" for none).
std::string_view note(FilmStock stock);

// The picker's two groups, in case order.
inline constexpr std::array<FilmStock, 8> filmStockColour{
    FilmStock::portrait160, FilmStock::portrait400, FilmStock::pastel400, FilmStock::vivid100,
    FilmStock::everyday200, FilmStock::snapshot400, FilmStock::cine500T, FilmStock::chrome50};
inline constexpr std::array<FilmStock, 4> filmStockMono{
    FilmStock::mono100, FilmStock::mono400, FilmStock::mono3200, FilmStock::ortho80};

}  // namespace k58
