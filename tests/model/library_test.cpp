// The window's catalogue: sources opened into the photo list, the session kept and brought
// back by a fresh model, marks and collections as undo steps taking turns with the edit
// history, the visible photos following the filter, and the catalogue written at quit.
#include "change_log.h"
#include "model_fixture.h"
#include "model/catalogue_model.h"
#include "model/edit_model.h"
#include "model/model_state.h"
#include "model/photos_model.h"
#include "model/library_model_calls.h"

#include "edit/edit_store.h"
#include "edit/photo_url.h"
#include "library/catalogue_store.h"
#include "library/library_filter.h"
#include "library/library_session.h"
#include "library/library_undo.h"
#include "library/source_list.h"
#include "platform/codec.h"
#include "platform/files.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>

using namespace k58;
using namespace k58::test;
using namespace std::chrono_literals;

namespace fs = std::filesystem;

namespace {

// Tests work on real files under the fixture's directory and drive the model through its
// catalogue, photo and edit parts. Background work waits in the scheduler until settle() runs it,
// so a check placed before settle() sees the immediate result and one placed after sees the final
// one. The directory, the defaults and the scheduler outlive the model, which lets a test drop it
// and have a second model read what the first one stored.
class LibraryTest : public ModelTest {
protected:
    // A model whose wall clock moves only when the test says.
    ModelState& makeModel() {
        // The lambda reads wall at each call, so a tick() reaches a model that already exists. The
        // new model is built before the assignment lets go of an old one, so tests that restart
        // call model.reset() first to have the old one finished.
        model = ModelState::make(ModelEnvironment{&scheduler, defaults.get(), [this] { return wall; }});
        return *model;
    }
    // Small JPEGs in a folder of their own.
    fs::path folderOf(const std::string& name, const std::vector<std::string>& files) {
        // Returns the folder so that tests can build paths from it. The files are real images, so
        // facts can be read from them.
        fs::path folder = dir / name;
        fs::create_directories(folder);
        Image image = greyImage({16, 12}, 0.4f);
        for (const auto& file : files) writeImage(image, folder / file, WriteOptions{});
        return folder;
    }
    static QUrl urlOf(const fs::path& path) { return QUrl::fromLocalFile(QString::fromStdString(path.string())); }
    // Keys go through LibraryStore::key on a file URL, the same route the list checks below use,
    // so tests need not spell out the key's form.
    static std::string keyOf(const fs::path& path) { return LibraryStore::key(urlOf(path)); }
    std::vector<std::string> names() const {
        std::vector<std::string> out;
        // Names come in list order, and a virtual copy carries its number in the name, as in
        // "a.jpg (2)". Comparing this vector therefore checks order, omissions and copies
        // together.
        for (const auto& p : model->photos()) out.push_back(p.name());
        return out;
    }
    // Gives the next step a later time than the last one, which matters where edit and library
    // steps are compared by age.
    void tick() { wall += 1s; }

    // Starts well away from the default WallTime, so a time taken from this clock cannot be
    // mistaken for one that was not set.
    WallTime wall = WallTime{} + 1000h;
};

// Without a value the date stays empty, which makes an undated photo.
KnownPhoto takenAt(std::optional<double> seconds) {
    KnownPhoto facts;
    if (seconds) facts.taken = Date::fromUnixTime(*seconds);
    return facts;
}

}  // namespace

TEST_F(LibraryTest, EachSourceOpensItsPhotosAndAnEmptyOneKeepsTheList) {
    makeModel();
    fs::path shoot = folderOf("shoot", {"a.jpg", "b.jpg", "c.jpg"});
    fs::create_directories(dir / "empty");
    const std::string a = keyOf(shoot / "a.jpg"), b = keyOf(shoot / "b.jpg"), c = keyOf(shoot / "c.jpg");
    // The facts are put in by hand before any source opens, so the expected date order does not
    // depend on the files. gone.jpg has the newest date and would head the list of all photos if
    // it were not left out.
    model->catalogueModel().catalogue().commit([&](CatalogueEdit& e) {
        e.known()[a] = takenAt(1.6e9);
        e.known()[b] = takenAt(1.7e9);
        e.known()[c] = takenAt(std::nullopt);
        e.known()[keyOf(dir / "gone.jpg")] = takenAt(1.8e9);
        e.setCollection("Trip", {c, a});
        PhotoMeta pick;
        pick.flag = 1;
        e.setMeta(c, pick);
    });

    // An empty shown list stands for a source that must not replace the current one.
    struct Case {
        LibrarySource source;
        std::vector<std::string> shown;  // empty: the list before stays, with the toast
        std::optional<std::string> toast;
    };
    // The cases share one model and run in order, so a source with nothing to show is checked
    // against the list left by the case before. "Trip" keeps its stored order, c before a, and the
    // list of files keeps the order given, b before a. The smart source without rules differs from
    // the other empty ones in raising no toast.
    const std::vector<Case> cases{
        {LibrarySource::folder(shoot.string()), {"a.jpg", "b.jpg", "c.jpg"}, std::nullopt},
        {LibrarySource::folder((dir / "empty").string()), {}, "Nothing in \u201Cempty\u201D."},
        {LibrarySource::collection("Trip"), {"c.jpg", "a.jpg"}, std::nullopt},
        {LibrarySource::collection("Nope"), {}, "Nothing in \u201CNope\u201D."},
        {LibrarySource::files({b, (dir / "missing.jpg").string(), a}), {"b.jpg", "a.jpg"}, std::nullopt},
        // Newest first, the undated last; a known photo whose file is gone is left out.
        {LibrarySource::all(), {"b.jpg", "a.jpg", "c.jpg"}, std::nullopt},
        {LibrarySource::picks(), {"c.jpg"}, std::nullopt},
        {LibrarySource::smart("No rules"), {}, std::nullopt},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(caseName(test.source.kind) + (" " + test.source.text));
        // Cleared so that an expected empty toast means this source said nothing, and not that an
        // older message was overlooked.
        model->setToast(std::nullopt);
        auto before = model->photos();
        auto sourceBefore = library_model_calls::librarySource(*model);
        model->catalogueModel().openSource(test.source);
        EXPECT_EQ(model->toast(), test.toast);
        if (test.shown.empty()) {
            // The list and its source have to stay together: if only one changed, the window would
            // name a source whose photos it does not show.
            EXPECT_EQ(model->photos(), before);
            EXPECT_EQ(library_model_calls::librarySource(*model), sourceBefore);
            continue;
        }
        EXPECT_EQ(names(), test.shown);
        EXPECT_EQ(library_model_calls::librarySource(*model), test.source);
        EXPECT_EQ(model->currentIndex(), 0);
        EXPECT_EQ(library_model_calls::openCollectionName(*model),
                  test.source.kind == LibrarySource::Kind::collection ? std::optional(test.source.text) : std::nullopt);
    }

    // Virtual copies follow their photo while their edit file exists.
    EditSettings edit;
    edit.exposure = 0.5;
    // Copy 2 gets an edit file while copy 1 has none. With the catalogue's entry at 2, the list
    // gains "a.jpg (3)" and no "a.jpg (2)": the shown number is one above the copy's own.
    EditStore::save(edit, withCopy(urlOf(shoot / "a.jpg"), 2));
    model->catalogueModel().catalogue().commit([&](CatalogueEdit& e) { e.copies()[a] = 2; });
    model->catalogueModel().openSource(LibrarySource::folder(shoot.string()));
    EXPECT_EQ(names(), (std::vector<std::string>{"a.jpg", "a.jpg (3)", "b.jpg", "c.jpg"}));
    // The copy's edit marks the copy's own URL as edited, so its badge is separate from the
    // original's.
    EXPECT_TRUE(model->editedURLs().count(withCopy(urlOf(shoot / "a.jpg"), 2)));
    scheduler.settle();
}

