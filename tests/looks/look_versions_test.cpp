#include "looks/look_library.h"
#include "looks/look_versions.h"

#include "platform/error.h"
#include "platform/files.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace fs = std::filesystem;
using namespace k58;
using nlohmann::json;

namespace {

std::vector<float> tinted(float red) {
    std::vector<float> v;
    for (int b = 0; b < 2; ++b)
        for (int g = 0; g < 2; ++g)
            for (int r = 0; r < 2; ++r) v.insert(v.end(), {red * float(r), float(g), float(b), 1.0f});
    return v;
}

std::string errorOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const QuillfernError& e) {
        return e.message();
    }
    return "(no error)";
}

class LookVersions : public ::testing::Test {
protected:
    Look saveNew(const std::string& name) {
        return LookLibrary::save(name, "note", tinted(1), 2, std::nullopt, std::nullopt, std::nullopt, std::nullopt,
                                 std::nullopt, "", std::nullopt);
    }
    Look saveOver(const Look& look, const std::string& change, float red) {
        return LookLibrary::save(look.name, look.note, tinted(red), 2, look.film, std::nullopt, std::nullopt,
                                 std::nullopt, look, change, std::nullopt);
    }
    static json read(const fs::path& p) { return json::parse(*readFile(p)); }
    static void write(const fs::path& p, const json& j) { writeFileAtomically(p, j.dump(2)); }
};

}  // namespace

TEST(LookVersionNumbers, EveryCaseOfTheNumberingRule) {
    const std::pair<const char*, const char*> cases[] = {
        {"1.0", "1.1"},  {"1.9", "1.10"},    {"1.10", "1.11"},    {"2", "1.1"},     {"", "1.1"},
        {"2.3.4", "2.4"}, {"01.02", "1.3"},   {"1..2", "1.3"},     {" 1.2", "1.1"},  {"1.2 ", "1.1"},
        {"rev1.2", "1.1"}, {"rev1.2.3", "2.4"}, {"x.5.7", "5.8"},  {"-1.5", "-1.6"}, {"+1.-1", "1.0"},
        {"1.9223372036854775807", "1.1"},
    };
    for (const auto& [from, to] : cases) EXPECT_EQ(LookChange::next(from), to) << "after \"" << from << "\"";
}

TEST(LookVersionNumbers, OnlyVersionNumbersNameFolders) {
    const std::pair<const char*, bool> cases[] = {
        {"1.0", true},   {"1.10", true},  {"2", true},     {"10.2.3", true}, {"", false},      {".", false},
        {"..", false},   {"../x", false}, {"1/0", false},  {"1..2", false},  {".1", false},    {"1.", false},
        {"-1.5", false}, {"beta", false}, {"1.0 ", false}, {"1.0\n", false}, {"123456789012345678901234567890123", false},
    };
    for (const auto& [text, ok] : cases) EXPECT_EQ(LookLibrary::isVersionText(text), ok) << "\"" << text << "\"";
}

TEST_F(LookVersions, ANewLookHasOneCurrentVersion) {
    const Look look = saveNew("Dusk");
    const auto rows = LookLibrary::versions(look);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].version, "1.0");
    EXPECT_EQ(rows[0].note, "First version");
    EXPECT_TRUE(rows[0].current);
    const auto log = LookLibrary::changelog(look);
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].date, rows[0].date);
}

TEST_F(LookVersions, SavingOverAndRestoringAnOlderVersion) {
    const Look v10 = saveNew("Dusk");
    const Look v11 = saveOver(v10, "Warmer highlights", 0.5f);
    EXPECT_EQ(v11.version, "1.1");
    EXPECT_TRUE(fs::exists(*v11.folder / "versions/1.0/look.cube"));
    auto rows = LookLibrary::versions(v11);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].version, "1.1");
    EXPECT_TRUE(rows[0].current);
    EXPECT_EQ(rows[0].note, "Warmer highlights");
    EXPECT_EQ(rows[1].version, "1.0");
    EXPECT_FALSE(rows[1].current);

    const Look v12 = LookLibrary::restore(v11, "1.0");
    EXPECT_EQ(v12.version, "1.2");
    EXPECT_EQ(v12.id, v10.id);
    EXPECT_EQ(LookLibrary::parseCube(*v12.folder / "look.cube").values, tinted(1));
    EXPECT_EQ(LookLibrary::parseCube(*v12.folder / "versions/1.1/look.cube").values, tinted(0.5f));
    EXPECT_FALSE(fs::exists(*v12.folder / "base.cube"));  // 1.0 had no base table
    const auto log = LookLibrary::changelog(v12);
    ASSERT_EQ(log.size(), 3u);
    EXPECT_EQ(log.back().version, "1.2");
    EXPECT_EQ(log.back().note, "Back to version 1.0");
    EXPECT_EQ(LookLibrary::restoredMessage(v12.name, "1.0", v12.version),
              "\u201cDusk\u201d is back to version 1.0 (saved as v1.2)");
}

