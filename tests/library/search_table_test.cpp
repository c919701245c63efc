#include "library/search_table.h"

#include "library/library_search.h"
#include "library/search_words.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <random>

#include "support/temp_dir.h"

using namespace k58;

namespace search_table_test {
namespace {

struct Library {
    LibraryData data;
    std::unordered_map<std::string, SearchEntry> entries;
};

// A few thousand photos with the texts, labels and colours a search reads, mixed so that
// every way a word can answer (label, synonym, label piece, colour, alias, file name,
// camera, lens, caption, keyword, non-ASCII text) turns up, and some photos have no entry.
Library generated() {
    Library l;
    std::mt19937 rng(11);
    std::uniform_real_distribution<float> u(0, 1);
    const char* labels[] = {"coat", "Dress", "people", "high_heels", "tote_bag", "t_shirt", "cat", "dining_table", "sky", "jeans"};
    const char* cameras[] = {"SONY ILCE-7M4", "Canon EOS R5", "", "FUJIFILM X-T5"};
    const char* captions[] = {"", "Red coat on the steps", "Caf\xC3\x89 at dawn", "\xC3\x84rger im B\xC3\xBCro", "shoes"};
    for (int i = 0; i < 3000; ++i) {
        const std::string key = "/photos/set-" + std::to_string(i % 9) + "/" + (i % 5 == 0 ? "Coat_" : "DSC") +
                                std::to_string(i) + ".jpg";
        KnownPhoto k;
        k.camera = cameras[i % 4];
        k.lens = i % 3 ? "FE 24-70mm F2.8 GM II" : "XF 56mm";
        l.data.known[key] = k;
        if (i % 4 == 0) l.data.meta[key].caption = captions[(i / 4) % 5];
        if (i % 7 == 0) l.data.meta[key].keywords = {"Ceremony", "red dress", "Famille \xC3\x89t\xC3\xA9"};
        if (i % 11 == 0) continue;  // not read yet
        SearchEntry e;
        for (int j = 0; j < int(i % 5); ++j) e.labels[labels[(i + j * 3) % 10]] = u(rng);
        for (int j = 0; j < 3; ++j) e.colours[ColourWords::all[(i + j * 5) % 14]] = 0.1f * u(rng);
        l.entries[key] = std::move(e);
    }
    // Photos the index knows that the catalogue does not: never found.
    l.entries["/gone/coat.jpg"].labels = {{"coat", 0.9f}};
    return l;
}

using Scores = std::map<std::string, double>;

Scores scores(const std::vector<std::pair<std::string, double>>& ranked) {
    Scores out;
    for (const auto& [k, s] : ranked) out.emplace(k, s);
    return out;
}

const char* const kQueries[] = {
    "red coat on white", "coat", "coats", "jacket", "dress", "dresses", "shoes", "high", "heels", "bag",
    "person", "people", "cat", "table", "gray", "grey", "turquoise", "reds", "ilce", "70mm", "xf",
    "café", "ärger", "büro", "été", "ceremony", "red dress", "set", "dsc1", "coat_", "jpg", "blue jeans", "nothing",
    "t shirt", "shirt", "sky white black",
};

// The generated library beside an index of its own, holding its entries.
class SearchTableInTheIndex : public ::testing::Test {
protected:
    SearchTableInTheIndex() { index.entries = lib.entries; }
    test::TempDir dir;
    Library lib = generated();
    SearchIndex index{dir.path()};
};

void expectBestFirst(const std::vector<std::pair<std::string, double>>& ranked) {
    for (std::size_t i = 1; i < ranked.size(); ++i) ASSERT_GE(ranked[i - 1].second, ranked[i].second);
}

}  // namespace

TEST(SearchTable, AnswersAsThePlainSearchDoes) {
    const Library lib = generated();
    SearchTable table;
    table.build(lib.data, lib.entries);
    EXPECT_EQ(table.size(), lib.data.known.size());
    std::size_t answered = 0;
    for (const char* q : kQueries) {
        const auto words = SearchWords::tokens(std::string_view(q));
        const auto plain = LibrarySearch::rank(words, lib.data, lib.entries);
        const auto flat = table.rank(words);
        EXPECT_EQ(scores(flat), scores(plain)) << q;
        EXPECT_EQ(flat, plain) << q;  // in the same order, ties too
        expectBestFirst(flat);
        // The keys alone, in the same order.
        std::vector<std::string> keys;
        for (const auto& [key, score] : flat) keys.push_back(key);
        EXPECT_EQ(table.rankedKeys(words), keys) << q;
        answered += plain.empty() ? 0 : 1;
    }
    // The queries do reach photos (a table that finds nothing would equal nothing).
    EXPECT_GT(answered, std::size(kQueries) * 3 / 4);
    EXPECT_TRUE(table.rank({}).empty());
    EXPECT_TRUE(table.rankedKeys({}).empty());
}

// More photos than one slice of the scan holds, many of them scoring the same (a text match,
// a few confidences): the slices' hits interleave best first, ties in the catalogue's order,
// exactly as the plain search sorts them.
TEST(SearchTable, HitsOfManySlicesInterleaveAsThePlainSearchSortsThem) {
    Library lib;
    const float confidences[] = {0.25f, 0.5f, 0.75f};
    for (int i = 0; i < 20000; ++i) {
        const std::string key = "/photos/big/" + std::string(i % 3 ? "DSC" : "Coat_") + std::to_string(i) + ".jpg";
        lib.data.known[key] = KnownPhoto{};
        if (i % 4 == 0) continue;
        SearchEntry e;
        e.labels[i % 2 ? "coat" : "sky"] = confidences[i % 3];
        lib.entries[key] = std::move(e);
    }
    SearchTable table;
    table.build(lib.data, lib.entries);
    for (const char* q : {"coat", "sky", "dsc", "coat sky", "jpg coat", "nothing"}) {
        const auto words = SearchWords::tokens(std::string_view(q));
        const auto plain = LibrarySearch::rank(words, lib.data, lib.entries);
        EXPECT_EQ(table.rank(words), plain) << q;
        std::vector<std::string> keys;
        for (const auto& [key, score] : plain) keys.push_back(key);
        EXPECT_EQ(table.rankedKeys(words), keys) << q;
    }
    EXPECT_GT(LibrarySearch::rank(SearchWords::tokens(std::string_view("coat")), lib.data, lib.entries).size(), 8192u);
}

// The keys a search hands on are said to be plain paths only when every one it found is:
// a key that is not plain among the hits says no, one among the photos not found changes
// nothing.
TEST(SearchTable, RankedKeysSayWhetherEveryKeyFoundIsAPlainPath) {
    struct Case {
        const char* what;
        std::string other;  // a photo beside plain ones, found for "coat" when its name says so
        bool plain;         // for "coat"
    };
    const Case cases[] = {
        {"plain paths only", "/photos/b/DSC2.jpg", true},
        {"a virtual copy found", "/photos/b/Coat.jpg#copy-1", false},
        {"a '#' in a folder found", "/photos/#2/Coat.jpg", false},
        {"a '..' segment found", "/photos/b/../Coat.jpg", false},
        {"a '.' segment found", "/photos/./Coat.jpg", false},
        {"an empty segment found", "/photos//Coat.jpg", false},
        {"a non-ASCII name found", "/photos/b/Caf\xC3\xA9-coat.jpg", false},
        {"a relative path found", "photos/Coat.jpg", false},
        {"a copy not found", "/photos/b/DSC2.jpg#copy-1", true},
        {"a '..' segment not found", "/photos/b/../DSC3.jpg", true},
    };
    for (const Case& c : cases) {
        Library lib;
        for (int i = 0; i < 3; ++i) lib.data.known["/photos/a/Coat" + std::to_string(i) + ".jpg"] = KnownPhoto{};
        lib.data.known[c.other] = KnownPhoto{};
        SearchTable table;
        table.build(lib.data, lib.entries);
        const auto words = SearchWords::tokens(std::string_view("coat"));
        bool plain = !c.plain;
        const auto keys = table.rankedKeys(words, &plain);
        EXPECT_EQ(plain, c.plain) << c.what;
        EXPECT_EQ(keys, table.rankedKeys(words)) << c.what;
        EXPECT_GE(keys.size(), 3u) << c.what;
    }
}

TEST(SearchTable, AChangedEntryIsAnsweredAfterItsRowIsMended) {
    Library lib = generated();
    SearchTable table;
    table.build(lib.data, lib.entries);
    const std::string key = "/photos/set-1/DSC1.jpg";
    ASSERT_TRUE(lib.data.known.contains(key));
    // More labels than the row had, then none, then no entry at all.
    SearchEntry many;
    for (const char* l : {"giraffe", "coat", "sky", "cat", "umbrella", "kite"}) many.labels[l] = 0.5f;
    many.colours["navy"] = 0.3f;
    for (const SearchEntry* e : {static_cast<const SearchEntry*>(&many), static_cast<const SearchEntry*>(nullptr)}) {
        if (e) lib.entries[key] = *e;
        else lib.entries.erase(key);
        table.setEntry(key, e);
        for (const char* q : {"giraffe", "navy", "coat", "kite sky"}) {
            const auto words = SearchWords::tokens(std::string_view(q));
            EXPECT_EQ(scores(table.rank(words)), scores(LibrarySearch::rank(words, lib.data, lib.entries))) << q;
        }
    }
}

TEST_F(SearchTableInTheIndex, TheIndexBuildsItAgainWhenTheCatalogueOrAnEntryChanges) {
    const auto words = SearchWords::tokens(std::string_view("umbrella"));
    std::lock_guard hold(index.lock);
    EXPECT_TRUE(index.rank(words, lib.data, {1, 1}).empty());

    // A stored entry: answered at the same catalogue version.
    const std::string key = "/photos/set-2/DSC2.jpg";
    SearchEntry e;
    e.labels["umbrella"] = 0.7f;
    index.entries[key] = e;
    index.changed(key);
    auto r = index.rank(words, lib.data, {1, 1});
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0].first, key);

    // Erased in place.
    index.entries.erase(key);
    index.changed(key);
    EXPECT_TRUE(index.rank(words, lib.data, {1, 1}).empty());

    // The catalogue moved on: a new photo, a new keyword; another store's catalogue at the
    // same revision is another version too.
    lib.data.known["/new/umbrella.jpg"] = {};
    EXPECT_EQ(index.rank(words, lib.data, {1, 2}).size(), 1u);
    lib.data.meta["/photos/set-3/DSC3.jpg"].keywords = {"Umbrella"};
    EXPECT_EQ(index.rank(words, lib.data, {2, 2}).size(), 2u);
    EXPECT_EQ(scores(index.rank(words, lib.data, {2, 2})), scores(LibrarySearch::rank(words, lib.data, index.entries)));
}

