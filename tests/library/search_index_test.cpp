/*
 * Checks how SearchIndex keeps search entries and people's names in its folder, the entries as a
 * binary property list and the people as JSON. Both files are read when the index is constructed.
 * After that, store changes an entry in memory until save writes them out, while setPeople writes
 * its file at once. A file that can't be read is set aside under a "(damaged)" name and its part
 * of the index starts empty.
 */
#include "library/search_index.h"

#include <cmath>

#include "platform/damage_notice.h"
#include "platform/files.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

namespace fs = std::filesystem;
using namespace k58;

namespace {

// The first face has both a print and a person and the second has neither, so one entry covers the
// optional fields both present and absent.
SearchEntry fullEntry() {
    SearchEntry e;
    e.labels = {{"coat", 0.8f}};
    e.colours = {{"red", 0.25f}, {"white", 0.5f}};
    e.print = encodePrint({0.6f, 0.8f});
    e.faces = {{{0.1, 0.55, 0.2, 0.25}, encodePrint({1.0f, 0.0f}), std::string("P1")},
               {{0.5, 0.5, 0.1, 0.1}, std::nullopt, std::nullopt}};
    return e;
}

}  // namespace

TEST(SearchIndex, AMissingFileIsAnEmptyIndexAndSavingWritesAnEmptyRoot) {
    test::TempDir dir;
    SearchIndex index(dir.path());
    EXPECT_EQ(index.count(), 0u);
    EXPECT_FALSE(index.hasUnsaved());
    // save writes the file even though nothing is unsaved, so an empty index leaves a readable
    // file behind.
    index.save();
    auto back = readBinaryPlist(*readFile(index.indexFile()));
    ASSERT_TRUE(back && back->dict());
    EXPECT_TRUE(back->dict()->empty());
    EXPECT_FALSE(index.hasUnsaved());
}

TEST(SearchIndex, EntriesAndPeopleComeBackAsTheyWereSaved) {
    test::TempDir dir;
    {
        // The inner scope ends this index before the next one is made, so what `again` returns can
        // only come from the files.
        SearchIndex index(dir.path());
        index.store("/p/a.jpg", fullEntry());
        // An entry without contents is still an entry: it has to come back as an empty one, not as
        // none.
        index.store("/p/b.jpg", SearchEntry{});
        EXPECT_TRUE(index.hasUnsaved());
        index.save();
        EXPECT_FALSE(index.hasUnsaved());
        index.setPeople({{"P1", "Ann"}, {"P2", "Bob"}});
    }
    SearchIndex again(dir.path());
    EXPECT_EQ(again.entry("/p/a.jpg"), fullEntry());
    EXPECT_EQ(again.entry("/p/b.jpg"), SearchEntry{});
    EXPECT_EQ(again.people(), (std::vector<Person>{{"P1", "Ann"}, {"P2", "Bob"}}));
    EXPECT_EQ(*readFile(again.peopleFile()), R"([{"id":"P1","name":"Ann"},{"id":"P2","name":"Bob"}])");
}

// Absent values get no key at all, so a reader can tell "no print" from a print that is there but
// won't decode.
TEST(SearchIndex, AbsentOptionalsAreLeftOutOfTheFile) {
    const Plist p = toPlist(fullEntry());
    EXPECT_TRUE(p.find("print"));
    const Plist* second = &(*p.find("faces")->array())[1];
    EXPECT_FALSE(second->find("print"));
    EXPECT_FALSE(second->find("person"));
    EXPECT_FALSE(toPlist(SearchEntry{}).find("print"));
}

TEST(SearchIndex, ADamagedIndexIsSetAsideAndRebuilt) {
    struct Case {
        const char* what;
        std::string bytes;
    };
    // An entry whose faces are missing, and a file cut short.
    PlistDict lacking = *toPlist(fullEntry()).dict();
    // Faces are required, even as an empty list. One entry lacking them makes the whole file count
    // as damaged, including the good entry for /p/a.jpg beside it, hence the count of 0.
    std::erase_if(lacking, [](const auto& kv) { return kv.first == "faces"; });
    const std::string whole = SearchIndex::encode({{"/p/a.jpg", fullEntry()}});
    const Case cases[] = {
        {"an entry without faces",
         writeBinaryPlist(Plist(PlistDict{{"/p/a.jpg", toPlist(fullEntry())}, {"/p/b.jpg", Plist(lacking)}}))},
        {"a file cut short", whole.substr(0, whole.size() / 2)},
        {"a JSON file", "{}"},
    };
    for (const auto& c : cases) {
        test::TempDir dir;
        writeFileAtomically(dir / "Search index.plist", c.bytes);
        SearchIndex index(dir.path());
        EXPECT_EQ(index.count(), 0u) << c.what;
        EXPECT_TRUE(fs::exists(dir / "Search index.plist (damaged)")) << c.what;
        EXPECT_EQ(*readFile(dir / "Search index.plist (damaged)"), c.bytes) << c.what;
        index.store("/p/new.jpg", SearchEntry{});
        index.save();
        EXPECT_EQ(SearchIndex(dir.path()).count(), 1u) << c.what;
        // Saving the rebuilt index must leave the set-aside file byte for byte as it was, since it
        // is the only copy of the old data.
        EXPECT_EQ(*readFile(dir / "Search index.plist (damaged)"), c.bytes) << c.what;
    }
}