TEST_F(LibraryTest, AListOfKeysKnowsEachPhotosKeyAndEditInEveryOrder) {
    makeModel();
    // The space and the percent sign are characters that URL encoding treats specially. A key
    // taken from the encoded form would differ from the path's and fail the checks below.
    fs::path shoot = folderOf("keys", {"a.jpg", "b b.jpg", "c%d.jpg"});
    const std::string a = keyOf(shoot / "a.jpg"), b = keyOf(shoot / "b b.jpg"), c = keyOf(shoot / "c%d.jpg");
    // The dates make the three orders differ: by name a, b, c; by date, newest first, b, a, c; as
    // found c, b, a. A grid order that was ignored would therefore show.
    model->catalogueModel().catalogue().commit([&](CatalogueEdit& e) {
        e.known()[a] = takenAt(1.6e9);
        e.known()[b] = takenAt(1.7e9);
        e.known()[c] = takenAt(1.5e9);
    });
    EditSettings edit;
    edit.exposure = 0.5;
    EditStore::save(edit, urlOf(shoot / "b b.jpg"));
    const QUrl copy = withCopy(urlOf(shoot / "a.jpg"), 1);
    // gone.jpg is not created, so it has to drop out without shifting the keys of the photos after
    // it.
    const std::vector<std::string> found{c, (dir / "gone.jpg").string(), b, a};
    struct Case {
        GridOrder order;
        std::vector<std::string> shown;
    };
    // The pass without copies must come first, since the edit file and catalogue entry added for
    // the second pass stay in place.
    for (bool copies : {false, true}) {
        if (copies) {
            EditStore::save(edit, copy);
            model->catalogueModel().catalogue().commit([&](CatalogueEdit& e) { e.copies()[a] = 1; });
        }
        std::vector<std::string> byName{"a.jpg", "b b.jpg", "c%d.jpg"}, byDate{"b b.jpg", "a.jpg", "c%d.jpg"}, asFound{"c%d.jpg", "b b.jpg", "a.jpg"};
        // A copy belongs directly behind its original whatever the order: by date the list becomes
        // b, a, a (2), c.
        for (auto* list : {&byName, &byDate, &asFound})
            if (copies) list->insert(std::find(list->begin(), list->end(), "a.jpg") + 1, "a.jpg (2)");
        for (const Case& t : {Case{GridOrder::source, asFound}, Case{GridOrder::name, byName}, Case{GridOrder::date, byDate}}) {
            SCOPED_TRACE(std::to_string(int(t.order)) + (copies ? " with a copy" : ""));
            model->catalogueModel().setGridOrder(t.order);
            model->catalogueModel().openSource(LibrarySource::found("Found", found));
            EXPECT_EQ(names(), t.shown);
            const VisiblePhotos& listed = model->photosModel().visiblePhotos();
            // Stops here on a mismatch, since the loop below uses one index for both lists.
            ASSERT_EQ(listed.size(), model->photos().size());
            for (std::size_t i = 0; i < listed.size(); ++i) {
                QUrl fresh = model->photos()[i].url;  // a copy of its own: its key worked out afresh
                // QUrl shares its data between copies. Setting the fragment it already has
                // detaches this one without changing its value.
                fresh.setFragment(fresh.fragment());
                EXPECT_EQ(listed.key(i), LibraryStore::key(fresh)) << i;
            }
            auto edited = model->editedURLs();
            // The edit of "b b.jpg" was saved before any list opened, so it is expected in both
            // passes; the copy joins it in the second.
            decltype(edited) expected{urlOf(shoot / "b b.jpg")};
            if (copies) expected.insert(copy);
            EXPECT_EQ(edited, expected);
        }
    }
    scheduler.settle();
}

