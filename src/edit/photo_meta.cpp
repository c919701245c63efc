#include "edit/photo_meta.h"

namespace k58 {

ColourLabel colourLabelFromXmp(std::string_view text) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
    for (ColourLabel l : allCases<ColourLabel>()) {
        if (l == ColourLabel::none) continue;
        std::string_view t = title(l);
        if (t.size() != text.size()) continue;
        bool same = true;
        for (size_t i = 0; i < t.size() && same; ++i) same = lower(t[i]) == lower(text[i]);
        if (same) return l;
    }
    return ColourLabel::none;
}

}  // namespace k58
