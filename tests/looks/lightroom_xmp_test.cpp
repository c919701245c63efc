// The profile and preset texts to the character, their film settings, and what exiftool and
// our own reader make of them.
#include "colour/lut_builder.h"
#include "edit/edit_settings.h"
#include "looks/lightroom_import.h"
#include "looks/lightroom_table.h"
#include "looks/lightroom_xmp.h"
#include "looks/look_library.h"
#include "platform/files.h"
#include "support/other_reader.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

using namespace k58;

namespace lightroom_xmp_test {
namespace {

// The search resumes behind the text just put in, so a value that contains its own key is inserted
// once and not expanded again. The key must not be empty, since find would then match at each new
// position and the loop would never end. Text put in by an earlier call is scanned again by later
// ones, so the order of the calls matters if a value ever holds a placeholder.
std::string replaced(std::string text, const std::string& key, const std::string& value) {
    for (std::size_t at = text.find(key); at != std::string::npos; at = text.find(key, at + value.size()))
        text.replace(at, key.size(), value);
    return text;
}

// The profile as its format fixes it, with the placeholders filled in.
const std::string kProfileTemplate = R"(<x:xmpmeta xmlns:x="adobe:ns:meta/" x:xmptk="Adobe XMP Core 7.0-c000 1.000000">
 <rdf:RDF xmlns:rdf="http://www.w3.org/1999/02/22-rdf-syntax-ns#">
  <rdf:Description rdf:about=""
    xmlns:crs="http://ns.adobe.com/camera-raw-settings/1.0/"
   crs:PresetType="Look"
   crs:Cluster="K-58"
   crs:UUID="{PROFILE_UUID}"
   crs:SupportsAmount="True"
   crs:SupportsColor="True"
   crs:SupportsMonochrome="{MONO}"
   crs:SupportsHighDynamicRange="True"
   crs:SupportsNormalDynamicRange="True"
   crs:SupportsSceneReferred="True"
   crs:SupportsOutputReferred="True"
   crs:CameraModelRestriction=""
   crs:Copyright=""
   crs:ContactInfo=""
   crs:Version="14.0"
   crs:ProcessVersion="11.0"
   crs:ConvertToGrayscale="False"
   crs:RGBTable="{TABLE_NAME}"
   crs:Table_{TABLE_NAME}="{TABLE_TEXT}"
   crs:HasSettings="True">
   <crs:Name>
    <rdf:Alt>
     <rdf:li xml:lang="x-default">{NAME}</rdf:li>
    </rdf:Alt>
   </crs:Name>
   <crs:ShortName>
    <rdf:Alt>
     <rdf:li xml:lang="x-default"/>
    </rdf:Alt>
   </crs:ShortName>
   <crs:SortName>
    <rdf:Alt>
     <rdf:li xml:lang="x-default"/>
    </rdf:Alt>
   </crs:SortName>
   <crs:Group>
    <rdf:Alt>
     <rdf:li xml:lang="x-default">{GROUP}</rdf:li>
    </rdf:Alt>
   </crs:Group>
   <crs:Description>
    <rdf:Alt>
     <rdf:li xml:lang="x-default"/>
    </rdf:Alt>
   </crs:Description>
  </rdf:Description>
 </rdf:RDF>
</x:xmpmeta>
)";

// {FILM_LINES} stands at the very start of its line, with the indentation of crs:HasSettings
// behind it. Whatever replaces it has to bring its own three spaces and a closing newline, and an
// empty replacement then leaves no blank line. {PRESET_UUID} identifies the preset itself, while
// {PROFILE_UUID}, {PROFILE_NAME} and {PROFILE_GROUP} in the crs:Look block point at the profile.
// The braces keep {NAME} from matching inside {PROFILE_NAME}.
const std::string kPresetTemplate = R"(<x:xmpmeta xmlns:x="adobe:ns:meta/" x:xmptk="Adobe XMP Core 7.0-c000 1.000000">
 <rdf:RDF xmlns:rdf="http://www.w3.org/1999/02/22-rdf-syntax-ns#">
  <rdf:Description rdf:about=""
    xmlns:crs="http://ns.adobe.com/camera-raw-settings/1.0/"
   crs:PresetType="Normal"
   crs:Cluster="K-58"
   crs:UUID="{PRESET_UUID}"
   crs:SupportsAmount="True"
   crs:SupportsColor="True"
   crs:SupportsMonochrome="True"
   crs:SupportsHighDynamicRange="True"
   crs:SupportsNormalDynamicRange="True"
   crs:SupportsSceneReferred="True"
   crs:SupportsOutputReferred="True"
   crs:CameraModelRestriction=""
   crs:Copyright=""
   crs:ContactInfo=""
   crs:Version="14.0"
   crs:ProcessVersion="11.0"
{FILM_LINES}   crs:HasSettings="True">
   <crs:Name>
    <rdf:Alt>
     <rdf:li xml:lang="x-default">{NAME}</rdf:li>
    </rdf:Alt>
   </crs:Name>
   <crs:ShortName>
    <rdf:Alt>
     <rdf:li xml:lang="x-default"/>
    </rdf:Alt>
   </crs:ShortName>
   <crs:SortName>
    <rdf:Alt>
     <rdf:li xml:lang="x-default"/>
    </rdf:Alt>
   </crs:SortName>
   <crs:Group>
    <rdf:Alt>
     <rdf:li xml:lang="x-default">{GROUP}</rdf:li>
    </rdf:Alt>
   </crs:Group>
   <crs:Description>
    <rdf:Alt>
     <rdf:li xml:lang="x-default"/>
    </rdf:Alt>
   </crs:Description>
   <crs:Look>
    <rdf:Description
     crs:Name="{PROFILE_NAME}"
     crs:Amount="1"
     crs:Cluster="K-58"
     crs:UUID="{PROFILE_UUID}"
     crs:SupportsMonochrome="{LOOK_MONO}"
     crs:Stubbed="true">
    <crs:Group>
     <rdf:Alt>
      <rdf:li xml:lang="x-default">{PROFILE_GROUP}</rdf:li>
     </rdf:Alt>
    </crs:Group>
    </rdf:Description>
   </crs:Look>
  </rdf:Description>
 </rdf:RDF>
</x:xmpmeta>
)";