TEST_F(LibraryTest, ALongListShowsAtOnceAndLeavesOutItsMissingPhotosOnceAskedAbout) {
    makeModel();
    const fs::path folder = folderOf("long", {"p0000.jpg"});
    constexpr int count = 1300;
    // Photo 3 is near the front and is found gone at once. The other three lie further back and
    // are still listed until the scheduler runs; 1299 is also the very last entry.
    const std::set<int> missing{3, 1030, 1100, 1299};
    auto file = [&](int i) {
        char name[16];
        // Four digits with leading zeros make the order by name equal to the order by number,
        // which the check in name order at the end relies on. "p1299.jpg" with its terminator
        // takes 10 of the 16 characters.
        std::snprintf(name, sizeof name, "p%04d.jpg", i);
        return folder / name;
    };
    std::vector<std::string> found;
    for (int i = 0; i < count; ++i) {
        // Empty files are enough here because the test depends on whether they exist. Photo 0 is
        // skipped so that the JPEG written by folderOf is not truncated.
        if (i > 0 && !missing.count(i)) std::ofstream(file(i)) << "";
        found.push_back(keyOf(file(i)));
    }
    // A virtual copy follows a photo found gone only later.
    EditSettings edit;
    edit.exposure = 0.5;
    // Photo 1100 is missing but has a copy with an edit file, so at first both are listed and
    // later both have to go.
    EditStore::save(edit, withCopy(urlOf(file(1100)), 1));
    model->catalogueModel().catalogue().commit([&](CatalogueEdit& e) { e.copies()[found[1100]] = 1; });
    std::vector<std::string> kept;
    for (int i = 0; i < count; ++i)
        if (!missing.count(i)) kept.push_back(file(i).filename().string());
    // Compares each listed key with one computed from a detached URL. The sizes are compared
    // first, so photos() is not indexed past its end.
    auto keysFit = [&] {
        const VisiblePhotos& listed = model->photosModel().visiblePhotos();
        if (listed.size() != model->photos().size()) return false;
        for (std::size_t i = 0; i < listed.size(); ++i) {
            QUrl fresh = model->photos()[i].url;  // a copy of its own: its key worked out afresh
            fresh.setFragment(fresh.fragment());
            if (listed.key(i) != LibraryStore::key(fresh)) return false;
        }
        return true;
    };
    // What the key memo was taught for the list's own URLs, at once or beside the window.
    auto memoFits = [&] {
        // Uses the list's own URLs, unlike keysFit, so a wrong key remembered for one of them is
        // caught here too.
        const VisiblePhotos& listed = model->photosModel().visiblePhotos();
        for (std::size_t i = 0; i < listed.size(); ++i)
            if (listed.key(i) != LibraryStore::key(model->photos()[i].url)) return false;
        return true;
    };
    struct Case {
        const char* what;
        std::optional<int> open;  // the photo opened before the rest was asked about
        int openAfter;            // the photo open afterwards
    };
    // When the open photo turns out to be missing, a neighbour takes its place: 1299 is last, so
    // 1298 opens. The other two cases must keep their photo open although entries disappear around
    // it.
    for (const Case& c : {Case{"the first photo open", std::nullopt, 0}, Case{"a later photo open", 1200, 1200},
                          Case{"a missing photo open", 1299, 1298}}) {
        SCOPED_TRACE(c.what);
        // The size stays 1300 by coincidence of two changes: photo 3 is left out, and the copy of
        // photo 1100 is added.
        model->catalogueModel().openSource(LibrarySource::found("Long", found));
        // At once: the first photos asked about, the rest listed as they are.
        ASSERT_EQ(model->photos().size(), std::size_t(count - 1 + 1));
        EXPECT_EQ(names().front(), "p0000.jpg");
        EXPECT_EQ(names()[3], "p0004.jpg");
        EXPECT_EQ(model->currentIndex(), 0);
        EXPECT_TRUE(keysFit());
        // The photo is found by URL because its place need not equal its number. It must be
        // selected before settle(), so that the removal meets an open photo far down the list.
        if (c.open)
            for (std::size_t i = 0; i < model->photos().size(); ++i)
                if (model->photos()[i].url == urlOf(file(*c.open))) model->photosModel().select(int(i));
        // One selected photo exists and the other is missing. After the removal, 1030 has to leave
        // the selection while 1 stays.
        model->setSelection({urlOf(file(1)), urlOf(file(1030))});
        scheduler.settle();
        EXPECT_EQ(names(), kept);
        EXPECT_TRUE(keysFit());
        EXPECT_TRUE(memoFits());
        // Checked by URL, since positions move: photo 1200 ends at index 1197 once 3, 1030 and
        // 1100 are gone.
        EXPECT_EQ(model->currentURL(), urlOf(file(c.openAfter)));
        // The photo opened in place of a missing one is selected, as opening one does.
        EXPECT_EQ(model->selection(), UrlSet{urlOf(file(c.openAfter == 1298 ? 1298 : 1))});
        // The copy's edit file still exists, but the badge must go with the photo that left the
        // list.
        EXPECT_FALSE(model->editedURLs().count(withCopy(urlOf(file(1100)), 1)));
    }
    // Asked about whole at once: a list whose first photos are all gone, and a list in
    // another order than its own.
    std::vector<std::string> goneFirst;
    // 1100 missing photos come before the one that exists. Judging by the first photos alone would
    // make this source look empty, so the result is checked without running the scheduler.
    for (int i = 0; i < 1100; ++i) goneFirst.push_back(keyOf(folder / ("gone" + std::to_string(i) + ".jpg")));
    goneFirst.push_back(found[1]);
    model->catalogueModel().openSource(LibrarySource::found("Gone first", goneFirst));
    EXPECT_EQ(names(), std::vector<std::string>{"p0001.jpg"});
    // Sorting by name also needs the whole list, so the missing photos are expected to be gone at
    // once, again before settle().
    model->catalogueModel().setGridOrder(GridOrder::name);
    model->catalogueModel().openSource(LibrarySource::found("Long", found));
    EXPECT_EQ(names(), kept);
    scheduler.settle();
}

