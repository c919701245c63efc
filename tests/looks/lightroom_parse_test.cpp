// Reading presets and profiles: the XMP reader on invented presets in every form XMP allows
// (attributes, elements, several descriptions, as exiftool writes them) and every spelling of
// a tone-curve point, and Camera Raw settings mapped onto an edit.
#include "edit/edit_settings.h"
#include "looks/lightroom_import.h"
#include "looks/lightroom_table.h"
#include "looks/lightroom_xmp.h"
#include "platform/files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

using namespace k58;
using LightroomImport::Parsed;

namespace lightroom_parse_test {
namespace {

namespace fs = std::filesystem;

std::string fixture(const std::string& name) {
    const auto read = readFile(fs::path(K58_SOURCE_DIR) / "tests" / "fixtures" / "lightroom" / name);
    return read ? *read : std::string();
}

// A preset of the given attributes (and extra elements) in the layout Lightroom writes.
std::string preset(const std::string& attributes, const std::string& elements = "") {
    return "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\">\n <rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">\n"
           "  <rdf:Description rdf:about=\"\"\n    xmlns:crs=\"http://ns.adobe.com/camera-raw-settings/1.0/\"\n" +
           attributes + ">\n" + elements + "  </rdf:Description>\n </rdf:RDF>\n</x:xmpmeta>\n";
}

std::string masterCurve(const std::string& items) {
    return "<crs:ToneCurvePV2012><rdf:Seq>" + items + "</rdf:Seq></crs:ToneCurvePV2012>";
}

using Points = std::vector<std::pair<double, double>>;

std::vector<Vec3> identity(int n) {
    std::vector<Vec3> t;
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j)
            for (int k = 0; k < n; ++k) t.push_back({i / double(n - 1), j / double(n - 1), k / double(n - 1)});
    return t;
}

}  // namespace

TEST(LightroomParse, ElementFormPreset) {
    const Parsed p = LightroomImport::parse(fixture("Warm Fade.xmp"), "Warm Fade.xmp");
    EXPECT_EQ(p.name, "Warm Fade");
    EXPECT_EQ(p.group, "Invented Presets");
    EXPECT_FALSE(p.isProfile);
    EXPECT_FALSE(p.table);
    EXPECT_EQ(p.settings.at("Exposure2012"), "+0.50");
    EXPECT_EQ(p.settings.at("ToneCurveName2012"), "Custom");
    EXPECT_EQ(p.settings.count("crs"), 0u) << "the namespace declaration is no attribute";
    EXPECT_EQ(p.curves.at("ToneCurvePV2012"), (Points{{0, 20 / 255.0}, {128 / 255.0, 128 / 255.0}, {1, 240 / 255.0}}));
}

TEST(LightroomParse, AttributeFormPresetAndEveryPointSpelling) {
    const Parsed p = LightroomImport::parse(fixture("Soft Matte.xmp"), "Soft Matte.xmp");
    EXPECT_EQ(p.name, "Soft Matte") << "the name written as an attribute";
    EXPECT_EQ(p.group, "Invented Presets");
    EXPECT_EQ(p.settings.at("Name"), "Soft Matte");
    EXPECT_EQ(p.settings.at("SplitToningBalance"), "+20");
    EXPECT_EQ(p.settings.count("Odd Name"), 0u);
    EXPECT_EQ(p.settings.count("Table_X"), 0u);
    // "0,10": no space; "\t0 ,  0 ": blanks and tabs either side; "0, 20" (above): the usual.
    EXPECT_EQ(p.curves.at("ToneCurvePV2012Red"), (Points{{0, 10 / 255.0}, {1, 245 / 255.0}}));
    EXPECT_EQ(p.curves.at("ToneCurvePV2012Blue"), (Points{{0, 0}, {64 / 255.0, 60 / 255.0}, {1, 1}}));
    EXPECT_EQ(p.curves.count("ToneCurvePV2012Green"), 0u) << "one good point is no curve";
}

