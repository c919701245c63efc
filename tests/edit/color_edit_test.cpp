/*
 * Checks the colour edit as a value and as JSON: when it counts as neutral, where a pin or a
 * harmony scheme sends a hue, and how stored text is read and written. Two reading policies meet
 * here. A whole edit is tolerant, so an unreadable member falls back to its default and leaves the
 * other members alone, whereas a pin, curve set, harmony, hue shift or look layer decoded by
 * itself throws on a wrong value. Stored edits depend on the exact key names, enumeration strings
 * and defaults pinned below, so changing one of those changes how existing data reads.
 */
#include "edit/color_edit.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "platform/json_read.h"

using namespace k58;
using nlohmann::json;

namespace {

// A 12° hue shift is the one difference from a default pin. The same pin serves enabled and
// disabled, so the neutrality tests differ in that flag alone.
ColorPin movedPin() {
    ColorPin pin;
    pin.dH = 12;
    return pin;
}

// The text must be valid JSON: a syntax error would throw the JSON library's own parse exception,
// not the JsonDecodeError that the failure tests expect.
ColorEdit readEdit(const char* text) { return decodeJson<ColorEdit>(json::parse(text)); }
ColorPin readPin(const char* text) { return decodeJson<ColorPin>(json::parse(text)); }

}  // namespace

// ---- Neutrality ----------------------------------------------------------------------

TEST(ColorEdit, DefaultAndInertEditsAreNeutral) {
    EXPECT_TRUE(ColorEdit{}.isNeutral());

    ColorEdit disabled;
    disabled.pins.push_back(movedPin());
    disabled.pins.back().enabled = false;
    EXPECT_TRUE(disabled.isNeutral()) << "a disabled pin changes nothing";

    // Each field that sets how far a pin reaches is changed here while its shifts, contrast and
    // gather stay at their defaults. Reach without a move has nothing to apply.
    ColorEdit reachOnly;
    ColorPin pin;
    pin.range = PinRange::tone;
    pin.hueWidth = 40;
    pin.chromaWidth = 0.1;
    pin.lightWidth = 0.5;
    pin.softness = 10;
    reachOnly.pins.push_back(pin);
    EXPECT_TRUE(reachOnly.isNeutral()) << "widths, range and softness alone move nothing";

    // These settings only shape other changes. Skin hue 70 has no effect while skinEven is 0, and
    // curve values of 5e-7 fall under the flatness tolerance.
    ColorEdit settingsOnly;
    settingsOnly.smoothing = 40;
    settingsOnly.keepNeutrals = false;
    settingsOnly.skinHue = 70;
    settingsOnly.curves.hueSat = {{0.2, 5e-7}, {0.6, -5e-7}};
    EXPECT_TRUE(settingsOnly.isNeutral());
}

TEST(ColorEdit, EachRealChangeMakesItNotNeutral) {
    struct Case {
        const char* what;
        // A plain function pointer is enough because the lambdas in the table capture nothing; a
        // capturing one would not convert.
        void (*change)(ColorEdit&);
    };
    const Case cases[] = {
        {"an enabled moved pin", [](ColorEdit& e) { e.pins.push_back(movedPin()); }},
        {"a pin with only gather", [](ColorEdit& e) { e.pins.emplace_back().gather = 20; }},
        {"a pin with only contrast", [](ColorEdit& e) { e.pins.emplace_back().contrast = -10; }},
        {"a bent hue curve", [](ColorEdit& e) { e.curves.lumSat = {{0.5, 0.2}}; }},
        {"skin evening", [](ColorEdit& e) { e.skinEven = 1; }},
        {"a look layer at 30", [](ColorEdit& e) { e.layers.push_back({Uuid::random(), "warm", 30}); }},
        {"an active harmony",
         [](ColorEdit& e) { e.harmony = {HarmonyScheme::triadic, 55, 60, true, {{40, 10, 30}}}; }},
    };
    // Each case starts from a fresh default edit, so the one change made to it must break
    // neutrality by itself.
    for (const auto& c : cases) {
        ColorEdit edit;
        c.change(edit);
        EXPECT_FALSE(edit.isNeutral()) << c.what;
    }
}