// Red runs slowest and blue fastest, the reverse of identityCube below: for n = 2 the second entry
// is {0, 0, 1}. n must be at least 2, as n - 1 is the divisor.
std::vector<Vec3> identity(int n) {
    std::vector<Vec3> t;
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j)
            for (int k = 0; k < n; ++k) t.push_back({i / double(n - 1), j / double(n - 1), k / double(n - 1)});
    return t;
}

// Red runs fastest here, and each colour takes four floats with the last fixed at 1, so n = 5
// gives 125 × 4 = 500 values, the second four being {0.25, 0, 0, 1}. As with identity, n must be
// at least 2.
std::vector<float> identityCube(int n) {
    std::vector<float> v;
    for (int b = 0; b < n; ++b)
        for (int g = 0; g < n; ++g)
            for (int r = 0; r < n; ++r) v.insert(v.end(), {float(r) / (n - 1), float(g) / (n - 1), float(b) / (n - 1), 1.0f});
    return v;
}

// Anything else in FilmPreset keeps its default, so a case varies nothing but these four values.
FilmPreset film(double grain, double grainSize, FilmFormat format, double vignette) {
    FilmPreset f;
    f.grain = grain;
    f.grainSize = grainSize;
    f.format = format;
    f.vignette = vignette;
    return f;
}

}  // namespace

