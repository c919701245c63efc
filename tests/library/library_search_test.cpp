/*
 * Checks two kinds of search over a photo index: by words, scored from a photo's own texts and its
 * recognised content, and by likeness, measured as the distance between prints. The ranking
 * functions are mostly called on hand-made maps, so the scores can be worked out by hand. The last
 * test runs the likeness search on a SearchIndex, whose lock must be held while its entries are
 * read or edited and which must be told of direct edits.
 */
#include "library/library_search.h"

#include "library/search_words.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <limits>

using namespace k58;

namespace library_search_test {
namespace {

// Drops the scores and keeps the order, which is what the tests compare.
std::vector<std::string> keysOf(const std::vector<std::pair<std::string, double>>& r) {
    std::vector<std::string> out;
    for (const auto& [k, s] : r) out.push_back(k);
    return out;
}

// A print at distance d from the target (1, 0).
std::string at(float d) { return encodePrint({1, d}); }

}  // namespace

TEST(LibrarySearch, WordsAnswerByContentOrByThePhotosOwnTexts) {
    LibraryData lib;
    std::unordered_map<std::string, SearchEntry> entries;
    for (const char* k : {"/p/coat.jpg", "/p/keyworded.jpg", "/p/red.jpg", "/p/none.jpg"}) lib.known[k] = {};
    // Each word has to match somewhere, but not in the same place: coat.jpg gets "coat" from its
    // name and "red" from its colours. red.jpg has no "coat" and is left out.
    entries["/p/coat.jpg"].labels = {{"coat", 0.5f}};
    entries["/p/red.jpg"].colours = {{"red", 0.5f}};
    lib.meta["/p/keyworded.jpg"].keywords = {"Red Coat"};
    entries["/p/coat.jpg"].colours = {{"red", 0.05f}};

    const auto r = LibrarySearch::rank(SearchWords::tokens(std::string_view("red coat")), lib, entries);
    ASSERT_EQ(keysOf(r), (std::vector<std::string>{"/p/keyworded.jpg", "/p/coat.jpg"}));
    // A word found in the texts scores 1.5, so two give 3.0. One found in the content scores 1
    // plus its confidence: "red" at 0.05 gives 1.05.
    EXPECT_DOUBLE_EQ(r[0].second, 3.0);
    EXPECT_NEAR(r[1].second, 1.05 + 1.5, 1e-6);
}

TEST(LibrarySearch, AWordInBothTextAndContentCountsTheLargerOnce) {
    LibraryData lib;
    lib.known["/p/coat.jpg"] = {};
    std::unordered_map<std::string, SearchEntry> entries;
    entries["/p/coat.jpg"].labels = {{"coat", 0.9f}};
    auto r = LibrarySearch::rank({"coat"}, lib, entries);
    ASSERT_EQ(r.size(), 1u);
    // The content's 1 + 0.9 beats the text's 1.5; at 0.2 the content gives 1.2 and the text wins.
    // The two are not added.
    EXPECT_NEAR(r[0].second, 1.9, 1e-6);
    entries["/p/coat.jpg"].labels = {{"coat", 0.2f}};
    r = LibrarySearch::rank({"coat"}, lib, entries);
    EXPECT_DOUBLE_EQ(r[0].second, 1.5);
}

TEST(LibrarySearch, CameraLensAndCaptionAreSearchedIgnoringCase) {
    LibraryData lib;
    lib.known["/p/a.jpg"].camera = "SONY ILCE-7M4";
    lib.known["/p/b.jpg"].lens = "FE 24-70mm";
    lib.known["/p/c.jpg"] = {};
    lib.meta["/p/c.jpg"].caption = "Caf\xC3\x89 at dawn";
    const std::unordered_map<std::string, SearchEntry> none;
    EXPECT_EQ(keysOf(LibrarySearch::rank({"ilce"}, lib, none)), std::vector<std::string>{"/p/a.jpg"});
    // The word may stand in the middle of a text, here after "24-".
    EXPECT_EQ(keysOf(LibrarySearch::rank({"70mm"}, lib, none)), std::vector<std::string>{"/p/b.jpg"});
    EXPECT_EQ(keysOf(LibrarySearch::rank(SearchWords::tokens(std::string_view("CAFÉ")), lib, none)), std::vector<std::string>{"/p/c.jpg"});
    // The folder's name is not the file's name.
    lib.known["/summer/x.jpg"] = {};
    EXPECT_TRUE(LibrarySearch::rank({"summer"}, lib, none).empty());
}

TEST(LibrarySearch, TheSimilarCutOffFollowsTheNearest) {
    struct Case {
        std::vector<float> distances;
        std::size_t shown;
        float cut;
    };
    // The expected cuts fit the larger of 1.8 times the nearest distance and 1.15 times the sixth,
    // or the last if there are fewer. The first row gives 0.5 x 1.15 = 0.575 over 0.36; the second
    // gives 0.5 x 1.8 = 0.9 over 0.805, which leaves out 0.95.
    const Case cases[] = {
        {{0.2f, 0.3f, 0.35f, 0.4f, 0.45f, 0.5f, 2.0f}, 6, 0.575f},
        {{0.5f, 0.6f, 0.62f, 0.64f, 0.66f, 0.7f, 0.95f}, 6, 0.9f},
        {{0.1f, 0.9f}, 2, 1.035f},
        {{}, 0, 0.0f},
    };
    for (const auto& c : cases) {
        EXPECT_NEAR(LibrarySearch::cutOff(c.distances), c.cut, 1e-6);
        std::unordered_map<std::string, SearchEntry> entries;
        for (std::size_t i = 0; i < c.distances.size(); ++i) entries["/p/" + std::to_string(i)].print = at(c.distances[i]);
        // Prints of another length, unreadable ones and ones with an infinite value must be
        // skipped; any of them in the result would break the count.
        entries["/p/other-length"].print = encodePrint({1, 0, 0});
        entries["/p/damaged"].print = "k58p";
        entries["/p/not-finite"].print = encodePrint({1, std::numeric_limits<float>::infinity()});
        const auto r = LibrarySearch::similar({1, 0}, entries, "");
        ASSERT_EQ(r.size(), c.shown);
        // The keys are numbered by rising distance, so this also checks that the nearest comes
        // first.
        for (std::size_t i = 0; i < r.size(); ++i) EXPECT_EQ(r[i].first, "/p/" + std::to_string(i));
    }
}

TEST(LibrarySearch, AtMostEightyPhotosAreLikeOne) {
    std::unordered_map<std::string, SearchEntry> entries;
    // All are at the same distance, so the cut-off removes none and the limit alone is tested.
    for (int i = 0; i < 200; ++i) entries["/p/" + std::to_string(i)].print = at(0.5f);
    EXPECT_EQ(LibrarySearch::similar({1, 0}, entries, "").size(), 80u);
}

TEST(LibrarySearch, TheTargetAndPhotosWithoutPrintsAreLeftOut) {
    std::unordered_map<std::string, SearchEntry> entries;
    // At distance 0 the target would come first if it were not left out by its key.
    entries["/t"].print = at(0);
    entries["/a"].print = at(0.1f);
    entries["/b"] = {};
    const auto r = LibrarySearch::similar({1, 0}, entries, "/t");
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0].first, "/a");
    EXPECT_NEAR(r[0].second, 0.1f, 1e-6);
}