// One person without a name makes the whole list unreadable, so Ann is dropped from memory too and
// lives on only in the set-aside file.
TEST(SearchIndex, PeopleLackingANameAreSetAsideAndReadAsNobody) {
    test::TempDir dir;
    writeFileAtomically(dir / "People.json", R"([{"id":"P1","name":"Ann"},{"id":"P2"}])");
    SearchIndex index(dir.path());
    EXPECT_TRUE(index.people().empty());
    EXPECT_TRUE(fs::exists(dir / "People.json (damaged)"));
    index.setPeople({});
    EXPECT_EQ(*readFile(dir / "People.json"), "[]");
    // hasUnsaved concerns the entries; the people are already on disk.
    EXPECT_FALSE(index.hasUnsaved());
}

TEST(SearchIndex, DamagedFilesAreNoticesForTheWindow) {
    test::TempDir dir;
    writeFileAtomically(dir / "Search index.plist", "not a property list");
    // The brackets balance, 60,001 opened and 60,001 closed, so this is well-formed JSON nested
    // extremely deep. It has to be refused as damaged instead of exhausting the stack.
    writeFileAtomically(dir / "People.json", "[" + std::string(60'000, '[') + std::string(60'001, ']'));
    std::vector<std::string> notices;
    setDamageListener([&](const std::string& s) { notices.push_back(s); });
    // Drops whatever reached the listener while it was being set, so that the list holds only this
    // index's notices.
    notices.clear();
    SearchIndex index(dir.path());
    // The listener refers to the local `notices`, so it has to be removed before the test ends.
    // Both notices have arrived by now, the index's first, because the constructor reads both
    // files.
    setDamageListener({});
    EXPECT_TRUE(index.people().empty());
    EXPECT_EQ(notices, (std::vector<std::string>{
                           "The search index couldn't be read, so your photos are analysed again for search; the file "
                           "is kept as \u201cSearch index.plist (damaged)\u201d.",
                           "The names of the people in your photos couldn't be read, so their faces are unnamed; the "
                           "file is kept as \u201cPeople.json (damaged)\u201d."}));
}

TEST(SearchIndex, AFolderThatCannotBeWrittenKeepsTheEntriesInMemory) {
    test::TempDir dir;
    const fs::path blocked = dir / "file-not-folder";
    writeFileAtomically(blocked, "x");
    // The path is a regular file, so no folder can be made there and both writes fail. Neither may
    // throw or discard what is in memory.
    SearchIndex index(blocked);
    index.store("/p/a.jpg", fullEntry());
    index.save();
    index.setPeople({{"P1", "Ann"}});
    EXPECT_EQ(index.entry("/p/a.jpg"), fullEntry());
    EXPECT_EQ(index.people().size(), 1u);
}

// The values come back exactly, with no rounding. A print that lost a single byte, or one that is
// only a property list header, decodes to nothing. Distance is Euclidean, √2 for two perpendicular
// unit prints, and isn't defined for different lengths.
TEST(SearchIndex, PrintsRoundTripAndDamagedOnesDoNotDecode) {
    const std::vector<float> v{0.5f, -0.25f, 1e-3f};
    EXPECT_EQ(decodePrint(encodePrint(v)), v);
    std::string bytes = encodePrint(v);
    EXPECT_FALSE(decodePrint(bytes.substr(0, bytes.size() - 1)));
    EXPECT_FALSE(decodePrint("bplist00"));
    EXPECT_FALSE(printDistance({1, 0}, {1, 0, 0}));
    EXPECT_NEAR(*printDistance({1, 0}, {0, 1}), std::sqrt(2.0f), 1e-6);
}
