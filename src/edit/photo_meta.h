#pragma once
// The catalogue's marks on one photo: rating, flag, keywords, caption and colour label.
#include <string>
#include <vector>

#include "edit/enums.h"

namespace k58 {

// Raw values: "" for none, else the case name; titles "None", "Red", ...
enum class ColourLabel : std::uint8_t { none, red, yellow, green, blue, purple };

template <> struct EnumNames<ColourLabel> {
    static constexpr std::array<const char*, 6> raw{"", "red", "yellow", "green", "blue", "purple"};
    static constexpr std::array<const char*, 6> label{"None", "Red", "Yellow", "Green", "Blue", "Purple"};
};

constexpr std::string_view title(ColourLabel l) { return label(l); }

// The label an XMP "xmp:Label" names: the first of red … purple whose title equals the text
// without regard to case; none for any other text.
ColourLabel colourLabelFromXmp(std::string_view text);

struct PhotoMeta {
    int rating = 0;  // stars 0…5
    int flag = 0;    // 1 pick, -1 reject, 0 none
    std::vector<std::string> keywords;
    std::string caption;
    std::string label;  // a ColourLabel raw value

    friend bool operator==(const PhotoMeta&, const PhotoMeta&) = default;
};

}  // namespace k58
