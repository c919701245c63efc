/*
 * Checks an edit recipe as a value and as stored text: its field list and defaults, equality, the
 * JSON it writes, the input it accepts or refuses, and the repair of numbers that are not finite.
 * A handwritten table of names and JSON values serves as the reference, and the record tests walk
 * it alongside EditSettings::fieldNames(), so both must keep the same order. The JSON tests send a
 * fresh recipe and one filled with unusual values through json() and decode(). The decode tests
 * start from small texts instead, because a member left out takes a starting value that is not
 * always the default of a new recipe. The tests change no shared data, so they can run in any
 * order.
 */
#include "edit/edit_settings.h"
#include "edit/field_info.h"

#include <cmath>
#include <limits>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using namespace k58;
using nlohmann::json;

namespace {

// NaN compares unequal even to itself, so results holding it cannot be checked with a plain
// equality. The tests either expect the inequality or replace the value first.
const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

// Every field with the default a new photo starts from and some other value it may hold,
// written out by hand so that a slip in the field table shows up here.
struct FieldCase {
    // Must be the JSON member name and stand at the same position as in
    // EditSettings::fieldNames(), since the default test compares the two by index.
    const char* name;
    // Null where the table gives no JSON to compare. For lookID and cameraMatch the member is
    // absent from a fresh recipe's JSON, and colour is compared as an object.
    const char* fresh;  // JSON of the default
    // Null makes the equality test skip the row, so such a field needs a check of its own after
    // that loop, as colour and masks have.
    const char* other;  // JSON of a different value
};

// A new field needs a row here at its place in the order. The values must also lie within the
// field's slider range, because the equality test decodes them and decoding holds numbers at the
// range ends: a value beyond the end at which the default lies would come back as the default and
// look unchanged.
const FieldCase kFields[] = {
    {"lookID", nullptr, R"("warm-portrait")"},
    {"strength", "100", "80"},
    {"lookTarget", R"("all")", R"("subject")"},
    {"warmth", "0", "5"},
    {"fade", "0", "5"},
    {"skin", "0", "5"},
    {"exposure", "0", "0.5"},
    {"contrast", "0", "5"},
    {"highlights", "0", "5"},
    {"shadows", "0", "5"},
    {"whites", "0", "5"},
    {"blacks", "0", "5"},
    {"temp", "0", "5"},
    {"tint", "0", "5"},
    {"vibrance", "0", "5"},
    {"saturation", "0", "5"},
    {"subjectLight", "0", "5"},
    {"backgroundLight", "0", "5"},
    {"curve", R"({"master":[[0,0],[1,1]],"red":[[0,0],[1,1]],"green":[[0,0],[1,1]],"blue":[[0,0],[1,1]]})",
     R"({"master":[[0,0],[1,1]],"red":[[0,0],[1,1]],"green":[[0,0],[1,1]],"blue":[[0,0.1],[1,1]]})"},
    {"gradeShadows", R"({"hue":0,"sat":0})", R"({"hue":200,"sat":10})"},
    {"gradeMidtones", R"({"hue":0,"sat":0})", R"({"hue":0,"sat":10})"},
    {"gradeHighlights", R"({"hue":0,"sat":0})", R"({"hue":40,"sat":0})"},
    {"gradeBalance", "0", "5"},
    {"gradeBlending", "50", "60"},
    {"mixer",
     R"([{"hue":0,"sat":0,"lum":0},{"hue":0,"sat":0,"lum":0},{"hue":0,"sat":0,"lum":0},{"hue":0,"sat":0,"lum":0},
         {"hue":0,"sat":0,"lum":0},{"hue":0,"sat":0,"lum":0},{"hue":0,"sat":0,"lum":0},{"hue":0,"sat":0,"lum":0}])",
     R"([{"hue":0,"sat":0,"lum":0},{"hue":0,"sat":0,"lum":0},{"hue":0,"sat":0,"lum":0},{"hue":0,"sat":0,"lum":0},
         {"hue":0,"sat":0,"lum":0},{"hue":0,"sat":0,"lum":0},{"hue":0,"sat":0,"lum":0},{"hue":0,"sat":0,"lum":3}])"},
    {"sharpening", "25", "40"},
    {"texture", "0", "5"},
    {"clarity", "0", "5"},
    {"dehaze", "0", "5"},
    {"noiseReduction", "0", "5"},
    {"lensCorrection", "true", "false"},
    {"removeCA", "false", "true"},
    {"caRed", "0", "5"},
    {"caBlue", "0", "5"},
    {"defringePurple", "0", "5"},
    {"defringeGreen", "0", "5"},
    {"postVignette", "0", "5"},
    {"vignetteMidpoint", "50", "40"},
    {"vignetteRoundness", "0", "5"},
    {"vignetteFeather", "50", "40"},
    {"filmOn", "false", "true"},
    {"format", R"("35mm")", R"("4x5")"},
    {"grain", "18", "30"},
    {"grainSize", "35", "30"},
    {"grainColor", "0", "5"},
    {"halation", "12", "30"},
    {"bloom", "0", "5"},
    {"vignette", "20", "30"},
    {"grainType", R"("particle")", R"("coarse")"},
    {"grainTone", "70", "60"},
    {"grainSoftness", "15", "10"},
    {"grainDensity", "0", "5"},
    {"grainLayers", "false", "true"},
    {"dust", "0", "5"},
    {"scratches", "0", "5"},
    {"dustLight", "true", "false"},
    {"dissolve", "0", "5"},
    {"halationSize", "40", "30"},
    {"halationProtect", "false", "true"},
    {"halationHue", "30", "40"},
    {"grainFocus", "0", "5"},
    {"halationRange", "50", "40"},
    {"halationFalloff", "50", "40"},
    {"halationNoBacking", "false", "true"},
    {"edgeEffect", "0", "5"},
    {"colorUnity", "0", "5"},
    {"density", "0", "5"},
    {"dye", R"("none")", R"("slide")"},
    {"colorSeparation", "0", "5"},
    {"stock", R"("none")", R"("portrait400")"},
    {"stockAmount", "60", "50"},
    {"paper", R"("none")", R"("glossy")"},
    {"rolloff", "0", "5"},
    {"paperTone", "0", "5"},
    {"shadowGrade", "2", "3"},
    {"highlightGrade", "2", "3"},
    {"toning", R"("none")", R"("sepia")"},
    {"toningAmount", "60", "50"},
    {"toneShadowHue", "230", "200"},
    {"toneHighlightHue", "55", "50"},
    {"printerRed", "0", "5"},
    {"printerGreen", "0", "5"},
    {"printerBlue", "0", "5"},
    {"filmExposure", "0", "1"},
    {"push", "0", "1"},
    {"crossProcess", R"("none")", R"("negativeAsSlide")"},
    {"crossAmount", "70", "60"},
    {"expired", "0", "5"},
    {"scanner", R"("none")", R"("noritsu")"},
    {"skyLight", "0", "5"},
    {"skySaturation", "0", "5"},
    {"brush", R"({"strokes":[],"feather":50,"exposure":0,"saturation":0,"warmth":0})",
     R"({"strokes":[{"points":[[0.5,0.5]],"radius":0.05,"erase":false}],"feather":50,"exposure":0,"saturation":0,"warmth":0})"},
    {"spots", "[]",
     R"([{"id":"E621E1F8-C36C-495A-93FC-0C247A3E6E5F","heal":true,"x":0.5,"y":0.5,"sx":0.4,"sy":0.4,
         "radius":0.015,"feather":0.5,"opacity":1,"soften":false}])"},
    {"removals", "[]",
     R"([{"id":"E621E1F8-C36C-495A-93FC-0C247A3E6E5F","strokes":[{"points":[[0.5,0.5]],"radius":0.02,"erase":false}]}])"},
    {"cameraMatch", nullptr, R"("Camera B")"},
    {"portrait", R"({"smoothing":0,"texture":70,"eyes":0,"underEyes":0,"teeth":0})",
     R"({"smoothing":0,"texture":70,"eyes":0,"underEyes":0,"teeth":20})"},
    {"logProfile", R"("none")", R"("appleLog")"},
    {"gateWeave", "0", "5"},
    {"flicker", "0", "5"},
    {"trimStart", "0", "1.5"},
    {"trimEnd", "0", "9"},
    {"crop",
     R"({"ratio":"original","rect":[[0,0],[1,1]],"angle":0,"letterbox":false,"quarterTurns":0,"flipped":false,
         "ratioFlipped":false,"vertical":0,"horizontal":0,"customW":3,"customH":2})",
     R"({"ratio":"original","rect":[[0,0],[1,1]],"angle":0,"letterbox":false,"quarterTurns":1,"flipped":false,
         "ratioFlipped":false,"vertical":0,"horizontal":0,"customW":3,"customH":2})"},
    {"negative", R"({"enabled":false,"mono":false,"base":[1,1,1],"dmax":[6,6,6],"contrast":6.5})",
     R"({"enabled":true,"mono":false,"base":[1,1,1],"dmax":[6,6,6],"contrast":6.5})"},
    {"useLensProfile", "true", "false"},
    {"colour", nullptr, nullptr},  // the Colour tab's records have tests of their own
    {"masks", "[]", nullptr},
};