TEST_F(LibraryTest, ALongListOfKeysStaysUnmadeUnlessOneOfItsPhotosHasCopies) {
    makeModel();
    const fs::path folder = folderOf("copies", {"p0000.jpg", "other.jpg"});
    constexpr int count = 1300;
    auto file = [&](int i) {
        char name[16];
        std::snprintf(name, sizeof name, "p%04d.jpg", i);
        return folder / name;
    };
    // All the files exist here, so a difference in the list's length can come only from a copy.
    std::vector<std::string> found;
    for (int i = 0; i < count; ++i) {
        std::ofstream(file(i)) << "";
        found.push_back(keyOf(file(i)));
    }
    EditSettings edit;
    edit.exposure = 0.5;
    struct Case {
        const char* what;
        // An empty path means that the case adds no copy.
        fs::path copied;    // the photo given a copy
        int copyAt;         // where the copy is listed; -1: nowhere
    };
    const Case cases[] = {
        {"no photo has a copy", {}, -1},
        {"another photo has one", folder / "other.jpg", -1},
        {"a listed photo has one", file(1200), 1201},
    };
    // The cases share one catalogue, so the copy of other.jpg is still recorded in the third case.
    // It must not count there either, since that photo is not in the list.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (!c.copied.empty()) {
            EditStore::save(edit, withCopy(urlOf(c.copied), 1));
            model->catalogueModel().catalogue().commit([&](CatalogueEdit& e) { e.copies()[keyOf(c.copied)] = 1; });
        }
        model->catalogueModel().openSource(LibrarySource::found("Long", found));
        // Read before settle(), while the list is as openSource left it. The number of photos made
        // has to be compared before the loop below, which asks for every photo and so would have
        // them made.
        const PhotoList shown = model->photos();
        ASSERT_EQ(shown.size(), std::size_t(c.copyAt < 0 ? count : count + 1));
        // The photos past those asked about at once wait to be asked for, unless copies were sought.
        EXPECT_EQ(shown.madeCount() < shown.size(), c.copyAt < 0);
        for (int i = 0; i < count; ++i) {
            // Entries from the copy's place onwards sit one further on. With the copy at 1201,
            // photo 1200 is at 1200 and photo 1201 at 1202.
            const std::size_t at = std::size_t(c.copyAt >= 0 && i >= c.copyAt ? i + 1 : i);
            ASSERT_EQ(shown[at].url, urlOf(file(i))) << i;
        }
        if (c.copyAt >= 0) {
            EXPECT_EQ(shown[std::size_t(c.copyAt)].url, withCopy(urlOf(c.copied), 1));
        }
        scheduler.settle();
    }
}

TEST_F(LibraryTest, OpenedFoldersAreRememberedAndNewPhotosGetTheirFactsOnce) {
    makeModel();
    fs::path one = folderOf("one", {"a.jpg", "b.jpg"});
    fs::path two = folderOf("two", {"c.jpg"});
    // Opening the first folder a second time tests that it moves ahead of the second one instead
    // of being added again.
    model->catalogueModel().openSource(LibrarySource::folder(one.string()));
    model->catalogueModel().openSource(LibrarySource::folder(two.string()));
    model->catalogueModel().openSource(LibrarySource::folder(one.string()));
    auto recent = model->catalogueModel().catalogue().read([](const LibraryData& d) { return d.recentFolders; });
    EXPECT_EQ(recent, (std::vector<std::string>{one.string(), two.string()})) << "moved to the front, once";

    // Facts are gathered by scheduled work, so the catalogue is read after it has run. Three
    // photos in two folders give three entries although one folder was opened twice, and a size
    // above zero shows that the file was looked at.
    scheduler.settle();
    auto known = model->catalogueModel().catalogue().read([](const LibraryData& d) { return d.known; });
    EXPECT_EQ(known.size(), 3u);
    EXPECT_TRUE(known.count(keyOf(one / "a.jpg")));
    EXPECT_GT(known.at(keyOf(one / "a.jpg")).size, 0);

    // Which photos are new is found beside the window, so a list of known photos starts the
    // same work as one of new photos; the known ones keep their facts and the new get theirs.
    fs::path seen = folderOf("seen", {"d.jpg"});
    fs::path fresh = folderOf("fresh", {"e.jpg"});
    // The made-up date stands in for facts gathered earlier. It survives only if opening the
    // folder leaves a known photo's entry alone.
    model->catalogueModel().catalogue().commit([&](CatalogueEdit& e) { e.known()[keyOf(seen / "d.jpg")] = takenAt(1.5e9); });
    model->catalogueModel().openSource(LibrarySource::folder(seen.string()));
    // Counted before settle() empties the queue. Both folders hold one photo, so the only
    // difference between the two counts could come from the photo being known.
    std::size_t jobsKnown = scheduler.pendingWorkers();
    scheduler.settle();
    model->catalogueModel().openSource(LibrarySource::folder(fresh.string()));
    EXPECT_EQ(scheduler.pendingWorkers(), jobsKnown);
    scheduler.settle();
    const auto facts = model->catalogueModel().catalogue().read([](const LibraryData& d) { return d.known; });
    // Guards the at() below, which would throw if the entry were absent.
    ASSERT_TRUE(facts.count(keyOf(seen / "d.jpg")));
    EXPECT_EQ(facts.at(keyOf(seen / "d.jpg")).taken, takenAt(1.5e9).taken);
    EXPECT_TRUE(facts.count(keyOf(fresh / "e.jpg")));
}