TEST(ColorEdit, LookLayerAtZeroIsNeutral) {
    ColorEdit edit;
    // The layer is still in the list, so neutrality has to look at the amounts and not just at
    // whether the list is empty.
    edit.layers.push_back({Uuid::random(), "warm", 0});
    EXPECT_TRUE(edit.isNeutral());
}

TEST(Harmony, ActiveOnlyWithSchemeAmountAndARealShift) {
    struct Case {
        HarmonyScheme scheme;
        double amount;
        std::vector<HueShift> shifts;
        bool active;
    };
    // Each inactive row lacks one condition: a non-zero shift, an amount, any shifts at all, or a
    // scheme. In the fifth row a single shift of −3 beside a zero one is enough, so the sign
    // doesn't matter and not every shift has to be real.
    const Case cases[] = {
        {HarmonyScheme::triadic, 60, {{40, 0, 30}, {200, 0, 25}}, false},
        {HarmonyScheme::triadic, 0, {{40, 12, 30}}, false},
        {HarmonyScheme::triadic, 60, {}, false},
        {HarmonyScheme::none, 60, {{40, 12, 30}}, false},
        {HarmonyScheme::triadic, 60, {{40, 0, 30}, {200, -3, 25}}, true},
        {HarmonyScheme::split, 1, {{10, 70, 18}}, true},
    };
    for (const auto& c : cases) {
        Harmony h{c.scheme, 55, c.amount, true, c.shifts};
        EXPECT_EQ(h.isActive(), c.active) << rawValue(c.scheme) << " amount " << c.amount;
    }
}

TEST(HueCurves, FlatnessUsesATinyTolerance) {
    EXPECT_TRUE(HueCurves::isFlat({}));
    // Only the second number of a point, its offset, counts: 0.9 as a position doesn't bend the
    // curve. The tolerance is strict, so 9e-7 is flat and 1e-6 already is not.
    EXPECT_TRUE(HueCurves::isFlat({{0.1, 9e-7}, {0.9, -9e-7}}));
    EXPECT_FALSE(HueCurves::isFlat({{0.1, 0}, {0.9, 1e-6}}));
    HueCurves curves;
    EXPECT_TRUE(curves.isNeutral());
    // Indexing by kind gives access to the named member itself, not a copy: the point written here
    // shows up in satSat two lines down, and hueHue stays empty.
    curves[HueCurveKind::satSat] = {{0.5, -0.3}};
    EXPECT_FALSE(curves.isNeutral());
    EXPECT_EQ(curves.satSat.size(), 1u);
    EXPECT_TRUE(curves[HueCurveKind::hueHue].empty());
}

// ---- Pins ----------------------------------------------------------------------------

TEST(ColorPin, TargetClampsLightnessFloorsChromaAndWrapsHue) {
    // Each component leaves its range once: 0.95 + 0.1 = 1.05 is cut to 1, 0.1 − 0.2 = −0.1 is
    // raised to 0, and 350 + 20 = 370 wraps to 10.
    ColorPin pin = ColorPin::at({0.95, 0.1, 350});
    pin.dL = 0.1;
    pin.dC = -0.2;
    pin.dH = 20;
    auto t = pin.target();
    EXPECT_DOUBLE_EQ(t[0], 1.0);
    EXPECT_DOUBLE_EQ(t[1], 0.0);
    EXPECT_NEAR(t[2], 10.0, 1e-9);

    // The pin's own colour is unchanged by the first call, so these shifts start again from 0.95,
    // 0.1 and 350: −1.05 is raised to 0, chroma becomes 0.15, and 350 − 370 = −20 wraps to 340.
    pin.dL = -2;
    pin.dC = 0.05;
    pin.dH = -370;
    t = pin.target();
    EXPECT_DOUBLE_EQ(t[0], 0.0);
    EXPECT_NEAR(t[1], 0.15, 1e-12);
    EXPECT_NEAR(t[2], 340.0, 1e-9);
}

