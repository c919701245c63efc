/*
 * Checks mask parts, mask layers and the adjustments a layer carries, from their defaults to their
 * JSON form and what is derived from them. Reading is tolerant inside an object: an unreadable
 * value falls back to its default, while a value that is not an object, or a part without a known
 * kind, throws. New parts and layers get fresh ids and equality compares ids, so tests copy an id
 * across before comparing two separately made objects. The last tests cover when adjustments count
 * as neutral, which of them pass into an EditSettings, and which auxiliary masks a layer asks for.
 */
#include "edit/mask_layer.h"

#include <gtest/gtest.h>

#include <cmath>

#include <nlohmann/json.hpp>

#include "edit/edit_settings.h"
#include "platform/json_read.h"

using namespace k58;
using nlohmann::json;
using Kind = MaskPart::Kind;
using Mode = MaskPart::Mode;

namespace mask_layer_test {
namespace {

// Malformed text would throw the JSON library's own parse error, so the tests that expect
// JsonDecodeError pass valid JSON of the wrong shape.
MaskLayer readLayer(const char* text) { return decodeJson<MaskLayer>(json::parse(text)); }
MaskPart readPart(const char* text) { return decodeJson<MaskPart>(json::parse(text)); }

// The layer keeps its defaults, among them being enabled, so what it reports depends on the one
// part given.
MaskLayer layerWith(MaskPart part) {
    MaskLayer layer;
    layer.parts.push_back(std::move(part));
    return layer;
}

}  // namespace

// ---- Kinds and defaults --------------------------------------------------------------

TEST(MaskPart, NewPartFeatherDependsOnlyOnKind) {
    // Any kind would do as the reference, because the loop overwrites the three members that may
    // differ before it compares.
    const MaskPart reference(Kind::subject);
    for (Kind kind : allCases<Kind>()) {
        MaskPart p(kind);
        // Linear starts at 0, radial at 60 and the other eight kinds at 50.
        double expected = kind == Kind::linear ? 0 : kind == Kind::radial ? 60 : 50;
        EXPECT_EQ(p.feather, expected) << rawValue(kind);
        EXPECT_EQ(p.kind, kind);
        EXPECT_NE(p.id, reference.id) << "every new part has its own id";
        // Everything else is the same whatever the kind.
        p.id = reference.id;
        // With id, kind and feather made equal, the comparison covers all that is left. Giving
        // another member a default that depends on the kind would fail here.
        p.kind = reference.kind;
        p.feather = reference.feather;
        EXPECT_EQ(p, reference) << rawValue(kind);
    }
}

// Pins the starting values of a new part. A stored part that lacks a key takes these values, so
// changing one changes how such parts read.
TEST(MaskPart, NewPartShapes) {
    MaskPart p(Kind::radial);
    EXPECT_EQ(p.mode, Mode::add);
    EXPECT_FALSE(p.invert);
    EXPECT_TRUE(p.strokes.empty());
    EXPECT_EQ(p.p0, (Point{0.5, 0.08}));
    EXPECT_EQ(p.p1, (Point{0.5, 0.45}));
    EXPECT_EQ(p.center, (Point{0.5, 0.5}));
    EXPECT_EQ(p.rx, 0.22);
    EXPECT_EQ(p.ry, 0.22);
    EXPECT_EQ(p.angle, 0);
    EXPECT_EQ(p.low, 0);
    EXPECT_EQ(p.high, 30);
    EXPECT_EQ(p.l, 0.6);
    EXPECT_EQ(p.c, 0.08);
    EXPECT_EQ(p.h, 50);
    EXPECT_EQ(p.hueWidth, 25);
    EXPECT_EQ(p.chromaWidth, 0.08);
    EXPECT_EQ(p.lightWidth, 0.35);
    EXPECT_EQ(p.near, 0);
    EXPECT_EQ(p.far, 40);
    EXPECT_TRUE(p.instances.empty());
}

// Raw values are what the JSON holds, so renaming one would make stored parts unreadable. Joining
// them in order also catches a kind or mode that is added, removed or moved.
TEST(MaskPart, StoredNamesAndTitles) {
    std::string names;
    for (Kind k : allCases<Kind>()) names += std::string(rawValue(k)) + " ";
    EXPECT_EQ(names, "subject people background sky brush linear radial colour luminance depth ");
    std::string modes;
    for (Mode m : allCases<Mode>()) modes += std::string(rawValue(m)) + " ";
    EXPECT_EQ(modes, "add subtract intersect ");

    for (Kind k : allCases<Kind>()) EXPECT_EQ(fromRawValue<Kind>(rawValue(k)), k);
    // Matching is exact: a capital letter gives no value, just as an unknown word does.
    EXPECT_FALSE(fromRawValue<Kind>("Subject"));
    EXPECT_FALSE(fromRawValue<Mode>("union"));

    // The titles shown to the user are separate from the stored names and can differ from them, as
    // "Linear gradient" does from "linear".
    EXPECT_EQ(title(Kind::linear), "Linear gradient");
    EXPECT_EQ(shortTitle(Kind::linear), "Linear");
    EXPECT_EQ(symbol(Kind::colour), "eyedropper");
    EXPECT_EQ(help(Kind::brush), "Paint it on (B)");
    EXPECT_EQ(title(Mode::intersect), "Intersect");
    EXPECT_EQ(symbol(Mode::subtract), "minus");
}

// ---- Layer JSON ----------------------------------------------------------------------

TEST(MaskLayerJson, EmptyObjectGivesTheDefaults) {
    // Two readings of the same text, to show that the fresh id is made per reading and is not a
    // fixed default.
    MaskLayer a = readLayer("{}");
    MaskLayer b = readLayer("{}");
    EXPECT_NE(a.id, b.id) << "a layer read without an id gets a fresh one";
    MaskLayer expected;
    // The ids are random and would make the comparison fail, so the one that was read is copied
    // over.
    expected.id = a.id;
    EXPECT_EQ(a, expected);
    EXPECT_EQ(a.name, "Mask");
    EXPECT_TRUE(a.enabled);
    EXPECT_EQ(a.opacity, 100);
    EXPECT_EQ(a.adjust, LayerAdjust());
}

// A wrong value inside a layer falls back to a default, but a layer that is no object at all must
// throw, so that the caller can tell it from an empty one.
TEST(MaskLayerJson, NotAnObjectFails) {
    for (const char* text : {"[]", "null", "\"Mask\"", "1"})
        EXPECT_THROW(readLayer(text), jsonread::JsonDecodeError) << text;
}

// A hand-edited or damaged number is held within its field's range before a stage sizes a
// blur by it.
TEST(MaskLayerJson, NumbersAreHeldWithinTheirRanges) {
    // Numbers out of range go to the nearest limit and not back to the default: an opacity of -5
    // reads as 0, not 100, and a hue of -90 as -30.
    const MaskLayer layer = readLayer(
        R"({"feather": 1e308, "opacity": -5, "expand": -1e300, "snap": 250,
            "adjust": {"exposure": 1e308, "hue": -90, "saturation": 40}})");
    EXPECT_EQ(layer.feather, 100);
    EXPECT_EQ(layer.opacity, 0);
    EXPECT_EQ(layer.expand, -100);
    EXPECT_EQ(layer.snap, 100);
    EXPECT_EQ(layer.adjust.exposure, 3);
    EXPECT_EQ(layer.adjust.hue, -30);
    EXPECT_EQ(layer.adjust.saturation, 40) << "a value within its range is kept as it is";
    // For rx and angle the test asks just that they stay finite, and so leaves their limits open.
    // The feather is held to 100 and l to 1.
    const MaskPart part = readPart(R"({"kind": "radial", "feather": 1e308, "rx": 1e308, "angle": -1e308, "l": 7})");
    EXPECT_EQ(part.feather, 100);
    EXPECT_TRUE(std::isfinite(part.rx) && std::isfinite(part.angle));
    EXPECT_EQ(part.l, 1);
}