TEST(LightroomParse, NamesAndGroupsFallBack) {
    struct Case {
        std::string text, fileName, name, group;
    };
    const std::string emptyName = "<crs:Name><rdf:Alt><rdf:li xml:lang=\"x-default\"/></rdf:Alt></crs:Name>"
                                  "<crs:Group><rdf:Alt><rdf:li xml:lang=\"x-default\">G</rdf:li></rdf:Alt></crs:Group>";
    for (const Case& c : {
             Case{preset("   crs:Exposure2012=\"1\""), "Warm Fade.xmp", "Warm Fade", ""},
             Case{preset("   crs:Exposure2012=\"1\""), "archive.tar.xmp", "archive.tar", ""},
             Case{preset("   crs:Exposure2012=\"1\"", emptyName), "x.xmp", "x", "G"},
             Case{preset("   crs:Name=\"Teal &amp; Orange &#8211; &#x263A;\""), "x.xmp", "Teal & Orange \u2013 \u263A", ""},
             Case{"", ".xmp", ".xmp", ""},
         }) {
        const Parsed p = LightroomImport::parse(c.text, c.fileName);
        EXPECT_EQ(p.name, c.name) << c.text;
        EXPECT_EQ(p.group, c.group) << c.text;
    }
}

TEST(LightroomParse, CurvePointsThatAreNotTwoNumbersAddNothing) {
    struct Case {
        std::string items;
        std::optional<Points> curve;
    };
    for (const Case& c : {
             Case{"<rdf:li>0, 0</rdf:li><rdf:li>255,255</rdf:li>", Points{{0, 0}, {1, 1}}},
             Case{"<rdf:li>0, 0</rdf:li><rdf:li>1, 2, 3</rdf:li><rdf:li>255, 255</rdf:li>", Points{{0, 0}, {1, 1}}},
             Case{"<rdf:li>0, 0</rdf:li><rdf:li>half, 255</rdf:li>", std::nullopt},
             Case{"<rdf:li>0, 0</rdf:li><rdf:li>inf, 255</rdf:li><rdf:li>nan, 1</rdf:li>", std::nullopt},
             Case{"<rdf:li>0,,0</rdf:li><rdf:li>255,\n255</rdf:li><rdf:li>255,255</rdf:li>", Points{{0, 0}, {1, 1}}},
         }) {
        const Parsed p = LightroomImport::parse(preset("   crs:Exposure2012=\"1\"", masterCurve(c.items)), "x.xmp");
        const auto it = p.curves.find("ToneCurvePV2012");
        if (!c.curve) EXPECT_EQ(it, p.curves.end()) << c.items;
        else if (it == p.curves.end()) ADD_FAILURE() << c.items;
        else EXPECT_EQ(it->second, *c.curve) << c.items;
    }
}

TEST(LightroomParse, WhatMakesAProfile) {
    const auto encoded = Lightroom::encodeTable(Lightroom::packTable(identity(3), 3));
    const std::string table = "   crs:RGBTable=\"" + encoded.name + "\"\n   crs:Table_" + encoded.name + "=\"" +
                              encoded.text + "\"\n";
    struct Case {
        std::string text;
        bool isProfile;
    };
    for (const Case& c : {
             Case{preset(table), true},
             Case{preset(table + "   crs:PresetType=\"Look\"\n   crs:Exposure2012=\"1\""), true},
             Case{preset(table + "   crs:PresetType=\"Normal\"\n   crs:Exposure2012=\"1\""), false},
             Case{preset(table + "   crs:HueAdjustmentRed=\"1\""), false},
             Case{preset(table, masterCurve("<rdf:li>0, 0</rdf:li><rdf:li>255, 200</rdf:li>")), false},
             Case{preset("   crs:PresetType=\"Look\""), false},
             Case{preset("   crs:RGBTable=\"" + encoded.name + "\"\n   crs:Table_" + encoded.name + "=\"" +
                         encoded.text.substr(0, 12) + "\"\n"), false},
         }) {
        const Parsed p = LightroomImport::parse(c.text, "x.xmp");
        EXPECT_EQ(p.isProfile, c.isProfile) << c.text.substr(0, 400);
    }
    const Parsed p = LightroomImport::parse(preset(table), "x.xmp");
    ASSERT_TRUE(p.table);
    EXPECT_EQ(p.table->n, 3);
    EXPECT_EQ(p.settings.count("Table_" + encoded.name), 0u);
    EXPECT_EQ(p.settings.at("RGBTable"), encoded.name);
}

