// The committed built-in looks folder (resources/Looks) against its recipes
// (resources/look-recipes/recipes.json): the folder reads as the look library reads it, and every
// cube is what baking its recipe gives today, so neither can drift from the other unseen.
// After a deliberate change, rebuild the folder with the k58_make_looks tool.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <array>
#include <cmath>
#include <filesystem>
#include <map>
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
#include "looks/look_library.h"
#include "platform/colour_cube.h"
#include "platform/files.h"

namespace k58 {
namespace builtin_looks_test {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

const fs::path& looksFolder() {
    static const fs::path folder = fs::path(K58_SOURCE_DIR) / "resources" / "Looks";
    return folder;
}

json readJson(const fs::path& file) {
    const std::optional<std::string> bytes = readFile(file);
    if (!bytes) throw std::runtime_error("missing " + file.string());
    return json::parse(*bytes);
}

const json& entries() {
    static const json list = readJson(looksFolder() / "looks.json");
    return list;
}

const json& recipes() {
    static const json book = readJson(fs::path(K58_SOURCE_DIR) / "resources" / "look-recipes" / "recipes.json");
    return book;
}

// Every cube of the folder, read once with the library's own reader, by look id.
const std::map<std::string, LookLibrary::CubeData>& cubes() {
    static const std::map<std::string, LookLibrary::CubeData> all = [] {
        std::map<std::string, LookLibrary::CubeData> m;
        for (const json& e : entries()) m[e.at("id").get<std::string>()] = LookLibrary::parseCube(looksFolder() / e.at("cube").get<std::string>());
        return m;
    }();
    return all;
}

// The recipe's cube as the tool bakes it: settings merged over the default edit, sRGB,
// creative stages only, film colour on, no stored camera matches or looks, sanitised.
std::vector<float> bakeRecipe(const json& recipe, int n) {
    const json fragment = recipe.contains("settings") ? recipe.at("settings") : json::object();
    const std::optional<EditSettings> settings = EditSettings::decode(fragment.dump());
    if (!settings) throw std::runtime_error("settings don't read");
    ColorPipeline::Sources none;
    none.cameraMatches = [] { return std::vector<CameraMatch>{}; };
    none.look = [](const std::string&) { return std::optional<Look>{}; };
    const ColorPipeline pipeline(*settings, nullptr, LUTDomain::sRGB, true, true, nullptr, none);
    std::vector<float> cube = LUTBuilder::bake(pipeline, n);
    LUTBuilder::sanitiseForExport(cube, n);
    return cube;
}

TEST(BuiltinLooks, FolderReadsAsTheLibraryReadsIt) {
    ASSERT_TRUE(entries().is_array());
    ASSERT_FALSE(entries().empty());
    std::set<std::string> ids, cubeFiles;
    for (const json& e : entries()) {
        for (const char* key : {"id", "name", "group", "lightroomGroup", "note", "cube", "profile"}) {
            ASSERT_TRUE(e.contains(key) && e.at(key).is_string()) << key << " in " << e.dump();
        }
        const std::string id = e.at("id").get<std::string>();
        SCOPED_TRACE(id);
        EXPECT_TRUE(ids.insert(id).second) << "id used twice";
        cubeFiles.insert(e.at("cube").get<std::string>());
        if (e.contains("film")) {
            EXPECT_NO_THROW(fromJson(e.at("film"), static_cast<FilmPreset*>(nullptr)));
        }

        const LookLibrary::CubeData& cube = cubes().at(id);
        EXPECT_EQ(cube.size, 33);
        EXPECT_EQ(LookLibrary::cubeTitle(looksFolder() / e.at("cube").get<std::string>()), e.at("name").get<std::string>());
    }
    // No cube left over from a look the list no longer names.
    for (const auto& item : fs::directory_iterator(looksFolder())) {
        if (item.path().extension() == ".cube") {
            EXPECT_TRUE(cubeFiles.count(item.path().filename().string())) << item.path();
        }
    }
}

TEST(BuiltinLooks, HoldsTheLooksOtherPartsOfTheProgramNameById) {
    const std::vector<std::pair<std::string, std::string>> wanted{
        {"golden-hour-400", "Golden Hour 400"}, {"nocturne-cine", ""}, {"teal-orange", ""},
        {"matte-editorial", ""},                {"tungsten-800", ""},  {"coastal-slide", ""}};
    for (const auto& entry : wanted) {
        const std::string& id = entry.first;  // a lambda below takes it
        const std::string& name = entry.second;
        const auto found = std::find_if(entries().begin(), entries().end(),
                                        [&](const json& e) { return e.at("id") == id; });
        ASSERT_NE(found, entries().end()) << id;
        if (!name.empty()) {
            EXPECT_EQ(found->at("name"), name);
        }
    }
}

TEST(BuiltinLooks, ListFollowsTheRecipes) {
    const json& looks = recipes().at("looks");
    ASSERT_EQ(looks.size(), entries().size());
    for (std::size_t i = 0; i < looks.size(); ++i) {
        const json& r = looks[i];
        const json& e = entries()[i];
        SCOPED_TRACE(r.at("id").get<std::string>());
        for (const char* key : {"id", "name", "group", "lightroomGroup", "note"}) EXPECT_EQ(e.at(key), r.at(key)) << key;
        EXPECT_EQ(e.at("cube"), r.at("id").get<std::string>() + ".cube");
        ASSERT_EQ(e.contains("film"), r.contains("film"));
        if (r.contains("film")) {
            EXPECT_EQ(fromJson(e.at("film"), static_cast<FilmPreset*>(nullptr)),
                      fromJson(r.at("film"), static_cast<FilmPreset*>(nullptr)));
        }
    }
}

TEST(BuiltinLooks, EveryCubeIsWhatItsRecipeBakesToday) {
    const int n = recipes().value("size", 33);
    for (const json& r : recipes().at("looks")) {
        const std::string id = r.at("id").get<std::string>();
        SCOPED_TRACE(id);
        const std::vector<float> baked = bakeRecipe(r, n);
        const LookLibrary::CubeData& stored = cubes().at(id);
        ASSERT_EQ(stored.values.size(), baked.size());
        // The file holds six decimals: half a unit of the last one, and a float's rounding.
        double worst = 0;
        for (std::size_t k = 0; k < baked.size(); ++k)
            worst = std::max(worst, std::fabs(double(baked[k]) - double(stored.values[k])));
        EXPECT_LE(worst, 1e-6) << "rebuild resources/Looks with k58_make_looks";
    }
}

// The library itself, pointed at the folder as `make run` and the tests point it.
TEST(BuiltinLooks, LibraryLoadsTheFolder) {
    const char* before = std::getenv("QUILLFERN_LOOKS");
    const std::optional<std::string> saved = before ? std::optional<std::string>(before) : std::nullopt;
    setenv("QUILLFERN_LOOKS", looksFolder().c_str(), 1);
    std::vector<Look> looks;
    EXPECT_NO_THROW(looks = LookLibrary::builtIn());
    if (saved) setenv("QUILLFERN_LOOKS", saved->c_str(), 1);
    else unsetenv("QUILLFERN_LOOKS");

    ASSERT_EQ(looks.size(), entries().size());
    for (std::size_t i = 0; i < looks.size(); ++i) {
        const Look& look = looks[i];
        const json& e = entries()[i];
        SCOPED_TRACE(look.id);
        EXPECT_EQ(look.id, e.at("id"));
        EXPECT_EQ(look.name, e.at("name"));
        EXPECT_EQ(look.cube.n, 33);
        EXPECT_FALSE(look.isMine);
        EXPECT_EQ(look.film.has_value(), e.contains("film"));
        EXPECT_EQ(look.profileURL, looksFolder() / e.at("profile").get<std::string>());
    }
}

// Each cube at a few colours, so a look keeps reading as its name.
std::array<double, 3> through(const std::string& id, std::array<double, 3> rgb) {
    const LookLibrary::CubeData& c = cubes().at(id);
    return sampleCube(c.values.data(), c.size, rgb);
}
std::array<double, 3> grey(double v) { return {v, v, v}; }

TEST(BuiltinLooks, GradesReadAsTheirNames) {
    struct Case {
        const char* id;
        const char* what;
        bool holds;
    };
    const auto mid = [](const char* id) { return through(id, grey(0.5)); };
    const auto sky = std::array<double, 3>{0.25, 0.45, 0.75};
    const std::array<double, 3> coastalSky = through("coastal-slide", sky);
    const std::vector<Case> cases{
        {"golden-hour-400", "mid grey turns warm", mid("golden-hour-400")[0] - mid("golden-hour-400")[2] > 0.04},
        {"tungsten-800", "mid grey turns cool", mid("tungsten-800")[2] - mid("tungsten-800")[0] > 0.04},
        {"teal-orange", "shadows turn teal",
         std::min(through("teal-orange", grey(0.2))[1], through("teal-orange", grey(0.2))[2]) -
                 through("teal-orange", grey(0.2))[0] > 0.02},
        {"teal-orange", "highlights turn orange", through("teal-orange", grey(0.8))[0] - through("teal-orange", grey(0.8))[2] > 0.04},
        {"nocturne-cine", "mid grey darkens",
         0.2126 * mid("nocturne-cine")[0] + 0.7152 * mid("nocturne-cine")[1] + 0.0722 * mid("nocturne-cine")[2] < 0.44},
        {"nocturne-cine", "mid grey turns blue", mid("nocturne-cine")[2] - mid("nocturne-cine")[0] > 0.04},
        {"matte-editorial", "black lifts", through("matte-editorial", grey(0))[1] > 0.06},
        {"matte-editorial", "white softens", through("matte-editorial", grey(1))[1] < 0.96},
        {"coastal-slide", "a sky blue deepens", coastalSky[2] - coastalSky[0] > sky[2] - sky[0]},
    };
    for (const Case& c : cases) EXPECT_TRUE(c.holds) << c.id << ": " << c.what;
}

TEST(BuiltinLooks, BlackAndWhiteLooksAreMonoAndTheRestAreNot) {
    for (const json& e : entries()) {
        const std::string id = e.at("id").get<std::string>();
        const bool mono = LookLibrary::isMono(cubes().at(id).values);
        EXPECT_EQ(mono, e.at("group") == "Black & White") << id;
    }
}

}  // namespace
}  // namespace builtin_looks_test
}  // namespace k58
