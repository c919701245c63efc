/*
 * Compares and merges recipes one group of fields at a time, working on their JSON members. The
 * field table fills one key list per group, and changedGroups and merging walk those lists over
 * both recipes' objects. merging then decodes the edited object into a recipe and, when stacking,
 * appends masks and Colour-tab work to that struct. Failures in the JSON steps are caught in both,
 * giving an empty set or the target.
 */
#include "edit/edit_group.h"

#include "edit/edit_settings.h"
#include "platform/json_read.h"

#include <vector>

#include <nlohmann/json.hpp>

using nlohmann::json;

namespace k58 {
namespace {

// The key lists in the field table's order.
const std::array<std::vector<std::string_view>, 14>& keyLists() {
    static const auto lists = [] {
        std::array<std::vector<std::string_view>, 14> out;
#define K58_GROUP_KEY(name, type, init, group, ...) out[std::size_t(EditGroup::group)].push_back(#name);
        K58_EDIT_SETTINGS_FIELDS(K58_GROUP_KEY)
#undef K58_GROUP_KEY
        return out;
    }();
    return lists;
}

// The recipe's compact JSON as a generic object; throws when that cannot be had.
json objectOf(const EditSettings& s) {
    // json() has already replaced non-finite numbers, so a NaN in a slider compares equal to that
    // slider's default in changedGroups.
    json j = json::parse(s.json(false));
    if (!j.is_object()) throw std::runtime_error("not an object");
    return j;
}

// A missing member reads as null, so an optional field absent from both recipes counts as equal.
const json& memberOrNull(const json& object, std::string_view key) {
    static const json null;
    auto it = object.find(key);
    return it == object.end() ? null : *it;
}

ColorPin renewed(ColorPin pin) {
    pin.id = Uuid::random();
    return pin;
}

// The parts need new ids as well as the layer, so that stacking one source twice gives no shared
// ids.
MaskLayer renewed(MaskLayer layer) {
    layer.id = Uuid::random();
    for (auto& part : layer.parts) part.id = Uuid::random();
    return layer;
}

}  // namespace

std::span<const std::string_view> keys(EditGroup group) { return keyLists()[std::size_t(group)]; }

const std::set<EditGroup>& everythingButCrop() {
    static const std::set<EditGroup> groups = [] {
        std::set<EditGroup> out;
        for (EditGroup g : allCases<EditGroup>())
            if (g != EditGroup::crop && g != EditGroup::retouch) out.insert(g);
        return out;
    }();
    return groups;
}

std::set<EditGroup> changedGroups(const EditSettings& a, const EditSettings& b) {
    std::set<EditGroup> out;
    json A, B;
    try {
        A = objectOf(a);
        B = objectOf(b);
    } catch (...) {
        return {};
    }
    for (EditGroup g : allCases<EditGroup>())
        for (std::string_view k : keys(g))
            if (memberOrNull(A, k) != memberOrNull(B, k)) {
                out.insert(g);
                break;
            }
    return out;
}

EditSettings merging(const EditSettings& target, const EditSettings& source, const std::set<EditGroup>& groups,
                     bool stack) {
    std::optional<EditSettings> merged;
    try {
        json T = objectOf(target);
        json S = objectOf(source);
        for (EditGroup g : groups) {
            // Skipped here so that the target's own layers and pins survive; the source's are
            // added after decoding.
            if (stack && (g == EditGroup::masks || g == EditGroup::colourTab)) continue;
            for (std::string_view k : keys(g)) {
                std::string key(k);
                // A member the source lacks is erased: an unset lookID in the source must also
                // clear the target's when its group is chosen.
                if (auto it = S.find(key); it != S.end())
                    T[key] = *it;
                else
                    T.erase(key);
            }
        }
        // Taking a film colour from an edit whose film is on brings the film switch along.
        if (groups.count(EditGroup::filmColour) && source.filmOn) T["filmOn"] = true;
        merged = EditSettings::decode(T.dump());
    } catch (...) {
        return target;
    }
    if (!merged) return target;
    if (!stack) return *merged;

    EditSettings& r = *merged;
    if (groups.count(EditGroup::masks))
        for (const auto& layer : source.masks) r.masks.push_back(renewed(layer));
    if (groups.count(EditGroup::colourTab)) {
        ColorEdit& c = r.colour;
        const ColorEdit& d = source.colour;
        for (const auto& pin : d.pins) c.pins.push_back(renewed(pin));
        // Curves, harmony and the two amounts replace the target's only where the source sets
        // them: smoothing 0 over 30 leaves 30, and 10 over 30 gives 10, not 40.
        if (!d.curves.isNeutral()) c.curves = d.curves;
        if (d.harmony.scheme != HarmonyScheme::none) c.harmony = d.harmony;
        c.layers.insert(c.layers.end(), d.layers.begin(), d.layers.end());  // ids kept
        if (d.skinEven > 0) c.skinEven = d.skinEven;
        if (d.smoothing > 0) c.smoothing = d.smoothing;
    }
    return r;
}

json toJson(EditGroup g) { return std::string(rawValue(g)); }

EditGroup fromJson(const json& j, EditGroup*) { return jsonread::enumFromName<EditGroup>(j, EnumNames<EditGroup>::raw); }

json toJson(const std::set<EditGroup>& groups) {
    json out = json::array();
    for (EditGroup g : groups) out.push_back(toJson(g));
    return out;
}

std::set<EditGroup> editGroupsFromJson(const json& j) {
    auto list = jsonread::list(j, [](const json& e) { return decodeJson<EditGroup>(e); });
    // Repeated names collapse in the set, so "light" listed twice gives one entry.
    return {list.begin(), list.end()};
}

}  // namespace k58