// Goes through the written text rather than a direct conversion, so the comparisons see what a
// saved recipe would hold. Members with no value, such as lookID, are missing from the object.
json defaultsJson() { return json::parse(EditSettings().json(false)); }

// A recipe that touches every kind of field.
EditSettings busyRecipe() {
    // Starts from the defaults and sets only some members, so a round trip covers changed and
    // untouched fields together. The numbers stay finite because one test expects this recipe to
    // need no repair.
    EditSettings s;
    s.lookID = "K-Chrome";
    s.lookTarget = LookTarget::background;
    // A fraction in a field whose default is a whole number, so writing it as an integer would
    // lose the half and fail the round trip.
    s.strength = 72.5;
    s.exposure = -1.25;
    s.filmOn = true;
    s.format = FilmFormat::f45;
    s.stock = FilmStock::ortho80;
    // Values such as 0.05 and 0.55 have no exact binary form. They read back equal only if the
    // writer puts out enough digits to restore the same double.
    s.curve.master = {{0, 0.05}, {0.5, 0.55}, {1, 0.97}};
    s.gradeMidtones = {212.5, 18};
    s.mixer[4] = {-3, 12, 0.5};
    s.crop.ratio = CropRatio::fiveSeven;
    s.crop.rect = {{0.1, 0.05}, {0.8, 0.9}};
    s.crop.quarterTurns = 3;
    s.brush.strokes.push_back({{{0.2, 0.2}, {0.25, 0.3}}, 0.04, true});
    RetouchSpot spot;
    spot.x = 0.31;
    s.spots.push_back(spot);
    RemoveRegion removal;
    removal.strokes.push_back({{{0.6, 0.6}}, 0.01, false});
    s.removals.push_back(removal);
    // With lookID above, this fills both texts that are left out when unset, so the recipe writes
    // all 106 members. The key count in the sorting test depends on that.
    s.cameraMatch = "Studio body";
    s.portrait.smoothing = 35;
    s.negative.enabled = true;
    s.negative.base = {0.9, 0.6, 0.4};
    s.colour.pins.push_back(ColorPin::at({0.6, 0.1, 40}));
    s.colour.skinEven = 20;
    MaskLayer layer;
    // A character outside ASCII, so the round trip also covers how text is encoded.
    layer.name = "Sky \u2601";
    layer.parts.push_back(MaskPart(MaskPart::Kind::sky));
    layer.adjust.exposure = 0.3;
    s.masks.push_back(layer);
    s.trimEnd = 12.04;
    // Negative zero equals positive zero under ==, so losing the sign would pass the equality
    // check. The round trip test looks at the sign bit separately.
    s.caRed = -0.0;
    return s;
}

