// Builds the built-in looks folder from its recipes: every look's grade is compiled, baked
// into a cube in the sRGB domain and written as "<id>.cube", and the folder's "looks.json"
// lists the looks in recipe order. The output depends on nothing but the recipes (no stored
// camera matches, no other looks), so the committed folder can be rebuilt and reviewed.
//
//     k58_make_looks RECIPES.json OUTPUT-FOLDER
//
// The recipes file: {"size": 33, "looks": [{"id", "name", "group", "lightroomGroup",
// "note", "settings": {...}, "film": {...}}, ...]}. "settings" is merged over the default
// recipe exactly as a stored edit is; "film" (optional) is the film preset the look carries.
#include <cstdio>
#include <exception>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "colour/camera_match.h"
#include "colour/color_pipeline.h"
#include "colour/look.h"
#include "colour/lut_builder.h"
#include "edit/edit_settings.h"
#include "looks/cube_file.h"
#include "platform/error.h"
#include "platform/files.h"
#include "platform/json_read.h"

namespace fs = std::filesystem;
using nlohmann::json;

namespace k58 {
namespace {

struct Recipe {
    std::string id, name, group, lightroomGroup, note;
    EditSettings settings;
    std::optional<FilmPreset> film;
};

struct RecipeBook {
    int size = 33;
    std::vector<Recipe> looks;
};

[[noreturn]] void fail(const std::string& sentence) { throw QuillfernError(sentence); }

// Ids name files in the folder, so they are kept to lower-case letters, digits and inner
// hyphens: nothing a recipe holds can reach outside the folder.
bool isSafeId(const std::string& id) {
    if (id.empty() || id.size() > 64 || id.front() == '-' || id.back() == '-') return false;
    for (char c : id)
        if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-')) return false;
    return true;
}

// The readers ignore keys they do not know, so a misspelt key in a recipe would silently do
// nothing. Every object key of `given` must therefore name a member of `known` at the same
// place (lists replace the default whole and are not walked).
void checkKeys(const json& given, const json& known, const std::string& look, const std::string& where) {
    if (!given.is_object() || !known.is_object()) return;
    for (auto it = given.begin(); it != given.end(); ++it) {
        const auto found = known.find(it.key());
        if (found == known.end()) fail(look + " has an unknown key \"" + it.key() + "\" in " + where + ".");
        checkKeys(it.value(), *found, look, where + "." + it.key());
    }
}

Recipe readRecipe(const json& j, std::size_t index) {
    using namespace jsonread;
    const std::string where = "Look " + std::to_string(index + 1);
    Recipe r;
    try {
        r.id = text(member(j, "id"));
        r.name = text(member(j, "name"));
        r.group = text(member(j, "group"));
        r.lightroomGroup = text(member(j, "lightroomGroup"));
        r.note = text(member(j, "note"));
    } catch (const JsonDecodeError& e) {
        fail(where + " is missing a name field (" + e.what() + ").");
    }
    if (!isSafeId(r.id)) fail(where + " has the id \"" + r.id + "\"; ids are lower-case letters, digits and hyphens.");
    const std::string look = "The look " + r.id;

    const json* settings = optionalMember(j, "settings");
    const json fragment = settings ? *settings : json::object();
    if (!fragment.is_object()) fail(look + " has settings that are not an object.");
    checkKeys(fragment, toJson(EditSettings::defaults()), look, "settings");
    const std::optional<EditSettings> decoded = EditSettings::decode(fragment.dump());
    if (!decoded) fail(look + " has settings that don't read as an edit.");
    r.settings = *decoded;

    if (const json* film = optionalMember(j, "film")) {
        checkKeys(*film, toJson(FilmPreset{}), look, "film");
        try {
            r.film = fromJson(*film, static_cast<FilmPreset*>(nullptr));
        } catch (const std::exception& e) {
            fail(look + " has a film preset that doesn't read (" + e.what() + ").");
        }
    }
    return r;
}

RecipeBook readRecipes(const fs::path& file) {
    const std::optional<std::string> bytes = readFile(file);
    if (!bytes) fail("Couldn't read " + file.filename().string() + ".");
    json j;
    try {
        j = json::parse(*bytes);
    } catch (const json::exception& e) {
        fail(file.filename().string() + " isn't valid JSON (" + e.what() + ").");
    }
    RecipeBook book;
    try {
        if (const json* size = jsonread::optionalMember(j, "size")) book.size = jsonread::integer(*size);
        const json& looks = jsonread::member(j, "looks");
        if (!looks.is_array() || looks.empty()) fail("The recipes hold no looks.");
        for (std::size_t i = 0; i < looks.size(); ++i) book.looks.push_back(readRecipe(looks[i], i));
    } catch (const jsonread::JsonDecodeError& e) {
        fail(file.filename().string() + " isn't a recipes file (" + e.what() + ").");
    }
    if (book.size < 2 || book.size > LookLibrary::maxCubeSize) fail("The cube size must be 2 to 256.");
    std::set<std::string> ids;
    for (const Recipe& r : book.looks)
        if (!ids.insert(r.id).second) fail("The id " + r.id + " is used twice.");
    return book;
}

// Compiling ignores the machine's stores: no camera matches, no looks for look layers.
ColorPipeline::Sources noStores() {
    ColorPipeline::Sources s;
    s.cameraMatches = [] { return std::vector<CameraMatch>{}; };
    s.look = [](const std::string&) { return std::optional<Look>{}; };
    return s;
}

// A look's cube leaves the program, so it is baked in sRGB, without the photo corrections
// (the edit it is applied to keeps its own), with the film colour, and made safe to write.
std::vector<float> bakeLook(const EditSettings& settings, int n) {
    const ColorPipeline pipeline(settings, nullptr, LUTDomain::sRGB, /*creativeOnly=*/true, /*filmColor=*/true,
                                 nullptr, noStores());
    std::vector<float> cube = LUTBuilder::bake(pipeline, n);
    LUTBuilder::sanitiseForExport(cube, n);
    return cube;
}

// Choosing a look copies its film preset into the edit and turns film on; the look's cube
// holds the film colour of its settings. A film field set both in the settings and in the
// preset would be applied twice (or silently overwritten), so each belongs to one of them.
void checkFilmFieldsOnce(const Recipe& r) {
    if (!r.film) return;
    const FilmPreset none;
    const EditSettings plain;
#define K58_FILM_FIELD_ONCE(type, name, fallback)                                            \
    if (!(r.film->name == none.name) && !(r.settings.name == plain.name))                      \
        fail("The look " + r.id + " sets " #name " both in its settings and in its film preset; keep one.");
    K58_FILM_PRESET_FIELDS(K58_FILM_FIELD_ONCE)
#undef K58_FILM_FIELD_ONCE
}

json entry(const Recipe& r) {
    json e = {{"id", r.id},
              {"name", r.name},
              {"group", r.group},
              {"lightroomGroup", r.lightroomGroup},
              {"note", r.note},
              {"cube", r.id + ".cube"},
              {"profile", r.id + ".xmp"}};
    if (r.film) e["film"] = toJson(*r.film);
    return e;
}

void make(const fs::path& recipesFile, const fs::path& out) {
    const RecipeBook book = readRecipes(recipesFile);
    for (const Recipe& r : book.looks) checkFilmFieldsOnce(r);

    json list = json::array();
    std::set<std::string> written;
    for (const Recipe& r : book.looks) {
        const std::vector<float> cube = bakeLook(r.settings, book.size);
        LookLibrary::writeCube(cube, book.size, r.name, out / (r.id + ".cube"));
        written.insert(r.id + ".cube");
        list.push_back(entry(r));
        std::printf("%-22s %s%s\n", r.id.c_str(), r.name.c_str(), LookLibrary::isMono(cube) ? " (black and white)" : "");
    }
    // Last, so a reader never finds a list naming cubes that are not there yet.
    writeJsonAtomically(out / "looks.json", list);

    // Cubes of looks since dropped from the recipes are left for the maintainer to remove.
    std::error_code ec;
    for (const auto& item : fs::directory_iterator(out, ec)) {
        const std::string name = item.path().filename().string();
        if (item.path().extension() == ".cube" && !written.count(name))
            std::fprintf(stderr, "k58_make_looks: %s is not made by any recipe\n", name.c_str());
    }
}

}  // namespace
}  // namespace k58

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: k58_make_looks RECIPES.json OUTPUT-FOLDER\n");
        return 2;
    }
    try {
        k58::make(argv[1], argv[2]);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "k58_make_looks: %s\n", e.what());
        return 1;
    }
    return 0;
}