TEST_F(LibraryTest, ASessionIsBroughtBackByAFreshModel) {
    makeModel();
    fs::path shoot = folderOf("shoot", {"a.jpg", "b.jpg", "c.jpg"});
    fs::path other = folderOf("other", {"d.jpg"});
    // The other folder is opened first, so it stands second among the recent folders. The last
    // part of this test falls back to it.
    model->catalogueModel().openSource(LibrarySource::folder(other.string()));
    model->catalogueModel().openSource(LibrarySource::folder(shoot.string()));
    model->photosModel().select(2);
    scheduler.settle();
    // The photo is saved and the catalogue flushed before the model goes, so the next model
    // depends on stored data alone.
    model->photosModel().saveCurrent();
    model->catalogueModel().flush();
    model.reset();

    makeModel();
    model->catalogueModel().restoreSession();
    EXPECT_EQ(library_model_calls::librarySource(*model), LibrarySource::folder(shoot.string()));
    EXPECT_EQ(model->currentIndex(), 2) << "the photo open at the end";
    scheduler.settle();

    // A virtual copy open at the end comes back as that copy.
    const QUrl copy = withCopy(urlOf(shoot / "b.jpg"), 1);
    // The copy needs both its edit file and its catalogue entry: without either of them the
    // restored list would not contain it.
    EditSettings edit;
    edit.exposure = 1;
    EditStore::save(edit, copy);
    model->catalogueModel().catalogue().commit([&](CatalogueEdit& e) { e.copies()[keyOf(shoot / "b.jpg")] = 1; });
    model->catalogueModel().openSource(LibrarySource::folder(shoot.string()));
    // With the copy listed behind its original, the indices are a 0, b 1, the copy 2 and c 3.
    model->photosModel().select(2);
    ASSERT_EQ(model->currentURL(), copy);
    scheduler.settle();
    // There is no explicit save or flush this time, so the finished work and the model's own end
    // have to be enough to keep the session.
    model.reset();
    makeModel();
    model->catalogueModel().restoreSession();
    EXPECT_EQ(model->currentURL(), copy);
    scheduler.settle();

    // The shown folder gone: the most recent folder that still lists photos opens instead.
    model.reset();
    // Removed after the model has gone and before the next one is made, so the stored session
    // names a folder that no longer exists when it is restored.
    fs::remove_all(shoot);
    makeModel();
    model->catalogueModel().restoreSession();
    EXPECT_EQ(library_model_calls::librarySource(*model), LibrarySource::folder(other.string()));
    EXPECT_EQ(names(), std::vector<std::string>{"d.jpg"});
    scheduler.settle();
}

TEST_F(LibraryTest, ALongListsSessionIsWrittenBesideTheWindowAndNeverLost) {
    makeModel();
    const fs::path folder = dir / "long";
    fs::create_directories(folder);
    std::vector<std::string> found;
    // The files need to exist but not to hold an image. 1100 of them make the list long enough for
    // its session to be written by scheduled work.
    for (int i = 0; i < 1100; ++i) {
        const fs::path file = folder / ("p" + std::to_string(i) + ".jpg");
        std::ofstream(file) << "";
        found.push_back(keyOf(file));
    }
    const LibrarySource longList = LibrarySource::found("Found", found);
    const LibrarySource shortList = LibrarySource::folder(folderOf("short", {"a.jpg"}).string());
    // Reads the defaults directly and decodes them, so it tells what is stored and not what the
    // model holds. Nothing stored gives an empty result.
    auto stored = [&]() -> std::optional<LibrarySource> {
        auto data = defaults->data("session.source");
        if (!data) return std::nullopt;
        return sessionSource(std::string(data->begin(), data->end()));
    };

    model->catalogueModel().openSource(longList);
    model->photosModel().select(2);
    scheduler.settle();
    EXPECT_EQ(stored(), longList);
    // The open photo is stored by its key, so the position of 2 is turned into the third key.
    EXPECT_EQ(defaults->text("session.current"), found[2]);

    // A short list shown before the long one's write ran is the one kept.
    model->catalogueModel().openSource(shortList);
    // The long list's write is still queued when the short list is shown again. Running it later
    // must not put the long list back over the newer choice.
    model->catalogueModel().openSource(longList);
    model->catalogueModel().openSource(shortList);
    scheduler.settle();
    EXPECT_EQ(stored(), shortList);
    EXPECT_EQ(defaults->text("session.current"), keyOf(dir / "short" / "a.jpg"));

    // Written at quit, and when the model goes, whatever the work beside the window did.
    model->catalogueModel().openSource(longList);
    // No settle() comes before this, so flush itself has to write what is still waiting.
    model->catalogueModel().flush();
    EXPECT_EQ(stored(), longList);
    model->catalogueModel().openSource(shortList);
    model->catalogueModel().openSource(longList);
    // The long list was opened last and its write has not run, so the end of the model has to
    // store it.
    model.reset();
    EXPECT_EQ(stored(), longList);
    EXPECT_EQ(defaults->text("session.current"), found[0]);
    // Runs leftover work after the model has gone. It must manage without the model and leave the
    // stored session as it is.
    scheduler.settle();
    EXPECT_EQ(stored(), longList);
}