// The expected table goes through packTable and encodeTable as well, so this test pins the text
// around the table and the places its name and data go to, and leaves the decoded values to the
// read-back test further down. Name and group hold quotes and an ampersand to bring the escaping
// in.
TEST(LightroomXmp, ProfileIsTheFormatsTextToTheCharacter) {
    for (bool mono : {false, true}) {
        const auto encoded = Lightroom::encodeTable(Lightroom::packTable(identity(2), 2));
        std::string expected = kProfileTemplate;
        // The identifier is made from the raw group and name, in that order. The escaped forms
        // below belong to the XML only.
        expected = replaced(expected, "{PROFILE_UUID}", Lightroom::stableUUID({"Film & Print", "Dusk \"2\""}));
        expected = replaced(expected, "{MONO}", mono ? "True" : "False");
        // The table's name fills two places, the value of crs:RGBTable and the end of the
        // crs:Table_ attribute's own name. The two have to agree for the reference to lead to the
        // data.
        expected = replaced(expected, "{TABLE_NAME}", encoded.name);
        expected = replaced(expected, "{TABLE_TEXT}", encoded.text);
        expected = replaced(expected, "{NAME}", "Dusk &quot;2&quot;");
        expected = replaced(expected, "{GROUP}", "Film &amp; Print");
        EXPECT_EQ(Lightroom::profileXMP("Dusk \"2\"", "Film & Print", identity(2), 2, mono), expected);
    }
}

TEST(LightroomXmp, PresetIsTheFormatsTextToTheCharacter) {
    struct Case {
        std::optional<FilmPreset> film;
        bool mono;
        std::string lines;
    };
    const std::string grainLines = "   crs:GrainAmount=\"33\"\n   crs:GrainSize=\"48\"\n   crs:GrainFrequency=\"50\"\n";
    const std::string vignetteLines =
        "   crs:PostCropVignetteAmount=\"-30\"\n   crs:PostCropVignetteMidpoint=\"50\"\n"
        "   crs:PostCropVignetteFeather=\"60\"\n   crs:PostCropVignetteRoundness=\"0\"\n"
        "   crs:PostCropVignetteStyle=\"1\"\n   crs:PostCropVignetteHighlightContrast=\"0\"\n";
    // No film at all and a film with zero grain and zero vignette must both give a preset without
    // film lines. The third case has both effects. The last has a vignette of -3, which counts as
    // none and leaves just the grain lines. The mono flag varies along with them, so both
    // spellings of {LOOK_MONO} are met.
    for (const Case& c : {Case{std::nullopt, false, ""}, Case{film(0, 20, FilmFormat::f45, 0), true, ""},
                          Case{film(25, 20, FilmFormat::f45, 50), false, grainLines + vignetteLines},
                          Case{film(25, 20, FilmFormat::f45, -3), true, grainLines}}) {
        std::string expected = kPresetTemplate;
        // The list starts with the word preset, which sets it apart from the list for a profile of
        // the same group and name, as that one holds just those two.
        expected = replaced(expected, "{PRESET_UUID}", Lightroom::stableUUID({"preset", "Film", "Warm <1>"}));
        expected = replaced(expected, "{PROFILE_UUID}", Lightroom::stableUUID({"Print's", "Dusk"}));
        expected = replaced(expected, "{FILM_LINES}", c.lines);
        expected = replaced(expected, "{NAME}", "Warm &lt;1&gt;");
        expected = replaced(expected, "{GROUP}", "Film");
        expected = replaced(expected, "{PROFILE_NAME}", "Dusk");
        // The apostrophe stays as it is: the texts stand in element content or between double
        // quotes, where XML allows it.
        expected = replaced(expected, "{PROFILE_GROUP}", "Print's");
        // Inside the look reference the flag is written in lower case, unlike the True and False
        // of the profile's own header.
        expected = replaced(expected, "{LOOK_MONO}", c.mono ? "true" : "false");
        EXPECT_EQ(Lightroom::presetXMP("Warm <1>", "Film", "Dusk", "Print's", c.mono, c.film), expected) << c.lines;
    }
}