TEST(ColorPin, NewPinReachIsNarrowerOnNearGreys) {
    ColorPin colourful = ColorPin::at({0.6, 0.12, 40}, Point{0.3, 0.4});
    EXPECT_EQ(colourful.chromaWidth, 0.07);
    EXPECT_EQ(colourful.lightWidth, 0.28);
    EXPECT_EQ(colourful.hueWidth, 28);
    EXPECT_EQ(colourful.spot, (Point{0.3, 0.4}));
    EXPECT_FALSE(colourful.isMoved());

    // At chroma 0.02 the reach shrinks from 0.07 to 0.05 in chroma and from 0.28 to 0.2 in
    // lightness. The exact cut-over chroma is not pinned here, only that it lies between 0.02 and
    // 0.12.
    ColorPin grey = ColorPin::at({0.6, 0.02, 40});
    EXPECT_EQ(grey.chromaWidth, 0.05);
    EXPECT_EQ(grey.lightWidth, 0.2);
    EXPECT_FALSE(grey.spot);
    // Each new pin gets its own id, so two pins can be told apart even when their colours agree.
    EXPECT_NE(grey.id, colourful.id);
}

// ---- Enumerations --------------------------------------------------------------------

TEST(ColourEnumerations, RawValuesRoundTripAndUnknownsGiveNone) {
    for (auto r : allCases<PinRange>()) EXPECT_EQ(fromRawValue<PinRange>(rawValue(r)), r);
    for (auto t : allCases<PinTool>()) EXPECT_EQ(fromRawValue<PinTool>(rawValue(t)), t);
    for (auto s : allCases<HarmonyScheme>()) EXPECT_EQ(fromRawValue<HarmonyScheme>(rawValue(s)), s);
    // Curve kinds have integer raw values, unlike the string-valued enumerations above, and are
    // looked up through a function of their own.
    for (auto k : allCases<HueCurveKind>()) EXPECT_EQ(hueCurveKindFromRaw(rawValue(k)), k);

    // Joining the raw values in one string pins their spelling, their order and their number
    // together. Range and scheme strings are stored in the JSON, so a renamed one would no longer
    // read.
    std::string ranges, schemes;
    for (auto r : allCases<PinRange>()) ranges += std::string(rawValue(r)) + " ";
    for (auto s : allCases<HarmonyScheme>()) schemes += std::string(rawValue(s)) + " ";
    EXPECT_EQ(ranges, "colour hue tone all ");
    EXPECT_EQ(schemes, "none complementary analogous triadic split ");
    EXPECT_EQ(rawValue(HueCurveKind::hueHue), 0);
    EXPECT_EQ(rawValue(HueCurveKind::satSat), 4);
    // Lookup is case-sensitive: "Colour" is not "colour". For curve kinds, 5 and −1 are the first
    // values outside 0 to 4.
    EXPECT_FALSE(fromRawValue<PinRange>("Colour"));
    EXPECT_FALSE(fromRawValue<PinTool>("rotate"));
    EXPECT_FALSE(fromRawValue<HarmonyScheme>("Triadic"));
    EXPECT_FALSE(hueCurveKindFromRaw(5));
    EXPECT_FALSE(hueCurveKindFromRaw(-1));
}

TEST(ColourEnumerations, ToolKeysAndTitles) {
    // One letter per tool, in declaration order, so a changed, doubled or reordered shortcut shows
    // up as a different string.
    std::string keys;
    for (auto t : allCases<PinTool>()) keys += key(t);
    EXPECT_EQ(keys, "mltca");
    EXPECT_EQ(title(PinTool::gather), "Gather");
    EXPECT_EQ(symbol(PinTool::contrast), "circle.lefthalf.filled");
    EXPECT_EQ(title(PinRange::all), "All");
    EXPECT_EQ(title(HueCurveKind::lumSat), "Lightness vs saturation");
}

