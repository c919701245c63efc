/*
 * Turns counts, flags and names into the strings, badge lists and column count that the grid and
 * its toolbar show. The functions share no state and none calls another: callers read the model
 * and pass plain values in.
 */
#include "ui/library/grid_text.h"

#include <algorithm>
#include <cmath>

namespace k58 {

// At width 800 and size 150 this is 780 / 162 = 4.8, so 4 columns. A width of 100 would give 0,
// which max raises to 1.
int gridColumnCount(double width, double gridSize) {
    return std::max(1, int(std::floor((width - 20) / (gridSize + 12))));
}

std::string gridTitle(const std::optional<std::string>& openCollection, std::size_t visible, std::size_t total) {
    if (openCollection) return "Collection: " + *openCollection;
    return std::to_string(visible) + " of " + std::to_string(total);
}

std::string ratingButtonTitle(int n) { return n == 0 ? "Any" : std::to_string(n) + "\u2605"; }

std::string ratingButtonTooltip(int n) {
    if (n == 0) return "Any rating";
    return "At least " + std::to_string(n) + " star" + (n == 1 ? "" : "s");
}

std::string cullButtonTitle(bool culling, bool hasResults) {
    return culling ? "Analysing" : hasResults ? "Re-analyse" : "Cull";
}

std::vector<std::string> collectMenuNames(const std::vector<std::string>& names) {
    std::vector<std::string> out = names;
    std::sort(out.begin(), out.end());  // byte order of UTF-8 is code-point order
    return out;
}

// Counts 0 and 1 both read "the 1 selected photo": m lifts 0 to 1, and the plural starts at 2.
std::string newCollectionMessage(std::size_t selected) {
    const std::size_t m = std::max<std::size_t>(1, selected);
    return "From the " + std::to_string(m) + " selected photo" + (selected >= 2 ? "s" : "") + ".";
}

std::string cellAccessibleLabel(const std::string& name, const PhotoMeta& meta) {
    std::string out = name + ", " + std::to_string(meta.rating) + " stars";
    if (meta.flag == 1) out += ", picked";
    else if (meta.flag == -1) out += ", rejected";
    // A stored value that matches no label, or matches none, adds no text.
    auto label = fromRawValue<ColourLabel>(meta.label);
    if (label && *label != ColourLabel::none) {
        std::string t(title(*label));
        // The unsigned char parameter keeps bytes above 127 from reaching tolower as negative
        // values, which is undefined.
        std::transform(t.begin(), t.end(), t.begin(), [](unsigned char c) { return char(std::tolower(c)); });
        out += ", " + t + " label";
    }
    return out;
}

std::string removeKeywordsTitle(const std::vector<std::string>& keywords) {
    if (keywords.empty()) return {};
    std::string joined;
    for (const auto& k : keywords) joined += (joined.empty() ? "" : ", ") + k;
    return "Remove Keywords (" + joined + ")";
}

std::string unreadableTip(const std::string& name, const std::string& reason) {
    return name + " can't be read. " + reason;
}

// Badges keep this fixed order. A stack of 1 gets no count, and a photo without a result gets an
// empty list.
std::vector<CullBadge> cullBadges(const std::optional<CullResult>& result) {
    std::vector<CullBadge> out;
    if (!result) return out;
    if (result->best) out.push_back({"Best", CullBadge::Kind::best});
    if (result->blurry) out.push_back({"Blurry", CullBadge::Kind::warning});
    if (result->eyesClosed) out.push_back({"Eyes", CullBadge::Kind::warning});
    if (result->stackSize >= 2) out.push_back({std::to_string(result->stackSize), CullBadge::Kind::count});
    return out;
}

}  // namespace k58