std::optional<EditSettings> decodeText(const std::string& text) { return EditSettings::decode(text); }

}  // namespace

TEST(EditSettingsRecord, FreshRecipeIsTheDefaults) {
    EXPECT_EQ(EditSettings(), EditSettings::defaults());
    // Compares addresses, not values: defaults() must hand out a reference to one object rather
    // than build a new one per call.
    EXPECT_EQ(&EditSettings::defaults(), &EditSettings::defaults());
    EXPECT_EQ(EditSettings::fieldCount, 106u);
    EXPECT_EQ(EditSettings::fieldNames().front(), "lookID");
    EXPECT_EQ(EditSettings::fieldNames().back(), "masks");
    // The loops over kFields cover only the fields that have a row. Without this count a field
    // added to the record but not to the table would go untested.
    EXPECT_EQ(std::size(kFields), 106u);
}

TEST(EditSettingsRecord, EveryFieldHasItsListedDefault) {
    const auto names = EditSettings::fieldNames();
    const json fresh = defaultsJson();
    for (std::size_t i = 0; i < std::size(kFields); ++i) {
        const auto& f = kFields[i];
        // Stops at the first mismatch, because after one missing or misplaced row the later names
        // would be shifted as well and report the same slip again.
        ASSERT_EQ(names[i], f.name) << "field " << i + 1 << " out of order";
        // The three rows skipped here are covered below: lookID and cameraMatch must be absent
        // from the JSON, and colour must equal a newly made ColorEdit.
        if (!f.fresh) continue;
        ASSERT_TRUE(fresh.contains(f.name)) << f.name;
        EXPECT_EQ(fresh[f.name], json::parse(f.fresh)) << f.name;
    }
    EXPECT_FALSE(fresh.contains("lookID"));
    EXPECT_FALSE(fresh.contains("cameraMatch"));
    EXPECT_TRUE(EditSettings().colour == ColorEdit{});
    EXPECT_TRUE(EditSettings().masks.empty());
}