TEST_F(LibraryTest, RestoringWithoutAnythingWorthOpening) {
    // Nothing stored and an empty catalogue: nothing opens and nothing is said.
    makeModel();
    // This also covers the first start, when there is no session and no recent folder to fall back
    // on.
    model->catalogueModel().restoreSession();
    EXPECT_TRUE(model->photos().empty());
    EXPECT_FALSE(model->toast());

    // A smart collection whose rules are gone opens nothing: the fallback opens instead.
    fs::path shoot = folderOf("shoot", {"a.jpg"});
    // The session is encoded by hand and placed in the defaults, as if an earlier run had left it.
    // The catalogue holds no rules under that name.
    std::string smart = sessionSourceData(LibrarySource::smart("Gone"));
    defaults->set("session.source", DefaultsData(smart.begin(), smart.end()));
    // The first recent folder does not exist, so the fallback has to pass over it and take the
    // second one.
    model->catalogueModel().catalogue().commit([&](CatalogueEdit& e) { e.recentFolders() = {(dir / "missing").string(), shoot.string()}; });
    model->catalogueModel().restoreSession();
    EXPECT_EQ(library_model_calls::librarySource(*model), LibrarySource::folder(shoot.string()));
    scheduler.settle();
    model.reset();

    // A stored list of only the old test chart is no session: both keys go.
    const fs::path chart = supportDirectory() / oldTestChartName;
    // Both session keys are set to the chart, so that their removal below can be told apart from
    // their never having been there.
    std::string chartOnly = sessionSourceData(LibrarySource::files({chart.string()}));
    defaults->set("session.source", DefaultsData(chartOnly.begin(), chartOnly.end()));
    defaults->set("session.current", LibraryStore::key(urlOf(chart)));
    makeModel();
    // The earlier part of the test left folders and photos in the catalogue. They are cleared so
    // that no fallback can open and the list stays empty.
    model->catalogueModel().catalogue().commit([&](CatalogueEdit& e) {
        e.recentFolders().clear();
        e.known().clear();
    });
    model->catalogueModel().restoreSession();
    EXPECT_FALSE(defaults->object("session.source"));
    EXPECT_FALSE(defaults->object("session.current"));
    EXPECT_TRUE(model->photos().empty());
}

TEST_F(LibraryTest, MarksAreUndoStepsWithTheirToasts) {
    makeModel();
    fs::path shoot = folderOf("shoot", {"a.jpg", "b.jpg", "c.jpg"});
    model->catalogueModel().openSource(LibrarySource::folder(shoot.string()));
    const QUrl a = urlOf(shoot / "a.jpg");

    // Each case pairs an action with a test of the mark it leaves, and with the messages expected
    // on doing and on undoing it.
    struct Case {
        const char* what;
        std::function<void(ModelState&)> act;
        std::function<bool(const PhotoMeta&)> holds;
        std::string toast;
        std::string undone;  // the toast of Undo
    };
    // The order matters, because each case ends redone and the next starts from its mark. Three
    // stars are set again after the clearing so that the following case finds a 3 to take off, and
    // red is likewise set before it is taken off. The keyword goes in with blanks around it and
    // must be stored as "sky".
    const std::vector<Case> cases{
        {"three stars", [](ModelState& m) { m.catalogueModel().setRating(3); }, [](const PhotoMeta& p) { return p.rating == 3; },
         "\u2605\u2605\u2605 a.jpg", "Undid rating"},
        {"clearing", [](ModelState& m) { m.catalogueModel().setRating(0); }, [](const PhotoMeta& p) { return p.rating == 0; },
         "Rating cleared on a.jpg", "Undid clearing the rating"},
        {"three stars", [](ModelState& m) { m.catalogueModel().setRating(3); }, [](const PhotoMeta& p) { return p.rating == 3; },
         "\u2605\u2605\u2605 a.jpg", "Undid rating"},
        {"three again clears", [](ModelState& m) { m.catalogueModel().setRating(3); }, [](const PhotoMeta& p) { return p.rating == 0; },
         "\u2605\u2605\u2605 a.jpg", "Undid rating"},
        {"pick", [](ModelState& m) { m.catalogueModel().setFlag(1); }, [](const PhotoMeta& p) { return p.flag == 1; }, "Picked a.jpg",
         "Undid pick"},
        {"reject", [](ModelState& m) { m.catalogueModel().setFlag(-1); }, [](const PhotoMeta& p) { return p.flag == -1; }, "Rejected a.jpg",
         "Undid reject"},
        {"unflag", [](ModelState& m) { m.catalogueModel().setFlag(0); }, [](const PhotoMeta& p) { return p.flag == 0; }, "Unflagged a.jpg",
         "Undid unflag"},
        {"red", [](ModelState& m) { m.catalogueModel().setLabel(ColourLabel::red); }, [](const PhotoMeta& p) { return p.label == "red"; },
         "Red label on a.jpg", "Undid label"},
        {"red again clears", [](ModelState& m) { m.catalogueModel().setLabel(ColourLabel::red); },
         [](const PhotoMeta& p) { return p.label.empty(); }, "Label cleared on a.jpg", "Undid clearing the label"},
        {"keyword", [](ModelState& m) { EXPECT_TRUE(m.catalogueModel().addKeyword(" sky\t")); },
         [](const PhotoMeta& p) { return p.keywords == std::vector<std::string>{"sky"}; },
         "Keyword \u201Csky\u201D added to 1", "Undid keyword"},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.what);
        // Gives every case a time of its own, so its step is newer than the one before.
        tick();
        model->setToast(std::nullopt);
        // The whole record is kept, so the comparison after Undo also catches a change to a mark
        // the step should not have touched.
        PhotoMeta before = model->catalogueModel().meta(a);
        test.act(*model);
        EXPECT_TRUE(test.holds(model->catalogueModel().meta(a)));
        EXPECT_EQ(model->toast(), test.toast);
        EXPECT_TRUE(model->canUndo());
        // Undone and redone, each with its toast, and the mark stays as the step left it.
        model->editModel().undo();
        EXPECT_EQ(model->catalogueModel().meta(a), before);
        EXPECT_EQ(model->toast(), test.undone);
        EXPECT_TRUE(model->canRedo());
        // Besides testing Redo, this restores the mark that the next case builds on.
        model->editModel().redo();
        EXPECT_TRUE(test.holds(model->catalogueModel().meta(a)));
        // Cuts off the five letters of "Undid" and keeps the rest: "Undid rating" becomes "Redid
        // rating".
        EXPECT_EQ(model->toast(), "Redid" + test.undone.substr(5));
    }

    // A blank keyword and a caption say nothing; the caption is a step all the same.
    model->setToast(std::nullopt);
    std::size_t steps = model->catalogueModel().libraryHistory().undoSteps().size();
    // A keyword of blanks is refused with false, and the unchanged step count shows that no empty
    // undo step was left behind.
    EXPECT_FALSE(model->catalogueModel().addKeyword("  "));
    EXPECT_EQ(model->catalogueModel().libraryHistory().undoSteps().size(), steps);
    model->catalogueModel().setCaption("Harbour at dawn");
    EXPECT_EQ(model->catalogueModel().meta(a).caption, "Harbour at dawn");
    // The caption raises no toast, so its step is recognised by name in the history.
    EXPECT_EQ(model->catalogueModel().libraryHistory().undoSteps().back().name, "Caption");
    model->catalogueModel().removeKeywords(a);
    EXPECT_TRUE(model->catalogueModel().meta(a).keywords.empty());
    EXPECT_FALSE(model->toast());
    scheduler.settle();
}

