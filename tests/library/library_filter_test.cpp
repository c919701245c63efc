/*
 * Checks which photos of a list stay visible under a filter and a search text, given as positions
 * in that list. A test hands the list to VisiblePhotos with setPhotos, then calls indices with a
 * revision, a filter, a text and the library. Results are remembered by revision, filter and text,
 * so an edit to the library shows up after the revision is raised or the edit is passed through
 * applyChange. The last test looks beneath this, at the index that leads from a photo's key to its
 * places in the list.
 */
#include "library/catalogue_store.h"
#include "library/library_data.h"
#include "library/library_filter.h"

#include "edit/photo_url.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>

using namespace k58;

namespace {

// The expected lists in the tests are positions in photos: 0 raw, 1 JPG, 2 video, 3 virtual copy,
// 4 HEIC, so a new photo belongs at the end. The callbacks capture this, so a copied or moved
// Fixture would still count and look up in the old one.
struct Fixture {
    std::vector<PhotoItem> photos{{QUrl::fromLocalFile("/p/a.ARW")}, {QUrl::fromLocalFile("/p/b.JPG")},
                                  {QUrl::fromLocalFile("/p/c.MOV")}, {withCopy(QUrl::fromLocalFile("/p/d.jpg"), 1)},
                                  {QUrl::fromLocalFile("/p/e.heic")}};
    LibraryData library;
    std::set<std::size_t> edited{1, 3};
    int contentCalls = 0;
    VisibleContext context;

    Fixture() {
        library.meta["/p/a.ARW"] = PhotoMeta{4, 1, {"beach"}, "caption", "red"};
        // The search for "red" must find this photo through its keyword, because "orange" is not a
        // label the filter knows.
        library.meta["/p/b.JPG"] = PhotoMeta{2, -1, {"Redwood"}, "", "orange"};
        // A virtual copy keeps its marks under the path plus "#copy-1", apart from those of the
        // file itself.
        library.meta["/p/d.jpg#copy-1"] = PhotoMeta{5, 0, {}, "", "blue"};
        library.meta["/p/e.heic"] = PhotoMeta{0, 0, {"\u00C9T\u00C9 \u00E0 Paris"}, "", "yellow"};
        library.known["/p/a.ARW"] = KnownPhoto{Date{0}, {}, "SONY ILCE-7M4", "FE 35mm", 400, false, true, 1};
        library.known["/p/e.heic"] = KnownPhoto{Date{0}, {}, "", "", 100, false, false, 1};
        context.edited = [this](std::size_t i) { return edited.count(i) > 0; };
        // No marks and marks that are both false are different answers: bestOnly drops photo 4,
        // which was analysed and not chosen, but keeps 2 and 3, which have no analysis. hideBlurry
        // drops photo 1 alone.
        context.cull = [](std::size_t i) -> std::optional<CullMarks> {
            if (i == 0) return CullMarks{true, false};
            if (i == 1) return CullMarks{false, true};
            if (i == 4) return CullMarks{false, false};
            return std::nullopt;  // never analysed
        };
        context.contentMatches = [this](std::size_t i, const QString& q) {
            // The count lets the memoising test tell a remembered answer from one worked out
            // again.
            ++contentCalls;
            return i == 4 && q == "dog";
        };
    }
};

}  // namespace

