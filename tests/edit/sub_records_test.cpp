/*
 * Checks that the edit sub-records (curves, crop, brush strokes, mixer bands, grade wheels) keep
 * their meaning, their equality and their JSON form. The tests build a record, send it through
 * toJson and decodeJson, and compare the result with the record or with expected text. Decoding is
 * held to be strict: a missing key or a wrong type throws JsonDecodeError, while an unknown key is
 * passed over. The last test fixes the stored text itself, so a changed key name, default or
 * number format shows up there even when a round trip still succeeds.
 */
#include "edit/sub_records.h"

#include <cmath>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "platform/json_read.h"

using namespace k58;
using nlohmann::json;
using k58::jsonread::JsonDecodeError;

namespace {

// EXPECT_DOUBLE_EQ allows a few units in the last place, which ratios such as 16.0 / 9.0 need. A
// NaN in the rectangle fails, as it equals nothing.
void expectRect(const Rect& r, double x, double y, double w, double h) {
    EXPECT_DOUBLE_EQ(r.origin.x, x);
    EXPECT_DOUBLE_EQ(r.origin.y, y);
    EXPECT_DOUBLE_EQ(r.size.width, w);
    EXPECT_DOUBLE_EQ(r.size.height, h);
}

// The two strokes differ in their erase flag, and one point lies outside 0 to 1, so a reader that
// clamped points would break the round trip. Saturation stays at its default.
BrushLayer sampleBrush() {
    BrushLayer b;
    b.strokes.push_back({{{0.1, 0.2}, {0.3, 0.4}}, 0.05, false});
    b.strokes.push_back({{{-0.05, 1.08}}, 0.02, true});
    b.feather = 30;
    b.exposure = -0.5;
    b.warmth = 12;
    return b;
}

}  // namespace

TEST(CurveSet, DefaultIsTheStraightLineAndNeutral) {
    CurveSet c;
    EXPECT_EQ(c.master, (std::vector<Point>{{0, 0}, {1, 1}}));
    EXPECT_TRUE(c.isNeutral());
    // The parsed text holds integers and the record holds doubles; the JSON library compares
    // numbers by value, so 0 equals 0.0 here.
    EXPECT_EQ(toJson(c)["blue"], json::parse("[[0, 0], [1, 1]]"));
}

TEST(CurveSet, ExtraOrReorderedPointsAreNotNeutral) {
    CurveSet onDiagonal;
    // The extra point lies on the diagonal, so the curve's shape is unchanged; neutrality goes by
    // the exact list of points, not by the line they draw.
    onDiagonal.master = {{0, 0}, {0.5, 0.5}, {1, 1}};
    EXPECT_FALSE(onDiagonal.isNeutral());
    CurveSet reversed;
    reversed.green = {{1, 1}, {0, 0}};
    EXPECT_FALSE(reversed.isNeutral());
    CurveSet c;
    // channel() must hand back the field itself, not a copy: the push lands in blue, whose two
    // default points become three.
    c.channel(CurveChannel::blue).push_back({0.5, 0.7});
    EXPECT_EQ(c.blue.size(), 3u);
}

TEST(CropSettings, CenteredRectangle) {
    // A square in 4000 × 3000 is 3000 wide: 3000 / 4000 = 0.75 of the width, leaving (1 - 0.75) /
    // 2 = 0.125 on either side. For 16:9 the height is 2250, again 0.75, so the margin moves to
    // the top and bottom.
    expectRect(CropSettings::centered(1, {4000, 3000}), 0.125, 0, 0.75, 1);
    expectRect(CropSettings::centered(16.0 / 9.0, {4000, 3000}), 0, 0.125, 1, 0.75);
    expectRect(CropSettings::centered(4.0 / 3.0, {4000, 3000}), 0, 0, 1, 1);
    // A zero height or a NaN width gives no usable ratio, and the whole frame is returned.
    expectRect(CropSettings::centered(1, {4000, 0}), 0, 0, 1, 1);
    expectRect(CropSettings::centered(1, {std::nan(""), 10}), 0, 0, 1, 1);
}

TEST(CropSettings, DefaultJsonForm) {
    auto j = toJson(CropSettings{});
    EXPECT_EQ(j["rect"], json::parse("[[0, 0], [1, 1]]"));
    EXPECT_EQ(j["ratio"], "original");
    // The count makes a newly added or dropped key fail here, as a reminder that stored records
    // change with it.
    EXPECT_EQ(j.size(), 11u);
    EXPECT_TRUE(j["quarterTurns"].is_number_integer());
    EXPECT_EQ(decodeJson<CropSettings>(j), CropSettings{});
}

TEST(CropSettings, StrictReading) {
    auto j = toJson(CropSettings{});
    j["quarterTurns"] = 3.0;  // a whole number written as a float still reads
    EXPECT_EQ(decodeJson<CropSettings>(j).quarterTurns, 3);
    j["unknown"] = "ignored";
    EXPECT_NO_THROW(decodeJson<CropSettings>(j));

    struct Case {
        const char* key;
        json value;
    };
    // Covers a fraction, a number too large for an int, a number in quotes, a name in the wrong
    // case, a flat rectangle, a short pair, a number for a flag and a null.
    const Case bad[] = {
        {"quarterTurns", 1.5},
        {"quarterTurns", 1e30},
        {"quarterTurns", "1"},
        {"ratio", "Original"},
        {"ratio", 0},
        {"rect", json::parse("[0, 0, 1, 1]")},
        {"rect", json::parse("[[0, 0], [1]]")},
        {"letterbox", 0},
        {"angle", nullptr},
    };
    for (const auto& c : bad) {
        // Starting from a fresh default leaves one fault in the record, so the throw can be put
        // down to that key.
        auto broken = toJson(CropSettings{});
        broken[c.key] = c.value;
        EXPECT_THROW(decodeJson<CropSettings>(broken), JsonDecodeError) << c.key << " = " << c.value;
    }
    auto missing = toJson(CropSettings{});
    missing.erase("customH");
    EXPECT_THROW(decodeJson<CropSettings>(missing), JsonDecodeError);
}