TEST(HarmonyScheme, TargetsWrapIntoTheCircle) {
    struct Case {
        HarmonyScheme scheme;
        double key;
        std::vector<double> hues;
    };
    // Hues are the key plus fixed steps, wrapped into 0 to 360. Complementary adds 180 (270 gives
    // 450, so 90), triadic adds 120 and 240, and split adds 150 and 210. Analogous goes 32 either
    // way with the key in the middle: 10 gives −22, so 338. In the last row the key is itself out
    // of range and comes back as 340.
    const Case cases[] = {
        {HarmonyScheme::none, 55, {}},
        {HarmonyScheme::complementary, 270, {270, 90}},
        {HarmonyScheme::analogous, 350, {318, 350, 22}},
        {HarmonyScheme::analogous, 10, {338, 10, 42}},
        {HarmonyScheme::triadic, 300, {300, 60, 180}},
        {HarmonyScheme::split, 55, {55, 205, 265}},
        {HarmonyScheme::complementary, -20, {340, 160}},
    };
    for (const auto& c : cases) {
        auto hues = targets(c.scheme, c.key);
        // The sizes must agree before the loop indexes both lists, hence an assertion that stops
        // the test.
        ASSERT_EQ(hues.size(), c.hues.size()) << rawValue(c.scheme);
        for (size_t i = 0; i < hues.size(); ++i) EXPECT_NEAR(hues[i], c.hues[i], 1e-9) << rawValue(c.scheme) << i;
    }
}

// ---- JSON: tolerant colour edit ------------------------------------------------------

TEST(ColorEditJson, EmptyObjectGivesTheDefaults) {
    EXPECT_EQ(readEdit("{}"), ColorEdit{});
    ColorEdit e = readEdit("{}");
    EXPECT_EQ(e.harmony.keyHue, 55);
    EXPECT_EQ(e.harmony.amount, 60);
    EXPECT_TRUE(e.harmony.protectSkin);
    EXPECT_EQ(e.skinHue, 58);
    EXPECT_EQ(e.skinChroma, 0.075);
    EXPECT_TRUE(e.keepNeutrals);
}

TEST(ColorEditJson, NotAnObjectFails) {
    // Tolerance covers the members of an edit, not the edit as a whole: anything but an object
    // throws, and null is not taken as a default edit.
    for (const char* text : {"[]", "null", "3", "\"colour\""})
        EXPECT_THROW(readEdit(text), jsonread::JsonDecodeError) << text;
}

TEST(ColorEditJson, PinWithFewKeysTakesTheDefaults) {
    ColorEdit e = readEdit(R"({"pins": [{"h": 30, "dH": 10}]})");
    ASSERT_EQ(e.pins.size(), 1u);
    const ColorPin& p = e.pins[0];
    EXPECT_EQ(p.l, 0.5);
    EXPECT_EQ(p.c, 0);
    EXPECT_EQ(p.h, 30);
    EXPECT_EQ(p.dH, 10);
    EXPECT_EQ(p.hueWidth, 28);
    EXPECT_EQ(p.chromaWidth, 0.07);
    EXPECT_EQ(p.lightWidth, 0.28);
    EXPECT_EQ(p.softness, 60);
    EXPECT_EQ(p.range, PinRange::colour);
    EXPECT_TRUE(p.enabled);
    EXPECT_EQ(p.name, "");
    EXPECT_FALSE(p.spot);
    // The same text is read twice on purpose. Ids are made while reading, so code that needs to
    // find a pin again must store its id.
    EXPECT_NE(readEdit(R"({"pins": [{"h": 30}]})").pins[0].id, readEdit(R"({"pins": [{"h": 30}]})").pins[0].id)
        << "a pin without an id gets a new one on each read";
}

