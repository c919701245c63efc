#pragma once
// The black-and-white layer: eight hue-band weights that lighten or darken colours of
// that hue in the grey, like a coloured filter in front of black-and-white film.
#include <array>
#include <optional>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "colour/color_space.h"

namespace k58 {

struct MonoMix {
    enum class Filter { none, yellow, orange, red, green, blue };
    static constexpr std::array<Filter, 6> allFilters{Filter::none,  Filter::yellow, Filter::orange,
                                                      Filter::red,   Filter::green,  Filter::blue};
    static const char* rawValue(Filter);
    static const char* title(Filter);
    static std::vector<double> preset(Filter);

    static constexpr std::array<double, 8> hues{25, 55, 95, 140, 195, 255, 300, 345};
    static constexpr std::array<const char*, 8> names{"Red",  "Orange", "Yellow", "Green",
                                                      "Aqua", "Blue",   "Purple", "Magenta"};

    std::vector<double> mix = std::vector<double>(8, 0.0);  // percent per band, always eight

    // The first filter whose preset equals the mix exactly, or none.
    std::optional<Filter> filter() const;
    // The weight (percent) at an OKLCh hue in degrees, eased between band centres.
    double amountAtHue(double hue) const;
    // A grey (three equal encoded channels) of the colour's OKLab lightness moved by its band weight.
    Vec3 apply(const Vec3& encoded) const;

    friend bool operator==(const MonoMix&, const MonoMix&) = default;
};

nlohmann::json toJson(const MonoMix&);
// Forgiving: "mix" missing, unreadable or not of eight numbers reads as eight zeros.
// Throws jsonread::JsonDecodeError only when the value is not an object.
MonoMix fromJson(const nlohmann::json&, MonoMix*);

}  // namespace k58
