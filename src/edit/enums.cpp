/*
 * Converts the recipe's enumerations to and from their stored JSON names and works out the crop
 * aspect. The conversions share two templates that read the EnumNames tables, and a macro stamps
 * out the overloads the header declares. aspect takes its ratio from baseAspect, then applies the
 * flip.
 */
#include "edit/enums.h"

#include <nlohmann/json.hpp>

#include "platform/json_read.h"

namespace k58 {

namespace {

// rawValue indexes the table by the case's number, so the names must stay in declaration order.
template <class E>
nlohmann::json nameJson(E e) { return std::string(rawValue(e)); }

template <class E>
E nameFromJson(const nlohmann::json& j) { return jsonread::enumFromName<E>(j, EnumNames<E>::raw); }

// Base aspect of a ratio: none for free; the first value of a two-sided ratio is the
// portrait one (a < 1; a square image or a NaN aspect counts as landscape).
std::optional<double> baseAspect(CropRatio r, double a, double c) {
    const bool portrait = a < 1;
    switch (r) {
        case CropRatio::free: return std::nullopt;
        case CropRatio::original: return a;
        case CropRatio::custom: return c;
        case CropRatio::square: return 1.0;
        // This and the next three ignore the image's orientation: a landscape image still gets 0.8
        // here until flipped.
        case CropRatio::fourFive: return 0.8;
        case CropRatio::scope: return 2.39;
        case CropRatio::flat: return 1.85;
        case CropRatio::xpan: return 65.0 / 24.0;
        // An image of aspect 0.7 gets 2/3, one of 1.4 gets 1.5.
        case CropRatio::threeTwo: return portrait ? 2.0 / 3.0 : 1.5;
        case CropRatio::sixteenNine: return portrait ? 0.5625 : 16.0 / 9.0;
        case CropRatio::fourThree: return portrait ? 0.75 : 4.0 / 3.0;
        case CropRatio::fiveSeven: return portrait ? 5.0 / 7.0 : 1.4;
        case CropRatio::twoOne: return portrait ? 0.5 : 2.0;
    }
    return std::nullopt;
}

}  // namespace

std::string_view caption(Toning t) {
    switch (t) {
        case Toning::none: return "";
        case Toning::selenium: return "Selenium: deeper blacks with a cool purple-brown.";
        case Toning::sepia: return "Sepia: warm brown, and the deepest blacks lift a little.";
        case Toning::gold: return "Gold: a cool blue-black in the greys.";
        case Toning::split: return "Split: one hue in the shadows, another in the highlights.";
    }
    return "";
}

std::optional<double> aspect(CropRatio r, double forImage, bool flipped, double custom) {
    auto b = baseAspect(r, forImage, custom);
    // Original already follows the image and a square has no other orientation. For the rest the
    // reciprocal swaps the sides: fourFive flipped is 1 / 0.8 = 1.25.
    if (!b || !flipped || r == CropRatio::original || r == CropRatio::square) return b;
    return 1.0 / *b;
}

// Overloads cannot differ by return type alone, so the unused pointer selects fromJson; decodeJson
// passes it as null.
#define K58_ENUM_JSON(E)                                                   \
    nlohmann::json toJson(E e) { return nameJson(e); }                    \
    E fromJson(const nlohmann::json& j, E*) { return nameFromJson<E>(j); }

// CurveChannel is absent because its EnumNames has no raw names.
K58_ENUM_JSON(LookTarget)
K58_ENUM_JSON(LogProfile)
K58_ENUM_JSON(FilmFormat)
K58_ENUM_JSON(GrainType)
K58_ENUM_JSON(DyeResponse)
K58_ENUM_JSON(Paper)
K58_ENUM_JSON(Toning)
K58_ENUM_JSON(CrossProcess)
K58_ENUM_JSON(Scanner)
K58_ENUM_JSON(CropRatio)

#undef K58_ENUM_JSON

}  // namespace k58