TEST(ColorEditJson, OneUnreadableValueFallsBackWithoutDisturbingTheRest) {
    struct Case {
        const char* what;
        const char* text;
        bool (*check)(const ColorEdit&);
    };
    // The unit that falls back is a whole top-level member. One bad pin empties the list, since
    // skipping just that pin is not what happens, and a harmony with a missing key loses its valid
    // scheme too. Where a row sets a second member, the check also confirms that this one
    // survived.
    const Case cases[] = {
        {"a bad second pin drops every pin",
         R"({"pins": [{"h": 30}, {"l": "light"}], "skinEven": 20})",
         [](const ColorEdit& e) { return e.pins.empty() && e.skinEven == 20; }},
        {"a pin range in capitals drops every pin",
         R"({"pins": [{"h": 1}, {"h": 2}, {"range": "Colour"}], "smoothing": 5})",
         [](const ColorEdit& e) { return e.pins.empty() && e.smoothing == 5; }},
        {"a harmony lacking keys is the default harmony",
         R"({"harmony": {"scheme": "triadic"}, "skinHue": 60})",
         [](const ColorEdit& e) { return e.harmony == Harmony{} && e.skinHue == 60; }},
        {"a harmony without shifts is the default harmony",
         R"({"harmony": {"scheme": "triadic", "keyHue": 10, "amount": 30, "protectSkin": false}})",
         [](const ColorEdit& e) { return e.harmony == Harmony{}; }},
        {"curves lacking keys are five empty curves",
         R"({"curves": {"hueHue": [[0.1, 0.2]]}, "skinChroma": 0.1})",
         [](const ColorEdit& e) { return e.curves == HueCurves{} && e.skinChroma == 0.1; }},
        {"a look layer without amount drops every layer",
         R"({"layers": [{"id": "E621E1F8-C36C-495A-93FC-0C247A3E6E5F", "lookID": "a", "amount": 40},
                        {"id": "E621E1F8-C36C-495A-93FC-0C247A3E6E5A", "lookID": "b"}]})",
         [](const ColorEdit& e) { return e.layers.empty(); }},
        {"skin hue as text reads as 58", R"({"skinHue": "warm", "skinEven": 30, "keepNeutrals": false})",
         [](const ColorEdit& e) { return e.skinHue == 58 && e.skinEven == 30 && !e.keepNeutrals; }},
        {"keepNeutrals null reads as true", R"({"keepNeutrals": null})",
         [](const ColorEdit& e) { return e.keepNeutrals; }},
        {"keepNeutrals as text reads as true", R"({"keepNeutrals": "no"})",
         [](const ColorEdit& e) { return e.keepNeutrals; }},
        {"pins not a list is no pins", R"({"pins": {"h": 3}})", [](const ColorEdit& e) { return e.pins.empty(); }},
        {"unknown keys are ignored", R"({"mood": 3, "skinEven": 4})",
         [](const ColorEdit& e) { return e.skinEven == 4; }},
    };
    for (const auto& c : cases) EXPECT_TRUE(c.check(readEdit(c.text))) << c.what;
}

TEST(ColorEditJson, WholeEditRoundTrips) {
    ColorEdit e;
    // The two pins cover both forms: one with a spot, a name and another range, one disabled
    // without a spot. Most other members get values away from their defaults, so a member lost in
    // writing or reading breaks the equality at the end.
    e.pins.push_back(ColorPin::at({0.7, 0.1, 200}, Point{0.25, 0.75}));
    e.pins.back().dC = 0.02;
    e.pins.back().name = "sky";
    e.pins.back().range = PinRange::hue;
    e.pins.push_back(ColorPin::at({0.3, 0.01, 0}));
    e.pins.back().enabled = false;
    // The points are out of order on purpose: 0.9 comes before 0.1, so a reader or writer that
    // sorted them would fail the comparison.
    e.curves.hueHue = {{0.9, 0.1}, {0.1, -0.2}};
    e.curves.satSat = {{0.5, 0.3}};
    e.harmony = {HarmonyScheme::split, 300, 45, false, {{30, -12.5, 22}, {210, 8, 40}}};
    e.layers.push_back({Uuid::random(), "teal-orange", 30});
    e.smoothing = 12;
    e.keepNeutrals = false;
    e.skinEven = 25;
    e.skinHue = 61;
    e.skinChroma = 0.08;

    json j = toJson(e);
    // Nine members: pins, curves, harmony, layers, smoothing, keepNeutrals, and the three skin
    // values. A new stored member has to raise this count.
    EXPECT_EQ(j.size(), 9u);
    EXPECT_EQ(j["harmony"]["scheme"], "split");
    EXPECT_EQ(j["pins"][0]["range"], "hue");
    EXPECT_EQ(j["pins"][0]["spot"], json::parse("[0.25, 0.75]"));
    EXPECT_EQ(j["layers"][0]["id"], e.layers[0].id.text());
    // Going through dump and parse tests the text form as well, so the doubles must survive being
    // printed.
    EXPECT_EQ(decodeJson<ColorEdit>(json::parse(j.dump())), e);
}