TEST(LibrarySearch, AnIndexsPhotosLikeOneFollowItsChanges) {
    // The index keeps its prints laid out between searches: each kind of change is seen.
    test::TempDir dir;
    SearchIndex index(dir.path());
    auto like = [&] {
        // similar reads the entries, so the lock is held for the whole search.
        std::lock_guard hold(index.lock);
        std::vector<std::string> keys;
        for (const auto& [key, d] : LibrarySearch::similar({1, 0}, index.entries, "/t")) keys.push_back(key);
        return keys;
    };
    index.store("/t", [] { SearchEntry e; e.print = at(0); return e; }());
    index.store("/a", [] { SearchEntry e; e.print = at(0.1f); return e; }());
    EXPECT_EQ(like(), std::vector<std::string>{"/a"});
    index.store("/b", [] { SearchEntry e; e.print = at(0.12f); return e; }());
    EXPECT_EQ(like(), (std::vector<std::string>{"/a", "/b"}));
    {
        std::lock_guard hold(index.lock);
        index.entries["/a"].print = at(0.14f);
        // An entry edited in place must be announced, or the prints laid out earlier would still
        // give 0.1 and keep /a ahead of /b at 0.12. The block ends before like() takes the lock
        // again.
        index.changed("/a");
    }
    EXPECT_EQ(like(), (std::vector<std::string>{"/b", "/a"}));
    {
        std::lock_guard hold(index.lock);
        index.entries.erase("/b");
        // An erased key is announced as well, after it has left the entries.
        index.changed("/b");
    }
    EXPECT_EQ(like(), std::vector<std::string>{"/a"});
}
}  // namespace library_search_test
