/*
 * Pins down how two edits blend at a position t, where 0 gives the first edit and 1 the second.
 * The tests set a few fields, call blend and compare either those fields or the whole record. The
 * last test calls mix on bare JSON values, where the general rules show in small: numbers
 * interpolate, while names, switches and unlike kinds come from the nearer side. Looks, crops and
 * failed blends follow rules of their own.
 */
#include "colour/edit_blend.h"
#include "edit/edit_settings.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>

using namespace k58;
using nlohmann::json;

namespace edit_blend_test {
namespace {

EditSettings withExposure(double e) {
    EditSettings s;
    s.exposure = e;
    return s;
}

EditSettings withLook(std::optional<std::string> look, double strength) {
    EditSettings s;
    s.lookID = std::move(look);
    s.strength = strength;
    return s;
}

}  // namespace

TEST(EditBlend, EndsGiveTheEditsBackExactly) {
    EditSettings a = withExposure(-1), b = withExposure(2);
    // The two edits differ in list lengths and in a look, which a blend inside the range would
    // treat specially. At or beyond either end the result must still equal that edit in full.
    a.masks = {MaskLayer{}};
    b.colour.layers = {LUTLayer{}};
    b.lookID = "y";
    for (double t : {-0.5, 0.0}) EXPECT_EQ(blend(a, b, t), a) << t;
    for (double t : {1.0, 2.0}) EXPECT_EQ(blend(a, b, t), b) << t;
}

TEST(EditBlend, NumbersMoveLinearlyAndNothingElseChanges) {
    EditSettings mid = blend(withExposure(0), withExposure(1), 0.5);
    // Comparing whole records also proves that no untouched field drifted.
    EXPECT_EQ(mid, withExposure(0.5));
    EXPECT_DOUBLE_EQ(blend(withExposure(0), withExposure(1), 0.25).exposure, 0.25);

    EditSettings a, b;
    a.gradeShadows.hue = 350;
    b.gradeShadows.hue = 10;
    // (350 + 10) / 2 = 180: hues do not take the short way round through 0.
    EXPECT_EQ(blend(a, b, 0.5).gradeShadows.hue, 180) << "angles are plain numbers";
}

TEST(EditBlend, SwitchesAndNamesJumpAtOneHalf) {
    EditSettings a, b;
    a.removeCA = true;
    b.removeCA = false;
    a.format = FilmFormat::f120;
    EXPECT_TRUE(blend(a, b, 0.49).removeCA);
    EXPECT_EQ(blend(a, b, 0.49).format, FilmFormat::f120);
    // The tie at exactly 0.5 goes to the second edit.
    EXPECT_FALSE(blend(a, b, 0.5).removeCA);
    EXPECT_EQ(blend(a, b, 0.5).format, FilmFormat::f35);
}

TEST(EditBlend, LooksCrossFade) {
    struct Case {
        std::optional<std::string> aLook;
        double aStrength;
        std::optional<std::string> bLook;
        double bStrength;
        double t;
        std::optional<std::string> look;
        double strength;
        std::optional<double> layerAmount;  // the look layer laid over, when one is
    };
    // Row by row: x fades to 100 × 0.5 while y is laid over at 100 × 0.5; one shared look just
    // moves its strength, 40 + 0.25 × 40 = 50; a look on one side fades against nothing, 80 × 0.75
    // = 60 or 80 × 0.25 = 20, and the other side's strength is ignored; with no look at all the
    // strength is a plain number, 40 + 0.75 × 40 = 70.
    const std::vector<Case> cases{
        {"x", 100, "y", 100, 0.5, "x", 50, 50.0},
        {"x", 40, "x", 80, 0.25, "x", 50, std::nullopt},
        {"x", 80, std::nullopt, 100, 0.25, "x", 60, std::nullopt},
        {std::nullopt, 100, "y", 80, 0.25, "y", 20, std::nullopt},
        {std::nullopt, 40, std::nullopt, 80, 0.75, std::nullopt, 70, std::nullopt},
    };
    for (const auto& c : cases) {
        EditSettings a = withLook(c.aLook, c.aStrength), b = withLook(c.bLook, c.bStrength);
        a.exposure = 0;
        b.exposure = 2;
        auto r = blend(a, b, c.t);
        SCOPED_TRACE(c.aLook.value_or("-") + " to " + c.bLook.value_or("-"));
        EXPECT_EQ(r.lookID, c.look);
        EXPECT_DOUBLE_EQ(r.strength, c.strength);
        EXPECT_DOUBLE_EQ(r.exposure, 2 * c.t);
        if (c.layerAmount) {
            // Must stop the test on failure, because back() on an empty list is undefined.
            ASSERT_EQ(r.colour.layers.size(), 1u);
            EXPECT_EQ(r.colour.layers.back().lookID, *c.bLook);
            EXPECT_DOUBLE_EQ(r.colour.layers.back().amount, *c.layerAmount);
        } else {
            EXPECT_TRUE(r.colour.layers.empty());
        }
    }
}

TEST(EditBlend, TheLaidOverLookGetsANewIdEachTime) {
    EditSettings a = withLook("x", 100), b = withLook("y", 100);
    a.colour.layers = {LUTLayer{Uuid::random(), "z", 30}};
    b.colour.layers = {LUTLayer{Uuid::random(), "z", 70}};
    auto r1 = blend(a, b, 0.5), r2 = blend(a, b, 0.5);
    ASSERT_EQ(r1.colour.layers.size(), 2u);
    EXPECT_DOUBLE_EQ(r1.colour.layers[0].amount, 50) << "layers of equal lists mix";
    EXPECT_NE(r1.colour.layers[1].id, r2.colour.layers[1].id);
    // The fresh id is the sole difference allowed between two equal blends, so it is levelled
    // before the records are compared.
    r2.colour.layers[1].id = r1.colour.layers[1].id;
    EXPECT_EQ(r1, r2);
}

TEST(EditBlend, CropComesWholeFromTheNearerEdit) {
    EditSettings a, b;
    a.crop.quarterTurns = 1;
    a.crop.angle = 10;
    b.crop.quarterTurns = 2;
    b.crop.angle = 20;
    b.exposure = 1;
    // The angle stays at 10 instead of moving to 12.5, while the exposure beside it does
    // interpolate.
    EXPECT_EQ(blend(a, b, 0.25).crop, a.crop);
    EXPECT_DOUBLE_EQ(blend(a, b, 0.25).exposure, 0.25);
    EXPECT_EQ(blend(a, b, 0.5).crop, b.crop);
}

TEST(EditBlend, ListsOfDifferentLengthComeFromTheNearerEdit) {
    EditSettings a, b;
    a.curve.master = {{0, 0.1}, {0.5, 0.5}, {1, 1}};
    b.curve.master = {{0, 0}, {0.3, 0.2}, {0.6, 0.7}, {1, 0.9}};
    EXPECT_EQ(blend(a, b, 0.4).curve.master, a.curve.master);
    EXPECT_EQ(blend(a, b, 0.5).curve.master, b.curve.master);
    b.curve.master = {{0, 0.3}, {0.5, 0.7}, {1, 0.8}};
    // With equal lengths the points mix in pairs, for example (0.1 + 0.3) / 2 = 0.2 for the first
    // y.
    auto mid = blend(a, b, 0.5).curve.master;
    ASSERT_EQ(mid.size(), 3u);
    EXPECT_DOUBLE_EQ(mid[0].y, 0.2);
    EXPECT_DOUBLE_EQ(mid[1].y, 0.6);
    EXPECT_DOUBLE_EQ(mid[2].y, 0.9);
}

TEST(EditBlend, OptionalsOnOneSideOnly) {
    EditSettings a, b;
    a.cameraMatch = "cam";
    // The first edit decides whether the field is present, even at 0.9 where the second is nearer.
    EXPECT_EQ(blend(a, b, 0.9).cameraMatch, "cam");
    EXPECT_EQ(blend(b, a, 0.9).cameraMatch, std::nullopt);
}

TEST(EditBlend, FailuresGiveTheNearerEdit) {
    EditSettings bad = withExposure(std::nan(""));
    EditSettings good = withExposure(1);
    EXPECT_EQ(blend(good, bad, 0.3), good);
    // NaN never equals itself, so this side cannot be compared as a whole record.
    EXPECT_TRUE(std::isnan(blend(good, bad, 0.7).exposure));

}

TEST(EditBlendMix, TheRules) {
    EXPECT_EQ(mix(json(1), json(3), 0.5), json(2.0));
    EXPECT_EQ(mix(json(1), json(true), 0.4), json(1)) << "a number against a switch comes from the nearer";
    EXPECT_EQ(mix(json(1), json(true), 0.5), json(true));
    EXPECT_EQ(mix(json("a"), json("b"), 0.49), json("a"));
    EXPECT_EQ(mix(json::array({1, 2}), json::array({3}), 0.6), json::array({3}));
    // Objects keep the keys of the first side: x moves to 0 + 0.9 × 2 = 1.8, "only" stays as it is
    // and "theirs" is dropped although its side is nearer.
    EXPECT_EQ(mix(json{{"x", 0}, {"only", 1}}, json{{"x", 2}, {"theirs", 5}}, 0.9),
              (json{{"x", 1.8}, {"only", 1}}));
    // Null against a number counts as unlike kinds, so the nearer side is taken whole.
    EXPECT_EQ(mix(json(nullptr), json(2), 0.2), json(nullptr));
}
}  // namespace edit_blend_test
