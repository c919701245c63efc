/*
 * Reads recipes whose lists are longer than allowed and checks that each list in a table comes
 * back cut to its bound, with one line on standard error telling of the cut. A table row builds a
 * recipe with n entries in one list, measures that list after reading and, in all rows but one,
 * reads a marker from its last entry. The marker is the entry's index, so it shows which entries
 * were kept and not just how many. Two further tests cover many cut lists in one recipe and a look
 * recipe, which is read by another call.
 */
#include "edit/edit_settings.h"
#include "edit/look_recipe.h"

#include <functional>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using namespace k58;
using nlohmann::json;

namespace {

// Makes n copies of one item. The entries can't be told apart, so a test built on this can check a
// list's length but not which entries survived.
json repeated(const json& item, std::size_t n) {
    json list = json::array();
    for (std::size_t i = 0; i < n; ++i) list.push_back(item);
    return list;
}

// Passes each index to item, so an entry can carry its own position. After a cut, the value in the
// last entry then tells whether the front of the list was kept.
json numbered(std::size_t n, const std::function<json(std::size_t)>& item) {
    json list = json::array();
    for (std::size_t i = 0; i < n; ++i) list.push_back(item(i));
    return list;
}

// Holds all three keys of a stroke, so that a case varies just the points it passes or the radius
// it overwrites afterwards.
json stroke(json points) { return {{"points", std::move(points)}, {"radius", 0.01}, {"erase", false}}; }

// The decoded recipe and what reading it wrote on standard error.
std::pair<std::optional<EditSettings>, std::string> decodeLogged(const json& recipe) {
    // The text is made before the capture begins, so the captured output spans the decoding alone.
    const std::string text = recipe.dump();
    // Google Test allows one capture of standard error at a time. Nothing may return between this
    // line and the call that ends the capture, or the next capture would abort the run.
    testing::internal::CaptureStderr();
    auto read = EditSettings::decode(text);
    // Braced initialisers run left to right, and the second one ends the capture even when
    // decoding gave no recipe. The caller must therefore test the optional before using it.
    return {std::move(read), testing::internal::GetCapturedStderr()};
}

// Counts newline characters, so a message without a closing newline would count as 0 lines.
int lines(const std::string& text) { return int(std::count(text.begin(), text.end(), '\n')); }

}  // namespace