// ---- JSON: pins ----------------------------------------------------------------------

TEST(ColorPinJson, WrittenWithoutSpotHasEveryOtherKeyAndReadsBackEqual) {
    ColorPin p = readPin(R"({"l": 0.4, "c": 0.1, "h": 120})");
    EXPECT_EQ(p.gather, 0);
    json j = toJson(p);
    // The count and the key list work together: sixteen keys with these sixteen present leaves no
    // room for an extra one. An absent spot is left out of the object, not written as null.
    EXPECT_EQ(j.size(), 16u);
    EXPECT_FALSE(j.contains("spot"));
    for (const char* k : {"id", "l", "c", "h", "dL", "dC", "dH", "contrast", "range", "hueWidth", "chromaWidth",
                          "lightWidth", "softness", "gather", "enabled", "name"})
        EXPECT_TRUE(j.contains(k)) << k;
    // The id takes part in the round trip too: it was made on the first read, then written, so the
    // second read finds it and makes no new one.
    EXPECT_EQ(decodeJson<ColorPin>(j), p);
}

TEST(ColorPinJson, SpotIsKeptAndNullMeansNone) {
    EXPECT_EQ(readPin(R"({"spot": [0.25, 0.75]})").spot, (Point{0.25, 0.75}));
    EXPECT_FALSE(readPin(R"({"spot": null})").spot);
}

TEST(ColorPinJson, IdsReadInEitherCaseAndIntegersReadAsNumbers) {
    ColorPin p = readPin(R"({"id": "e621e1f8-c36c-495a-93fc-0c247a3e6e5f", "hueWidth": 30})");
    // Ids are normalised to capitals on reading, so the text written back can differ in case from
    // the text read.
    EXPECT_EQ(p.id.text(), "E621E1F8-C36C-495A-93FC-0C247A3E6E5F");
    EXPECT_EQ(p.hueWidth, 30.0);
    EXPECT_EQ(toJson(p)["id"], "E621E1F8-C36C-495A-93FC-0C247A3E6E5F");
}

TEST(ColorPinJson, WrongValuesFailThePin) {
    // Here a present but wrong value throws, where a missing key would give the default. Types are
    // not converted: 1 is not a boolean and "0.5" is not a number. A spot must be a list of two
    // numbers, so an object with x and y fails as well.
    for (const char* text : {R"({"l": "0.5"})", R"({"enabled": 1})", R"({"name": 3})", R"({"range": "Hue"})",
                             R"({"id": "not-a-uuid"})", R"({"spot": [0.5]})", R"({"spot": [0.5, "x"]})",
                             R"({"spot": {"x": 1, "y": 2}})", "[]"})
        EXPECT_THROW(readPin(text), jsonread::JsonDecodeError) << text;
}

// ---- JSON: strict records ------------------------------------------------------------

TEST(StrictColourJson, FiveEmptyCurvesRoundTrip) {
    json j = json::parse(R"({"hueHue": [], "hueSat": [], "hueLum": [], "lumSat": [], "satSat": []})");
    HueCurves c = decodeJson<HueCurves>(j);
    EXPECT_EQ(c, HueCurves{});
    EXPECT_EQ(toJson(c), j);
}