TEST(EditSettingsRecord, EqualityCoversEveryField) {
    const json fresh = defaultsJson();
    for (const auto& f : kFields) {
        if (!f.other) continue;
        json changed = fresh;
        // Changes one member of a complete default object, so any inequality must come from that
        // field. For strength the object differs only in 80 instead of 100. Starting from an empty
        // object would not do, since a missing filmOn decodes as true and would make each recipe
        // differ anyway.
        changed[f.name] = json::parse(f.other);
        auto other = decodeJson<EditSettings>(changed);
        EXPECT_FALSE(other == EditSettings()) << "a change of " << f.name << " went unnoticed";
        // Guards against an equality that simply answers false, which would satisfy the check
        // above.
        EXPECT_TRUE(other == other) << f.name;
    }
    auto withLayer = EditSettings();
    // Masks has no second value in the table, so a single default layer stands in: a list of one
    // must differ from an empty list.
    withLayer.masks.emplace_back();
    EXPECT_FALSE(withLayer == EditSettings());
    auto withPin = EditSettings();
    // Colour is nested, so one number inside it is enough to show that the comparison reaches its
    // members.
    withPin.colour.skinHue = 40;
    EXPECT_FALSE(withPin == EditSettings());
}

TEST(EditSettingsRecord, NaNInAnyNumberMakesTheRecipeUnequalToItself) {
    // One round per field position, each with a fresh recipe, so a NaN from an earlier round
    // cannot cause the inequality. Setting them all at once would hide a field that the comparison
    // leaves out.
    for (std::size_t i = 0; i < EditSettings::fieldCount; ++i) {
        EditSettings s;
        bool isNumber = false;
        std::size_t index = 0;
        EditSettings::visitFields(s, [&](std::string_view, auto& field) {
            // The visitor is compiled for each field type, and assigning a double to a list or a
            // struct would not compile. The exact type test also keeps bool fields out, where NaN
            // would convert to true without complaint.
            if constexpr (std::is_same_v<std::decay_t<decltype(field)>, double>) {
                if (index == i) {
                    field = kNaN;
                    isNumber = true;
                }
            }
            // Counts every visited field, not only the doubles, so that the index stays in step
            // with fieldNames() in the failure message.
            ++index;
        });
        // The field at this position is not a plain double, so nothing was set and the recipe
        // would rightly equal itself.
        if (!isNumber) continue;
        EXPECT_FALSE(s == s) << EditSettings::fieldNames()[i];
    }
    EditSettings nested;
    // The visitor above reaches only top-level doubles. This puts a NaN inside a point of a curve;
    // index 1 exists because a default channel is the line through (0,0) and (1,1).
    nested.curve.red[1].y = kNaN;
    EXPECT_FALSE(nested == nested);
}

TEST(EditSettingsRecord, OrderOfMasksAndCopiesMatter) {
    EditSettings a;
    MaskLayer first, second;
    first.name = "One";
    second.name = "Two";
    a.masks = {first, second};
    EditSettings b = a;
    // Both recipes hold the same two layers and differ only in their order, so a comparison that
    // ignored order would call them equal.
    std::swap(b.masks[0], b.masks[1]);
    EXPECT_FALSE(a == b);

    // Copies must own their nested lists. If the layers or the mixer were shared, the edits to the
    // copy would show up in the source recipe.
    EditSettings copy = a;
    copy.masks[0].parts.push_back(MaskPart(MaskPart::Kind::brush));
    copy.mixer[0].hue = 9;
    EXPECT_TRUE(a.masks[0].parts.empty());
    EXPECT_EQ(a.mixer[0].hue, 0);
}