TEST_F(SearchTableInTheIndex, ManyChangedEntriesAreAnsweredAsFreshOnes) {
    index.entries.clear();  // none read yet
    const auto words = SearchWords::tokens(std::string_view("giraffe"));
    {
        std::lock_guard hold(index.lock);
        EXPECT_TRUE(index.rank(words, lib.data, {1, 1}).empty());
    }
    // More than a quarter of the library read meanwhile, through the store the indexing uses.
    SearchEntry e;
    e.labels["giraffe"] = 0.6f;
    std::size_t stored = 0;
    for (const auto& [key, photo] : lib.data.known)
        if (stored++ % 2 == 0) index.store(key, e);
    std::lock_guard hold(index.lock);
    EXPECT_EQ(index.rank(words, lib.data, {1, 1}).size(), (lib.data.known.size() + 1) / 2);
}

TEST_F(SearchTableInTheIndex, MarksChangedByOneCommitAreReadAgainWithoutBuildingTheTable) {
    const auto words = SearchWords::tokens(std::string_view("umbrella"));
    std::lock_guard hold(index.lock);
    EXPECT_TRUE(index.rank(words, lib.data, {1, 1}).empty());

    const std::string a = "/photos/set-1/DSC1.jpg", b = "/photos/set-2/DSC2.jpg";
    lib.data.meta[a].keywords = {"Umbrella"};
    lib.data.meta[b].caption = "Under an UMBRELLA";
    // The table stands for the commit's version now, so the next search at it reads the
    // mended rows; keys of no known photo are passed over.
    index.catalogueMarksChanged({1, 2}, {a, b, "/not/known.jpg"}, lib.data);
    EXPECT_EQ(scores(index.rank(words, lib.data, {1, 2})), (Scores{{a, 1.5}, {b, 1.5}}));

    lib.data.meta[a].keywords.clear();
    index.catalogueMarksChanged({1, 3}, {a}, lib.data);
    EXPECT_EQ(scores(index.rank(words, lib.data, {1, 3})), (Scores{{b, 1.5}}));

    // A commit that does not follow the table's version (one was missed, another store's) is
    // not taken in: the next search builds the table from what the catalogue holds.
    lib.data.meta[a].keywords = {"umbrella"};
    index.catalogueMarksChanged({1, 5}, {}, lib.data);
    index.catalogueMarksChanged({2, 4}, {}, lib.data);
    EXPECT_EQ(scores(index.rank(words, lib.data, {1, 5})), (Scores{{a, 1.5}, {b, 1.5}}));
}