TEST(StrictColourJson, MissingNullOrWrongValuesFail) {
    const json curves = json::parse(R"({"hueHue": [[0.1, 0.2]], "hueSat": [], "hueLum": [], "lumSat": [], "satSat": []})");
    const json harmony =
        json::parse(R"({"scheme": "triadic", "keyHue": 55, "amount": 60, "protectSkin": true,
                        "shifts": [{"hue": 30, "shift": 5, "width": 20}]})");
    const json layer = json::parse(R"({"id": "E621E1F8-C36C-495A-93FC-0C247A3E6E5F", "lookID": "a", "amount": 50})");
    // The three samples must decode as they stand. Otherwise the failures below could come from
    // the sample and not from the one change made to it.
    ASSERT_NO_THROW(decodeJson<HueCurves>(curves));
    ASSERT_NO_THROW(decodeJson<Harmony>(harmony));
    ASSERT_NO_THROW(decodeJson<LUTLayer>(layer));
    EXPECT_EQ(decodeJson<Harmony>(harmony).shifts, (std::vector<HueShift>{{30, 5, 20}}));

    struct Case {
        const char* what;
        json value;
        void (*read)(const json&);
    };
    // The results are cast to void because only the exception matters. The lambdas capture
    // nothing, so they fit the function pointer in Case.
    auto readCurves = [](const json& v) { (void)decodeJson<HueCurves>(v); };
    auto readHarmony = [](const json& v) { (void)decodeJson<Harmony>(v); };
    auto readLayer = [](const json& v) { (void)decodeJson<LUTLayer>(v); };
    auto readShift = [](const json& v) { (void)decodeJson<HueShift>(v); };
    // The record is taken by value, so each case alters its own copy and the samples stay intact
    // for the next one.
    auto without = [](json v, const char* key) { v.erase(key); return v; };
    auto with = [](json v, const char* key, json value) { v[key] = std::move(value); return v; };
    // Several of these faults also appear in the tolerant table for whole edits. There they end in
    // a default; decoded directly, the same records throw, so a caller that reads one by itself
    // has to handle the exception.
    const Case cases[] = {
        {"curves without satSat", without(curves, "satSat"), readCurves},
        {"curves with a null curve", with(curves, "hueLum", nullptr), readCurves},
        {"curves with a three-number point", with(curves, "hueSat", json::parse("[[1, 2, 3]]")), readCurves},
        {"curves with a text point", with(curves, "hueSat", json::parse(R"([["a", 2]])")), readCurves},
        {"harmony without shifts", without(harmony, "shifts"), readHarmony},
        {"harmony with a capitalised scheme", with(harmony, "scheme", "Triadic"), readHarmony},
        {"harmony with an unknown scheme", with(harmony, "scheme", "tetradic"), readHarmony},
        {"harmony with protectSkin as a number", with(harmony, "protectSkin", 1), readHarmony},
        {"harmony with a shift lacking width", with(harmony, "shifts", json::parse(R"([{"hue": 1, "shift": 2}])")),
         readHarmony},
        {"shift with a null hue", json::parse(R"({"hue": null, "shift": 2, "width": 20})"), readShift},
        {"layer without amount", without(layer, "amount"), readLayer},
        {"layer with a bad id", with(layer, "id", "E621E1F8"), readLayer},
        {"layer with a numeric look id", with(layer, "lookID", 4), readLayer},
    };
    for (const auto& c : cases) EXPECT_THROW(c.read(c.value), jsonread::JsonDecodeError) << c.what;
}

TEST(StrictColourJson, StoredTextsWriteBackByteForByte) {
    auto writesBack = [](const char* text, json (*roundTrip)(const json&)) {
        // The comparison is on text, so samples must be compact, with keys in alphabetical order
        // as the library's default object writes them (hueLum before hueSat). Numbers need their
        // decimal part: a double of 30 prints as 30.0, and a field turned into an integer would
        // print 30 and fail.
        EXPECT_EQ(roundTrip(json::parse(text)).dump(), text);
    };
    writesBack(R"({"hueHue":[[0.1,0.2]],"hueLum":[],"hueSat":[[0.0,0.5],[1.0,0.5]],"lumSat":[],"satSat":[]})",
               [](const json& j) { return toJson(decodeJson<HueCurves>(j)); });
    writesBack(R"({"hue":30.0,"shift":5.0,"width":20.0})", [](const json& j) { return toJson(decodeJson<HueShift>(j)); });
    writesBack(R"({"amount":60.0,"keyHue":55.0,"protectSkin":true,"scheme":"triadic","shifts":[{"hue":30.0,"shift":5.0,"width":20.0}]})",
               [](const json& j) { return toJson(decodeJson<Harmony>(j)); });
    writesBack(R"({"amount":50.0,"id":"E621E1F8-C36C-495A-93FC-0C247A3E6E5F","lookID":"a"})",
               [](const json& j) { return toJson(decodeJson<LUTLayer>(j)); });
}
