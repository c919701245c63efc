#pragma once
// What the library grid and its toolbar say and how many columns they lay out: plain values
// from the model's state, so the words and the arithmetic are checked without a window.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "edit/photo_meta.h"
#include "library/culler.h"

namespace k58 {

// c = max(1, ⌊(w − 20) / (size + 12)⌋).
int gridColumnCount(double width, double gridSize);
// "Collection: Portraits" while a collection is open, else "37 of 120".
std::string gridTitle(const std::optional<std::string>& openCollection, std::size_t visible, std::size_t total);
// "Any", "1★" … "5★"; tooltips "Any rating", "At least 1 star", "At least 3 stars".
std::string ratingButtonTitle(int n);
std::string ratingButtonTooltip(int n);
// "Cull", "Analysing" while a run goes, "Re-analyse" once there are results.
std::string cullButtonTitle(bool culling, bool hasResults);
// The Collect menu's names in plain code-unit order (upper case before lower case).
std::vector<std::string> collectMenuNames(const std::vector<std::string>& names);
// "From the 1 selected photo." … "From the 3 selected photos."
std::string newCollectionMessage(std::size_t selected);
// "IMG_0001.CR3, 3 stars, picked, red label".
std::string cellAccessibleLabel(const std::string& name, const PhotoMeta& meta);
// "Remove Keywords (beach, sunset)"; empty without keywords (no item).
std::string removeKeywordsTitle(const std::vector<std::string>& keywords);

// One culling badge: its text and whether it is the green, orange or plain kind.
struct CullBadge {
    enum class Kind { best, warning, count };
    std::string text;
    Kind kind;
    friend bool operator==(const CullBadge&, const CullBadge&) = default;
};
std::vector<CullBadge> cullBadges(const std::optional<CullResult>& result);

// The badge and the tooltip of a photo whose file can't be read.
inline constexpr const char* unreadableBadge = "Can't be read";
std::string unreadableTip(const std::string& name, const std::string& reason);

}  // namespace k58