// Most rows pair a bad value with a good one, to show that the damage stays with its own key and
// doesn't reset the rest of the layer.
TEST(MaskLayerJson, UnreadableValuesKeepTheirDefaults) {
    struct Case {
        const char* what;
        const char* text;
        bool (*check)(const MaskLayer&);
    };
    const Case cases[] = {
        {"enabled null reads as enabled", R"({"enabled": null})", [](const MaskLayer& l) { return l.enabled; }},
        {"opacity as text reads as 100", R"({"opacity": "half", "feather": 12})",
         [](const MaskLayer& l) { return l.opacity == 100 && l.feather == 12; }},
        {"a bad id is replaced", R"({"id": "nope", "name": "Sky"})",
         [](const MaskLayer& l) { return l.name == "Sky"; }},
        {"a part without kind is left out and the others kept",
         R"({"name": "Face", "parts": [{"kind": "radial"}, {"feather": 3}, {"kind": "brush"}], "invert": true})",
         [](const MaskLayer& l) {
             // Of three parts the middle one has no kind, so two remain in their order. The name
             // and invert must survive too, as one bad part may not spoil the layer around it.
             return l.parts.size() == 2 && l.parts[0].kind == MaskPart::Kind::radial &&
                    l.parts[1].kind == MaskPart::Kind::brush && l.name == "Face" && l.invert;
         }},
        {"a part of an unknown kind is left out and the others kept",
         R"({"parts": [{"kind": "sky"}, {"kind": "Sky"}], "snap": 30})",
         [](const MaskLayer& l) { return l.parts.size() == 1 && l.parts[0].kind == MaskPart::Kind::sky && l.snap == 30; }},
        {"parts not a list is no parts", R"({"parts": {"kind": "sky"}})",
         [](const MaskLayer& l) { return l.parts.empty(); }},
        {"adjust not an object is the default", R"({"adjust": [1, 2], "expand": -20})",
         [](const MaskLayer& l) { return l.adjust == LayerAdjust() && l.expand == -20; }},
        {"a bad curve keeps the straight one and the other adjustments",
         R"({"adjust": {"curve": {"master": []}, "exposure": 0.5}})",
         [](const MaskLayer& l) { return l.adjust.curve == CurveSet() && l.adjust.exposure == 0.5; }},
        {"the adjustments' colour edit reads tolerantly",
         R"({"adjust": {"colour": {"skinHue": "warm", "skinEven": 10}}})",
         [](const MaskLayer& l) { return l.adjust.colour.skinHue == 58 && l.adjust.colour.skinEven == 10; }},
    };
    // The check is a plain function pointer, so a row's lambda can't capture anything; all it
    // needs must come from the layer it is given.
    for (const auto& c : cases) EXPECT_TRUE(c.check(readLayer(c.text))) << c.what;
}

