/*
 * Checks the values derived from a recipe that tell which results must be made again: the colour,
 * decode and thumbnail keys and the set of masks needed. It also covers taking looks and film
 * sections out of a recipe and carrying a look in a LookRecipe. The first tests use hand-picked
 * fields; the FieldFeeds tests then walk the field table, move one field at a time and require
 * each key to change exactly when the row's feeds say so. The last two add rows to a copy of the
 * table to show that a key picks up a new field from its row alone.
 */
#include "edit/edit_keys.h"

#include <cmath>
#include <set>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "edit/field_info.h"
#include "edit/look_recipe.h"
#include "platform/json_read.h"
#include "support/moved_field.h"

using namespace k58;
using nlohmann::json;

namespace edit_keys_test {
namespace {

MaskLayer layerWith(MaskPart::Kind kind, bool enabled = true) {
    MaskLayer m;
    m.enabled = enabled;
    m.parts.push_back(MaskPart(kind));
    return m;
}

// A Colour tab that must not count as neutral, since LookRecipe drops a neutral one; the hue shift
// of 10 gives the pin an effect.
ColorEdit colourWithPin() {
    ColorEdit c;
    auto pin = ColorPin::at({0.6, 0.1, 40});
    pin.dH = 10;
    c.pins.push_back(pin);
    return c;
}

}  // namespace

TEST(ColorKey, FollowsOnlyColourFields) {
    const auto base = EditSettings().colorKey();
    EditSettings unrelated;
    unrelated.exposure = 1.5;
    unrelated.crop.angle = 3;
    unrelated.grain = 40;
    unrelated.filmOn = true;
    unrelated.masks.push_back(layerWith(MaskPart::Kind::sky));
    unrelated.lookTarget = LookTarget::subject;
    EXPECT_EQ(unrelated.colorKey(), base);

    // Each recipe differs from the defaults in one field only, so a field left out of the key
    // cannot hide behind another.
    std::vector<EditSettings> related(6);
    related[0].lookID = "look";
    related[1].strength = 90;
    related[2].mixer[6].sat = 4;
    related[3].cameraMatch = "Body";
    related[4].printerGreen = 2;
    related[5].colour = colourWithPin();
    for (const auto& s : related) EXPECT_FALSE(s.colorKey() == base);
}

TEST(DecodeKey, CarriesWhiteBalanceOnlyForRawSourcesAndNeverExposure) {
    EditSettings s;
    s.temp = 20;
    s.tint = -5;
    s.exposure = 0.7;
    s.noiseReduction = 30;
    s.negative.enabled = true;
    auto plain = s.decodeKey(false);
    EXPECT_EQ(plain, (DecodeKey{30, true, 0, 0, 0, true}));
    // The raw key differs from the plain one only in the 20 and -5 of temp and tint. For other
    // sources they are held at 0, so a white balance change there does not alter the key.
    auto raw = s.decodeKey(true);
    EXPECT_EQ(raw, (DecodeKey{30, true, 20, -5, 0, true})) << "exposure is the engine's, never a reason to develop again";
    EXPECT_FALSE(EditSettings().decodeKey(true).flat);
}

TEST(MaskNeeds, SubjectAndSky) {
    EXPECT_FALSE(EditSettings().needsMask());
    EXPECT_FALSE(EditSettings().needsSky());

    EditSettings s;
    s.lookTarget = LookTarget::subject;
    EXPECT_FALSE(s.needsMask()) << "a look target without a look needs no mask";
    // A background target needs the subject mask just as a subject target does, once there is a
    // look to place.
    s.lookTarget = LookTarget::background;
    s.lookID = "look";
    EXPECT_TRUE(s.needsMask());

    EditSettings halo;
    halo.halationProtect = true;
    EXPECT_TRUE(halo.needsMask()) << "the default halation 12 counts even with film off";
    halo.halation = 0;
    EXPECT_FALSE(halo.needsMask());

    EditSettings light;
    // NaN is unequal to 0, so a light that is not a number counts as set. A test for being greater
    // than 0 would miss it, and negative values too.
    light.backgroundLight = std::nan("");
    EXPECT_TRUE(light.needsMask());

    EditSettings layers;
    layers.masks.push_back(layerWith(MaskPart::Kind::subject, false));
    EXPECT_FALSE(layers.needsMask());
    layers.masks[0].enabled = true;
    EXPECT_TRUE(layers.needsMask());

    EditSettings sky;
    sky.masks.push_back(layerWith(MaskPart::Kind::sky));
    EXPECT_TRUE(sky.needsSky());
    EXPECT_FALSE(sky.needsMask());
    EditSettings skyLight;
    // The sign does not matter: any value away from 0 asks for the sky mask.
    skyLight.skySaturation = -10;
    EXPECT_TRUE(skyLight.needsSky());
}

TEST(MaskNeeds, AuxiliaryMasksOfEnabledLayers) {
    EditSettings s;
    EXPECT_FALSE(s.needsPeople() || s.needsDepth() || s.needsInstances());
    s.masks.push_back(layerWith(MaskPart::Kind::people, false));
    s.masks.push_back(layerWith(MaskPart::Kind::depth));
    s.masks.push_back(layerWith(MaskPart::Kind::subject));
    EXPECT_FALSE(s.needsPeople()) << "a disabled layer needs nothing";
    EXPECT_TRUE(s.needsDepth());
    EXPECT_FALSE(s.needsInstances()) << "a subject part without chosen instances";
    EXPECT_TRUE(s.needsMask());
    s.masks[0].enabled = true;
    EXPECT_TRUE(s.needsPeople());
    // Choosing instances in a subject part is what asks for the instance mask; the kind of part
    // alone asked only for the subject mask.
    s.masks[2].parts[0].instances = {1};
    EXPECT_TRUE(s.needsInstances());
}

// Each field gets a value that is not its default, so both halves are visible: look, colour, curve
// and printer fields go back to neutral, while exposure, crop, grain and stockAmount keep what was
// set. The amount stays at 80 although the stock it belongs to is cleared.
TEST(LookFree, TakesOutLookAndFilmColourOnly) {
    EditSettings s;
    s.lookID = "look";
    s.lookTarget = LookTarget::subject;
    s.stock = FilmStock::portrait160;
    s.crossProcess = CrossProcess::slideAsNegative;
    s.colour = colourWithPin();
    s.exposure = 1;
    s.crop.quarterTurns = 1;
    s.grain = 44;
    s.stockAmount = 80;
    s.printerRed = 3;
    s.curve.red = {{0, 0.2}, {1, 1}};
    auto free = s.lookFree();
    EXPECT_FALSE(free.lookID);
    EXPECT_EQ(free.lookTarget, LookTarget::all);
    EXPECT_EQ(free.stock, FilmStock::none);
    EXPECT_EQ(free.crossProcess, CrossProcess::none);
    EXPECT_TRUE(free.colour.pins.empty());
    EXPECT_TRUE(free.curve.isNeutral());
    EXPECT_EQ(free.printerRed, 0);
    EXPECT_EQ(free.exposure, 1);
    EXPECT_EQ(free.crop.quarterTurns, 1);
    EXPECT_EQ(free.grain, 44);
    EXPECT_EQ(free.stockAmount, 80);
    EXPECT_TRUE(EditSettings().lookFree() == EditSettings());
}

TEST(FilmSections, BypassingTakesTheFilmOut) {
    EXPECT_EQ(EditSettings::filmKeys().size(), 34u);
    EXPECT_EQ(EditSettings::filmSections().size(), 7u);
    EXPECT_TRUE(EditSettings::isFilmKey(&EditSettings::scratches));
    EXPECT_FALSE(EditSettings::isFilmKey(&EditSettings::toneShadowHue));
    EXPECT_FALSE(EditSettings::isFilmKey(&EditSettings::postVignette));
    EXPECT_FALSE(EditSettings::isFilmKey(&EditSettings::warmth));

    EditSettings s;
    s.filmExposure = 1;
    s.dust = 30;
    s.stock = FilmStock::chrome50;
    s.stockAmount = 40;
    s.paper = Paper::matte;
    s.shadowGrade = 4;
    s.toningAmount = 20;
    s.crossProcess = CrossProcess::negativeAsSlide;
    s.exposure = 0.5;
    auto off = s.bypassing(EditSettings::filmSections());
    // Bypassing sets fields to the value that has no effect, which is not always the default:
    // grain and halation are on by default and go to 0, and shadowGrade goes from 4 to 2.
    EXPECT_EQ(off.grain, 0) << "the default grain must not show while film is off";
    EXPECT_EQ(off.halation, 0);
    EXPECT_EQ(off.vignette, 0);
    EXPECT_EQ(off.filmExposure, 0);
    EXPECT_EQ(off.dust, 0);
    EXPECT_EQ(off.stock, FilmStock::none);
    // Amounts are kept at 40 and 20; clearing the choice, here the stock, is enough to take the
    // effect out.
    EXPECT_EQ(off.stockAmount, 40);
    EXPECT_EQ(off.paper, Paper::none);
    EXPECT_EQ(off.shadowGrade, 2);
    EXPECT_EQ(off.toningAmount, 20);
    EXPECT_EQ(off.crossProcess, CrossProcess::none);
    EXPECT_EQ(off.exposure, 0.5);
    // These four sections account for the whole colour change, so bypassing the remaining film
    // sections as well must leave the colour key as it is.
    EXPECT_EQ(off.colorKey(), s.bypassing({"filmcolour", "lab", "print", "fexposure"}).colorKey());
}

TEST(FilmSections, AdjustSectionsAndUnknownIds) {
    EditSettings s;
    s.exposure = 1;
    s.temp = 10;
    s.gradeBlending = 70;
    s.gradeShadows = {10, 20};
    s.sharpening = 60;
    s.noiseReduction = 20;
    s.lensCorrection = false;
    s.removeCA = true;
    s.caRed = 5;
    // An unknown id is skipped without an error and does not stop the sections named beside it.
    auto off = s.bypassing({"light", "color", "grading", "detail", "lens", "nonsense"});
    EXPECT_EQ(off.exposure, 0);
    EXPECT_EQ(off.temp, 0);
    EXPECT_EQ(off.gradeShadows, GradeWheel{});
    // Settings that only shape an effect survive, like gradeBlending here and caRed below; the
    // wheels and the removeCA switch are what get reset.
    EXPECT_EQ(off.gradeBlending, 70);
    EXPECT_EQ(off.sharpening, 0);
    EXPECT_EQ(off.noiseReduction, 0);
    EXPECT_FALSE(off.lensCorrection);
    EXPECT_FALSE(off.removeCA);
    EXPECT_EQ(off.caRed, 5);
    EXPECT_TRUE(s.bypassing({}) == s);
}

TEST(LookRecipe, ReadsAndWritesTheLookFields) {
    EditSettings source;
    source.strength = 80;
    source.fade = 10;
    source.mixer[1].lum = 5;
    source.lookID = "kept";
    auto recipe = LookRecipe(source);
    EXPECT_FALSE(recipe.colour) << "a neutral Colour tab travels as no colour";
    EXPECT_FALSE(toJson(recipe).contains("colour"));

    EditSettings target;
    target.colour = colourWithPin();
    target.exposure = 2;
    target.lookTarget = LookTarget::subject;
    recipe.apply(target);
    EXPECT_EQ(target.strength, 80);
    EXPECT_EQ(target.mixer[1].lum, 5);
    // A recipe without colour still writes the field: applying it resets the target's Colour tab
    // and removes the pin, where one might expect the tab to be left alone.
    EXPECT_TRUE(target.colour == ColorEdit{});
    EXPECT_EQ(target.exposure, 2);
    EXPECT_EQ(target.lookTarget, LookTarget::subject);
    // The look's id does not travel: the source had "kept", and the target still has none.
    EXPECT_FALSE(target.lookID);

    source.colour = colourWithPin();
    auto coloured = LookRecipe(source);
    ASSERT_TRUE(coloured.colour);
    // Goes through dumped text and back, so values that change when written out would show, not
    // only those lost in the JSON tree.
    EXPECT_EQ(decodeJson<LookRecipe>(json::parse(toJson(coloured).dump())), coloured);
}

TEST(LookRecipe, StrictOutsideAnEdit) {
    auto j = toJson(LookRecipe{});
    EXPECT_EQ(decodeJson<LookRecipe>(j), LookRecipe{});
    // A null colour reads as no colour, but a missing gradeBlending is an error, whereas
    // EditSettings::decode fills in fields that are left out.
    j["colour"] = nullptr;
    EXPECT_FALSE(decodeJson<LookRecipe>(j).colour);
    j.erase("gradeBlending");
    EXPECT_THROW(decodeJson<LookRecipe>(j), jsonread::JsonDecodeError);
}

// ---- the keys come from the field table ----

namespace {

// Gathers the five answers so that one comparison shows whether any of them changed.
struct Needs {
    bool mask, sky, instances, people, depth;
    friend bool operator==(const Needs&, const Needs&) = default;
};
Needs needsOf(const EditSettings& s) {
    return {s.needsMask(), s.needsSky(), s.needsInstances(), s.needsPeople(), s.needsDepth()};
}

// A recipe where every mask need hangs on one more field: a look on the subject, halation
// guarding the subject, sky light, layers of every kind.
EditSettings primedForMasks() {
    EditSettings s;
    s.lookID = "look";
    s.lookTarget = LookTarget::subject;
    s.halationProtect = true;
    s.skyLight = 5;
    s.masks = {layerWith(MaskPart::Kind::people), layerWith(MaskPart::Kind::depth)};
    return s;
}

}  // namespace

TEST(FieldFeeds, EachKeyChangesExactlyWithTheFieldsThatFeedIt) {
    const auto& rules = fieldRules();
    ASSERT_EQ(rules.size(), EditSettings::fieldCount);
    const EditSettings base;
    for (std::size_t i = 0; i < rules.size(); ++i) {
        const FieldRule& rule = rules[i];
        SCOPED_TRACE(std::string(rule.name));
        const EditSettings moved = test::withMoved(base, i);
        // Without this guard, a mover that did nothing would let the checks for fields that feed
        // no key pass without testing anything.
        ASSERT_FALSE(moved == base) << "the mover changes nothing";
        EXPECT_EQ(!(moved.colorKey() == base.colorKey()), feeds(rule.feeds, Feed::cubes));
        // Either decode flag changes the key for both kinds of source; a field marked raw changes
        // it only when the source is raw.
        const bool decodes = feeds(rule.feeds, Feed::decode) || feeds(rule.feeds, Feed::decodeSwitch);
        EXPECT_EQ(!(moved.decodeKey(false) == base.decodeKey(false)), decodes);
        EXPECT_EQ(!(moved.decodeKey(true) == base.decodeKey(true)), decodes || feeds(rule.feeds, Feed::raw));
        EXPECT_EQ(moved.thumbnailKey() != base.thumbnailKey(), feeds(rule.feeds, Feed::thumbs));
        EXPECT_EQ(!(lookThumbKey(moved) == lookThumbKey(base)), feeds(rule.feeds, Feed::lookThumbs));
        // Only one direction is checked here, from a plain and a primed start. A field that does
        // feed the masks may change nothing from a given start, as a look target does without a
        // look, so the next test looks for a start where it does.
        if (!feeds(rule.feeds, Feed::masks)) {
            EXPECT_EQ(needsOf(test::withMoved(EditSettings(), i)), needsOf(EditSettings()));
            EXPECT_EQ(needsOf(test::withMoved(primedForMasks(), i)), needsOf(primedForMasks()));
        }
    }
}

TEST(FieldFeeds, EveryMaskFieldCanChangeWhichMasksAreMade) {
    // Each field marked as feeding the masks turns a need on or off from one of these.
    EditSettings look;
    look.lookID = "look";
    EditSettings lookOnSubject;
    lookOnSubject.lookTarget = LookTarget::subject;
    EditSettings guarded;
    guarded.halationProtect = true;
    guarded.halation = 0;
    // One start is not enough. In the primed recipe both the look on the subject and the halation
    // guard ask for the subject mask, so dropping one leaves the need in place. The others are
    // each one step short: a look lacking a target, a target lacking a look, and a guard with
    // halation at 0.
    const EditSettings starts[] = {EditSettings(), look, lookOnSubject, guarded, primedForMasks()};
    const auto& rules = fieldRules();
    for (std::size_t i = 0; i < rules.size(); ++i) {
        if (!feeds(rules[i].feeds, Feed::masks)) continue;
        bool changes = false;
        for (const EditSettings& s : starts) changes |= !(needsOf(test::withMoved(s, i)) == needsOf(s));
        EXPECT_TRUE(changes) << rules[i].name;
    }
}

// The look thumbnails and the palette are rendered again for the fields they always were.
TEST(FieldFeeds, TheLookThumbnailsFollowLightWhiteBalanceAndCrop) {
    std::set<std::string_view> marked;
    for (const FieldRule& rule : fieldRules())
        if (feeds(rule.feeds, Feed::lookThumbs)) marked.insert(rule.name);
    // The names are written out on purpose: marking or unmarking a row for the look thumbnails
    // fails here until this list is changed with it.
    EXPECT_EQ(marked, (std::set<std::string_view>{"exposure", "temp", "tint", "highlights", "shadows", "crop"}));
    EditSettings a, b;
    b.temp = std::nan("");
    EXPECT_FALSE(lookThumbKey(a) == lookThumbKey(b)) << "a NaN counts as a change";
    b = a;
    b.crop.angle = 1;
    EXPECT_FALSE(lookThumbKey(a) == lookThumbKey(b));
}

// The thumbnail cache's names stay those it has always had: the whole stored form.
TEST(FieldFeeds, TheThumbnailKeyIsTheStoredForm) {
    EditSettings s = primedForMasks();
    s.exposure = 0.25;
    s.crop.angle = 2;
    EXPECT_EQ(s.thumbnailKey(), s.json(true));
    EXPECT_EQ(EditSettings().thumbnailKey(), EditSettings().json(true));
}

// A copy of the table with one row more, expanded the way the colour key is: the new colour
// field reaches the key with nothing else written.
#define K58_GROWN_ROWS(X, A)     \
    K58_EDIT_SETTINGS_ROWS(X, A) \
    X(A, bleach, double, 0, filmColour, lab, zero, (cubes, thumbs), ("Bleach bypass", 0, 100, plain, ""), ("Bleach bypass", "")) \
    X(A, lightLeak, double, 0, light, light, zero, (thumbs, lookThumbs), ("Light leak", 0, 100, plain, ""), ("Light leak", ""))

namespace {

// Each row becomes a member with its default value; the macro ignores the remaining columns, and
// the ~ only fills the unused A argument.
struct GrownRecipe {
#define K58_GROWN_FIELD(A, name, type, init, ...) type name = init;
    K58_GROWN_ROWS(K58_GROWN_FIELD, ~)
#undef K58_GROWN_FIELD
};
// The feed name passed as A selects the rows: those marked cubes become members and the rest, such
// as exposure, leave no trace. GrownLookThumbKey does the same with lookThumbs.
struct GrownColourKey {
    K58_GROWN_ROWS(K58_KEY_MEMBER, cubes)
    friend bool operator==(const GrownColourKey&, const GrownColourKey&) = default;
};
struct GrownLookThumbKey {
    K58_GROWN_ROWS(K58_KEY_MEMBER, lookThumbs)
    friend bool operator==(const GrownLookThumbKey&, const GrownLookThumbKey&) = default;
};
// The copy macro is not handed its source or destination; it relies on the names from and key, so
// neither can be renamed here or in grownKey.
GrownLookThumbKey grownThumbKey(const GrownRecipe& from) {
    GrownLookThumbKey key;
    K58_GROWN_ROWS(K58_KEY_COPY, lookThumbs)
    return key;
}
GrownColourKey grownKey(const GrownRecipe& from) {
    GrownColourKey key;
    K58_GROWN_ROWS(K58_KEY_COPY, cubes)
    return key;
}

}  // namespace

TEST(FieldFeeds, ARowAddedToTheTableReachesItsKey) {
    GrownRecipe a, b;
    b.bleach = 30;
    EXPECT_FALSE(grownKey(a) == grownKey(b)) << "the added colour field is part of the key";
    b = a;
    b.exposure = 1;
    EXPECT_TRUE(grownKey(a) == grownKey(b)) << "exposure feeds no cube";
    // A change deep inside an array member counts as well, since the key holds the mixer's values.
    b.mixer[2].hue = 4;
    EXPECT_FALSE(grownKey(a) == grownKey(b));
    // Checked when the test is built: the bleach row must make this key larger than the real one.
    static_assert(sizeof(GrownColourKey) > sizeof(ColorKey), "one member more");
}
TEST(FieldFeeds, ARowMarkedForTheLookThumbnailsReachesTheirKey) {
    GrownRecipe a, b;
    b.lightLeak = 20;
    EXPECT_FALSE(grownThumbKey(a) == grownThumbKey(b)) << "the added field renders the look thumbnails again";
    b = a;
    // bleach is marked for cubes and thumbs but not for lookThumbs, so it must stay out of this
    // key, while lightLeak above is marked for it.
    b.bleach = 30;
    EXPECT_TRUE(grownThumbKey(a) == grownThumbKey(b)) << "a colour field alone does not";
    static_assert(sizeof(GrownLookThumbKey) > sizeof(LookThumbKey), "one member more");
}
}  // namespace edit_keys_test