TEST(VisiblePhotos, FollowFilterAndSearch) {
    struct Case {
        const char* what;
        std::function<void(LibraryFilter&)> filter;
        const char* search;
        std::vector<int> visible;
    };
    // Each lambda has a type of its own; wrapping them in one std::function type lets them share
    // the table.
    auto f = [](auto set) { return std::function<void(LibraryFilter&)>(set); };
    auto none = f([](LibraryFilter&) {});
    // The ratings by position are 4, 2, none, 5 and 0, so a minimum of 3 leaves 0 and 3. A photo
    // without marks counts as unrated and unflagged, which is why the video passes "not rejected".
    const std::vector<Case> cases{
        {"neutral", none, "", {0, 1, 2, 3, 4}},
        {"search of spaces only", none, "  \t", {0, 1, 2, 3, 4}},
        {"three stars or more", f([](LibraryFilter& x) { x.minRating = 3; }), "", {0, 3}},
        {"picks", f([](LibraryFilter& x) { x.flag = FlagFilter::picks; }), "", {0}},
        {"not rejected", f([](LibraryFilter& x) { x.flag = FlagFilter::notRejected; }), "", {0, 2, 3, 4}},
        {"rejected", f([](LibraryFilter& x) { x.flag = FlagFilter::rejected; }), "", {1}},
        {"edited only", f([](LibraryFilter& x) { x.editedOnly = true; }), "", {1, 3}},
        {"raw only", f([](LibraryFilter& x) { x.kind = KindFilter::raw; }), "", {0}},
        {"photos keep raw files, drop videos", f([](LibraryFilter& x) { x.kind = KindFilter::photos; }), "", {0, 1, 3, 4}},
        {"videos", f([](LibraryFilter& x) { x.kind = KindFilter::videos; }), "", {2}},
        {"best only keeps photos never analysed", f([](LibraryFilter& x) { x.bestOnly = true; }), "", {0, 2, 3}},
        {"hide blurry", f([](LibraryFilter& x) { x.hideBlurry = true; }), "", {0, 2, 3, 4}},
        {"red label; an unknown label text is no label", f([](LibraryFilter& x) { x.label = ColourLabel::red; }), "", {0}},
        {"blue label on a virtual copy", f([](LibraryFilter& x) { x.label = ColourLabel::blue; }), "", {3}},
        {"ISO text in any case", none, "iso 400", {0}},
        {"red finds the label title and a keyword", none, "red", {0, 1}},
        {"camera", none, "sony", {0}},
        {"the shown name of a virtual copy", none, "(2)", {3}},
        {"the search index for what the texts miss", none, "dog", {4}},
        {"captions are not searched", none, "caption", {}},
        {"accented letters in any case", none, "\u00E9t\u00E9", {4}},
        {"filter and search together", f([](LibraryFilter& x) { x.minRating = 2; }), " red ", {0, 1}},
    };
    Fixture fx;
    // The marks are looked up from the photos' side or, for a catalogue with fewer marked
    // photos than listed ones, from the catalogue's: the same list either way.
    for (int extra : {0, 10}) {
        // The fixture has four marked photos for five listed; ten more make fourteen. The added
        // ones have five stars and a red label but are not in the list, so they must not disturb a
        // result.
        for (int i = 0; i < extra; ++i) fx.library.meta["/q/" + std::to_string(i) + ".jpg"] = PhotoMeta{5, 1, {"red"}, "", "red"};
        // A new object for each round, since the revision stays 1 and the first round's remembered
        // answers could otherwise hide a difference.
        VisiblePhotos visible;
        visible.setPhotos(fx.photos);
        for (const Case& c : cases) {
            LibraryFilter filter;
            c.filter(filter);
            EXPECT_EQ(visible.indices(1, filter, c.search, fx.library, fx.context), c.visible) << c.what << ", " << extra;
        }
    }
}

TEST(VisiblePhotos, AreMemoisedUntilTheRevisionOrTheStampChanges) {
    Fixture fx;
    VisiblePhotos visible;
    visible.setPhotos(fx.photos);
    LibraryFilter filter;
    filter.minRating = 3;
    // No text contains "x", so photos 0 and 3, which pass the rating, have to be asked about
    // through contentMatches.
    EXPECT_EQ(visible.indices(1, filter, "x", fx.library, fx.context), std::vector<int>{});
    int calls = fx.contentCalls;
    EXPECT_GT(calls, 0);
    visible.indices(1, filter, "x", fx.library, fx.context);
    EXPECT_EQ(fx.contentCalls, calls) << "an unchanged stamp does no per-photo work";

    // Rating a visible photo below the minimum: gone once the revision is raised.
    EXPECT_EQ(visible.indices(1, filter, "", fx.library, fx.context), (std::vector<int>{0, 3}));
    // Written straight into the library: at revision 1 the remembered list still holds photo 0,
    // and revision 2 drops it.
    fx.library.meta["/p/a.ARW"].rating = 1;
    EXPECT_EQ(visible.indices(1, filter, "", fx.library, fx.context), (std::vector<int>{0, 3})) << "same stamp";
    EXPECT_EQ(visible.indices(2, filter, "", fx.library, fx.context), (std::vector<int>{3}));

    // A commit taken in as it happens: the photos it names are read again, and the next read
    // at the new revision is only the pass.
    fx.library.meta["/p/d.jpg#copy-1"].rating = 2;
    fx.library.meta["/p/b.JPG"].rating = 4;  // not part of the commit below
    CatalogueChange change;
    // The change says 5 stars while the library already holds 2. The empty list at revision 3
    // shows that the change names the photo and the library supplies the value. Photo 1 also stays
    // out there, as its new rating of 4 was not announced.
    change.meta["/p/d.jpg#copy-1"] = PhotoMeta{5, 0, {}, "", "blue"};
    visible.applyChange(change, 3, fx.library);
    EXPECT_EQ(visible.indices(3, filter, "", fx.library, fx.context), std::vector<int>{});
    EXPECT_EQ(visible.indices(4, filter, "", fx.library, fx.context), std::vector<int>{1}) << "a new revision reads all";

    LibraryFilter other = filter;
    other.label = ColourLabel::red;
    EXPECT_NE((VisibleStamp{2, filter, ""}), (VisibleStamp{2, other, ""}));
    EXPECT_TRUE(other.isActive());
    EXPECT_FALSE(LibraryFilter{}.isActive());
}