TEST(EditSettingsJson, WrittenRecipesReadBackUnchanged) {
    for (bool pretty : {false, true}) {
        for (const auto& recipe : {EditSettings(), busyRecipe()}) {
            auto text = recipe.json(pretty);
            auto back = EditSettings::decode(text);
            // Stops here when decoding gives nothing, because the next line dereferences the
            // result.
            ASSERT_TRUE(back) << text;
            EXPECT_TRUE(*back == recipe) << (pretty ? "pretty" : "compact");
        }
    }
    // Compares the sign bit, since -0.0 == 0.0 holds and the equality above cannot tell the two
    // apart.
    EXPECT_TRUE(std::signbit(EditSettings::decode(busyRecipe().json(false))->caRed));
}

TEST(EditSettingsJson, MembersSortedAndAbsentTextsLeftOut) {
    auto compact = EditSettings().json(false);
    // A fresh recipe has no spaces in its own texts, so any space found would come from the
    // layout. With busyRecipe() the name "Studio body" would break this check.
    EXPECT_EQ(compact.find(' '), std::string::npos);
    EXPECT_EQ(compact.find('\n'), std::string::npos);
    EXPECT_EQ(compact.find("\"lookID\""), std::string::npos);
    EXPECT_EQ(compact.find("null"), std::string::npos);
    // The written text's top-level keys in the order they appear.
    std::vector<std::string> keys;
    // The parsed tree keeps its members sorted by itself and would hide the written order, so the
    // keys are caught as the parser meets them. Depth 1 picks the members of the outermost object,
    // and returning true keeps each value in the tree.
    json::parser_callback_t collect = [&keys](int depth, json::parse_event_t event, json& parsed) {
        if (depth == 1 && event == json::parse_event_t::key) keys.push_back(parsed.get<std::string>());
        return true;
    };
    auto tree = json::parse(busyRecipe().json(true), collect);
    EXPECT_TRUE(tree.is_object());
    // Holds only for a recipe with lookID and cameraMatch set, as the writer leaves those out when
    // they are empty.
    EXPECT_EQ(keys.size(), 106u);
    // Plain string order, in which capitals sort before small letters.
    EXPECT_TRUE(std::is_sorted(keys.begin(), keys.end()));
    EXPECT_NE(busyRecipe().json(true).find("\n  \""), std::string::npos);
}

TEST(EditSettingsDecode, MergesOverTheDefaults) {
    auto empty = decodeText("{}");
    ASSERT_TRUE(empty);
    EditSettings filmOn;
    filmOn.filmOn = true;
    EXPECT_TRUE(*empty == filmOn) << "an edit saved before the film switch opens with film on";

    // An explicit value wins over the rule for a missing switch, which makes this text decode to
    // exactly the defaults.
    auto switchedOff = decodeText(R"({"filmOn": false})");
    ASSERT_TRUE(switchedOff);
    EXPECT_TRUE(*switchedOff == EditSettings());

    auto grain = decodeText(R"({"grain": 31})");
    ASSERT_TRUE(grain);
    EXPECT_EQ(grain->grain, 31);
    // The missing film switch counts as on even when other film members are present.
    EXPECT_TRUE(grain->filmOn);

    auto curve = decodeText(R"({"curve": {"master": [[0, 0.1], [1, 0.9]]}, "crop": {"ratio": "square"}})");
    ASSERT_TRUE(curve);
    // A channel that is given replaces the default channel as a whole, while the channels left out
    // stay straight lines. Crop merges by member in the same way: only the ratio changes.
    EXPECT_EQ(curve->curve.master, (std::vector<Point>{{0, 0.1}, {1, 0.9}}));
    EXPECT_EQ(curve->curve.red, CurveSet::line());
    EXPECT_EQ(curve->crop.ratio, CropRatio::square);
    EXPECT_EQ(curve->crop.angle, 0);
    EXPECT_EQ(curve->crop.customW, 3);

    auto angleOnly = decodeText(R"({"crop": {"angle": 2.5}})");
    ASSERT_TRUE(angleOnly);
    CropSettings expectedCrop;
    expectedCrop.angle = 2.5;
    EXPECT_EQ(angleOnly->crop, expectedCrop);

    auto mixer = decodeText(R"({"mixer": [{"hue":1,"sat":2,"lum":3},{"hue":0,"sat":0,"lum":0},{"hue":0,"sat":0,"lum":0}]})");
    ASSERT_TRUE(mixer);
    // Lists are taken as they stand: three bands stay three and are not filled up to the default
    // eight. Code that indexes the mixer cannot assume eight entries after decoding.
    EXPECT_EQ(mixer->mixer.size(), 3u);

    // Null is allowed for a text that may be absent and reads as no value. A member with an
    // unknown name is skipped without failing the rest.
    auto noLook = decodeText(R"({"lookID": null, "cameraMatch": "Body", "unknown": {"deep": [1, 2]}})");
    ASSERT_TRUE(noLook);
    EXPECT_FALSE(noLook->lookID);
    EXPECT_EQ(noLook->cameraMatch, "Body");
}