TEST_F(SearchTableInTheIndex, TextsReadAgainManyTimesStillAnswerAsThePlainSearch) {
    const auto words = SearchWords::tokens(std::string_view("red dress"));
    std::lock_guard hold(index.lock);
    index.rank(words, lib.data, {1, 1});
    // Enough mends that the unused texts outgrow the used ones and the table is made again.
    std::uint64_t revision = 1;
    std::vector<std::string> keys;
    for (const auto& [key, photo] : lib.data.known) keys.push_back(key);
    for (int round = 0; round < 3; ++round) {
        for (std::size_t i = std::size_t(round); i < keys.size(); i += 3)
            lib.data.meta[keys[i]].keywords = {round % 2 ? "red dress" : "blue"};
        index.catalogueMarksChanged({1, ++revision}, keys, lib.data);
        EXPECT_EQ(scores(index.rank(words, lib.data, {1, revision})),
                  scores(LibrarySearch::rank(words, lib.data, index.entries)))
            << round;
    }
}

// A person's name finds the photos whose faces were named so, the table as the plain search;
// a renamed person is found by the new name only, and a face named later at once.
TEST_F(SearchTableInTheIndex, NamedPeopleAreFoundByTheirNames) {
    const std::string a = "/photos/set-1/DSC1.jpg", b = "/photos/set-2/DSC2.jpg", c = "/photos/set-3/DSC3.jpg";
    auto named = [](std::optional<std::string> person) {
        SearchEntry e;
        e.faces = {{{0.1, 0.1, 0.2, 0.2}, std::nullopt, std::nullopt}, {{0.5, 0.1, 0.2, 0.2}, std::nullopt, person}};
        return e;
    };
    index.setPeople({{"P1", "Grace Hopper"}});
    {
        std::lock_guard hold(index.lock);
        index.entries[a] = named("P1");
        index.entries[b] = named("P1");
        index.entries[c] = named("GONE");
        for (const auto& k : {a, b, c}) index.changed(k);
    }
    auto found = [&](const char* text) {
        const auto words = SearchWords::tokens(std::string_view(text));
        std::lock_guard hold(index.lock);
        const auto ranked = index.rank(words, lib.data, {1, 1});
        EXPECT_EQ(scores(ranked), scores(LibrarySearch::rank(words, lib.data, index.entries, index.peopleList))) << text;
        std::vector<std::string> keys;
        for (const auto& [k, s] : ranked) keys.push_back(k);
        std::sort(keys.begin(), keys.end());
        return keys;
    };
    EXPECT_EQ(found("hopper"), (std::vector<std::string>{a, b}));
    EXPECT_EQ(found("Grace Hopper"), (std::vector<std::string>{a, b}));
    EXPECT_TRUE(found("brewster").empty());

    index.setPeople({{"P1", "Grace Brewster"}});
    EXPECT_TRUE(found("hopper").empty());
    EXPECT_EQ(found("brewster"), (std::vector<std::string>{a, b}));
    {
        std::lock_guard hold(index.lock);
        index.entries[c] = named("P1");
        index.changed(c);
    }
    EXPECT_EQ(found("brewster"), (std::vector<std::string>{a, b, c}));
}
}  // namespace search_table_test