// Fills the nested lists and moves several numbers off their defaults, since a member left at its
// default would read back equal even if it were never written.
TEST(MaskLayerJson, WrittenLayerHasEveryKeyAndReadsBackEqual) {
    MaskLayer layer;
    layer.name = "Sky";
    layer.opacity = 70;
    layer.snap = 40;
    MaskPart brush(Kind::brush);
    brush.strokes.push_back({{{0.1, 0.2}, {0.3, 0.4}}, 0.05, false});
    // A single point that erases, beside a two-point stroke that paints, so both values of the
    // flag make the round trip.
    brush.strokes.push_back({{{0.5, 0.5}}, 0.02, true});
    brush.mode = Mode::subtract;
    layer.parts.push_back(brush);
    MaskPart subject(Kind::subject);
    // Index 0 is a real instance and must survive; it does not stand for an empty choice.
    subject.instances = {0, 2};
    subject.invert = true;
    layer.parts.push_back(subject);
    layer.adjust.exposure = -0.3;
    layer.adjust.curve.master = {{0, 0.1}, {1, 1}};
    layer.adjust.colour.pins.push_back(ColorPin::at({0.5, 0.1, 30}));

    json j = toJson(layer);
    // The counts catch a member that is added to the type but not to its JSON, provided this
    // number is raised along with the member.
    EXPECT_EQ(j.size(), 10u);
    EXPECT_EQ(j["adjust"].size(), 15u);
    EXPECT_EQ(j["parts"][1]["kind"], "subject");
    EXPECT_EQ(j["parts"][0]["mode"], "subtract");
    EXPECT_EQ(j["id"], layer.id.text());
    // Goes through text and not just the JSON tree, so the numbers must also survive being printed
    // and parsed. Equality covers the ids, which are read back and not renewed.
    EXPECT_EQ(decodeJson<MaskLayer>(json::parse(j.dump())), layer);

    std::vector<MaskLayer> list{layer, MaskLayer()};
    EXPECT_EQ(decodeJson<std::vector<MaskLayer>>(toJson(list)), list);
}