TEST(LibraryFilterChoices, ParseTheirRawValuesExactly) {
    EXPECT_EQ(fromRawValue<FlagFilter>("notRejected"), FlagFilter::notRejected);
    // Another letter case gives no value rather than a nearby choice or a default.
    EXPECT_EQ(fromRawValue<FlagFilter>("Picks"), std::nullopt);
    EXPECT_EQ(fromRawValue<KindFilter>("RAW"), std::nullopt);
    EXPECT_EQ(title(KindFilter::raw), "RAW only");
    EXPECT_EQ(title(FlagFilter::notRejected), "Not rejected");
}

TEST(VisiblePhotos, APhotoListedTwiceTakesItsMarksAtEveryPlace) {
    // Marked photos are found from the catalogue's side through the list's key index: every
    // place a photo holds in the list gets its marks, when read whole and from a commit.
    LibraryData library;  // fewer marked photos than listed ones
    library.meta["/p/a.ARW"] = PhotoMeta{4, 0, {}, "", ""};
    const std::vector<PhotoItem> photos{{QUrl::fromLocalFile("/p/a.ARW")}, {QUrl::fromLocalFile("/p/b.JPG")},
                                        {QUrl::fromLocalFile("/p/a.ARW")}, {QUrl::fromLocalFile("/p/b.JPG")}};
    VisiblePhotos visible;
    visible.setPhotos(photos);
    LibraryFilter filter;
    filter.minRating = 3;
    EXPECT_EQ(visible.indices(1, filter, "", library), (std::vector<int>{0, 2}));
    // Both the library and the change get the new marks before applyChange, which then has to
    // reach positions 1 and 3.
    library.meta["/p/b.JPG"] = PhotoMeta{5, 0, {}, "", ""};
    CatalogueChange change;
    change.meta["/p/b.JPG"] = library.meta["/p/b.JPG"];
    visible.applyChange(change, 2, library);
    EXPECT_EQ(visible.indices(2, filter, "", library), (std::vector<int>{0, 1, 2, 3}));
}

TEST(VisiblePhotos, TheKeyIndexFindsEveryPlaceOfEveryKeyAndNothingElse) {
    // Enough photos that keys share table slots, some listed twice or three times, looked up
    // before and after the list is set again.
    std::vector<PhotoItem> photos;
    std::vector<std::vector<std::size_t>> places(700);
    for (std::size_t i = 0; i < 1000; ++i) {
        // Since 7 divides 700, photo takes the 100 multiples of 7 below 700, ten times each: photo
        // 7 is at 1, 101 and so on up to 901. The other numbers keep an empty list and so check
        // keys that are not listed.
        const std::size_t photo = (i * 7) % places.size();
        photos.push_back({QUrl::fromLocalFile(QString("/p/%1.jpg").arg(photo))});
        places[photo].push_back(i);
    }
    VisiblePhotos visible;
    auto placesOf = [&](const std::string& key) {
        std::vector<std::size_t> at;
        // The positions must arrive in rising order, because places is filled that way and
        // compared element by element.
        visible.eachIndexOf(key, [&](std::size_t i) { at.push_back(i); });
        return at;
    };
    for (int round = 0; round < 2; ++round) {
        visible.setPhotos(photos);
        for (std::size_t photo = 0; photo < places.size(); ++photo)
            EXPECT_EQ(placesOf("/p/" + std::to_string(photo) + ".jpg"), places[photo]) << photo;
        for (const char* absent : {"", "/p/700.jpg", "/p/1.jpg#copy-1", "/p/1.JPG", "/p/"})
            EXPECT_TRUE(placesOf(absent).empty()) << absent;
        photos.resize(10);  // a shorter list over the same keys
        // The size stays 700 so that the modulo below gives the same photo numbers. Photo 0 now
        // has position 0 alone, so a position such as 100 left over from the first round would
        // show.
        places.assign(places.size(), {});
        for (std::size_t i = 0; i < photos.size(); ++i) places[(i * 7) % places.size()].push_back(i);
    }
    visible.setPhotos({});
    EXPECT_TRUE(placesOf("/p/0.jpg").empty());
}