TEST_F(LibraryTest, MarksTakeTheOpenPhotoOrSeveralSelectedAndAdvanceOnlyFromOne) {
    makeModel();
    fs::path shoot = folderOf("shoot", {"a.jpg", "b.jpg", "c.jpg"});
    model->catalogueModel().openSource(LibrarySource::folder(shoot.string()));
    const QUrl a = urlOf(shoot / "a.jpg"), b = urlOf(shoot / "b.jpg"), c = urlOf(shoot / "c.jpg");
    // Stays on for the whole test, so wherever the index does not move, the model has decided
    // against advancing.
    model->setAutoAdvance(true);

    // One photo selected while another is open (a mark from its strip cell): that photo is
    // rated, and the open photo stays.
    model->setSelection({c});
    model->catalogueModel().setRating(2);
    EXPECT_EQ(model->catalogueModel().meta(c).rating, 2);
    EXPECT_EQ(model->catalogueModel().meta(a).rating, 0);
    EXPECT_EQ(model->currentIndex(), 0) << "the mark was not on the open photo";
    model->setSelection({});
    model->catalogueModel().setRating(2);
    EXPECT_EQ(model->catalogueModel().meta(a).rating, 2) << "nothing selected: the open photo";
    EXPECT_EQ(model->currentIndex(), 1) << "one target, the open photo: the next photo opens";

    // The open photo is now b, which is not part of the selection. It must keep its flag at 0
    // while a and c are marked.
    model->setSelection({a, c});
    model->catalogueModel().setFlag(1);
    EXPECT_EQ(model->catalogueModel().meta(a).flag, 1);
    EXPECT_EQ(model->catalogueModel().meta(c).flag, 1);
    EXPECT_EQ(model->catalogueModel().meta(b).flag, 0);
    EXPECT_EQ(model->currentIndex(), 1) << "several targets: the open photo stays";

    // Collections take even a single selected photo.
    model->setSelection({c});
    // A name of blanks makes no collection, and the blanks around " Beach " are dropped, so later
    // calls find it as "Beach".
    model->catalogueModel().newCollection("   ");
    EXPECT_TRUE(model->catalogueModel().catalogue().copy().collections.empty());
    model->catalogueModel().newCollection(" Beach ");
    EXPECT_EQ(model->toast(), "Collection \u201CBeach\u201D with 1 photo");
    // c is in the collection already. Adding a and c must list it once, with the result in the
    // order a, c.
    model->setSelection({a, c});
    model->catalogueModel().addToCollection("Beach");
    EXPECT_EQ(model->toast(), "Added 2 to \u201CBeach\u201D");
    EXPECT_EQ(model->catalogueModel().catalogue().copy().collections.at("Beach"),
              (std::vector<std::string>{LibraryStore::key(a), LibraryStore::key(c)}));
    model->catalogueModel().openSource(LibrarySource::collection("Beach"));
    EXPECT_EQ(library_model_calls::openCollectionName(*model), "Beach");
    // Deleting the collection that is being shown also clears the open collection's name. Undo
    // then has to bring back its photos as well as its name.
    model->catalogueModel().deleteCollection("Beach");
    EXPECT_FALSE(library_model_calls::openCollectionName(*model));
    model->editModel().undo();
    EXPECT_EQ(model->toast(), "Undid deleting a collection");
    EXPECT_EQ(model->catalogueModel().catalogue().copy().collections.at("Beach").size(), 2u);
    scheduler.settle();
}

