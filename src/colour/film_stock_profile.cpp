/*
 * Turns a film stock into the fixed numbers of its look and into a one-line description, by
 * picking a case and keeping no state. Colour and black-and-white stocks go through separate
 * helpers, so that each entry spells out just the numbers its kind uses. In the result, the
 * presence of mono weights is what tells the two kinds apart. A new stock needs a case in both
 * switches; without one it ends up with no profile and an empty description.
 */
#include "colour/film_stock_profile.h"

namespace k58 {

namespace {

using Bands = std::array<Vec3, 8>;

// The values fill the struct by position, so their order has to follow the field order in the
// header. Saturation, contrast and lift are all plain doubles: swapping two of them, or adding a
// field between them, can still compile and give a wrong look. The empty last value marks the
// stock as colour.
FilmStockProfile colourStock(const Bands& bands, double saturation, double contrast, double lift,
                             FilmStockProfile::Tint shadow, FilmStockProfile::Tint highlight) {
    return {bands, saturation, contrast, lift, shadow, highlight, std::nullopt};
}

// The fields that only matter for colour get values that change nothing: zero band shifts, a
// chroma factor of 1 and tints of zero strength. The weights must sum to 1, or greys would change
// brightness; for mono400, 0.25 + 0.47 + 0.28 = 1.
FilmStockProfile monoStock(double contrast, double lift, const Vec3& weights) {
    return {Bands{}, 1, contrast, lift, {0, 0}, {0, 0}, weights};
}

}  // namespace

std::optional<FilmStockProfile> profile(FilmStock stock) {
    switch (stock) {
        case FilmStock::none:
            return std::nullopt;
        case FilmStock::portrait160:
            // Triples run in band order, so the fourth, {-0.28, -0.32, -0.04}, is green: in slider
            // values, hue −28, saturation −32 and luminance −4. The lift of 0.012 takes black from
            // 0 to 0.012 and leaves white at 0.012 + 0.988 × 1 = 1.
            return colourStock({{{0, -0.12, 0}, {-0.04, -0.06, 0.04}, {-0.12, -0.18, 0}, {-0.28, -0.32, -0.04},
                                 {0.08, -0.22, 0}, {-0.14, -0.2, 0.02}, {0, -0.2, 0}, {0, -0.2, 0}}},
                               0.9, -0.1, 0.012, {205, 0.012}, {62, 0.018});
        case FilmStock::portrait400:
            return colourStock({{{0, -0.04, 0}, {-0.03, 0, 0.03}, {-0.1, -0.1, 0}, {-0.24, -0.24, -0.03},
                                 {0.06, -0.16, 0}, {-0.12, -0.12, 0}, {0, -0.12, 0}, {0, -0.12, 0}}},
                               0.96, -0.02, 0.008, {200, 0.01}, {58, 0.025});
        case FilmStock::pastel400:
            return colourStock({{{-0.06, -0.12, 0.02}, {-0.06, -0.08, 0.05}, {-0.08, -0.2, 0.04}, {0.22, -0.18, 0.05},
                                 {0, -0.12, 0.04}, {-0.1, -0.18, 0.04}, {0, -0.2, 0}, {0, -0.16, 0}}},
                               0.88, -0.14, 0.02, {190, 0.028}, {150, 0.01});
        case FilmStock::vivid100:
            return colourStock({{{0, 0.2, -0.02}, {-0.06, 0.1, 0}, {-0.04, 0.08, 0}, {-0.04, 0.1, -0.03},
                                 {0, 0.08, 0}, {0.04, 0.2, -0.06}, {0, 0.1, 0}, {0, 0.06, 0}}},
                               1.12, 0.12, 0, {250, 0.008}, {60, 0.01});
        case FilmStock::everyday200:
            return colourStock({{{0.02, 0.06, 0}, {0.04, 0.04, 0.03}, {-0.06, 0.06, 0.02}, {-0.22, -0.06, 0},
                                 {0, -0.08, 0}, {-0.06, -0.12, 0}, {0, -0.06, 0}, {0, -0.04, 0}}},
                               1.02, 0.04, 0.006, {40, 0.008}, {78, 0.035});
        case FilmStock::snapshot400:
            return colourStock({{{-0.12, 0.04, 0}, {-0.04, 0, 0}, {0.04, 0, 0}, {0.06, 0.12, -0.02},
                                 {0, 0.04, 0}, {0, 0.04, -0.02}, {0.04, 0, 0}, {-0.06, 0, 0}}},
                               1.04, 0.04, 0.006, {150, 0.03}, {95, 0.012});
        case FilmStock::cine500T:
            return colourStock({{{0, 0.06, 0}, {0.02, 0, 0.02}, {-0.06, -0.12, 0}, {0.18, -0.24, -0.02},
                                 {0.04, -0.06, 0}, {-0.06, -0.06, 0}, {0, -0.12, 0}, {0, -0.12, 0}}},
                               0.95, -0.06, 0.01, {200, 0.032}, {55, 0.022});
        case FilmStock::chrome50:
            return colourStock({{{0.02, 0.16, -0.04}, {0, 0.06, 0}, {0, 0.06, 0}, {-0.06, 0.24, -0.04},
                                 {0.04, 0.12, -0.03}, {0.06, 0.24, -0.1}, {0.04, 0.12, -0.04}, {0, 0.1, 0}}},
                               1.18, 0.16, 0, {255, 0.014}, {0, 0});
        case FilmStock::mono100:
            return monoStock(0.06, 0, {0.34, 0.48, 0.18});
        case FilmStock::mono400:
            return monoStock(0.04, 0.004, {0.25, 0.47, 0.28});
        case FilmStock::mono3200:
            return monoStock(-0.1, 0.02, {0.38, 0.44, 0.18});
        case FilmStock::ortho80:
            // With a red weight of 0, a pure linear red adds nothing to the grey and comes out
            // black before any lift.
            return monoStock(0.1, 0, {0, 0.55, 0.45});
    }
    // Reached only by a value that matches no case. As the switch has no default, compilers that
    // check enum switches can point out a stock that was left out.
    return std::nullopt;
}

// Each result views a string literal, which lives as long as the program, so callers may keep it
// without copying.
std::string_view note(FilmStock stock) {
    switch (stock) {
        case FilmStock::none: return "";
        case FilmStock::portrait160: return "Soft and natural: gentle skin, muted greens and blues, low contrast.";
        case FilmStock::portrait400: return "Warm, natural skin with a little more colour and contrast than 160.";
        case FilmStock::pastel400: return "Airy pastels: minty greens, cyan shadows, pink-leaning skin.";
        case FilmStock::vivid100: return "Saturated and punchy: strong reds and blues, deep contrast.";
        case FilmStock::everyday200: return "A warm consumer film: golden highlights, yellow-green foliage.";
        case FilmStock::snapshot400: return "Cool and green in the shadows, magenta-leaning reds, lively greens.";
        case FilmStock::cine500T: return "Motion-picture film: teal shadows, warm highlights, soft contrast.";
        case FilmStock::chrome50: return "Slide film: deep blues, saturated greens, dense contrast.";
        case FilmStock::mono100:
            return "Fine black and white with extended red sensitivity: lighter skin and reds.";
        case FilmStock::mono400:
            return "Classic black and white: more blue sensitivity than the eye, so skies print lighter.";
        case FilmStock::mono3200: return "Fast black and white: soft contrast, lifted blacks, strong red sensitivity.";
        case FilmStock::ortho80: return "Orthochromatic: blind to red, so lips and reds go dark and skies go bright.";
    }
    return "";
}

}  // namespace k58