TEST_F(LookVersions, ARecordWithoutAChangelogReadsAsItsOwnFirstVersion) {
    const Look look = saveNew("Old");
    json j = read(*look.folder / "look.json");
    j.erase("changelog");
    j["version"] = "2.0";
    j["laterKey"] = {{"kept", true}};  // written by a later version of the program
    write(*look.folder / "look.json", j);

    const auto rows = LookLibrary::versions(look);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].version, "2.0");
    EXPECT_EQ(rows[0].note, "First version");
    EXPECT_TRUE(rows[0].current);

    LookLibrary::setNote(look, "2.0", "Made for the autumn pack");
    json after = read(*look.folder / "look.json");
    ASSERT_EQ(after["changelog"].size(), 1u);
    EXPECT_EQ(after["changelog"][0]["note"], "Made for the autumn pack");
    EXPECT_EQ(after["changelog"][0]["version"], "2.0");
    EXPECT_EQ(after["laterKey"]["kept"], true);

    LookLibrary::setNote(look, "9.9", "no such version");
    EXPECT_EQ(read(*look.folder / "look.json")["changelog"], after["changelog"]);
}

TEST_F(LookVersions, ADamagedRecordHasNoHistoryAndIsLeftAlone) {
    const Look look = saveNew("Hurt");
    writeFileAtomically(*look.folder / "look.json", "{ \"id\": ");
    EXPECT_TRUE(LookLibrary::versions(look).empty());
    EXPECT_TRUE(LookLibrary::changelog(look).empty());
    LookLibrary::setNote(look, "1.0", "lost?");
    EXPECT_EQ(*readFile(*look.folder / "look.json"), "{ \"id\": ");
}

TEST_F(LookVersions, BuiltInLooksHaveNoVersions) {
    Look builtIn;
    builtIn.id = "film";
    builtIn.name = "Film";
    EXPECT_TRUE(LookLibrary::versions(builtIn).empty());
    EXPECT_TRUE(LookLibrary::changelog(builtIn).empty());
    EXPECT_NO_THROW(LookLibrary::setNote(builtIn, "1.0", "x"));
    EXPECT_EQ(errorOf([&] { LookLibrary::restore(builtIn, "1.0"); }), "Only your own looks have versions.");
}

TEST_F(LookVersions, AVersionTextThatClimbsOutOfItsFolderIsNeverAPath) {
    const Look look = saveNew("Sly");
    const fs::path myLooks = look.folder->parent_path();
    json j = read(*look.folder / "look.json");
    j["version"] = "../../escaped";
    write(*look.folder / "look.json", j);

    const Look next = saveOver(look, "Cooler", 0.25f);
    EXPECT_EQ(next.version, "1.1");
    EXPECT_FALSE(fs::exists(myLooks.parent_path() / "escaped"));
    EXPECT_FALSE(fs::exists(myLooks / "escaped"));
    // What it replaced is kept inside the look's own folder all the same.
    EXPECT_EQ(LookLibrary::parseCube(*next.folder / "versions/unnumbered/look.cube").values, tinted(1));

    for (const char* version : {"../../escaped", "../Sly", "/etc", ".."})
        EXPECT_EQ(errorOf([&] { LookLibrary::restore(next, version); }),
                  std::string("There's no version ") + version + " of Sly.");
}

TEST_F(LookVersions, RestoringAVersionWhoseFilesAreGoneChangesNothing) {
    const Look v10 = saveNew("Gone");
    const Look v11 = saveOver(v10, "Second", 0.5f);
    fs::remove_all(*v11.folder / "versions/1.0");
    const std::string before = *readFile(*v11.folder / "look.json");
    EXPECT_NE(errorOf([&] { LookLibrary::restore(v11, "1.0"); }), "(no error)");
    EXPECT_EQ(*readFile(*v11.folder / "look.json"), before);
}