// ---- Part JSON -----------------------------------------------------------------------

TEST(MaskPartJson, KindIsRequired) {
    // In order: no kind, null, a number, wrong capitals, an unknown word and no object at all. A
    // kind has no default to fall back on, so each of them throws.
    for (const char* text : {"{}", R"({"kind": null})", R"({"kind": 4})", R"({"kind": "Radial"})",
                             R"({"kind": "gradient"})", "[]"})
        EXPECT_THROW(readPart(text), jsonread::JsonDecodeError) << text;
}

TEST(MaskPartJson, MissingKeysTakeTheKindsDefaults) {
    // The default feather follows the kind that was read. A stored 0 on a radial part stays 0, so
    // a missing key and a zero must be told apart.
    EXPECT_EQ(readPart(R"({"kind": "radial"})").feather, 60);
    EXPECT_EQ(readPart(R"({"kind": "linear"})").feather, 0);
    EXPECT_EQ(readPart(R"({"kind": "radial", "feather": 0})").feather, 0);
    EXPECT_EQ(readPart(R"({"kind": "radial", "mode": "blend"})").mode, Mode::add);
    EXPECT_EQ(readPart(R"({"kind": "radial", "mode": "intersect"})").mode, Mode::intersect);

    // One bad entry empties the whole list here: [1, "x"] reads as no instances, not as [1]. This
    // differs from a layer's parts, where the bad entry alone is dropped. The valid h beside them
    // is still read.
    MaskPart odd = readPart(R"({"kind": "colour", "p0": [0.1], "rx": "wide", "instances": [1, "x"],
                                "strokes": [{"points": []}], "h": 200})");
    EXPECT_EQ(odd.p0, (Point{0.5, 0.08}));
    EXPECT_EQ(odd.rx, 0.22);
    EXPECT_TRUE(odd.instances.empty());
    EXPECT_TRUE(odd.strokes.empty());
    EXPECT_EQ(odd.h, 200);
}

// Two readings of a part without an id are unequal because each gets its own. Once the id is
// stored, as in the second half, the part reads back equal.
TEST(MaskPartJson, PartWithoutIdIsANewPartEachRead) {
    const char* text = R"({"kind": "sky"})";
    EXPECT_NE(readPart(text), readPart(text));
    MaskPart p(Kind::depth);
    EXPECT_EQ(readPart(toJson(p).dump().c_str()), p);
}

TEST(MaskPartJson, WrittenPartHasAll23Keys) {
    json j = toJson(MaskPart(Kind::brush));
    // A brush part also writes the gradient, colour and depth members, so the set of keys does not
    // depend on the kind.
    EXPECT_EQ(j.size(), 23u);
    for (const char* k : {"id", "kind", "mode", "invert", "feather", "strokes", "p0", "p1", "center", "rx", "ry",
                          "angle", "low", "high", "l", "c", "h", "hueWidth", "chromaWidth", "lightWidth", "near",
                          "far", "instances"})
        EXPECT_TRUE(j.contains(k)) << k;
    EXPECT_EQ(j["kind"], "brush");
    EXPECT_EQ(j["center"], json::parse("[0.5, 0.5]"));
    // The text form of a UUID: 32 hexadecimal digits and 4 hyphens.
    EXPECT_EQ(j["id"].get<std::string>().size(), 36u);
}

// ---- Layer adjustments ---------------------------------------------------------------

