#pragma once
// The look library: where the built-in looks and the user's own looks ("My Looks") live,
// reading them, and saving, importing, re-opening and removing user looks. No state: every
// call works on the file system, and callers reload their lists after a change.
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "colour/look.h"
#include "edit/look_recipe.h"
#include "looks/cube_file.h"
#include "looks/look_change.h"
#include "looks/look_stack.h"

namespace k58::LookLibrary {

inline constexpr const char* myLooksGroup = "My Looks";
inline constexpr const char* myLooksLightroomGroup = "K-58 \u2013 My Looks";

// The content of a user look's "look.json".
struct SavedEntry {
    std::string id;
    std::string name;
    std::string note;
    LookDate created{};
    std::optional<FilmPreset> film;
    std::optional<std::string> source;
    std::optional<LookRecipe> recipe;
    std::optional<std::string> version;  // none counts as "1.0"
    std::optional<std::vector<LookChange>> changelog;
    std::optional<std::string> shelf;
    std::optional<bool> favourite;
    std::optional<int> order;
    std::optional<LookStack> stack;
    friend bool operator==(const SavedEntry&, const SavedEntry&) = default;
};

// Absent optionals are left out; dates as ISO 8601.
nlohmann::json toJson(const SavedEntry&);
// Strict: a missing required key or a malformed value throws jsonread::JsonDecodeError.
SavedEntry fromJson(const nlohmann::json&, SavedEntry*);

// The support folder (created on every call; errors ignored).
std::filesystem::path supportDirectory();
// support / "My Looks", created on every call.
std::filesystem::path myLooksDirectory();
// The XDG data folders: $XDG_DATA_HOME (else ~/.local/share), then each of $XDG_DATA_DIRS
// (else /usr/local/share and /usr/share), empty entries left out.
std::vector<std::filesystem::path> dataFolders();
// The built-in looks: $QUILLFERN_LOOKS, else the install's data folder, else the first of
// up to six folders from the executable's upward whose "Resources/Looks" (or the source
// tree's "resources/Looks") holds "looks.json", else "k58/Looks" in the XDG data folders;
// none when nothing is found.
std::optional<std::filesystem::path> directory();

// The built-in looks in file order. Throws QuillfernError ("Couldn't find the Looks folder."
// or a reading error of "looks.json" or one of its cubes).
std::vector<Look> builtIn();
// The user's looks, by order then creation date; unreadable folders are left out untouched.
std::vector<Look> mine();
// builtIn() then mine().
std::vector<Look> load();

// A look of the library before its cube is read: every field but the cube, and the file
// the cube is read from.
struct LookEntry {
    Look look;
    std::filesystem::path cubeFile;
};
// The looks of load(), in its order, without reading a single cube: for a run that uses only
// a few of them. Throws QuillfernError as builtIn() does when "looks.json" cannot be read.
std::vector<LookEntry> catalogue();
// The entry's look with its cube read; throws the cube reader's QuillfernError.
Look withCube(const LookEntry& entry);
// The "look.json" of a user look, or none.
std::optional<SavedEntry> entry(const Look& look);

// Changes a user look's stored record ("look.json") and writes it back. A look without a
// folder is left alone (true); a record that cannot be read or written is left as it is and
// the answer is false, so the caller can say the change was not kept.
bool update(const Look& look, const std::function<void(SavedEntry&)>& change);

// Copies the folder's "look.cube", "base.cube" and "look.json" into "versions/<version>"
// unless that version folder exists, whole or not at all (a failed copy leaves no folder, and
// the next save tries again). A version text that is no version number (isVersionText) is
// never made a path: those files go to "versions/unnumbered" (numbered when taken) with a
// "K-58: " line. Never fails.
void archive(const std::filesystem::path& folder, const std::string& version);

// Saves a user look (a new one, or a new version of `replacing`, whose earlier files are
// archived first) and returns it, with `base` as the cube it is re-edited on. Throws
// QuillfernError when a file cannot be written.
Look save(const std::string& name, const std::string& note, const std::vector<float>& cube, int n,
          const std::optional<FilmPreset>& film, const std::optional<std::string>& source,
          const std::optional<ColourCube>& base, const std::optional<LookRecipe>& recipe,
          const std::optional<Look>& replacing, const std::string& change, const std::optional<LookStack>& stack);

// A `.cube` file as a new look, re-editable on top of itself (cubes of 66 points or more are
// resampled to 33). Throws the reader's errors.
Look importCube(const std::filesystem::path& file);

// The base look and recipe a user look can be edited again from, or none.
std::optional<std::pair<Look, LookRecipe>> editable(const Look& look);

// Moves a user look's folder to the Trash; a built-in look is left alone. Throws
// QuillfernError when the move fails.
void remove(const Look& look);

}  // namespace k58::LookLibrary