TEST(LightroomXmp, EscapingAndEmptyNames) {
    EXPECT_EQ(Lightroom::escaped("a&b<c>d\"e'f"), "a&amp;b&lt;c&gt;d&quot;e'f");
    // Escaping twice is not the same as escaping once: an ampersand that already starts an entity
    // is escaped again. Text must therefore pass through here exactly once on its way into the
    // file.
    EXPECT_EQ(Lightroom::escaped("&amp;"), "&amp;amp;");
    // An empty name has to give the self-closing rdf:li, not an opening and a closing tag with
    // nothing between them.
    const std::string profile = Lightroom::profileXMP("", "", identity(2), 2, false);
    EXPECT_NE(profile.find("   <crs:Name>\n    <rdf:Alt>\n     <rdf:li xml:lang=\"x-default\"/>\n"), std::string::npos);
    // A profile group with an entity character names the same group inside the preset's
    // look as the profile's own Group element: escaped once.
    const std::string preset = Lightroom::presetXMP("A", "B & C", "A", "B & C", false, std::nullopt);
    EXPECT_NE(preset.find("      <rdf:li xml:lang=\"x-default\">B &amp; C</rdf:li>\n"), std::string::npos);
    EXPECT_EQ(preset.find("&amp;amp;"), std::string::npos);
}

TEST(LightroomXmp, FilmSettingsAsWholeNumbers) {
    using Pairs = std::vector<std::pair<std::string, std::string>>;
    // A missing key comes back as "-", so a case can tell a setting that is not written from one
    // written as "0".
    auto value = [](const Pairs& pairs, const std::string& key) {
        for (const auto& [k, v] : pairs)
            if (k == key) return v;
        return std::string("-");
    };
    struct Case {
        FilmPreset film;
        const char* amount;
        const char* size;
        const char* vignette;
    };
    for (const Case& c : {
             // Grain 10, 20 and 25 give 13, 26 and 33, and 80 stops at 100. The same grain size of
             // 20 gives 48 on f45 but 22 on f35, so the format has to enter the conversion. For
             // the vignette, 50 gives -30, while 0.8 and 0.84 fall on either side of a rounding
             // edge, to 0 without a minus sign and to -1. A NaN grain or vignette writes nothing,
             // a NaN size becomes 0, and an infinite vignette ends at -100.
             Case{film(25, 20, FilmFormat::f45, 0), "33", "48", "-"},
             Case{film(80, 20, FilmFormat::f35, 0), "100", "22", "-"},
             Case{film(10, 50, FilmFormat::f45, 0), "13", "100", "-"},
             Case{film(10, 35, FilmFormat::f120, 0), "13", "46", "-"},
             Case{film(0, 20, FilmFormat::f35, 50), "-", "-", "-30"},
             Case{film(0, 20, FilmFormat::f35, 0.8), "-", "-", "0"},
             Case{film(0, 20, FilmFormat::f35, 0.84), "-", "-", "-1"},
             Case{film(std::nan(""), 20, FilmFormat::f35, std::nan("")), "-", "-", "-"},
             Case{film(20, std::nan(""), FilmFormat::f35, INFINITY), "26", "0", "-100"},
         }) {
        const Pairs pairs = Lightroom::filmSettings(c.film);
        EXPECT_EQ(value(pairs, "GrainAmount"), c.amount) << c.film.grain;
        EXPECT_EQ(value(pairs, "GrainSize"), c.size) << c.film.grainSize;
        EXPECT_EQ(value(pairs, "PostCropVignetteAmount"), c.vignette) << c.film.vignette;
        // Whether the lines are written depends on the input being above zero, not on the rounded
        // number: a vignette of 0.8 still gives its six pairs with an amount of "0". Comparing NaN
        // with zero is false, so this expression expects no pairs for it.
        EXPECT_EQ(pairs.size(), (c.film.grain > 0 ? 3u : 0u) + (c.film.vignette > 0 ? 6u : 0u));
    }
}