TEST(LightroomParse, ManyFalseStartsScanInOnePass) {
    // A large text of attribute-like fragments that never complete reads as no settings.
    std::string noise;
    for (int i = 0; i < 60000; ++i) noise += "crs:";
    noise += "crs:A=crs:C=\"";
    for (int i = 0; i < 60000; ++i) noise += "crs:D=";
    const Parsed p = LightroomImport::parse(noise, "noise.xmp");
    EXPECT_EQ(p.settings.size(), 0u);
    EXPECT_EQ(LightroomImport::attribute("Missing", noise), std::nullopt);
}

TEST(LightroomSettings, ThePresetOfTheExampleBecomesThisEdit) {
    const auto [edit, groups] = LightroomImport::settings(LightroomImport::parse(fixture("Warm Fade.xmp"), "x.xmp"));
    EditSettings expected;
    expected.exposure = 0.5;
    expected.contrast = 20;
    expected.clarity = 15;
    expected.dehaze = 10;
    expected.mixer[0].hue = -10;
    expected.mixer[5].sat = -30;
    expected.gradeShadows = {200, 25};
    // Camera Raw's grain 20 and vignette −15 on our scales (the inverse of what we write).
    expected.grain = 20 / Lightroom::grainAmountScale;
    expected.vignette = 15 / Lightroom::vignetteScale;
    expected.curve.master = {{0, 20 / 255.0}, {128 / 255.0, 128 / 255.0}, {1, 240 / 255.0}};
    EXPECT_EQ(edit, expected);
    EXPECT_EQ(groups, (std::set<EditGroup>{EditGroup::light, EditGroup::presence, EditGroup::toneColour,
                                          EditGroup::texture}));
}

TEST(LightroomSettings, ConversionsAndClamps) {
    struct Case {
        std::string attributes;
        double EditSettings::*field;
        double value;
        std::set<EditGroup> groups;
    };
    using G = EditGroup;
    for (const Case& c : {
             Case{"crs:Exposure2012=\"+5.00\"", &EditSettings::exposure, 4, {G::light}},
             Case{"crs:Exposure2012=\"-4.00\"", &EditSettings::exposure, -4, {G::light}},
             Case{"crs:Sharpness=\"40\"", &EditSettings::sharpening, 40 / 1.5, {G::detail}},
             Case{"crs:Sharpness=\"180\"", &EditSettings::sharpening, 100, {G::detail}},
             Case{"crs:Sharpness=\"-30\"", &EditSettings::sharpening, -20, {G::detail}},
             Case{"crs:PostCropVignetteAmount=\"-35\"", &EditSettings::vignette, 35 / 0.6, {G::texture}},
             Case{"crs:PostCropVignetteAmount=\"-100\"", &EditSettings::vignette, 100, {G::texture}},
             Case{"crs:GrainAmount=\"100\"", &EditSettings::grain, 100 / 1.3, {G::texture}},
             Case{"crs:GrainSize=\"25\"", &EditSettings::grainSize, (25 - 10) / 0.6, {G::texture}},
             Case{"crs:GrainSize=\"0\"", &EditSettings::grainSize, 0, {G::texture}},
             Case{"crs:GrainSize=\"100\"", &EditSettings::grainSize, 100, {G::texture}},
             Case{"crs:PostCropVignetteAmount=\"+20\"", &EditSettings::vignette, 0, {G::texture}},
             Case{"crs:IncrementalTemperature=\"+150\"", &EditSettings::temp, 100, {G::whiteBalance}},
             Case{"crs:IncrementalTint=\"-100\"", &EditSettings::tint, -100, {G::whiteBalance}},
             Case{"crs:LuminanceSmoothing=\"30\"", &EditSettings::noiseReduction, 30, {G::detail}},
             Case{"crs:Contrast2012=\"1+2\"", &EditSettings::contrast, 12, {G::light}},
             Case{"crs:Contrast2012=\"abc\"", &EditSettings::contrast, 0, {}},
             Case{"crs:Contrast2012=\"\"", &EditSettings::contrast, 0, {}},
             Case{"crs:Contrast2012=\" 5\"", &EditSettings::contrast, 0, {}},
             // A number the text spells as infinite or not a number never reaches the edit.
             Case{"crs:Contrast2012=\"inf\"", &EditSettings::contrast, 0, {}},
             Case{"crs:Contrast2012=\"-infinity\"", &EditSettings::contrast, 0, {}},
             Case{"crs:Exposure2012=\"nan\"", &EditSettings::exposure, 0, {}},
             Case{"crs:Texture=\"1e999\"", &EditSettings::texture, 0, {}},
             Case{"crs:Whites2012=\"+7\" crs:Blacks2012=\"-7\"", &EditSettings::whites, 7, {G::light}},
             Case{"crs:SplitToningBalance=\"+20\"", &EditSettings::gradeBalance, 20, {G::toneColour}},
             Case{"crs:ColorGradeShadowHue=\"x\" crs:SplitToningBalance=\"+20\"", &EditSettings::gradeBalance, 0, {}},
             Case{"crs:ColorGradeShadowHue=\"0\" crs:ColorGradeBalance=\"-30\"", &EditSettings::gradeBalance, -30,
                  {G::toneColour}},
             Case{"crs:ColorGradeBlending=\"80\"", &EditSettings::gradeBlending, 80, {G::toneColour}},
         }) {
        const auto [edit, groups] = LightroomImport::settings(LightroomImport::parse(preset(c.attributes), "x.xmp"));
        EXPECT_EQ(edit.*(c.field), c.value) << c.attributes;
        EXPECT_EQ(groups, c.groups) << c.attributes;
        EXPECT_EQ(edit.json(false), [&] {
            EditSettings expected;
            expected.*(c.field) = c.value;
            if (c.attributes.find("Blacks") != std::string::npos) expected.blacks = -7;
            return expected.json(false);
        }()) << "nothing else moves: " << c.attributes;
    }
}

