/*
 * Checks how exports are named and placed, and how presets are described, found and stored. File
 * names come from a template filled with the photo's URL, position, look, rating and date, and the
 * subfolder and base name are then reduced to parts that can't leave the export folder. Built-in
 * presets are made in code and joined with the user's own, which are kept in a JSON file. The
 * store tests write that file either through the store or directly as JSON, load it, save again
 * and look at what is left, each in its own temporary folder.
 */
#include "export/export_preset.h"
#include "export/name_template.h"

#include "platform/files.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <QUrl>

#include <fstream>

namespace k58 {
namespace export_preset_test {
namespace {

using test::TempDir;
namespace fs = std::filesystem;

QUrl photo(const std::string& path) { return QUrl::fromLocalFile(QString::fromStdString(path)); }

TEST(NameTemplate, ExpandsTokensAsTheTableSays) {
    const auto taken = Date::fromLocal(2026, 11, 30, 14, 5);
    QUrl copy2 = photo("/p/IMG_7.jpg");
    // A virtual copy is told apart by the URL's fragment, while the path stays that of the photo.
    // The number in a name is one higher than the fragment's, so copy-2 is written as 3.
    copy2.setFragment("copy-2");
    QUrl copy1 = photo("/p/IMG_0001.CR3");
    copy1.setFragment("copy-1");
    // The index counts from zero: 11 gives 012, and 999 gives 1000, since the padding to three
    // digits never cuts. A copy's number is added even when the naming has no {copy}, so IMG_0001
    // becomes IMG_0001-2 and doesn't take the original's name. Characters that file names can't
    // hold turn into dashes, in the look's name as well as in the template. A naming of blanks
    // gives an empty name, for which exportBaseName has a fallback.
    struct Case {
        std::string naming;
        QUrl source;
        int index;
        std::optional<std::string> look;
        int rating;
        std::string want;
    } cases[] = {
        {"{seq}_{name}", photo("/p/IMG_7.jpg"), 11, {}, 0, "012_IMG_7"},
        {"{seq}_{name}", photo("/p/IMG_7.jpg"), 999, {}, 0, "1000_IMG_7"},
        {"{name}-{copy}", photo("/p/IMG_7.jpg"), 0, {}, 0, "IMG_7-"},
        {"{name}-{copy}", copy2, 0, {}, 0, "IMG_7-3"},
        {"{name}", copy1, 0, {}, 0, "IMG_0001-2"},
        {"", copy1, 0, {}, 0, "IMG_0001-2"},
        {"{look}", photo("/p/a.jpg"), 0, std::string("B/W: soft"), 0, "B-W- soft"},
        {"{look}_{rating}", photo("/p/a.jpg"), 0, {}, 0, "Original_0"},
        {"{date} {name}", photo("/p/a.jpg"), 0, {}, 3, "2026-11-30 a"},
        {"   ", photo("/p/a.jpg"), 0, {}, 0, ""},
        {"a\\b?c%d*e|f\"g<h>i", photo("/p/a.jpg"), 0, {}, 0, "a-b-c-d-e-f-g-h-i"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(NameTemplate::make(c.naming, c.source, c.index, c.look, c.rating, taken), c.want) << c.naming;
}

TEST(NameTemplate, MissingDateIsToday) {
    const std::tm now = Date::now().local();
    // The tm structure counts years from 1900 and months from 0, hence the two additions.
    char today[48];
    std::snprintf(today, sizeof today, "%04d-%02d-%02d", now.tm_year + 1900, now.tm_mon + 1, now.tm_mday);
    EXPECT_EQ(NameTemplate::make("{date}", photo("/p/a.jpg"), 0, {}, 0, std::nullopt), today);
}

// The subfolder is cleaned piece by piece, not resolved: "..", "." and empty pieces are dropped,
// so a/../b becomes a/b and not b. The leading slash has to go as well, because joining a path
// with an absolute one would discard the root.
TEST(ExportNaming, NamesAndSubfoldersStayInsideTheExportFolder) {
    const fs::path root = "/exports";
    struct Case {
        std::string subfolder;
        fs::path want;
    } cases[] = {
        {"", root},
        {"Web", root / "Web"},
        {"Full size/Big", root / "Full size" / "Big"},
        {"/etc", root / "etc"},
        {"../../etc", root / "etc"},
        {"a/../b", root / "a" / "b"},
        {"./x/.", root / "x"},
        {"..", root},
    };
    for (const auto& c : cases) EXPECT_EQ(outputFolder(root, c.subfolder), c.want) << c.subfolder;

    // A name that is empty or made of dots falls back to the photo's own. When that is no use
    // either, as with "..jpg", the result is the fixed word Photo.
    EXPECT_EQ(exportBaseName("", photo("/p/IMG_1.jpg")), "IMG_1");
    EXPECT_EQ(exportBaseName("..", photo("/p/IMG_1.jpg")), "IMG_1");
    EXPECT_EQ(exportBaseName(".", photo("/p/..jpg")), "Photo");
    EXPECT_EQ(exportBaseName("x", photo("/p/IMG_1.jpg")), "x");
}

TEST(ExportPresets, BuiltInsAndTheirSummaries) {
    const auto presets = ExportPreset::builtIns();
    // The count is asserted because the checks below index into the list.
    ASSERT_EQ(presets.size(), 5u);
    const char* names[] = {"Instagram", "Web", "Print", "Client proofs", "Full size + web"};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(presets[size_t(i)].name, names[i]);
        EXPECT_TRUE(presets[size_t(i)].builtIn);
        // The last digit of the id is the preset's place in the list, from 1 to 5, so reordering
        // the built-ins would fail here.
        EXPECT_EQ(presets[size_t(i)].id.text(), "0000000E-0000-0000-0000-00000000000" + std::to_string(i + 1));
    }
    EXPECT_EQ(presets[2].outputs[0].summary(), "TIFF (16-bit), Adobe RGB (print), full size, sharpened for glossy paper");
    EXPECT_EQ(presets[4].outputs[1].summary(), "JPEG, sRGB (web), 2048 px, sharpened for screen \u2192 Web/");
    EXPECT_EQ(presets[4].outputs[0].summary(), "TIFF (16-bit), Display P3 (wide colour), full size \u2192 Full size/");
    EXPECT_EQ(presets[3].outputs[0].summary(), "JPEG, sRGB (web), 1600 px, sharpened for screen, watermarked");
    // A default output is a full-size sRGB JPEG. The hdr flag stays set when the format changes to
    // PNG below, yet the summary then leaves HDR out.
    ExportOutput hdr;
    hdr.options.hdr = true;
    EXPECT_EQ(hdr.summary(), "JPEG, sRGB (web), full size, HDR");
    hdr.options.format = ExportFormat::png;
    EXPECT_EQ(hdr.summary(), "PNG, sRGB (web), full size");
    EXPECT_EQ(presets[3].outputs[0].watermark.text, "PROOF");
    // Built afresh: the preset ids are fixed, the outputs' are new.
    EXPECT_EQ(ExportPreset::builtIns()[0].id, presets[0].id);
    EXPECT_NE(ExportPreset::builtIns()[0].outputs[0].id, presets[0].outputs[0].id);
}

TEST(ExportPresets, FindingByNameExactFirstThenContaining) {
    auto presets = ExportPreset::builtIns();
    ExportPreset mine;
    // This name contains "web" and stands first in the list, so a search that took the first
    // containing name would return it instead of the exact match.
    mine.name = "My webby one";
    presets.insert(presets.begin(), mine);
    EXPECT_EQ(findPreset(presets, "web", true)->name, "Web");
    EXPECT_EQ(findPreset(presets, "WEB", false)->name, "Web");
    // The last argument allows a match on part of a name. With it "full" finds "Full size + web";
    // without it only a whole name counts, in any letter case.
    EXPECT_EQ(findPreset(presets, "full", true)->name, "Full size + web");
    EXPECT_EQ(findPreset(presets, "full", false), nullptr);
    EXPECT_EQ(findPreset(presets, "nothing", true), nullptr);
}

TEST(ExportPresetStore, SavesUserPresetsAndReadsThemBack) {
    TempDir dir;
    const fs::path file = dir / "Export presets.json";
    // A file that doesn't exist yet counts as an empty list, not as an error.
    EXPECT_TRUE(ExportPresetStore::load(file).empty());
    ExportPreset mine;
    mine.name = "Mine";
    mine.outputs = {ExportOutput{}, ExportOutput{}};
    mine.outputs[1].subfolder = "Small";
    mine.outputs[1].options.longEdge = 800;
    mine.outputs[1].watermark.enabled = true;
    // The built-ins are handed to save along with the user's preset, so save itself has to leave
    // them out. The list from all() then holds those five followed by the stored one, six in
    // total.
    auto all = ExportPreset::builtIns();
    all.push_back(mine);
    ExportPresetStore::save(all, file);
    const auto back = ExportPresetStore::load(file);
    ASSERT_EQ(back.size(), 1u) << "the built-ins are never stored";
    EXPECT_EQ(back[0], mine);
    const auto listed = ExportPresetStore::all(file);
    ASSERT_EQ(listed.size(), 6u);
    EXPECT_EQ(listed.back(), mine);
}

TEST(ExportPresetStore, OneDamagedPresetLosesOnlyItselfAndIsSetAsideBeforeASave) {
    TempDir dir;
    const fs::path file = dir / "Export presets.json";
    ExportPreset good;
    good.name = "Good";
    good.outputs = {ExportOutput{}};
    nlohmann::json bad = toJson(good);
    bad["name"] = "No codec";
    // The codec is a required key, so its absence makes the whole preset unreadable. The five keys
    // erased from the other preset are optional, and it still loads without them.
    bad["outputs"][0]["options"].erase("videoCodec");
    nlohmann::json optionalGone = toJson(good);
    optionalGone["name"] = "Old options";
    for (const char* key : {"longEdge", "sharpenFor", "sharpenAmount", "hdr", "hdrStops"})
        optionalGone["outputs"][0]["options"].erase(key);
    writeFileAtomically(file, nlohmann::json::array({toJson(good), bad, optionalGone}).dump());

    const auto read = ExportPresetStore::load(file);
    ASSERT_EQ(read.size(), 2u);
    EXPECT_EQ(read[0].name, "Good");
    EXPECT_EQ(read[1].name, "Old options");

    // Saving writes only the presets that could be read, which would lose the damaged one for
    // good. The old file is therefore kept under another name first.
    ExportPresetStore::save(read, file);
    const auto aside = readFile(dir / "Export presets.json (damaged)");
    ASSERT_TRUE(aside.has_value()) << "the file holding the damaged preset is kept";
    EXPECT_NE(aside->find("No codec"), std::string::npos);
    EXPECT_EQ(ExportPresetStore::load(file).size(), 2u);

    // A file that is not a list at all gives no presets and is kept the same way.
    writeFileAtomically(file, "{\"not\": \"a list\"}");
    EXPECT_TRUE(ExportPresetStore::load(file).empty());
    ExportPresetStore::save(read, file);
    EXPECT_TRUE(fs::exists(dir / "Export presets.json (damaged 2)"))
        << "set aside again under a numbered name";
}

TEST(ExportPresetStore, AStoredBuiltInIsDroppedAtTheNextSave) {
    TempDir dir;
    const fs::path file = dir / "Export presets.json";
    ExportPreset odd;
    odd.name = "Odd";
    odd.builtIn = true;
    ExportPreset mine;
    mine.name = "Mine";
    // The JSON is written directly because save would drop the preset marked as built in. Loading
    // still returns both, and the saved file then holds only "Mine".
    writeFileAtomically(file, nlohmann::json::array({toJson(odd), toJson(mine)}).dump());
    auto read = ExportPresetStore::load(file);
    ASSERT_EQ(read.size(), 2u);
    ExportPresetStore::save(read, file);
    read = ExportPresetStore::load(file);
    ASSERT_EQ(read.size(), 1u);
    EXPECT_EQ(read[0].name, "Mine");
}

}  // namespace
}  // namespace export_preset_test
}  // namespace k58
