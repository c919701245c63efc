#pragma once
// The fourteen edit groups that divide a recipe, and the two operations that work group by
// group: which groups differ between two recipes, and merging chosen groups of one recipe
// into another. Both go through the recipe's JSON form key by key, so a field takes part
// as soon as its key is in one group's list.
#include <array>
#include <set>
#include <span>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "edit/enums.h"

namespace k58 {

struct EditSettings;

enum class EditGroup : std::uint8_t {
    look, light, whiteBalance, presence, toneColour, colourTab, masks,
    texture, filmColour, detail, video, crop, retouch, portrait
};
using GroupSet = std::set<EditGroup>;

template <> struct EnumNames<EditGroup> {
    static constexpr std::array<const char*, 14> raw{
        "look", "light", "whiteBalance", "presence", "toneColour", "colourTab", "masks",
        "texture", "filmColour", "detail", "video", "crop", "retouch", "portrait"};
    static constexpr std::array<const char*, 14> label{
        "Look and its shaping",
        "Light",
        "White balance and camera match",
        "Presence and vignette (texture, clarity, dehaze, vibrance, saturation)",
        "Curve, grading and mixer",
        "Colour tab (pins, hue curves, harmony)",
        "Masks",
        "Grain, halation, bloom, vignette",
        "Film colour, print, lab and negative",
        "Sharpening, noise and lens",
        "Footage (log, weave, flicker, trim)",
        "Crop and rotation",
        "Healed, cloned and removed spots",
        "Portrait retouching"};
};

constexpr std::string_view title(EditGroup g) { return label(g); }

// The group's recipe JSON keys: the fields the field table puts in the group, in its order.
// Together the fourteen lists hold every field name of the recipe exactly once.
std::span<const std::string_view> keys(EditGroup group);

// Every group but crop and retouch: the clipboard's groups at launch and the default choice
// of the copy and sync sheets.
const std::set<EditGroup>& everythingButCrop();

// The groups in which a and b differ (symmetric); empty when either cannot be written as JSON.
std::set<EditGroup> changedGroups(const EditSettings& a, const EditSettings& b);

// `target` with the chosen groups of `source` copied in. With `stack` on (applying presets
// and import rules) the source's mask layers and Colour-tab work are added to the target's
// instead of replacing them. Returns the target unchanged when anything on the way fails.
EditSettings merging(const EditSettings& target, const EditSettings& source,
                     const std::set<EditGroup>& groups, bool stack);

nlohmann::json toJson(EditGroup);
EditGroup fromJson(const nlohmann::json&, EditGroup*);  // throws jsonread::JsonDecodeError
// A set of groups as an array of raw values; reading fails on any name that is not a group.
nlohmann::json toJson(const std::set<EditGroup>&);
std::set<EditGroup> editGroupsFromJson(const nlohmann::json&);

}  // namespace k58