TEST(SubRecords, RoundTripThroughJson) {
    CropSettings crop;
    crop.ratio = CropRatio::xpan;
    crop.rect = {{0.1, 0.2}, {0.5, 0.25}};
    crop.quarterTurns = 3;
    crop.flipped = true;
    crop.vertical = -7.5;
    // Going through dump() and parse() tests the written digits too: 0.1 must come back as the
    // same double.
    EXPECT_EQ(decodeJson<CropSettings>(json::parse(toJson(crop).dump())), crop);

    auto brush = sampleBrush();
    EXPECT_EQ(decodeJson<BrushLayer>(json::parse(toJson(brush).dump())), brush);

    CurveSet curve;
    curve.red = {{0, 0.1}, {0.4, 0.5}, {1, 0.9}};
    EXPECT_EQ(decodeJson<CurveSet>(json::parse(toJson(curve).dump())), curve);

    std::vector<MixerBand> mixer = MixerBand::defaultMixer();
    mixer[2] = {5, -10, 3};
    EXPECT_EQ(decodeJson<std::vector<MixerBand>>(toJson(mixer)), mixer);
}

TEST(SubRecords, EqualityFollowsEveryField) {
    auto a = sampleBrush();
    auto b = a;
    b.strokes[1].erase = false;
    EXPECT_NE(a, b);
    // Equality is numeric rather than bytewise: the two zeros are equal although their bits
    // differ, and a record holding NaN is unequal even to itself.
    EXPECT_EQ((GradeWheel{10, 0.0}), (GradeWheel{10, -0.0}));
    GradeWheel nanWheel{std::nan(""), 0};
    EXPECT_NE(nanWheel, nanWheel);
    EXPECT_EQ(MixerBand::defaultMixer().size(), 8u);
}

TEST(SubRecords, MissingKeysAndWrongTypesFail) {
    EXPECT_THROW(decodeJson<MixerBand>(json::parse(R"({"hue": 1, "sat": 2})")), JsonDecodeError);
    EXPECT_THROW(decodeJson<GradeWheel>(json::parse("[0, 0]")), JsonDecodeError);
    EXPECT_THROW(decodeJson<BrushLayer::Stroke>(json::parse(R"({"points": [[0, 0, 0]], "radius": 1, "erase": false})")),
                 JsonDecodeError);
    // The "blue" key is absent, and no default curve is put in its place.
    EXPECT_THROW(decodeJson<CurveSet>(json::parse(R"({"master": [[0, 0]], "red": [], "green": []})")),
                 JsonDecodeError);
    // A mixer may hold any number of bands.
    EXPECT_TRUE(decodeJson<std::vector<MixerBand>>(json::array()).empty());
}

// Texts as the records are stored: each reads and writes back to the same bytes.
template <class T>
void expectTextsWriteBack(std::initializer_list<const char*> texts) {
    for (const char* text : texts) {
        SCOPED_TRACE(text);
        // dump() writes keys in alphabetical order without spaces, so the texts below must be
        // spelled that way. Doubles keep their ".0" while quarterTurns, an integer, has none.
        EXPECT_EQ(toJson(decodeJson<T>(json::parse(text))).dump(), text);
    }
}

TEST(SubRecords, StoredTextsWriteBackByteForByte) {
    expectTextsWriteBack<GradeWheel>({R"({"hue":0.0,"sat":0.0})", R"({"hue":212.5,"sat":-10.0})"});
    expectTextsWriteBack<MixerBand>({R"({"hue":5.0,"lum":3.0,"sat":-10.0})"});
    expectTextsWriteBack<CurveSet>(
        {R"({"blue":[[0.0,0.0],[1.0,1.0]],"green":[[0.0,0.0],[1.0,1.0]],"master":[[0.0,0.0],[1.0,1.0]],"red":[[0.0,0.1],[0.4,0.5],[1.0,0.9]]})"});
    expectTextsWriteBack<CropSettings>(
        {R"({"angle":0.0,"customH":0.0,"customW":0.0,"flipped":false,"horizontal":0.0,"letterbox":false,"quarterTurns":0,"ratio":"original","ratioFlipped":false,"rect":[[0.0,0.0],[1.0,1.0]],"vertical":0.0})",
         R"({"angle":-2.25,"customH":4.0,"customW":5.0,"flipped":true,"horizontal":3.0,"letterbox":true,"quarterTurns":3,"ratio":"xpan","ratioFlipped":true,"rect":[[0.1,0.2],[0.5,0.25]],"vertical":-7.5})"});
    expectTextsWriteBack<BrushLayer::Stroke>({R"({"erase":true,"points":[[-0.05,1.08]],"radius":0.02})"});
    expectTextsWriteBack<BrushLayer>(
        {R"({"exposure":0.0,"feather":50.0,"saturation":0.0,"strokes":[],"warmth":0.0})",
         R"({"exposure":-0.5,"feather":30.0,"saturation":0.0,"strokes":[{"erase":false,"points":[[0.1,0.2],[0.3,0.4]],"radius":0.05}],"warmth":12.0})"});
}
