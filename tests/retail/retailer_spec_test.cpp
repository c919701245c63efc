/*
 * Checks retailer presets through their whole life: the built-in table, the trip to JSON and back,
 * the refusals on reading, the summary text, the editor's rules and the file that keeps the user's
 * presets. Most tests start from a preset made by userSpec, change one thing, and pass it through
 * toJson and retailerSpecFromJson or through RetailStore. The store tests share one file in the
 * support directory. The two that write that file by hand empty the directory first, while the
 * fresh-install test expects to find no file there.
 */
#include "retail/retail_store.h"
#include "retail/retailer_spec.h"

#include "platform/damage_notice.h"
#include "platform/files.h"
#include "platform/json_read.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fstream>
#include <utility>

namespace k58 {
namespace retailer_spec_test {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// Each call must give a preset with an id of its own: the list test saves two of these and expects
// two entries, then deletes one by its id and expects the other to stay.
RetailerSpec userSpec(const std::string& name) {
    RetailerSpec s = newRetailerSpec();
    s.name = name;
    return s;
}

// A file that can't be read gives an empty string, so a missing file shows up as a failed
// comparison, or as a parse error where the text goes to json::parse, and an empty result is not
// dereferenced.
std::string fileText(const fs::path& p) {
    auto r = readFile(p);
    return r ? *r : std::string();
}

TEST(RetailerSpecs, BuiltInsAreTheSevenOfTheTableInOrder) {
    const auto& b = RetailerSpec::builtIns();
    // Stops the test here on a wrong count, because the loop below indexes the list up to 6.
    ASSERT_EQ(b.size(), 7u);
    struct Row {
        const char* name;
        int w, h;
        double fill;
        RetailAnchor anchor;
        bool keepShadow;
        ExportFormat format;
        const char* naming;
        // Left as {} this is an unset optional, which does not equal false, so the first six rows
        // demand that the choice is absent and not merely off.
        std::optional<bool> transparent;
    } rows[] = {
        {"Amazon main image", 2000, 2000, 0.85, RetailAnchor::center, true, ExportFormat::jpeg, "{sku}_{angle}", {}},
        {"Square 2000", 2000, 2000, 0.80, RetailAnchor::center, true, ExportFormat::jpeg, "{sku}_{angle}", {}},
        {"Portrait 2:3 (1600 \u00d7 2400)", 1600, 2400, 0.82, RetailAnchor::center, true, ExportFormat::jpeg, "{sku}_{angle}", {}},
        {"Portrait 4:5 (2000 \u00d7 2500)", 2000, 2500, 0.82, RetailAnchor::center, true, ExportFormat::jpeg, "{sku}_{angle}", {}},
        {"Social 4:5 (1080 \u00d7 1350)", 1080, 1350, 0.78, RetailAnchor::center, true, ExportFormat::jpeg, "{sku}_{angle}", {}},
        {"Shoes standing (2000 \u00d7 1500)", 2000, 1500, 0.80, RetailAnchor::bottom, true, ExportFormat::jpeg, "{sku}_{angle}", {}},
        {"Cutout (transparent PNG)", 2000, 2000, 0.90, RetailAnchor::center, false, ExportFormat::png, "{name}_cutout", true},
    };
    for (std::size_t i = 0; i < 7; ++i) {
        SCOPED_TRACE(rows[i].name);
        // The last digit is the row's place counted from one: the first preset ends in 1 and the
        // cutout, at index 6, ends in 7. Moving a preset in the list without its id fails here.
        EXPECT_EQ(b[i].id.text(), "6B1F0D2E-0000-4000-8000-00000000000" + std::to_string(i + 1));
        EXPECT_EQ(b[i].name, rows[i].name);
        EXPECT_EQ(b[i].width, rows[i].w);
        EXPECT_EQ(b[i].height, rows[i].h);
        EXPECT_DOUBLE_EQ(b[i].fill, rows[i].fill);
        EXPECT_EQ(b[i].anchor, rows[i].anchor);
        EXPECT_TRUE(b[i].white);
        EXPECT_EQ(b[i].keepShadow, rows[i].keepShadow);
        EXPECT_TRUE(b[i].brighten);
        EXPECT_EQ(b[i].format, rows[i].format);
        EXPECT_DOUBLE_EQ(b[i].quality, 0.9);
        EXPECT_EQ(b[i].colorSpace, ExportColorSpace::sRGB);
        EXPECT_EQ(b[i].naming, rows[i].naming);
        EXPECT_TRUE(b[i].builtIn);
        EXPECT_EQ(b[i].transparent, rows[i].transparent);
    }
    EXPECT_EQ(&RetailerSpec::builtIns(), &b) << "made once for the process";
}

// The transparent choice is unset, false or true, and all three must survive the file. Unset is
// written by leaving the key out, so a reader that took a missing key for false would fail the
// round trip.
TEST(RetailerSpecs, JsonKeepsTransparentThreeWays) {
    RetailerSpec absent = userSpec("A"), off = userSpec("B"), on = userSpec("C");
    off.transparent = false;
    on.transparent = true;
    EXPECT_FALSE(toJson(absent).contains("transparent"));
    EXPECT_EQ(toJson(off)["transparent"], false);
    for (const auto& s : {absent, off, on}) EXPECT_EQ(retailerSpecFromJson(toJson(s)), s) << s.name;
    RetailerSpec absentLikeOff = off;
    absentLikeOff.transparent.reset();
    EXPECT_NE(absentLikeOff, off);
    EXPECT_EQ(toJson(on)["id"], on.id.text());
    // Fourteen keys are written for every preset here; transparent is the fifteenth, present only
    // when it is set.
    EXPECT_EQ(toJson(on).size(), 15u);
    EXPECT_EQ(toJson(absent).size(), 14u);
}

TEST(RetailerSpecs, ReadingIsStrictButIgnoresUnknownKeys) {
    const json good = toJson(userSpec("Shop"));
    json extra = good;
    extra["colour"] = "blue";
    EXPECT_EQ(retailerSpecFromJson(extra), retailerSpecFromJson(good));
    // Every key but transparent is required, as leaving that one out is how an unset choice is
    // stored.
    for (const char* key : {"id", "name", "width", "height", "fill", "anchor", "white", "keepShadow", "brighten", "format",
                            "quality", "colorSpace", "naming", "builtIn"}) {
        json missing = good;
        missing.erase(key);
        EXPECT_THROW(retailerSpecFromJson(missing), jsonread::JsonDecodeError) << key;
    }
    // Names of choices must match exactly, case included, and nothing is converted: a number in
    // quotes is not a number and 1 is not a boolean. A null transparent is refused too, although a
    // missing one is accepted.
    struct Bad {
        const char* key;
        json value;
    } bad[] = {{"anchor", "Center"}, {"format", "jpg"}, {"colorSpace", "srgb"}, {"width", "2000"},
               {"white", 1},         {"transparent", nullptr}, {"id", "not-a-uuid"}, {"fill", "0.8"}};
    for (const auto& b : bad) {
        // A fresh copy for each row keeps it to a single bad value, so the error can only come
        // from that key.
        json j = good;
        j[b.key] = b.value;
        EXPECT_THROW(retailerSpecFromJson(j), jsonread::JsonDecodeError) << b.key;
    }
}

// A value of the right type but outside its range raises a different error from a malformed one,
// with a sentence fit to show the user. The whole number 0 for fill shows the difference: it
// passes as a number and is then refused for its range.
TEST(RetailerSpecs, AValueOutOfRangeIsRefusedWhenReadNamingItsField) {
    const json good = toJson(userSpec("Shop"));
    struct Bad {
        const char* key;
        json value;
        const char* sentence;
    } bad[] = {
        {"width", 100000, "The width of the preset \u201cShop\u201d is 100000 pixels; it must be 64 to 20,000."},
        {"height", 0, "The height of the preset \u201cShop\u201d is 0 pixels; it must be 64 to 20,000."},
        {"width", -5, "The width of the preset \u201cShop\u201d is -5 pixels; it must be 64 to 20,000."},
        {"fill", 1e308, "The product's fill of the preset \u201cShop\u201d is 1e+308; it must be more than 0 and at most 1."},
        {"fill", 0, "The product's fill of the preset \u201cShop\u201d is 0; it must be more than 0 and at most 1."},
        {"quality", -1e308, "The quality of the preset \u201cShop\u201d is -1e+308; it must be 0 to 1."},
        {"quality", 1.5, "The quality of the preset \u201cShop\u201d is 1.5; it must be 0 to 1."},
    };
    for (const auto& b : bad) {
        json j = good;
        j[b.key] = b.value;
        try {
            retailerSpecFromJson(j);
            // Reached only when nothing was thrown. The try block is used because the sentence has
            // to be compared as well as the error's type.
            ADD_FAILURE() << b.key << " " << b.value << " was read";
        } catch (const RetailerSpecRangeError& e) {
            EXPECT_EQ(std::string(e.what()), b.sentence);
        }
    }
    // The ends of the ranges are allowed: a fill of exactly 1, a quality of 0 and a width of
    // 20000. The pairs hold doubles, so the width also shows that a whole number written as
    // 20000.0 is read as a pixel count.
    for (auto [key, value] : {std::pair{"fill", 1.0}, std::pair{"quality", 0.0}, std::pair{"width", 20000.0}}) {
        json j = good;
        j[key] = value;
        EXPECT_NO_THROW(retailerSpecFromJson(j)) << key;
    }
    json named = good;
    // The sentence quotes the preset's name, so a file with a ten-million-character name could
    // otherwise put all of it into a notice. The width of 1 is there to trigger that sentence.
    named["name"] = std::string(10'000'000, 'n');
    named["width"] = 1;
    try {
        retailerSpecFromJson(named);
        ADD_FAILURE() << "read";
    } catch (const RetailerSpecRangeError& e) {
        EXPECT_LT(std::string(e.what()).size(), 200u) << "the name is cut";
    }
}

TEST(RetailerSpecs, SummaryReadsAsTheSheetShowsIt) {
    const auto& b = RetailerSpec::builtIns();
    EXPECT_EQ(specSummary(b[0]), "2000 \u00d7 2000 \u00b7 product 85% \u00b7 centred \u00b7 white with shadow \u00b7 JPEG \u00b7 {sku}_{angle}");
    EXPECT_EQ(specSummary(b[6]), "2000 \u00d7 2000 \u00b7 product 90% \u00b7 centred \u00b7 transparent \u00b7 PNG \u00b7 {name}_cutout");
    RetailerSpec grey = userSpec("x");
    grey.white = false;
    // In double precision 0.57 × 100 comes to just under 57, and the percent is cut, not rounded,
    // so the summary says 56.
    grey.fill = 0.57;
    grey.anchor = RetailAnchor::bottom;
    grey.format = ExportFormat::tiff;
    EXPECT_EQ(specSummary(grey),
              "2000 \u00d7 2000 \u00b7 product 56% \u00b7 standing (bottom) with shadow \u00b7 TIFF (16-bit) \u00b7 {sku}_{angle}");
    // Cutting also turns 99.9 into 99, so a product that doesn't quite fill the frame is not shown
    // as 100%. NaN, infinity and values far too large for an int give a question mark, since
    // converting such a double to an int is undefined in C++.
    struct Case {
        double fill;
        const char* want;
    } cases[] = {{0.85, "85"}, {0.57, "56"}, {0.999, "99"}, {0, "0"}, {std::nan(""), "?"},
                 {1e300, "?"}, {-1e300, "?"}, {INFINITY, "?"}};
    for (const auto& c : cases) EXPECT_EQ(fillPercent(c.fill), c.want) << c.fill;
}

TEST(RetailerSpecs, EditorRulesAndListChanges) {
    const auto& cutoutSpec = RetailerSpec::builtIns()[6];
    // A copy must take a new id and drop the built-in mark, as the store writes only the user's
    // presets; the rest of the look, such as transparency, comes along.
    RetailerSpec copy = copyOfSpec(cutoutSpec);
    EXPECT_NE(copy.id, cutoutSpec.id);
    EXPECT_FALSE(copy.builtIn);
    EXPECT_EQ(copy.name, "Cutout (transparent PNG) copy");
    EXPECT_EQ(copy.transparent, std::optional<bool>(true));

    RetailerSpec s = newRetailerSpec();
    EXPECT_EQ(s.name, "My retailer");
    EXPECT_FALSE(s.transparent.has_value());
    // Both sides must lie within 64 to 20000, ends included, so one good side does not make up for
    // a bad one.
    struct Size {
        int w, h;
        bool ok;
    } sizes[] = {{64, 64, true},    {63, 2000, false},   {2000, 63, false},          {0, 0, false},
                 {-5, 100, false},  {20000, 20000, true}, {20001, 64, false},        {100000, 100000, false}};
    for (auto [w, h, ok] : sizes) {
        s.width = w;
        s.height = h;
        EXPECT_EQ(canSaveSpec(s), ok) << w << "x" << h;
    }
    // HEIC is chosen so that ticking transparent has a format to change: it moves to PNG.
    s.format = ExportFormat::heic;
    RetailerSpec ticked = withTransparent(s, true);
    EXPECT_EQ(ticked.format, ExportFormat::png);
    EXPECT_FALSE(whiteChoiceEnabled(ticked));
    EXPECT_TRUE(shadowChoiceEnabled(ticked));
    RetailerSpec unticked = withTransparent(ticked, false);
    EXPECT_EQ(unticked.format, ExportFormat::png) << "unticking keeps the format";
    // Unticking stores false and does not go back to unset, a difference that the JSON keeps.
    EXPECT_EQ(unticked.transparent, std::optional<bool>(false));
    // With neither a white nor a transparent background, the shadow choice is no longer offered.
    unticked.white = false;
    EXPECT_FALSE(shadowChoiceEnabled(unticked));

    std::vector<RetailerSpec> list = RetailerSpec::builtIns();
    RetailerSpec mine = userSpec("Mine"), other = userSpec("Other");
    // The seven built-ins take indexes 0 to 6, so mine lands at 7 and other at 8. Saving mine
    // again after its width changes must replace entry 7, keeping the count at nine.
    list = savedInto(savedInto(list, mine), other);
    mine.width = 1234;
    list = savedInto(list, mine);
    ASSERT_EQ(list.size(), 9u);
    EXPECT_EQ(list[7].width, 1234) << "saved in place";
    list = deletedFrom(list, mine.id);
    EXPECT_EQ(list.size(), 8u);
    // An id that is not in the list removes nothing.
    EXPECT_EQ(deletedFrom(list, Uuid::random()).size(), 8u);
    // The ids are given with the user's preset first, yet the built-in comes out first: the result
    // follows the list's order, not the order of choosing.
    EXPECT_EQ(chosenSpecs(list, {other.id, list[0].id}).front().id, list[0].id);
    EXPECT_EQ(firstCutoutSpec(list)->id, cutoutSpec.id);
    EXPECT_EQ(photoCount(0), "0 photos");
    EXPECT_EQ(photoCount(1), "1 photo");
    EXPECT_EQ(photoCount(12), "12 photos");
}

TEST(RetailStore, FreshInstallOffersTheBuiltInsAndSavesOnlyTheUsersSpecs) {
    EXPECT_EQ(RetailStore::startList(), RetailerSpec::builtIns());
    EXPECT_FALSE(fs::exists(RetailStore::file()));
    std::vector<RetailerSpec> list = RetailerSpec::builtIns();
    RetailerSpec a = userSpec("A"), b = userSpec("B");
    // An empty template and an explicit false are easily mistaken for missing values, so this
    // preset carries both through the file.
    b.naming = "";
    b.transparent = false;
    list.push_back(a);
    list.push_back(b);
    RetailStore::save(list);
    const json saved = json::parse(fileText(RetailStore::file()));
    // Nine presets go in and two are written; the built-ins are left out and put back in front of
    // the user's own when the list is loaded.
    ASSERT_EQ(saved.size(), 2u);
    EXPECT_EQ(saved[0]["name"], "A");
    EXPECT_EQ(saved[1]["naming"], "") << "an empty template stays empty in the file";
    EXPECT_NE(fileText(RetailStore::file()).find("\n  "), std::string::npos) << "pretty-printed";
    EXPECT_EQ(RetailStore::startList(), list);
    RetailStore::save(RetailerSpec::builtIns());
    EXPECT_EQ(json::parse(fileText(RetailStore::file())), json::array()) << "deleting the last spec empties the file";
}

TEST(RetailStore, DamagedFileIsKeptAsideAndNeverOverwritten) {
    struct Case {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"not JSON", "[{\"id\": "},
        {"a spec without fill", [] {
             // The first preset is sound and only the second lacks its fill, which shows that the
             // good one is not returned on its own.
             json j = json::array({toJson(userSpec("Kept")), toJson(userSpec("Broken"))});
             j[1].erase("fill");
             return j.dump();
         }()},
        {"not a list", "{\"name\": \"x\"}"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from an empty directory. Otherwise the set-aside file of the case
        // before would still be there, and finding it would prove nothing about this one.
        fs::remove_all(supportDirectory());
        fs::create_directories(supportDirectory());
        {
            // The stream is a temporary, closed at the end of the statement, so the bytes are on
            // disk before the store reads them.
            std::ofstream(RetailStore::file()) << c.bytes;
        }
        const auto read = RetailStore::readUserSpecs();
        EXPECT_TRUE(read.damaged);
        EXPECT_TRUE(read.specs.empty()) << "one bad spec fails the whole file";
        EXPECT_EQ(RetailStore::startList(), RetailerSpec::builtIns());
        EXPECT_EQ(fileText(RetailStore::file()), c.bytes) << "reading changes nothing";
        // Saving the built-ins and one new preset must not replace what the user made.
        std::vector<RetailerSpec> list = RetailerSpec::builtIns();
        list.push_back(userSpec("New"));
        // The save has to move the damaged file aside before writing, so afterwards there are two
        // files: the old bytes under the new name, and a readable list holding just the new
        // preset.
        RetailStore::save(list);
        const fs::path aside = supportDirectory() / "Retailer presets.json (damaged)";
        ASSERT_TRUE(fs::exists(aside));
        EXPECT_EQ(fileText(aside), c.bytes);
        EXPECT_EQ(json::parse(fileText(RetailStore::file())).size(), 1u);
    }
}

TEST(RetailStore, APresetOutOfRangeIsToldByItsField) {
    fs::remove_all(supportDirectory());
    fs::create_directories(supportDirectory());
    json list = json::array({toJson(userSpec("Kept")), toJson(userSpec("Huge"))});
    // The width is changed in the JSON after writing it out, leaving the other preset valid; one
    // value out of range still empties the whole result.
    list[1]["width"] = 100000;
    { std::ofstream(RetailStore::file()) << list.dump(); }
    std::vector<std::string> notices;
    setDamageListener([&](const std::string& s) { notices.push_back(s); });
    // Anything handed over while the listener was being set is dropped, so the comparison below
    // sees only what this read reports.
    notices.clear();
    testing::internal::CaptureStderr();
    const auto read = RetailStore::readUserSpecs();
    const std::string log = testing::internal::GetCapturedStderr();
    // The listener holds a reference to the local notices, so it must be taken off before the test
    // returns.
    setDamageListener({});
    EXPECT_TRUE(read.damaged);
    EXPECT_TRUE(read.specs.empty());
    EXPECT_EQ(notices, std::vector<std::string>{"Your retailer presets couldn't be read, so only the built-in ones are "
                                                "offered; the file is kept as it was. The width of the preset "
                                                "\u201cHuge\u201d is 100000 pixels; it must be 64 to 20,000."});
    EXPECT_NE(log.find("The width of the preset \u201cHuge\u201d"), std::string::npos) << log;
}

// The keys stand in alphabetical order because nlohmann's default object sorts them, so equal text
// means equal content. The two texts differ where a rewrite could slip: transparent is absent in
// one and true in the other, one template is empty, and a quality of 1.0 must not come back as 1.
TEST(RetailerSpecs, StoredTextsWriteBackByteForByte) {
    for (const char* text : {
             R"({"anchor":"bottom","brighten":false,"builtIn":false,"colorSpace":"sRGB","fill":0.8,"format":"jpeg","height":1500,"id":"E621E1F8-C36C-495A-93FC-0C247A3E6E5F","keepShadow":true,"name":"Shoes","naming":"{sku}_{angle}","quality":0.9,"white":true,"width":2000})",
             R"({"anchor":"center","brighten":true,"builtIn":false,"colorSpace":"displayP3","fill":0.9,"format":"png","height":2000,"id":"E621E1F8-C36C-495A-93FC-0C247A3E6E5F","keepShadow":false,"name":"Cutout","naming":"","quality":1.0,"transparent":true,"white":false,"width":2000})",
         })
        EXPECT_EQ(toJson(retailerSpecFromJson(json::parse(text))).dump(), text);
}

}  // namespace
}  // namespace retailer_spec_test
}  // namespace k58
