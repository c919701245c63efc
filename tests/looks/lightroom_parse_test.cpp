// Reading presets and profiles: the XMP reader on invented presets in every form XMP allows
// (attributes, elements, several descriptions, as exiftool writes them) and every spelling of
// a tone-curve point, and Camera Raw settings mapped onto an edit.
#include "edit/edit_settings.h"
#include "looks/lightroom_import.h"
#include "looks/lightroom_table.h"
#include "looks/lightroom_xmp.h"
#include "platform/files.h"
#include "support/other_reader.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>
#include <string>

using namespace k58;
using LightroomImport::Parsed;

namespace lightroom_parse_test {
namespace {

namespace fs = std::filesystem;

// A fixture that can't be read gives an empty text. Parsing that yields no settings, so the test
// fails at its first expectation or lookup.
std::string fixture(const std::string& name) {
    const auto read = readFile(fs::path(K58_SOURCE_DIR) / "tests" / "fixtures" / "lightroom" / name);
    return read ? *read : std::string();
}

// A preset of the given attributes (and extra elements) in the layout Lightroom writes.
std::string preset(const std::string& attributes, const std::string& elements = "") {
    // The attributes land inside the opening tag of the description and the elements between its
    // tags. Neither is escaped, so callers pass text that is already valid XML, such as &amp; for
    // an ampersand.
    return "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\">\n <rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">\n"
           "  <rdf:Description rdf:about=\"\"\n    xmlns:crs=\"http://ns.adobe.com/camera-raw-settings/1.0/\"\n" +
           attributes + ">\n" + elements + "  </rdf:Description>\n </rdf:RDF>\n</x:xmpmeta>\n";
}

// The items are the rdf:li elements themselves, so a test can spell a point in any way, even a
// wrong one.
std::string masterCurve(const std::string& items) {
    return "<crs:ToneCurvePV2012><rdf:Seq>" + items + "</rdf:Seq></crs:ToneCurvePV2012>";
}

using Points = std::vector<std::pair<double, double>>;

// The first component changes slowest and the third fastest. n must be at least 2, since the steps
// divide by n - 1.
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
    // Curve points are written on a scale of 0 to 255 and read as fractions of 1, so "0, 20"
    // becomes (0, 20 / 255).
    EXPECT_EQ(p.curves.at("ToneCurvePV2012"), (Points{{0, 20 / 255.0}, {128 / 255.0, 128 / 255.0}, {1, 240 / 255.0}}));
}

TEST(LightroomParse, AttributeFormPresetAndEveryPointSpelling) {
    const Parsed p = LightroomImport::parse(fixture("Soft Matte.xmp"), "Soft Matte.xmp");
    EXPECT_EQ(p.name, "Soft Matte") << "the name written as an attribute";
    EXPECT_EQ(p.group, "Invented Presets");
    EXPECT_EQ(p.settings.at("Name"), "Soft Matte");
    // Settings are kept as text, plus sign included; turning them into numbers is left to
    // LightroomImport::settings.
    EXPECT_EQ(p.settings.at("SplitToningBalance"), "+20");
    EXPECT_EQ(p.settings.count("Odd Name"), 0u);
    // Names starting with "Table_" are kept out of the settings.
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
    // The name's default entry is there but empty, and the group's entry follows it. The reader
    // must fall back to the file name and not run on to the next rdf:li, which would make the look
    // "G".
    const std::string emptyName = "<crs:Name><rdf:Alt><rdf:li xml:lang=\"x-default\"/></rdf:Alt></crs:Name>"
                                  "<crs:Group><rdf:Alt><rdf:li xml:lang=\"x-default\">G</rdf:li></rdf:Alt></crs:Group>";
    // Without a name in the text, the file name serves with its last extension cut off:
    // "archive.tar.xmp" gives "archive.tar". In ".xmp" the leading dot starts the name and not an
    // extension, so it stays whole. A written name has its entities decoded, both the named and
    // the numbered ones.
    for (const Case& c : {
             Case{preset("   crs:Exposure2012=\"1\""), "Warm Fade.xmp", "Warm Fade", ""},
             Case{preset("   crs:Exposure2012=\"1\""), "archive.tar.xmp", "archive.tar", ""},
             Case{preset("   crs:Exposure2012=\"1\"", emptyName), "x.xmp", "x", "G"},
             Case{preset("   crs:Name=\"Teal &amp; Orange &#8211; &#x263A;\""), "x.xmp", "Teal & Orange \u2013 \u263A", ""},
             Case{"", ".xmp", ".xmp", ""},
             // A Latin-1 file name: the look's name is text, the byte shown as U+FFFD.
             Case{preset("   crs:Exposure2012=\"1\""), "Caf\xE9.xmp", "Caf\uFFFD", ""},
             Case{preset("   crs:Exposure2012=\"1\""), "Caf\xC3\xA9.xmp", "Caf\xC3\xA9", ""},
         }) {
        const Parsed p = LightroomImport::parse(c.text, c.fileName);
        EXPECT_EQ(p.name, c.name) << c.text;
        EXPECT_EQ(p.group, c.group) << c.text;
    }
}

TEST(LightroomParse, CurvePointsThatAreNotTwoNumbersAddNothing) {
    struct Case {
        std::string items;
        // No value means the curve must be missing altogether, not present and empty.
        std::optional<Points> curve;
    };
    // A point counts when exactly two finite numbers are read; the others drop out singly and the
    // good ones remain. With "half, 255" dropped, one point is left, too few for a curve. "0,,0"
    // still reads as the point 0, 0, as the empty part between the commas is skipped, and the two
    // spellings of 255, 255 end up as one point.
    for (const Case& c : {
             Case{"<rdf:li>0, 0</rdf:li><rdf:li>255,255</rdf:li>", Points{{0, 0}, {1, 1}}},
             Case{"<rdf:li>0, 0</rdf:li><rdf:li>1, 2, 3</rdf:li><rdf:li>255, 255</rdf:li>", Points{{0, 0}, {1, 1}}},
             Case{"<rdf:li>0, 0</rdf:li><rdf:li>half, 255</rdf:li>", std::nullopt},
             Case{"<rdf:li>0, 0</rdf:li><rdf:li>inf, 255</rdf:li><rdf:li>nan, 1</rdf:li>", std::nullopt},
             Case{"<rdf:li>0,,0</rdf:li><rdf:li>255,\n255</rdf:li><rdf:li>255,255</rdf:li>", Points{{0, 0}, {1, 1}}},
         }) {
        const Parsed p = LightroomImport::parse(preset("   crs:Exposure2012=\"1\"", masterCurve(c.items)), "x.xmp");
        // Looked up with find, because at would throw in the cases where no curve is expected.
        const auto it = p.curves.find("ToneCurvePV2012");
        if (!c.curve) EXPECT_EQ(it, p.curves.end()) << c.items;
        else if (it == p.curves.end()) ADD_FAILURE() << c.items;
        else EXPECT_EQ(it->second, *c.curve) << c.items;
    }
}

TEST(LightroomParse, WhatMakesAProfile) {
    // The encoded table has a name and a text. A preset refers to the name in RGBTable and carries
    // the text in an attribute called "Table_" plus that name, so both must be built from the same
    // encoding.
    const auto encoded = Lightroom::encodeTable(Lightroom::packTable(identity(3), 3));
    const std::string table = "   crs:RGBTable=\"" + encoded.name + "\"\n   crs:Table_" + encoded.name + "=\"" +
                              encoded.text + "\"\n";
    struct Case {
        std::string text;
        bool isProfile;
    };
    // A profile needs a table that can be read. A table alone is enough, and so is one with the
    // type "Look", even beside a slider. Under the type "Normal" or without a type, a slider or a
    // bent curve makes it a preset, since treating it as a profile would lose those settings. The
    // type "Look" without a table is no profile, nor is a table whose text is cut to 12
    // characters.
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
    // The table's text is left out of the settings, while the name that refers to it stays.
    EXPECT_EQ(p.settings.count("Table_" + encoded.name), 0u);
    EXPECT_EQ(p.settings.at("RGBTable"), encoded.name);
}

// A preset that applies a look profile carries the profile in crs:Look: its parameters name
// the table, whose text sits there or at the top level (Camera Raw finds it by its name), and
// the look's amount says how strongly it applies.
TEST(LightroomParse, APresetApplyingALookProfileCarriesItsTable) {
    const auto encoded = Lightroom::encodeTable(Lightroom::packTable(identity(3), 3));
    // Two points a side against three, so the size of the table read tells which of the two was
    // taken.
    const auto other = Lightroom::encodeTable(Lightroom::packTable(identity(2), 2));
    const std::string name = "   <crs:Name><rdf:Alt><rdf:li xml:lang=\"x-default\">Film &amp; Fade</rdf:li></rdf:Alt></crs:Name>\n";
    const std::string tableAttribute = "crs:Table_" + encoded.name + "=\"" + encoded.text + "\"";
    // Builds the nested look. The amount comes with its own leading blank, or is empty for no
    // attribute at all; the parameters hold the table's text or nothing. The name "Vintage 07",
    // the group and Clarity2012 sit inside the structure as bait: none of them may pass for the
    // preset's own.
    auto look = [&](const std::string& amount, const std::string& parameters) {
        return "   <crs:Look>\n    <rdf:Description crs:Name=\"Vintage 07\"" + amount +
               " crs:UUID=\"AAAABBBBCCCCDDDDEEEEFFFF00001111\" crs:SupportsAmount=\"true\">\n"
               "     <crs:Group><rdf:Alt><rdf:li xml:lang=\"x-default\">Vintage</rdf:li></rdf:Alt></crs:Group>\n"
               "     <crs:Parameters>\n      <rdf:Description crs:Version=\"14.0\" crs:ConvertToGrayscale=\"False\"\n"
               "       crs:LookTable=\"E1095149FDB39D7A057BAB208837E2E1\" crs:RGBTable=\"" + encoded.name + "\"\n" +
               parameters + " crs:Clarity2012=\"+30\"/>\n     </crs:Parameters>\n    </rdf:Description>\n   </crs:Look>\n";
    };
    const std::string sliders = "   crs:PresetType=\"Normal\"\n   crs:Exposure2012=\"+0.35\"\n";
    struct Case {
        const char* what;
        std::string text;
        int n;          // the table read, 0 for none
        double amount;
        // What the parser reports when a table is named but not found; empty when nothing went
        // wrong.
        std::string fault;
    };
    // The amount is held between 0 and 2, so 3 becomes 2 and -1 becomes 0; a missing one or one
    // that is no number counts as 1. In the last case the preset has a table of its own, which
    // wins over the look's, and the look's 0.6 then doesn't apply to it: the amount is 1.
    const std::vector<Case> cases = {
        {"table in the look's parameters", preset(sliders, name + look(" crs:Amount=\"0.6\"", "       " + tableAttribute)), 3, 0.6, ""},
        {"table text at the top level", preset(sliders + "   " + tableAttribute + "\n", name + look(" crs:Amount=\"1\"", "")), 3, 1, ""},
        {"no amount", preset(sliders, name + look("", "       " + tableAttribute)), 3, 1, ""},
        {"amount past the slider's end", preset(sliders, name + look(" crs:Amount=\"3\"", "       " + tableAttribute)), 3, 2, ""},
        {"amount below zero", preset(sliders, name + look(" crs:Amount=\"-1\"", "       " + tableAttribute)), 3, 0, ""},
        {"amount not a number", preset(sliders, name + look(" crs:Amount=\"most\"", "       " + tableAttribute)), 3, 1, ""},
        {"the table named isn't there", preset(sliders, name + look(" crs:Amount=\"0.6\"", "")), 0, 1,
         "the colour table its profile names isn't in it"},
        {"the preset's own table comes first",
         preset(sliders + "   crs:RGBTable=\"" + other.name + "\"\n   crs:Table_" + other.name + "=\"" + other.text + "\"\n",
                name + look(" crs:Amount=\"0.6\"", "       " + tableAttribute)), 2, 1, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Parsed p = LightroomImport::parse(c.text, "x.xmp");
        // The preset's own name wins over the "Vintage 07" of the look inside it.
        EXPECT_EQ(p.name, "Film & Fade");
        EXPECT_FALSE(p.isProfile);
        EXPECT_EQ(p.fault, c.fault);
        // The look's own settings are not the preset's.
        EXPECT_EQ(p.settings.count("Clarity2012"), 0u);
        EXPECT_EQ(p.settings.at("Exposure2012"), "+0.35");
        // Has to be an assertion: the lines below read the table.
        ASSERT_EQ(p.table.has_value(), c.n > 0);
        // The case without a table ends here, so the amount in its row is never compared.
        if (!p.table) continue;
        EXPECT_EQ(p.table->n, c.n);
        EXPECT_DOUBLE_EQ(p.table->amount, c.amount);
    }
    // A preset that only applies a look profile is that look.
    const Parsed only = LightroomImport::parse(preset("   crs:PresetType=\"Normal\"\n", name + look("", "       " + tableAttribute)), "x.xmp");
    // The type is "Normal", yet no slider or curve is set, so there is nothing beyond the look to
    // keep. The cases above have Exposure2012 as well and stay presets.
    EXPECT_TRUE(only.isProfile);
    ASSERT_TRUE(only.table);
}

// One preset with every kind of setting, as Camera Raw writes it: simple settings as
// attributes, the name as a language alternative, the curve as a sequence, and the profile it
// applies as a structure (whose fields are not the preset's settings).
const char* const kNameAndCurve =
    "   <crs:Name><rdf:Alt><rdf:li xml:lang=\"x-default\">Every Form</rdf:li></rdf:Alt></crs:Name>\n"
    "   <crs:ToneCurvePV2012><rdf:Seq><rdf:li>0, 20</rdf:li><rdf:li>128, 128</rdf:li>"
    "<rdf:li>255, 240</rdf:li></rdf:Seq></crs:ToneCurvePV2012>\n"
    "   <crs:Look><rdf:Description crs:Name=\"Dusk\" crs:Amount=\"1\"/></crs:Look>\n";
// The order matters: the split form below cuts this list at 4 and 6. The values are the exact
// texts expected back, signs and trailing zeros included.
const std::vector<std::pair<std::string, std::string>> kEverySetting = {
    {"PresetType", "Normal"}, {"Exposure2012", "+0.50"}, {"Contrast2012", "+20"}, {"Clarity2012", "+15"},
    {"HueAdjustmentRed", "-10"}, {"ColorGradeShadowHue", "200"}, {"GrainAmount", "20"}, {"PostCropVignetteAmount", "-15"}};

// Writes the settings from one index up to but not including the other, so neighbouring ranges
// such as 0 to 4 and 4 to 6 neither overlap nor leave a gap.
std::string asAttributes(std::size_t from = 0, std::size_t to = kEverySetting.size()) {
    std::string out;
    for (std::size_t i = from; i < to; ++i) out += "   crs:" + kEverySetting[i].first + "=\"" + kEverySetting[i].second + "\"\n";
    return out;
}

// The same range rule as asAttributes, so the two can share one list between them.
std::string asElements(std::size_t from = 0, std::size_t to = kEverySetting.size()) {
    std::string out;
    for (std::size_t i = from; i < to; ++i)
        out += "   <crs:" + kEverySetting[i].first + ">" + kEverySetting[i].second + "</crs:" + kEverySetting[i].first + ">\n";
    return out;
}

void expectEveryForm(const Parsed& p, const std::string& form) {
    EXPECT_EQ(p.name, "Every Form") << form;
    EXPECT_TRUE(p.isXmp) << form;
    // The whole map is compared, so a lost setting fails and so does an extra one, such as the
    // Amount of the nested look.
    EXPECT_EQ(p.settings, (std::map<std::string, std::string>(kEverySetting.begin(), kEverySetting.end()))) << form;
    EXPECT_EQ(p.curves.at("ToneCurvePV2012"), (Points{{0, 20 / 255.0}, {128 / 255.0, 128 / 255.0}, {1, 240 / 255.0}})) << form;
    const auto [edit, groups] = LightroomImport::settings(p);
    EXPECT_EQ(edit.exposure, 0.5) << form;
    EXPECT_EQ(edit.mixer[0].hue, -10) << form;
    // The groups follow from the settings present: exposure and contrast bring light, the red hue
    // toneColour, grain and vignette texture.
    EXPECT_EQ(groups, (std::set<EditGroup>{EditGroup::light, EditGroup::presence, EditGroup::toneColour, EditGroup::texture}))
        << form;
}

TEST(LightroomParse, ASettingReadsTheSameAsAnAttributeAnElementOrInAnotherDescription) {
    const std::string attributes = preset(asAttributes(), kNameAndCurve);
    const std::string elements = preset("", asElements() + kNameAndCurve);
    // Split over two descriptions, half as attributes and half as elements.
    const std::string head = "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">\n";
    const std::string description = "  <rdf:Description rdf:about=\"\" xmlns:crs=\"http://ns.adobe.com/camera-raw-settings/1.0/\"\n";
    // The first description holds settings 0 to 3 as attributes and 4 and 5 as elements; the
    // second holds 6 and 7 as attributes, with the name, the curve and the look. The reader has to
    // gather from both descriptions, or half the settings would be missing.
    const std::string split = head + description + asAttributes(0, 4) + ">\n" + asElements(4, 6) + "  </rdf:Description>\n" +
                              description + asAttributes(6) + ">\n" + kNameAndCurve + "  </rdf:Description>\n</rdf:RDF></x:xmpmeta>\n";
    // The namespace under another prefix.
    std::string prefix = attributes;
    // The search goes on two characters later, just past the "cr" put in. The namespace's address
    // doesn't contain "crs" and stays as it is, so the reader has to go by the address and not by
    // the usual prefix.
    for (std::size_t at = prefix.find("crs"); at != std::string::npos; at = prefix.find("crs", at + 2)) prefix.replace(at, 3, "cr");
    for (const auto& [form, text] : {std::pair{"attributes", attributes}, {"elements", elements}, {"split", split},
                                     {"another prefix", prefix}})
        expectEveryForm(LightroomImport::parse(text, "x.xmp"), form);
}

TEST(LightroomParse, APresetAsExiftoolRewritesItReadsTheSame) {
    // The program is an outside tool, so a machine without it skips the test and doesn't fail it.
    if (!test::haveExiftool()) GTEST_SKIP() << "exiftool is not installed: the preset as exiftool writes it is not tried";
    test::TempDir dir;
    writeFileAtomically(dir / "attr.xmp", preset(asAttributes(), kNameAndCurve));
    // exiftool -o elem.xmp -tagsfromfile attr.xmp -XMP-crs:all
    test::exiftool({"-o", (dir / "elem.xmp").string(), "-tagsfromfile", "@", "-XMP-crs:all"}, dir / "attr.xmp");
    const auto rewritten = readFile(dir / "elem.xmp");
    ASSERT_TRUE(rewritten) << "exiftool wrote nothing";
    // Shows that exiftool really turned the attributes into elements; if it had copied the file
    // unchanged, the next check would prove nothing new.
    EXPECT_NE(rewritten->find("<crs:Exposure2012>+0.50</crs:Exposure2012>"), std::string::npos) << *rewritten;
    expectEveryForm(LightroomImport::parse(*rewritten, "elem.xmp"), "exiftool");

    // A profile of ours, rewritten the same way, still carries its table.
    const auto package = Lightroom::package("Dusk", "Film", [] {
        // A cube with red fastest and four floats to a colour. Blue is scaled by 0.8, so the table
        // differs from the identity, and one replaced by a default would be noticed.
        std::vector<float> cube;
        for (int b = 0; b < 5; ++b)
            for (int g = 0; g < 5; ++g)
                for (int r = 0; r < 5; ++r) cube.insert(cube.end(), {r / 4.0f, g / 4.0f, b / 4.0f * 0.8f, 1.0f});
        return cube;
    }(), 5, false, std::nullopt);
    writeFileAtomically(dir / "profile.xmp", package.profile);
    test::exiftool({"-o", (dir / "profile-elem.xmp").string(), "-tagsfromfile", "@", "-XMP-crs:all"}, dir / "profile.xmp");
    const auto profile = readFile(dir / "profile-elem.xmp");
    ASSERT_TRUE(profile);
    const Parsed p = LightroomImport::parse(*profile, "profile-elem.xmp");
    EXPECT_EQ(p.name, "Dusk");
    EXPECT_TRUE(p.isProfile) << p.fault;
    // Compared with the table read from the untouched profile, not with the cube, so any rounding
    // in packing is the same on both sides.
    EXPECT_EQ(p.table, LightroomImport::parse(package.profile, "profile.xmp").table);
}

TEST(LightroomSettings, FilmSettingsWrittenAndReadBackComeBackWithinASliderStep) {
    // Every whole value of the three fields a preset of ours carries, at 35 mm; grain up to
    // where Camera Raw's own scale ends (100 / 1.3).
    struct Field {
        const char* name;
        // Pointers to members let one loop write a field of FilmPreset and read its counterpart in
        // EditSettings.
        double FilmPreset::*film;
        double EditSettings::*edit;
        double lowest, highest;
    };
    // Grain ends at 100 / 1.3, about 76.9, so its loop runs from 1 to 76. The grain size starts at
    // 0, the two amounts at 1.
    for (const Field& f : {Field{"grain", &FilmPreset::grain, &EditSettings::grain, 1, 100 / Lightroom::grainAmountScale},
                           Field{"grainSize", &FilmPreset::grainSize, &EditSettings::grainSize, 0, 100},
                           Field{"vignette", &FilmPreset::vignette, &EditSettings::vignette, 1, 100}})
        for (double v = f.lowest; v <= f.highest; v += 1) {
            FilmPreset film;
            // Both amounts are set first and the tested field written over them afterwards, so the
            // grain size is tried with grain present. The other order would put 40 back over the
            // tested value.
            film.grain = 40;
            film.vignette = 40;
            film.*(f.film) = v;
            const auto [edit, groups] =
                LightroomImport::settings(LightroomImport::parse(Lightroom::presetXMP("P", "G", "P", "G", false, film), "P.xmp"));
            // One slider step of tolerance leaves room for rounding in the number written to the
            // preset.
            EXPECT_NEAR(edit.*(f.edit), v, 1.0) << f.name;
            EXPECT_EQ(groups, std::set<EditGroup>{EditGroup::texture}) << f.name;
        }
    // Beyond Camera Raw's scale, grain comes back as the most it can say.
    FilmPreset film;
    // 90 times 1.3 is 117, past Camera Raw's limit of 100. The preset holds 100, which reads back
    // as about 76.9.
    film.grain = 90;
    EXPECT_EQ(LightroomImport::settings(LightroomImport::parse(Lightroom::presetXMP("P", "G", "P", "G", false, film), "P.xmp"))
                  .first.grain,
              100 / Lightroom::grainAmountScale);
}

TEST(LightroomParse, ManyFalseStartsScanInOnePass) {
    // A large text of attribute-like fragments that never complete reads as no settings.
    std::string noise;
    // Sixty thousand starts with neither a finished name nor a value. Then a quote opens and is
    // never closed, followed by as many further starts. Searching on to the end of the text from
    // each of them would take time growing with the square of the length.
    for (int i = 0; i < 60000; ++i) noise += "crs:";
    noise += "crs:A=crs:C=\"";
    for (int i = 0; i < 60000; ++i) noise += "crs:D=";
    const Parsed p = LightroomImport::parse(noise, "noise.xmp");
    // The result is what is checked; there is no time limit, so a slow scan shows as a slow test.
    EXPECT_EQ(p.settings.size(), 0u);
    // Looking up a single name goes through the same text and must also come back empty.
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
    // Hue first, then saturation.
    expected.gradeShadows = {200, 25};
    // Camera Raw's grain 20 and vignette −15 on our scales (the inverse of what we write).
    expected.grain = 20 / Lightroom::grainAmountScale;
    // The sign turns over: Camera Raw darkens the corners with negative amounts, while the edit's
    // vignette is positive for the same effect.
    expected.vignette = 15 / Lightroom::vignetteScale;
    expected.curve.master = {{0, 20 / 255.0}, {128 / 255.0, 128 / 255.0}, {1, 240 / 255.0}};
    // The whole edit is compared, so a setting that moved anything else would fail here.
    EXPECT_EQ(edit, expected);
    EXPECT_EQ(groups, (std::set<EditGroup>{EditGroup::light, EditGroup::presence, EditGroup::toneColour,
                                          EditGroup::texture}));
}

TEST(LightroomSettings, ConversionsAndClamps) {
    struct Case {
        std::string attributes;
        // The one field a case looks at; the JSON comparison at the end of the loop watches the
        // rest.
        double EditSettings::*field;
        // The value after scaling and then clamping. Sharpness 180 / 1.5 is 120, held at 100, and
        // -30 / 1.5 is -20, which is in range. Grain size 0 would be (0 - 10) / 0.6, below zero,
        // and is held at 0; vignette -100 would be about 167 and is held at 100.
        double value;
        // A setting that can be read counts for its group even when its value ends at the default:
        // a vignette of +20 gives 0 but still brings texture. One that can't be read brings no
        // group.
        std::set<EditGroup> groups;
    };
    using G = EditGroup;
    // Plus signs are dropped wherever they stand, so "1+2" reads as 12, but a leading blank makes
    // " 5" no number. "1e999" overflows and is refused like "inf". A ColorGrade hue in the text,
    // even the unreadable "x", shuts out the older SplitToningBalance; without one, the older
    // balance is used.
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
        // Both sides are turned into JSON, the expected one from a fresh edit with this one field
        // set, so a change to any field that JSON carries is seen.
        EXPECT_EQ(edit.json(false), [&] {
            EditSettings expected;
            expected.*(c.field) = c.value;
            // The one case with two settings at once: whites and blacks move together.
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
        // The mixer's bands are counted from red at 0; aqua is 4 and magenta 7. Hue, saturation
        // and luminance settings go to separate fields of the band.
        const auto [e, g] = edit("crs:HueAdjustmentMagenta=\"-8\" crs:LuminanceAdjustmentRed=\"12\" "
                                 "crs:SaturationAdjustmentAqua=\"5\"");
        EXPECT_EQ(e.mixer[7].hue, -8);
        EXPECT_EQ(e.mixer[0].lum, 12);
        EXPECT_EQ(e.mixer[4].sat, 5);
        EXPECT_EQ(g, std::set<EditGroup>{EditGroup::toneColour});
    }
    {
        // With both hues present the ColorGrade one wins.
        const auto [e, g] = edit("crs:ColorGradeShadowHue=\"200\" crs:SplitToningShadowHue=\"40\"");
        EXPECT_EQ(e.gradeShadows.hue, 200);
    }
    {
        // Without any ColorGrade setting the older split toning names supply both the hue and the
        // balance.
        const auto [e, g] = edit("crs:SplitToningShadowHue=\"40\" crs:SplitToningBalance=\"+20\"");
        EXPECT_EQ(e.gradeShadows.hue, 40);
        EXPECT_EQ(e.gradeBalance, 20);
    }
    {
        // For saturation the SplitToning name is the one that counts: 30 is read although
        // ColorGradeShadowSat says 10. The highlights take hue and saturation from their
        // SplitToning names as well.
        const auto [e, g] = edit("crs:ColorGradeShadowSat=\"10\" crs:SplitToningShadowSaturation=\"30\" "
                                 "crs:SplitToningHighlightHue=\"50\" crs:SplitToningHighlightSaturation=\"60\"");
        EXPECT_EQ(e.gradeShadows.sat, 30);
        EXPECT_EQ(e.gradeHighlights, (GradeWheel{50, 60}));
    }
    {
        // A straight line from corner to corner equals the default curve, so it changes nothing
        // and brings no group; presence comes from Vibrance alone.
        const auto [e, g] = edit("crs:Vibrance=\"1\"", masterCurve("<rdf:li>0, 0</rdf:li><rdf:li>255, 255</rdf:li>"));
        EXPECT_EQ(e.curve, CurveSet());
        EXPECT_EQ(g, std::set<EditGroup>{EditGroup::presence});
    }
    {
        const auto [e, g] = LightroomImport::settings(LightroomImport::parse(fixture("Soft Matte.xmp"), "x.xmp"));
        EXPECT_EQ(e.curve.red, (std::vector<Point>{{0, 10 / 255.0}, {1, 245 / 255.0}}));
        EXPECT_EQ(e.curve.blue, (std::vector<Point>{{0, 0}, {64 / 255.0, 60 / 255.0}, {1, 1}}));
        // The fixture's green curve has a single good point, so the channel keeps its straight
        // line.
        EXPECT_EQ(e.curve.green, CurveSet::line());
        EXPECT_EQ(e.temp, 100);
        EXPECT_EQ(g, (std::set<EditGroup>{EditGroup::toneColour, EditGroup::whiteBalance, EditGroup::detail}));
    }
    {
        // With nothing parsed the edit stays at its defaults, and the empty set of groups says
        // that nothing is to be applied.
        const auto [e, g] = LightroomImport::settings(Parsed{});
        EXPECT_EQ(e, EditSettings());
        EXPECT_TRUE(g.empty());
    }
}
}  // namespace lightroom_parse_test
