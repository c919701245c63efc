#pragma once
// Edit presets: a whole recipe in its JSON form with the edit groups that applying it takes
// from that recipe. Eight are built in; the user's live in "Presets.json" in the support folder.
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "edit/edit_group.h"
#include "platform/uuid.h"

namespace k58 {

struct EditSettings;

struct EditPreset {
    Uuid id = Uuid::random();
    std::string name;
    std::set<EditGroup> groups;
    std::string settingsJSON;  // a whole recipe's JSON bytes
    bool builtIn = false;

    // The recipe it carries; the default recipe when its JSON does not decode.
    EditSettings settings() const;

    // The eight built-in presets, made anew on every call: names, ids, groups and recipe
    // values are always the same; the ids of mask layers and parts inside are new each time.
    static std::vector<EditPreset> builtIns();
    // The fixed id of a built-in preset, derived from its name.
    static Uuid builtInID(std::string_view name);

    friend bool operator==(const EditPreset&, const EditPreset&) = default;
};

// "id" (upper-case UUID text), "name", "groups" (raw values), "settingsJSON" (Base64),
// "builtIn"; reading requires all five.
nlohmann::json toJson(const EditPreset&);
EditPreset fromJson(const nlohmann::json&, EditPreset*);  // throws jsonread::JsonDecodeError

struct PresetStore {
    static std::filesystem::path file();  // "Presets.json" in the support folder
    // Writes the user's presets (built-ins are dropped) atomically; false when they could not
    // be written (the old file stays). A file there that does not read whole is set aside first.
    static bool save(const std::vector<EditPreset>& presets);
    // The user's presets in file order, read one by one: a preset that does not decode is
    // left out (and logged), the others are kept; none when the file is missing or is not a
    // JSON list.
    static std::vector<EditPreset> load();
    // The list the app holds: the built-ins, then the user's presets.
    static std::vector<EditPreset> all();
};

// A new user preset of the current recipe under `name` (spaces and tabs trimmed), holding the
// whole recipe; none when the trimmed name is empty or no group is chosen.
std::optional<EditPreset> makeUserPreset(std::string_view name, const std::set<EditGroup>& groups,
                                         const EditSettings& current);
// `presets` without every preset whose id is `id`, the rest in order.
std::vector<EditPreset> removingPreset(const std::vector<EditPreset>& presets, const Uuid& id);

}  // namespace k58