TEST(LayerAdjust, EmptyObjectIsTheNeutralDefault) {
    LayerAdjust a = decodeJson<LayerAdjust>(json::object());
    EXPECT_EQ(a, LayerAdjust());
    // The wash hue is not 0 even in the neutral state; with no wash amount it has no effect.
    EXPECT_EQ(a.tintHue, 40);
    EXPECT_EQ(a.curve, CurveSet());
    EXPECT_EQ(a.colour, ColorEdit());
    EXPECT_TRUE(a.isNeutral());
    EXPECT_THROW(decodeJson<LayerAdjust>(json::array()), jsonread::JsonDecodeError);
}

// Neutral is about effect, not equality with the defaults: several rows change the object and it
// still counts as neutral.
TEST(LayerAdjust, NeutralityIgnoresWhatChangesNothing) {
    struct Case {
        const char* what;
        void (*change)(LayerAdjust&);
        bool neutral;
    };
    // The tone curve is judged by its points and not its shape. An extra point at (0.5, 0.5) lies
    // on the straight line, yet the adjustment no longer counts as neutral.
    const Case cases[] = {
        {"only the wash hue", [](LayerAdjust& a) { a.tintHue = 200; }, true},
        {"a moved pin that is disabled",
         [](LayerAdjust& a) {
             // The pin would shift the hue by 30 if it were enabled, so the disabled flag alone
             // keeps the adjustment neutral.
             a.colour.pins.emplace_back().dH = 30;
             a.colour.pins.back().enabled = false;
         },
         true},
        {"only look layers and smoothing",
         [](LayerAdjust& a) {
             // A look layer with an amount of 80 still counts as neutral, as do smoothing and
             // keepNeutrals while there is nothing for them to act on.
             a.colour.layers.push_back({Uuid::random(), "warm", 80});
             a.colour.smoothing = 30;
             a.colour.keepNeutrals = false;
         },
         true},
        {"a wash of 1", [](LayerAdjust& a) { a.tintAmount = 1; }, false},
        {"an enabled pin gathering 0.2", [](LayerAdjust& a) { a.colour.pins.emplace_back().gather = 0.2; }, false},
        {"skin evening", [](LayerAdjust& a) { a.colour.skinEven = 5; }, false},
        {"a bent hue curve", [](LayerAdjust& a) { a.colour.curves.hueLum = {{0.3, 0.4}}; }, false},
        {"an active harmony",
         [](LayerAdjust& a) { a.colour.harmony = {HarmonyScheme::complementary, 55, 60, true, {{30, 8, 20}}}; },
         false},
        {"a tone curve with an extra point on the line",
         [](LayerAdjust& a) { a.curve.red = {{0, 0}, {0.5, 0.5}, {1, 1}}; }, false},
        {"sharpness", [](LayerAdjust& a) { a.sharpness = -10; }, false},
        {"exposure", [](LayerAdjust& a) { a.exposure = 0.1; }, false},
    };
    for (const auto& c : cases) {
        // A fresh object per row, so that one row's change can't carry over and hide the result of
        // the next.
        LayerAdjust a;
        c.change(a);
        EXPECT_EQ(a.isNeutral(), c.neutral) << c.what;
    }
}