TEST_F(LibraryTest, UndoTakesTheNewerOfTheEditAndTheLibraryStep) {
    makeModel();
    fs::path shoot = folderOf("shoot", {"a.jpg"});
    model->catalogueModel().openSource(LibrarySource::folder(shoot.string()));
    scheduler.settle();
    const QUrl a = urlOf(shoot / "a.jpg");
    // Changes the settings without committing them, so the edit stays pending until commit() or
    // Undo turns it into a step.
    auto editExposure = [&](double value) {
        EditSettings s = model->settings();
        s.exposure = value;
        model->setSettings(s);
    };

    // Rated, then edited: the edit is undone first, then the rating; Redo brings the rating.
    tick();
    model->catalogueModel().setRating(4);
    // The clock moves between the rating and the edit; this makes the edit the newer of the two,
    // so the first Undo must take it and leave the rating at 4.
    tick();
    editExposure(0.7);
    model->editModel().commit();
    model->editModel().undo();
    EXPECT_EQ(model->settings().exposure, 0);
    EXPECT_EQ(model->catalogueModel().meta(a).rating, 4);
    model->editModel().undo();
    EXPECT_EQ(model->catalogueModel().meta(a).rating, 0);
    EXPECT_EQ(model->toast(), "Undid rating");
    model->editModel().redo();
    EXPECT_EQ(model->catalogueModel().meta(a).rating, 4) << "the latest Undo was the library's";
    EXPECT_EQ(model->toast(), "Redid rating");

    // A pending edit is always undone before a newer library step.
    tick();
    model->catalogueModel().setFlag(-1);
    // The edit is left uncommitted on purpose and the clock has not moved since the flag, so its
    // time alone would not place it after the flag.
    editExposure(0.3);
    model->editModel().undo();
    EXPECT_EQ(model->settings().exposure, 0) << "committed, then undone";
    EXPECT_EQ(model->catalogueModel().meta(a).flag, -1);
    model->editModel().undo();
    EXPECT_EQ(model->catalogueModel().meta(a).flag, 0) << "the edit history is empty now, so the library's step is taken";
    scheduler.settle();
}

TEST_F(LibraryTest, TheVisiblePhotosFollowTheFilterAndEveryChangeBehindIt) {
    makeModel();
    fs::path shoot = folderOf("shoot", {"a.jpg", "b.jpg", "c.jpg"});
    model->catalogueModel().openSource(LibrarySource::folder(shoot.string()));
    const QUrl a = urlOf(shoot / "a.jpg"), b = urlOf(shoot / "b.jpg"), c = urlOf(shoot / "c.jpg");
    EXPECT_EQ(model->photosModel().visibleIndices(), (std::vector<int>{0, 1, 2}));

    // Attached after the source has opened, so the log holds none of the changes that opening
    // causes.
    ChangeLog log(*model);
    int revision = library_model_calls::filterRevision(*model);
    LibraryFilter filter;
    // No photo has a rating yet, so the list becomes empty. Photo a stays open all the same, and
    // the next mark goes to it although it is hidden.
    filter.minRating = 3;
    library_model_calls::setLibraryFilter(*model, filter);
    EXPECT_TRUE(model->photosModel().visibleIndices().empty());
    model->catalogueModel().setRating(4);
    EXPECT_GT(library_model_calls::filterRevision(*model), revision);
    // One mark must be announced once; a second notice would make whoever follows this row do its
    // work twice.
    EXPECT_EQ(log.count(library_model_calls::catalogueRevisionRow()), 1);
    EXPECT_EQ(model->photosModel().visibleIndices(), std::vector<int>{0});
    // Giving the same rating again removes it, so the photo drops below the minimum and leaves the
    // list.
    model->catalogueModel().setRating(4);  // taken off again
    EXPECT_TRUE(model->photosModel().visibleIndices().empty());

    // The edited badges change, then a mark of another photo, with no list read between:
    // both show in the next list.
    filter = {};
    // Both conditions have to hold together: a photo must be edited and must not be rejected.
    filter.editedOnly = true;
    filter.flag = FlagFilter::notRejected;
    library_model_calls::setLibraryFilter(*model, filter);
    EXPECT_TRUE(model->photosModel().visibleIndices().empty());
    model->setEditedURLs({a, b, c});
    // The index counts in the whole photo list, so c can be selected while the filter would still
    // have to be worked out again.
    model->photosModel().select(2);
    model->catalogueModel().setFlag(-1);
    // All three are edited now and c is rejected, which leaves a and b. Missing either of the two
    // changes would give a different list.
    EXPECT_EQ(model->photosModel().visibleIndices(), (std::vector<int>{0, 1}));

    // The search finds keywords, trimmed; two spaces hide nothing.
    library_model_calls::setLibraryFilter(*model, {});
    // Opens b, so the keyword goes to a photo that is not first in the list.
    model->photosModel().select(1);
    model->catalogueModel().addKeyword("harbour");
    // The text in capitals with blanks around it has to find "harbour": blanks are trimmed, case
    // is ignored and part of a word is enough.
    library_model_calls::setSearchText(*model, " HARB ");
    EXPECT_EQ(model->photosModel().visibleIndices(), std::vector<int>{1});
    library_model_calls::setSearchText(*model, "  ");
    EXPECT_EQ(model->photosModel().visibleIndices(), (std::vector<int>{0, 1, 2}));
    scheduler.settle();
}

TEST_F(LibraryTest, FlushWritesTheCatalogueAtOnce) {
    makeModel();
    fs::path shoot = folderOf("shoot", {"a.jpg"});
    model->catalogueModel().openSource(LibrarySource::folder(shoot.string()));
    // No scheduled work is run between the rating and flush(), so the file can hold the 5 only if
    // flush writes it itself.
    model->catalogueModel().setRating(5);
    model->catalogueModel().flush();
    auto text = readFile(supportDirectory() / "Library.json");
    // Stops the test if the file is not there, since the text is dereferenced next.
    ASSERT_TRUE(text);
    auto json = nlohmann::json::parse(*text);
    // The rating is stored under the photo's key, and the opened folder is the sole recent one, so
    // both kinds of change reach the same file.
    EXPECT_EQ(json["meta"][keyOf(shoot / "a.jpg")]["rating"], 5);
    EXPECT_EQ(json["recentFolders"], nlohmann::json::array({shoot.string()}));
    scheduler.settle();
}