TEST(LightroomXmp, SameLookSameIdentifiersAndThePresetNamesItsProfile) {
    const auto a = Lightroom::package("Dusk", "Film", identityCube(5), 5, false, std::nullopt);
    const auto b = Lightroom::package("Dusk", "Film", identityCube(5), 5, false, std::nullopt);
    // Two separate calls with equal input must agree in full, so nothing random or taken from the
    // clock may enter the texts or the identifiers.
    EXPECT_EQ(a, b);
    const auto profileID = LightroomImport::attribute("UUID", a.profile);
    ASSERT_TRUE(profileID);
    // The preset's own UUID stands before its crs:Look block, so the text is cut there to read the
    // one that refers to the profile.
    const std::size_t look = a.preset.find("<crs:Look>");
    ASSERT_NE(look, std::string::npos);
    EXPECT_EQ(LightroomImport::attribute("UUID", a.preset.substr(look)), profileID);
    EXPECT_EQ(a.profileGroup, "Film");
}

// Every built-in look as a profile: its table reads back within one quantisation step of
// the table written, and its preset parses as a preset of the same name and group.
TEST(LightroomXmp, EveryBuiltInLookReadsBack) {
    const std::vector<Look> looks = LookLibrary::builtIn();
    // An empty library would let the loop below pass without checking anything.
    ASSERT_FALSE(looks.empty());
    for (const Look& look : looks) {
        SCOPED_TRACE(look.name);
        // Taken straight from the look's cube, this is the reference for the table that comes
        // back. The comparison below indexes both with the same i, so they must agree in length
        // and order.
        const auto table = LUTBuilder::adobeTable(*look.cube.values, look.cube.n, look.isMono, 32);
        const auto package = Lightroom::package(look.name, look.lightroomGroup, *look.cube.values, look.cube.n,
                                                look.isMono, look.film);
        const auto parsed = LightroomImport::parse(package.profile, look.name + ".xmp");
        EXPECT_EQ(parsed.name, look.name);
        EXPECT_EQ(parsed.group, look.lightroomGroup);
        EXPECT_TRUE(parsed.isProfile);
        ASSERT_TRUE(parsed.table);
        // The table's name is the MD5 of its raw bytes, so a match shows that decoding gave back
        // the very bytes that were named.
        EXPECT_EQ(Lightroom::md5Hex(parsed.table->raw), *LightroomImport::attribute("RGBTable", package.profile));
        double worst = 0;
        for (std::size_t i = 0; i < table.size(); ++i)
            for (int c = 0; c < 3; ++c)
                worst = std::max(worst, std::abs(parsed.table->values[i][std::size_t(c)] - table[i][std::size_t(c)]));
        // Rounding to the nearest of 65535 steps is off by at most half a step, about 0.0000076.
        // The extra 1e-12 leaves room for double arithmetic.
        EXPECT_LE(worst, 0.5 / 65535 + 1e-12);
        // Read back as a look, the same colours: the average distance over a 7³ grid of
        // colours inside the cube, as the self-test measures it, stays below 0.01.
        const std::vector<float> back = LightroomImport::cube(*parsed.table);
        // The 33 has to match the samples per side in the list that LightroomImport::cube returns.
        const ColourCube backCube(33, back);
        double sum = 0;
        for (int r = 0; r < 7; ++r)
            for (int g = 0; g < 7; ++g)
                for (int b = 0; b < 7; ++b) {
                    // Seven values per channel run from 0.05 to 0.95 in steps of 0.15, which keeps
                    // the colours off the faces of the cube.
                    const std::array<double, 3> c{0.05 + 0.15 * r, 0.05 + 0.15 * g, 0.05 + 0.15 * b};
                    const auto x = look.cube.sample(c), y = backCube.sample(c);
                    sum += std::sqrt((x[0] - y[0]) * (x[0] - y[0]) + (x[1] - y[1]) * (x[1] - y[1]) + (x[2] - y[2]) * (x[2] - y[2]));
                }
        // 343 is 7³, the number of colours summed. The limit holds for the mean, so a single
        // colour may lie further off.
        EXPECT_LT(sum / 343, 0.01);
        // The file name given here is not the look's name, so the name compared next has to come
        // from the text.
        const auto preset = LightroomImport::parse(package.preset, "x.xmp");
        EXPECT_EQ(preset.name, look.name);
        EXPECT_FALSE(preset.isProfile);
        EXPECT_FALSE(preset.table);
        // The preset's settings come back as the film settings they were written from, within
        // one step of their sliders: grain, grain size and vignette, nothing else.
        const auto [edit, touched] = LightroomImport::settings(preset);
        // This starts from the defaults and takes over a film value once that value has been
        // compared with its source to within 1.0. The sliders hold whole numbers, so an exact
        // comparison with the source would fail. Copying the value read lets the equality check at
        // the end watch the rest: a change to any other field makes it fail.
        EditSettings expected;
        std::set<EditGroup> groups;
        for (const auto& [key, value] : look.film ? Lightroom::filmSettings(*look.film)
                                                  : std::vector<std::pair<std::string, std::string>>{}) {
            if (key == "GrainAmount") {
                EXPECT_NEAR(edit.grain, look.film->grain, 1.0);
                expected.grain = edit.grain;
            }
            if (key == "GrainSize") {
                EXPECT_NEAR(edit.grainSize, look.film->grainSize, 1.0);
                expected.grainSize = edit.grainSize;
            }
            if (key == "PostCropVignetteAmount") {
                EXPECT_NEAR(edit.vignette, look.film->vignette, 1.0);
                expected.vignette = edit.vignette;
            }
            // The set swallows repeats, so a film with several settings still expects the one
            // group, and a look without film expects none.
            groups.insert(EditGroup::texture);
        }
        EXPECT_EQ(edit, expected);
        EXPECT_EQ(touched, groups);
    }
}