TEST(RecipeListBounds, EveryStoredListIsCutToItsBound) {
    using B = ListBounds;
    // All five hue curves, present and empty. The hue-curve row copies this and fills one of them,
    // so no other curve can add to the log.
    const json curves = {{"hueHue", json::array()}, {"hueSat", json::array()}, {"hueLum", json::array()},
                         {"lumSat", json::array()}, {"satSat", json::array()}};
    // One row per list. The text in what is searched for in the log, so it must match the wording
    // of the message exactly. A row without last is checked by length alone.
    struct Case {
        const char* what;  // the words of the log line
        std::size_t bound;
        std::function<json(std::size_t n)> recipe;                  // a recipe whose list holds n entries
        std::function<std::size_t(const EditSettings&)> length;     // that list as read
        std::function<double(const EditSettings&)> last = nullptr;  // the last entry's marker: n - 1 at the bound
    };
    // When adding a row, choose a marker field that takes values up to bound - 1 unchanged. A
    // field held to a smaller range would fail the check of the last entry though the cut was
    // right.
    const Case cases[] = {
        {"colour pins", B::pins,
         [](std::size_t n) { return json{{"colour", {{"pins", numbered(n, [](std::size_t i) { return json{{"dL", i}}; })}}}}; },
         [](const EditSettings& e) { return e.colour.pins.size(); },
         [](const EditSettings& e) { return e.colour.pins.back().dL; }},
        {"look layers", B::lookLayers,
         [](std::size_t n) {
             // All the layers share one id and one lookID and differ in amount alone. The expected
             // length thus also shows that entries with equal ids are not merged.
             return json{{"colour", {{"layers", numbered(n, [](std::size_t i) {
                                          return json{{"id", "E621E1F8-C36C-495A-93FC-0C247A3E6E5F"},
                                                      {"lookID", "x"}, {"amount", i}};
                                      })}}}};
         },
         [](const EditSettings& e) { return e.colour.layers.size(); },
         [](const EditSettings& e) { return e.colour.layers.back().amount; }},
        {"harmony moves", B::harmonyShifts,
         [](std::size_t n) {
             // The other harmony keys are given usable values, so that the length of shifts is
             // what this row varies.
             return json{{"colour",
                          {{"harmony", {{"scheme", "triadic"}, {"keyHue", 10}, {"amount", 50}, {"protectSkin", true},
                                        {"shifts", numbered(n, [](std::size_t i) {
                                             return json{{"hue", i}, {"shift", 1}, {"width", 20}};
                                         })}}}}}};
         },
         [](const EditSettings& e) { return e.colour.harmony.shifts.size(); },
         [](const EditSettings& e) { return e.colour.harmony.shifts.back().hue; }},
        {"hue-curve points", B::hueCurvePoints,
         [&](std::size_t n) {
             // A copy, because the shared set is const and serves each call afresh. A curve point
             // is a pair, and its x carries the index.
             json c = curves;
             c["hueSat"] = numbered(n, [](std::size_t i) { return json::array({i, 0.1}); });
             return json{{"colour", {{"curves", c}}}};
         },
         [](const EditSettings& e) { return e.colour.curves.hueSat.size(); },
         [](const EditSettings& e) { return e.colour.curves.hueSat.back().x; }},
        {"tone-curve points", B::curvePoints,
         [](std::size_t n) {
             return json{{"curve", {{"red", numbered(n, [](std::size_t i) { return json::array({i, 0.5}); })}}}};
         },
         [](const EditSettings& e) { return e.curve.red.size(); },
         [](const EditSettings& e) { return e.curve.red.back().x; }},
        {"mixer bands", B::mixerBands,
         [](std::size_t n) {
             return json{{"mixer", numbered(n, [](std::size_t i) { return json{{"hue", i}, {"sat", 0}, {"lum", 0}}; })}};
         },
         [](const EditSettings& e) { return e.mixer.size(); },
         [](const EditSettings& e) { return e.mixer.back().hue; }},
        {"retouch spots", B::spots,
         [](std::size_t n) { return json{{"spots", numbered(n, [](std::size_t i) { return json{{"x", i}}; })}}; },
         [](const EditSettings& e) { return e.spots.size(); },
         [](const EditSettings& e) { return e.spots.back().x; }},
        {"removals", B::removals, [](std::size_t n) { return json{{"removals", repeated(json::object(), n)}}; },
         [](const EditSettings& e) { return e.removals.size(); }},
        {"mask layers", B::maskLayers,
         [](std::size_t n) { return json{{"masks", numbered(n, [](std::size_t i) { return json{{"opacity", i}}; })}}; },
         [](const EditSettings& e) { return e.masks.size(); },
         [](const EditSettings& e) { return e.masks.back().opacity; }},
        {"mask parts", B::maskParts,
         [](std::size_t n) {
             // Each part names a kind, since a part without one is left out on reading and the
             // list would come up short for another reason than the cut.
             return json{{"masks", json::array({{{"parts", numbered(n, [](std::size_t i) {
                                                    return json{{"kind", "radial"}, {"rx", i}};
                                                })}}})}};
         },
         [](const EditSettings& e) { return e.masks.at(0).parts.size(); },
         [](const EditSettings& e) { return e.masks.at(0).parts.back().rx; }},
        {"subject instances", B::instances,
         [](std::size_t n) {
             // The list sits inside a part inside a mask layer. Its entries are plain numbers, so
             // the entry itself is the marker.
             return json{{"masks", json::array({{{"parts", json::array({{{"kind", "subject"},
                                                                         {"instances", numbered(n, [](std::size_t i) {
                                                                              return json(i);
                                                                          })}}})}}})}};
         },
         [](const EditSettings& e) { return e.masks.at(0).parts.at(0).instances.size(); },
         [](const EditSettings& e) { return double(e.masks.at(0).parts.at(0).instances.back()); }},
        {"strokes", B::strokes,
         [](std::size_t n) {
             return json{{"brush", {{"strokes", numbered(n, [](std::size_t i) {
                                         // The strokes have no points, which keeps the separate
                                         // bound on stroke points out of this row; the radius
                                         // carries the index.
                                         json s = stroke(json::array());
                                         s["radius"] = i;
                                         return s;
                                     })}}}};
         },
         [](const EditSettings& e) { return e.brush.strokes.size(); },
         [](const EditSettings& e) { return e.brush.strokes.back().radius; }},
        {"stroke points", B::strokePoints,
         [](std::size_t n) {
             // One removal with one stroke, so the single list that can pass its bound lies three
             // levels down. This shows that nested lists are cut as well.
             return json{{"removals", json::array({{{"strokes", json::array({stroke(numbered(n, [](std::size_t i) {
                                                        return json::array({i, 0});
                                                    }))})}}})}};
         },
         [](const EditSettings& e) { return e.removals.at(0).strokes.at(0).points.size(); },
         [](const EditSettings& e) { return e.removals.at(0).strokes.at(0).points.back().x; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // At the bound: read whole and silently.
        auto [atBound, quiet] = decodeLogged(c.recipe(c.bound));
        // ASSERT rather than EXPECT, as the next line dereferences the optional. A failure here
        // ends the whole test, so the later rows don't run.
        ASSERT_TRUE(atBound);
        EXPECT_EQ(c.length(*atBound), c.bound);
        EXPECT_EQ(quiet, "");
        // Past it: the first entries kept in order, one log line naming the list.
        auto [cut, log] = decodeLogged(c.recipe(c.bound + 3));
        ASSERT_TRUE(cut);
        EXPECT_EQ(c.length(*cut), c.bound);
        // With the pins' bound of 256, the recipe holds 259 pins marked 0 to 258. Keeping the
        // first 256 leaves 255 at the back; keeping the last ones would leave 258.
        if (c.last) { EXPECT_EQ(c.last(*cut), double(c.bound - 1)); }
        EXPECT_EQ(lines(log), 1) << log;
        // A search backwards from position 0 can match nowhere but at the start, so this tests the
        // prefix of the line.
        EXPECT_EQ(log.rfind("K-58: ", 0), 0u) << log;
        // The line must give both the bound and the length before the cut, as in "the first 256
        // colour pins of 259".
        EXPECT_NE(log.find("the first " + std::to_string(c.bound) + " " + c.what + " of " +
                           std::to_string(c.bound + 3)),
                  std::string::npos)
            << log;
        // What was cut writes and reads back as it is.
        auto again = EditSettings::decode(cut->json(false));
        // A second reading must keep the same length, so saving a cut recipe loses no further
        // entries.
        ASSERT_TRUE(again);
        EXPECT_EQ(c.length(*again), c.bound);
    }
}

TEST(RecipeListBounds, AMillionPinsReadAsTheBoundWithOneLogLine) {
    // Pins read their missing keys as defaults, so "{}" is a pin: a few megabytes of them.
    json recipe = {{"colour", {{"pins", repeated(json::object(), 1000000)}}},
                   {"masks", repeated({{"adjust", {{"colour", {{"pins", repeated(json::object(), 5000)}}}}},
                                       {"parts", repeated({{"kind", "brush"}}, 100)}},
                                      3)}};
    auto [read, log] = decodeLogged(recipe);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->colour.pins.size(), ListBounds::pins);
    // The exact count matters for the log checks below, which count one list of pins and one of
    // parts per layer.
    ASSERT_EQ(read->masks.size(), 3u);
    for (const auto& layer : read->masks) {
        EXPECT_EQ(layer.adjust.colour.pins.size(), ListBounds::pins);
        EXPECT_EQ(layer.parts.size(), ListBounds::maskParts);
    }
    // One line for the whole recipe, however many lists were cut.
    EXPECT_EQ(lines(log), 1) << log;
    // Four pin lists are cut: the recipe's own with 1000000 and one of 5000 in each of the three
    // mask layers. The message gives the longest length and the number of lists.
    EXPECT_NE(log.find("the first 256 colour pins of 1000000 (in the longest of 4 lists)"), std::string::npos) << log;
    // The same line must also name the second kind of list: 100 parts in each of three layers, so
    // 3 lists with 100 as the longest.
    EXPECT_NE(log.find("the first 64 mask parts of 100 (in the longest of 3 lists)"), std::string::npos) << log;
}

// A look recipe is read through decodeJson and not EditSettings::decode, so the bound and the log
// line must hold on that path too.
TEST(RecipeListBounds, LookRecipesAreCutToo) {
    LookRecipe recipe;
    json stored = toJson(recipe);
    // One point too many is the smallest excess, which catches a limit that is off by one. The
    // rest of the recipe is as toJson wrote it.
    stored["curve"]["master"] = repeated(json::array({0.5, 0.5}), ListBounds::curvePoints + 1);
    testing::internal::CaptureStderr();
    const auto read = decodeJson<LookRecipe>(stored);
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(read.curve.master.size(), ListBounds::curvePoints);
    EXPECT_EQ(lines(log), 1) << log;
}