TEST(EditSettingsDecode, DamagedInputReadsAsNothing) {
    // One bad value refuses the entire recipe rather than just its field. Besides broken JSON, the
    // list covers names that differ only in case ("Square") or use the code's own spelling ("f45"
    // for the stored "4x5"), a mixer band without lum, a point with three numbers, a turn count
    // that is fractional or too large, 1e999, which overflows a double, and text that is not
    // UTF-8. Null fails for filmOn although it is accepted for lookID.
    const char* damaged[] = {
        "",
        "not json",
        "{\"grain\": 31",
        "[]",
        "\"text\"",
        "42",
        "true",
        "null",
        R"({"exposure": "1"})",
        R"({"filmOn": null})",
        R"({"crop": []})",
        R"({"crop": {"ratio": "Square"}})",
        R"({"format": "f45"})",
        R"({"mixer": [{"hue": 0, "sat": 0}]})",
        R"({"curve": {"master": [[0, 0, 1]]}})",
        R"({"negative": []})",
        R"({"spots": [3]})",
        R"({"masks": {"a": 1}})",
        R"({"crop": {"quarterTurns": 1.5}})",
        R"({"crop": {"quarterTurns": 1e300}})",
        R"({"exposure": 1e999})",
        R"({"lookID": 7})",
        "{\"lookID\": \"\xff\xfe\"}",
    };
    for (const char* text : damaged) EXPECT_FALSE(decodeText(text)) << text;
    // A film-base list of another length is padded with the default channels, and one that
    // is no list of numbers takes the default: neither is damage.
    auto shortBase = EditSettings::decode(R"({"negative": {"base": [0.8, 0.5]}})");
    ASSERT_TRUE(shortBase);
    // The two given channels are kept and the third comes from the default 1.
    EXPECT_EQ(shortBase->negative.base, (std::array<double, 3>{0.8, 0.5, 1}));
    auto oddBase = EditSettings::decode(R"({"negative": {"enabled": true, "base": [1, "1", 1]}})");
    ASSERT_TRUE(oddBase);
    EXPECT_TRUE(oddBase->negative.enabled);
    // A single element of the wrong type discards the whole list, even though the first 1 is
    // valid. The neighbouring enabled flag is still taken from the input.
    EXPECT_EQ(oddBase->negative.base, NegativeSettings{}.base);
    // Deep nesting anywhere in the input is read without running out of stack, as damage:
    // nothing nested deeper than any recipe is taken in, where a later walk of it (a save, a
    // copy into a preset) would overflow the stack.
    std::string deep = "{\"unknown\": " + std::string(200000, '[') + std::string(200000, ']') + "}";
    // The brackets are balanced and the member is unknown, so only the depth can be the reason for
    // refusing this.
    EXPECT_FALSE(decodeText(deep));
    // A hundred levels under an unknown member must still pass, so the depth limit has to lie
    // above that.
    std::string fine = "{\"unknown\": " + std::string(100, '[') + std::string(100, ']') + "}";
    EXPECT_TRUE(decodeText(fine));
    // The same depth under a known field, whose reader would otherwise descend into the value.
    std::string deepKnown = "{\"mixer\": " + std::string(200000, '[') + std::string(200000, ']') + "}";
    EXPECT_FALSE(decodeText(deepKnown));
}