TEST(LightroomXmp, ExiftoolReadsWhatWeWriteWithoutAWarning) {
    if (!test::haveExiftool()) GTEST_SKIP() << "exiftool is not installed";
    test::TempDir dir;
    // Name and group carry an ampersand, quotes and an en dash, so the tags compared below show
    // both that the entities are undone on reading and that text beyond ASCII survives.
    const auto package = Lightroom::package("Dusk & \"Dawn\"", "K-58 \u2013 Film", identityCube(9), 9, false,
                                            film(25, 20, FilmFormat::f45, 50));
    writeFileAtomically(dir / "profile.xmp", package.profile);
    writeFileAtomically(dir / "preset.xmp", package.preset);
    const auto profile = test::exiftoolTags(dir / "profile.xmp");
    EXPECT_EQ(test::warningsOf(profile), "");
    // An absent tag gives "-" and so fails its comparison with a readable message, where following
    // the end iterator would be undefined.
    auto first = [](const std::multimap<std::string, std::string>& tags, const std::string& key) {
        const auto it = tags.find(key);
        return it == tags.end() ? std::string("-") : it->second;
    };
    EXPECT_EQ(first(profile, "XMP-crs:PresetType"), "Look");
    EXPECT_EQ(first(profile, "XMP-crs:Name"), "Dusk & \"Dawn\"");
    EXPECT_EQ(first(profile, "XMP-crs:Group"), "K-58 \u2013 Film");
    EXPECT_EQ(first(profile, "XMP-crs:RGBTable"), *LightroomImport::attribute("RGBTable", package.profile));
    EXPECT_EQ(first(profile, "XMP-crs:Cluster"), "K-58");
    EXPECT_EQ(first(profile, "XMP-crs:SupportsMonochrome"), "False");
    const auto preset = test::exiftoolTags(dir / "preset.xmp");
    EXPECT_EQ(test::warningsOf(preset), "");
    EXPECT_EQ(first(preset, "XMP-crs:PresetType"), "Normal");
    EXPECT_EQ(first(preset, "XMP-crs:GrainAmount"), "33");
    EXPECT_EQ(first(preset, "XMP-crs:PostCropVignetteAmount"), "-30");
    // exiftool flattens the nested Look structure, so its Name and Amount come out as LookName and
    // LookAmount.
    EXPECT_EQ(first(preset, "XMP-crs:LookName"), "Dusk & \"Dawn\"");
    EXPECT_EQ(first(preset, "XMP-crs:LookAmount"), "1");
}
}  // namespace lightroom_xmp_test