// Sets both what is carried over and what is not, all off their defaults, so that a member passed
// on by mistake would show up.
TEST(LayerAdjust, ColourSettingsCarryOnlyTheColourChanges) {
    LayerAdjust a;
    a.exposure = 1;
    a.temp = 30;
    a.clarity = 20;
    a.contrast = 15;
    a.saturation = -10;
    a.vibrance = 5;
    a.hue = 15;
    a.tintHue = 200;
    a.tintAmount = 20;
    a.curve.blue = {{0, 0.1}, {1, 0.9}};
    a.colour.pins.push_back(ColorPin::at({0.5, 0.1, 30}));
    a.colour.curves.hueSat = {{0.2, 0.3}};
    a.colour.keepNeutrals = false;
    a.colour.harmony = {HarmonyScheme::triadic, 55, 60, true, {{30, 8, 20}}};
    a.colour.skinEven = 40;
    a.colour.layers.push_back({Uuid::random(), "warm", 50});

    EditSettings s = a.colourSettings();
    const EditSettings& d = EditSettings::defaults();
    // Exposure and temp were set to 1 and 30 above, yet the result keeps the defaults: these two
    // are not passed on.
    EXPECT_EQ(s.exposure, d.exposure);
    EXPECT_EQ(s.temp, d.temp);
    EXPECT_EQ(s.contrast, 15);
    EXPECT_EQ(s.saturation, -10);
    EXPECT_EQ(s.vibrance, 5);
    EXPECT_EQ(s.curve, a.curve);
    // The hue turn has no direct counterpart and goes through the mixer: 15 becomes a hue of 50 in
    // all eight bands, with the other two values left at 0.
    EXPECT_EQ(s.mixer, std::vector<MixerBand>(8, MixerBand{50, 0, 0}));
    // The wash likewise becomes one hue and amount, 200 and 20, set alike on the three grading
    // wheels so that it covers all tones.
    for (const GradeWheel& w : {s.gradeShadows, s.gradeMidtones, s.gradeHighlights}) EXPECT_EQ(w, (GradeWheel{200, 20}));
    EXPECT_EQ(s.colour.pins, a.colour.pins);
    EXPECT_EQ(s.colour.curves, a.colour.curves);
    EXPECT_FALSE(s.colour.keepNeutrals);
    // Of the colour edit, the pins, curves and keepNeutrals pass over, while harmony, skin evening
    // and look layers stay at their defaults though they were set above.
    EXPECT_EQ(s.colour.harmony, Harmony());
    EXPECT_EQ(s.colour.skinEven, 0);
    EXPECT_TRUE(s.colour.layers.empty());
    EXPECT_TRUE(s.masks.empty());

    LayerAdjust plain;
    // A wash hue without an amount must leave no trace; if it were copied into the wheels, the
    // comparison with the defaults below would fail.
    plain.tintHue = 120;
    EditSettings p = plain.colourSettings();
    EXPECT_EQ(p.mixer, d.mixer) << "no hue turn keeps the default mixer";
    EXPECT_EQ(p.gradeMidtones, d.gradeMidtones) << "no wash amount keeps the default wheels";
    EXPECT_EQ(p, d);
}

// ---- Auxiliary-mask needs ------------------------------------------------------------

TEST(MaskLayer, NeedsLookAtEnabledLayersWhateverThePartsMode) {
    // Using a subject and needing its instances are separate questions: an empty instance list
    // means the whole subject, and naming an instance is what turns the second answer to true.
    MaskPart subject(Kind::subject);
    EXPECT_FALSE(layerWith(subject).needsInstances()) << "the whole subject needs no instances";
    EXPECT_TRUE(layerWith(subject).uses(Kind::subject));
    subject.instances = {1};
    EXPECT_TRUE(layerWith(subject).needsInstances());

    MaskLayer people = layerWith(MaskPart(Kind::people));
    EXPECT_TRUE(people.uses(Kind::people));
    EXPECT_FALSE(people.uses(Kind::depth));

    // Inverting, subtracting and zero opacity are combined to show that none of them drops the
    // need for the depth mask. Of the layer's own settings tested here, just the enabled flag
    // does.
    MaskPart depth(Kind::depth);
    depth.invert = true;
    depth.mode = Mode::subtract;
    MaskLayer faint = layerWith(depth);
    faint.opacity = 0;
    EXPECT_TRUE(faint.uses(Kind::depth)) << "inverted, subtracting, at opacity 0: still needed";

    // The subject part still names instance 1 from above, so needsInstances would be true here if
    // the layer were enabled.
    MaskLayer off = layerWith(subject);
    off.parts.push_back(MaskPart(Kind::people));
    off.parts.push_back(MaskPart(Kind::depth));
    off.enabled = false;
    EXPECT_FALSE(off.needsInstances());
    EXPECT_FALSE(off.uses(Kind::people));
    EXPECT_FALSE(off.uses(Kind::depth));
    EXPECT_FALSE(MaskLayer().uses(Kind::sky));
}
}  // namespace mask_layer_test