// A number beyond its slider's range, as a damaged or hand-edited file may hold, is held at
// the nearer end of the range; numbers within it, and numbers without a slider, are kept.
TEST(EditSettingsDecode, NumbersBeyondTheirSliderRangeAreHeldAtItsEnds) {
    struct Case {
        const char* json;
        // A pointer to member lets each row name the field it reads, so one loop can check them
        // all.
        double EditSettings::*field;
        double want;
    } cases[] = {
        {R"({"exposure": 1e308})", &EditSettings::exposure, 4},
        {R"({"exposure": -9})", &EditSettings::exposure, -4},
        {R"({"exposure": 1.25})", &EditSettings::exposure, 1.25},
        {R"({"strength": 400})", &EditSettings::strength, 150},
        {R"({"grain": -1e300})", &EditSettings::grain, 0},
        {R"({"halation": 101})", &EditSettings::halation, 100},
        {R"({"caRed": 1e9})", &EditSettings::caRed, 40},
        {R"({"gradeBlending": -0.5})", &EditSettings::gradeBlending, 0},
        {R"({"saturation": -100})", &EditSettings::saturation, -100},
        {R"({"subjectLight": 250})", &EditSettings::subjectLight, 250},  // no slider, no range
    };
    // Decoding succeeds in each of these cases, so an out-of-range number is no damage: exposure
    // -9 becomes -4 and strength 400 becomes 150. The value -100 for saturation is within the
    // range and stays.
    for (const Case& c : cases) {
        const auto decoded = EditSettings::decode(c.json);
        ASSERT_TRUE(decoded) << c.json;
        EXPECT_EQ((*decoded).*c.field, c.want) << c.json;
    }
    // Every number with a slider, each far out on both sides at once.
    for (const FieldSlider& slider : fieldSliders())
        for (const double far : {-1e300, 1e300}) {
            // std::to_string writes a double in fixed notation, so 1e300 becomes a number of 301
            // digits before the point. That is valid JSON and still fits a double, unlike 1e999
            // above.
            const std::string text = "{\"" + std::string(slider.name) + "\": " + std::to_string(far) + "}";
            const auto decoded = EditSettings::decode(text);
            ASSERT_TRUE(decoded) << text;
            // The expected ends come from the slider table itself, so this shows that decoding
            // follows the table, while the cases above pin some of its actual limits.
            EXPECT_EQ((*decoded).*slider.field, far < 0 ? slider.lower : slider.upper) << text;
        }
}

TEST(EditSettingsRepair, NonFiniteNumbersTakeTheDefaultsAtTheSamePlace) {
    EditSettings s;
    s.exposure = kNaN;
    s.strength = kInf;
    s.gradeBlending = -kInf;
    s.curve.master[1].y = kNaN;
    // The default curve has two points, so this third one, at index 2, has no counterpart to take
    // a value from.
    s.curve.master.push_back({kNaN, 0.5});
    MaskLayer layer;
    layer.opacity = kNaN;
    // The default recipe has no masks, so nothing inside this layer has a counterpart either.
    s.masks.push_back(layer);
    s.lookID = std::string("\x01not a number");  // a look named like a marker stays a name

    auto written = json::parse(s.json(false));
    EXPECT_EQ(written["exposure"], 0);
    EXPECT_EQ(written["strength"], 100);
    EXPECT_EQ(written["gradeBlending"], 50);
    // The second default point is (1,1), so the lost y becomes 1 again. Zero would have turned the
    // line into a drop at the right end.
    EXPECT_EQ(written["curve"]["master"][1][1], 1);
    // Without a default at the same place the number becomes 0. The same rule gives the layer an
    // opacity of 0, whatever a new layer would start with.
    EXPECT_EQ(written["curve"]["master"][2][0], 0);
    EXPECT_EQ(written["masks"][0]["opacity"], 0);
    EXPECT_EQ(written["lookID"], "\x01not a number");
    // The JSON library writes a NaN or an infinity as null, so finding none shows that the numbers
    // were replaced before the text was made.
    EXPECT_EQ(s.json(true).find("null"), std::string::npos);

    auto repaired = s.repairedIfNeeded();
    ASSERT_TRUE(repaired);
    // Starts as a copy of the broken recipe, and each non-finite number is then overwritten by
    // hand. One left in place could make the comparison fail, because NaN never equals NaN.
    EditSettings expected = s;
    expected.exposure = 0;
    expected.strength = 100;
    expected.gradeBlending = 50;
    expected.curve.master[1].y = 1;
    expected.curve.master[2].x = 0;
    expected.masks[0].opacity = 0;
    EXPECT_TRUE(*repaired == expected);
    // Gives no value when nothing had to change, so a caller can tell a repaired recipe from one
    // that was already fine.
    EXPECT_FALSE(busyRecipe().repairedIfNeeded());
}