TEST(LightroomSettings, MixerBandsGradingAndCurves) {
    auto edit = [](const std::string& attributes, const std::string& elements = "") {
        return LightroomImport::settings(LightroomImport::parse(preset(attributes, elements), "x.xmp"));
    };
    {
        const auto [e, g] = edit("crs:HueAdjustmentMagenta=\"-8\" crs:LuminanceAdjustmentRed=\"12\" "
                                 "crs:SaturationAdjustmentAqua=\"5\"");
        EXPECT_EQ(e.mixer[7].hue, -8);
        EXPECT_EQ(e.mixer[0].lum, 12);
        EXPECT_EQ(e.mixer[4].sat, 5);
        EXPECT_EQ(g, std::set<EditGroup>{EditGroup::toneColour});
    }
    {
        const auto [e, g] = edit("crs:ColorGradeShadowHue=\"200\" crs:SplitToningShadowHue=\"40\"");
        EXPECT_EQ(e.gradeShadows.hue, 200);
    }
    {
        const auto [e, g] = edit("crs:SplitToningShadowHue=\"40\" crs:SplitToningBalance=\"+20\"");
        EXPECT_EQ(e.gradeShadows.hue, 40);
        EXPECT_EQ(e.gradeBalance, 20);
    }
    {
        const auto [e, g] = edit("crs:ColorGradeShadowSat=\"10\" crs:SplitToningShadowSaturation=\"30\" "
                                 "crs:SplitToningHighlightHue=\"50\" crs:SplitToningHighlightSaturation=\"60\"");
        EXPECT_EQ(e.gradeShadows.sat, 30);
        EXPECT_EQ(e.gradeHighlights, (GradeWheel{50, 60}));
    }
    {
        const auto [e, g] = edit("crs:Vibrance=\"1\"", masterCurve("<rdf:li>0, 0</rdf:li><rdf:li>255, 255</rdf:li>"));
        EXPECT_EQ(e.curve, CurveSet());
        EXPECT_EQ(g, std::set<EditGroup>{EditGroup::presence});
    }
    {
        const auto [e, g] = LightroomImport::settings(LightroomImport::parse(fixture("Soft Matte.xmp"), "x.xmp"));
        EXPECT_EQ(e.curve.red, (std::vector<Point>{{0, 10 / 255.0}, {1, 245 / 255.0}}));
        EXPECT_EQ(e.curve.blue, (std::vector<Point>{{0, 0}, {64 / 255.0, 60 / 255.0}, {1, 1}}));
        EXPECT_EQ(e.curve.green, CurveSet::line());
        EXPECT_EQ(e.temp, 100);
        EXPECT_EQ(g, (std::set<EditGroup>{EditGroup::toneColour, EditGroup::whiteBalance, EditGroup::detail}));
    }
    {
        const auto [e, g] = LightroomImport::settings(Parsed{});
        EXPECT_EQ(e, EditSettings());
        EXPECT_TRUE(g.empty());
    }
}
}  // namespace lightroom_parse_test
