// The looks of the open photo: choosing and stepping, saving the creative grade as a look of
// the user's own, deleting it to the Trash, and importing .cube files.
#include "model_fixture.h"
#include "model/edit_model.h"
#include "model/looks_model.h"
#include "model/core_calls.h"
#include "model/core_calls_history.h"
#include "model/core_calls_edit_settings.h"
#include "model/core_calls_internal.h"
#include "model/core_calls_messages.h"
#include "model/core_calls_current_url.h"
#include "model/core_calls_requests.h"
#include "model/core_calls_tab.h"
#include "model/photos_model.h"

#include "edit/look_recipe.h"
#include "looks/look_library.h"
#include "platform/files.h"
#include "platform/trash.h"
#include "model/model_requests.h"

#include <filesystem>
#include <fstream>

using namespace k58;
using namespace k58::test;
namespace fs = std::filesystem;

namespace {

// The tests drive the model through core_calls and then compare three places: the edit settings,
// the toast and what LookLibrary reads back from disk. Saving and importing write real look
// folders, so the fixture clears that directory after each test. Without this a check such as
// "mine() holds exactly one look" would depend on which tests ran before.
class LooksTest : public ModelTest {
protected:
    ~LooksTest() override {
        // With an error_code, remove_all reports filesystem errors instead of throwing them, and
        // an exception leaving a destructor would end the whole test program. A directory that was
        // never created counts as zero removals, so tests that save nothing pass through here too.
        std::error_code ec;
        fs::remove_all(LookLibrary::myLooksDirectory(), ec);
    }
};

}  // namespace

TEST_F(LooksTest, ChoosingAndSteppingThroughLooks) {
    openFakePhoto();
    core_calls::looksModel(*model).selectLook("warm");
    EXPECT_EQ(core_calls::settings(*model).lookID, "warm");
    EXPECT_TRUE(core_calls::settings(*model).filmOn) << "the look's film preset turns film on";
    EXPECT_EQ(core_calls::settings(*model).grain, 30);
    // Choosing a look changed the look, the film switch and the grain, yet it is a single undo
    // step.
    EXPECT_EQ(core_calls::undoStack(*model).size(), 1u);
    // The automatic snapshot is named after the look's display name, "Warm", not its id "warm".
    EXPECT_EQ(core_calls::requests(*model).lastAutoSnapshot, "Before Warm");
    core_calls::looksModel(*model).selectLook("warm");
    EXPECT_EQ(core_calls::undoStack(*model).size(), 1u) << "the same look again changes nothing";

    struct Case {
        std::optional<std::string> from;
        int step;
        std::optional<std::string> to;
    };
    // Stepping walks a ring of none, warm, cool, where "no look" is a stop of its own: cool +1
    // gives none, and none -1 wraps round to cool. An id that belongs to no look counts as
    // standing at none, so "unknown" +1 gives warm. The table holds as long as warm and cool are
    // the looks in the list, in that order.
    const std::vector<Case> cases{
        {std::nullopt, 1, "warm"}, {"warm", 1, "cool"}, {"cool", 1, std::nullopt},
        {std::nullopt, -1, "cool"}, {"unknown", 1, "warm"},
    };
    for (const auto& c : cases) {
        // The starting point is written straight into the settings, past selectLook, because one
        // of the cases needs an id that no look has.
        core_calls::editModel(*model).apply([&](EditSettings& s) { s.lookID = c.from; });
        core_calls::looksModel(*model).stepLook(c.step);
        EXPECT_EQ(core_calls::settings(*model).lookID, c.to) << c.from.value_or("none") << " " << c.step;
    }
}

TEST_F(LooksTest, SavingEditingAndDeletingALookKeepsWhatTheUserMade) {
    openFakePhoto();
    core_calls::editModel(*model).apply([](EditSettings& s) {
        s.lookID = "warm";
        s.saturation = 25;
        s.warmth = 10;
        s.exposure = 0.4;  // not part of a look
    });
    // The name has blanks and tabs at both ends, and quotes and a tab inside. The toast below
    // shows that trimming takes the ends and leaves the inner characters as typed.
    core_calls::looksModel(*model).saveLook("  My \"best\"\tlook \t");
    ASSERT_TRUE(core_calls::toast(*model));
    EXPECT_EQ(*core_calls::toast(*model), "Saved \u201CMy \"best\"\tlook\u201D to My Looks");
    // The new look is appended, so it is the last one. It is copied because its id and folder are
    // still needed after deleteLook has taken it out of the list.
    const Look saved = core_calls::looksModel(*model).looks().back();
    EXPECT_TRUE(saved.isMine);
    // rfind with position 0 can match at the very start and nowhere else, so this is a "starts
    // with" test.
    EXPECT_EQ(saved.id.rfind("my-", 0), 0u);
    EXPECT_EQ(core_calls::settings(*model).lookID, saved.id);
    // The settings now name the saved look, which already holds saturation 25 and warmth 10. Left
    // in the controls, they would be applied a second time on top of it.
    EXPECT_EQ(core_calls::settings(*model).saturation, 0) << "the shaping went into the look";
    EXPECT_EQ(core_calls::settings(*model).warmth, 0);
    EXPECT_EQ(core_calls::settings(*model).exposure, 0.4) << "everything else stays";
    EXPECT_EQ(core_calls::tab(*model), PanelTab::looks);
    ASSERT_TRUE(saved.folder);
    for (const char* f : {"look.cube", "base.cube", "look.json"}) EXPECT_TRUE(fs::exists(*saved.folder / f)) << f;
    // The cube's title stays one line whatever the name holds.
    std::string cube = readFile(*saved.folder / "look.cube").value_or("");
    // Cuts out the text from TITLE to the end of its line. If the file is missing or has no title,
    // find gives npos and substr throws out_of_range, which fails the test.
    std::string title = cube.substr(cube.find("TITLE"), cube.find('\n', cube.find("TITLE")) - cube.find("TITLE"));
    // The two quotes allowed are the pair around the title. Had the quotes around "best" been
    // written through, the count would be 4.
    EXPECT_EQ(std::count(title.begin(), title.end(), '"'), 2) << title;
    // It reads back as a look that can be edited again from the warm base and the recipe.
    auto again = LookLibrary::mine();
    ASSERT_EQ(again.size(), 1u);
    // editable gives a pair: first is the base look the recipe was built on, second is the
    // settings that shape it. The saturation of 25 that left the controls has to turn up in the
    // second.
    auto editable = LookLibrary::editable(again[0]);
    ASSERT_TRUE(editable);
    EXPECT_EQ(editable->second.saturation, 25);
    EXPECT_EQ(LookLibrary::entry(again[0])->note, "Your look, based on Warm.");

    core_calls::looksModel(*model).deleteLook(saved);
    EXPECT_FALSE(fs::exists(*saved.folder));
    EXPECT_TRUE(LookLibrary::mine().empty());
    EXPECT_EQ(core_calls::settings(*model).lookID, std::nullopt) << "the photo no longer names a deleted look";
    // In the desktop Trash layout the deleted items themselves lie under "files", next to a
    // separate folder of records about them.
    const fs::path trash = trashFolder() / "files";
    bool inTrash = false;
    // A trashed folder may get a new name if one like it is already there, so the search goes by
    // the look.json inside and not by the folder's name.
    for (const auto& e : fs::directory_iterator(trash)) inTrash |= fs::exists(e.path() / "look.json");
    EXPECT_TRUE(inTrash) << "deleted looks go to the Trash, not away";
    // Counted after the deletion, so the same number serves for both refusals below: the built-in
    // look and the blank name.
    std::size_t count = core_calls::looksModel(*model).looks().size();
    core_calls::looksModel(*model).deleteLook(core_calls::looksModel(*model).looks().front());
    EXPECT_EQ(core_calls::looksModel(*model).looks().size(), count) << "a built-in look is never deleted";

    core_calls::looksModel(*model).saveLook(" \t ");
    EXPECT_EQ(core_calls::looksModel(*model).looks().size(), count) << "a blank name saves nothing";
}

TEST_F(LooksTest, ImportingCubesAddsWhatReadsAndSaysWhatDoesNot) {
    openFakePhoto();
    std::vector<float> v;
    // Builds a cube with two steps per side, red running fastest as the .cube format orders its
    // rows, and four floats per entry. The entry r=1, g=1, b=0 is the fourth and holds 1, 0.8, 0,
    // 1. Scaling green by 0.8 keeps the table from being an identity.
    for (int b = 0; b < 2; ++b)
        for (int g = 0; g < 2; ++g)
            for (int r = 0; r < 2; ++r) v.insert(v.end(), {float(r), float(g) * 0.8f, float(b), 1});
    LookLibrary::writeCube(v, 2, "Teal", dir / "teal.cube");
    // A well-formed table, but a one-dimensional one, which the import refuses.
    writeFileAtomically(dir / "broken.cube", "LUT_1D_SIZE 2\n0 0 0\n1 1 1\n");
    // The refused file comes first, so this also shows that one failure does not stop the files
    // after it.
    core_calls::looksModel(*model).importCubes({dir / "broken.cube", dir / "teal.cube"});
    ASSERT_EQ(core_calls::looksModel(*model).looks().back().name, "Teal");
    // An import also puts the new look on the open photo.
    EXPECT_EQ(core_calls::settings(*model).lookID, core_calls::looksModel(*model).looks().back().id);
    EXPECT_EQ(*core_calls::toast(*model), "Added \u201CTeal\u201D to My Looks");
    // The same file twice gives two looks: imports are not merged by name or content, and the
    // toast switches from the name to a count.
    core_calls::looksModel(*model).importCubes({dir / "teal.cube", dir / "teal.cube"});
    EXPECT_EQ(*core_calls::toast(*model), "Added 2 looks to My Looks");
    std::size_t count = core_calls::looksModel(*model).looks().size();
    core_calls::looksModel(*model).importCubes({dir / "broken.cube"});
    EXPECT_EQ(core_calls::looksModel(*model).looks().size(), count);
    // With nothing added the toast has to name the file that failed. The test looks for its name
    // and leaves the rest of the wording free.
    EXPECT_NE(core_calls::toast(*model)->find("broken"), std::string::npos) << *core_calls::toast(*model);
}

namespace {

// A look of the user's own saved from the warm look with saturation raised, and the edit
// put back to no look.
Look savedWarmLook(ModelState& model) {
    // Saturation 25 is the recipe value that the editing test expects to see back in the controls.
    core_calls::editModel(model).apply([](EditSettings& s) {
        s.lookID = "warm";
        s.saturation = 25;
    });
    core_calls::looksModel(model).saveLook("Sunny");
    Look saved = core_calls::looksModel(model).looks().back();
    // saveLook leaves the photo on the look it has just saved, so the id is taken off again. The
    // callers then start from an edit that names no look.
    core_calls::editModel(model).apply([](EditSettings& s) { s.lookID.reset(); });
    return saved;
}

}  // namespace

TEST_F(LooksTest, EditingALookThenUpdatingItWritesANewVersionOfTheSameLook) {
    openFakePhoto();
    const Look sunny = savedWarmLook(*model);
    // The saved look was appended, so this is its index. An update has to leave it there, not move
    // it or add a second entry.
    const std::size_t place = core_calls::looksModel(*model).looks().size() - 1;

    const std::size_t steps = core_calls::undoStack(*model).size();
    const EditSettings before = core_calls::settings(*model);
    // The first look is a built-in one with no stored base and recipe to open, so editLook turns
    // it down with a toast and leaves the mode off.
    core_calls::looksModel(*model).editLook(core_calls::looksModel(*model).looks().front());
    EXPECT_EQ(*core_calls::toast(*model), "This look was saved before looks became editable. Save it again to edit it later.");
    EXPECT_FALSE(core_calls::looksModel(*model).editingLook());
    EXPECT_EQ(core_calls::undoStack(*model).size(), steps) << "a refused look commits nothing";

    // Saving the look had already opened the Looks tab. Moving away first lets the later check
    // show that editLook itself switches back.
    core_calls::setTab(*model, PanelTab::edit);
    core_calls::looksModel(*model).editLook(sunny);
    ASSERT_TRUE(core_calls::looksModel(*model).editingLook());
    // While a look is edited the photo names its base under this temporary id, and the recipe sits
    // in the controls on top. Naming the finished look instead would apply the recipe twice.
    const std::string baseID = "edit-base:" + sunny.id;
    EXPECT_EQ(core_calls::settings(*model).lookID, baseID);
    ASSERT_TRUE(core_calls::look(*model, baseID));
    EXPECT_EQ(core_calls::look(*model, baseID)->cube.n, 2) << "the base is the warm look's own cube";
    EXPECT_EQ(core_calls::settings(*model).saturation, 25) << "the recipe is back in the controls";
    EXPECT_EQ(core_calls::tab(*model), PanelTab::looks);
    core_calls::looksModel(*model).editLook(core_calls::looksModel(*model).looks().front());
    EXPECT_EQ(core_calls::looksModel(*model).editingLook()->id, sunny.id) << "one look is edited at a time";

    // One change of each kind: fade belongs to the look and should move into it, exposure does not
    // and should remain on the photo.
    core_calls::editModel(*model).apply([](EditSettings& s) {
        s.fade = 30;
        s.exposure = 0.5;
    });
    core_calls::looksModel(*model).finishEditingLook(true);
    EXPECT_FALSE(core_calls::looksModel(*model).editingLook());
    EXPECT_EQ(*core_calls::toast(*model), "Updated \u201CSunny\u201D");
    // Settings refer to a look by its id, so keeping the id lets edits that name it go on finding
    // it after the update.
    ASSERT_EQ(core_calls::looksModel(*model).looks()[place].id, sunny.id) << "the same look in the same place";
    EXPECT_EQ(core_calls::looksModel(*model).looks()[place].name, "Sunny");
    EXPECT_EQ(core_calls::settings(*model).lookID, sunny.id);
    EXPECT_EQ(core_calls::settings(*model).fade, 0);
    EXPECT_EQ(core_calls::settings(*model).strength, 100);
    EXPECT_EQ(core_calls::settings(*model).exposure, 0.5) << "what lies outside the look stays on the photo";
    EXPECT_FALSE(core_calls::cubeKey(*model));
    auto again = LookLibrary::editable(core_calls::looksModel(*model).looks()[place]);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->second.fade, 30) << "opening it again brings the raised fade";
    // An update goes back to the original base with the whole new recipe. Using the finished cube
    // as the next base would pile one edit on top of another.
    EXPECT_EQ(again->first.cube.n, 2) << "the base stays the one it was built on";
    EXPECT_TRUE(fs::exists(*sunny.folder / "versions" / "1.0" / "look.cube")) << "the first version is kept";

    // Cancel puts everything back, whatever the mode changed.
    core_calls::looksModel(*model).editLook(core_calls::looksModel(*model).looks()[place]);
    // Neither value is part of the look, so getting back 0.5 and 100 shows that cancelling
    // restores the entire edit and not just the look's controls.
    core_calls::editModel(*model).apply([](EditSettings& s) {
        s.exposure = 2;
        s.strength = 40;
    });
    auto toast = core_calls::toast(*model);
    core_calls::looksModel(*model).finishEditingLook(false);
    EXPECT_EQ(core_calls::settings(*model).exposure, 0.5);
    EXPECT_EQ(core_calls::settings(*model).strength, 100);
    EXPECT_EQ(core_calls::settings(*model).lookID, sunny.id);
    EXPECT_FALSE(core_calls::looksModel(*model).editingLook());
    // The mode consists of the look, its base and the backup of the edit, and ending it has to
    // clear all three together.
    EXPECT_FALSE(core_calls::looksModel(*model).editingBase());
    EXPECT_FALSE(core_calls::looksModel(*model).editingBackup());
    EXPECT_EQ(core_calls::toast(*model), toast) << "cancelling says nothing";
    core_calls::looksModel(*model).finishEditingLook(true);
    core_calls::looksModel(*model).leaveLookEditing();
    EXPECT_EQ(core_calls::toast(*model), toast) << "ending a mode that is off does nothing";
    // Cancelling returns to the moment editing began, with the look on and exposure 0.5. It does
    // not go back to the edit from the start of the test, which named no look.
    EXPECT_NE(before, core_calls::settings(*model));
}

TEST_F(LooksTest, AFailedUpdateKeepsTheModeOn) {
    openFakePhoto();
    const Look sunny = savedWarmLook(*model);
    core_calls::looksModel(*model).editLook(sunny);
    // The look's folder can no longer be written: a file stands where it was.
    fs::remove_all(*sunny.folder);
    // A plain file at the folder's path makes writing beneath it fail whatever rights the user
    // has, which removing write permission would not do for root.
    writeFileAtomically(*sunny.folder, "in the way");
    // Taken after editLook, so it holds the temporary base id and the recipe. The failed update
    // must not have cleared the controls yet.
    const EditSettings during = core_calls::settings(*model);
    core_calls::looksModel(*model).finishEditingLook(true);
    EXPECT_TRUE(core_calls::looksModel(*model).editingLook()) << "the user can try again or cancel";
    EXPECT_TRUE(core_calls::looksModel(*model).editingBase());
    EXPECT_EQ(core_calls::settings(*model), during);
    ASSERT_TRUE(core_calls::toast(*model));
    EXPECT_NE(*core_calls::toast(*model), "Updated \u201CSunny\u201D");
}

TEST_F(LooksTest, APhotoLeftInTheMiddleOfEditingKeepsTheLookItShows) {
    // The second photo gives select(1) somewhere to go, so the first one can be left while
    // editing.
    openFakePhoto({6000, 4000}, false, {photoURL("next.jpg")});
    const Look sunny = savedWarmLook(*model);
    const std::string json = readFile(*sunny.folder / "look.json").value_or("");
    core_calls::looksModel(*model).editLook(sunny);
    core_calls::editModel(*model).apply([](EditSettings& s) { s.fade = 20; });
    const QUrl first = *core_calls::currentURL(*model);
    const std::string baseID = "edit-base:" + sunny.id;

    // Changing the photo is a third way out of the mode. Unlike saving it writes nothing to the
    // look, and unlike cancelling it does not restore the earlier edit.
    core_calls::photosModel(*model).select(1);
    EXPECT_EQ(*core_calls::toast(*model),
              "Stopped editing \u201CSunny\u201D: the photo keeps what you did, the look is unchanged");
    EXPECT_FALSE(core_calls::looksModel(*model).editingLook());
    EXPECT_EQ(readFile(*sunny.folder / "look.json").value_or(""), json) << "the look is untouched";
    const EditSettings left = PhotosModel::storedEdit(first);
    // The stored edit keeps the base id because fade 20 was set on top of the base. Swapping in
    // the finished look's id would change how the photo looks.
    EXPECT_EQ(left.lookID, baseID);
    EXPECT_EQ(left.fade, 20);
    // The id the photo names still finds the base it was shown with, in this window and
    // in the next one (as after quitting in the middle of editing).
    const auto baseCube = *LookLibrary::editable(sunny)->first.cube.values;
    // The second pass builds a new model, so nothing the first one held in memory can answer. The
    // base has to be found again from the id and the look's folder.
    for (bool nextWindow : {false, true}) {
        if (nextWindow) makeModel();
        auto shown = core_calls::look(*model, left.lookID);
        ASSERT_TRUE(shown) << "the photo must not lose its look" << (nextWindow ? " in the next window" : "");
        EXPECT_EQ(shown->cube.n, 2);
        ASSERT_TRUE(shown->cube.valid());
        // The size alone would fit other cubes of two steps per side, so the values are compared
        // as well.
        EXPECT_EQ(*shown->cube.values, baseCube);
    }
    // The prefix is not enough: the id after it must belong to a look that exists.
    EXPECT_FALSE(core_calls::look(*model, "edit-base:no-such-look"));
}

TEST_F(LooksTest, FoldersFavouritesAndOrderAreKeptInEachLooksRecord) {
    openFakePhoto();
    for (const char* name : {"One", "Two", "Three"}) core_calls::looksModel(*model).saveLook(name);
    auto mineOf = [](const std::vector<Look>& looks) {
        std::vector<Look> out;
        for (const Look& l : looks)
            if (l.isMine) out.push_back(l);
        return out;
    };
    // Joins name and order number into one string, such as "Three:1", so one comparison checks
    // both the sequence in the list and the number kept with the look.
    auto names = [&](const std::vector<Look>& looks) {
        std::vector<std::string> out;
        for (const Look& l : mineOf(looks)) out.push_back(l.name + ":" + std::to_string(l.order));
        return out;
    };
    // A snapshot in the order of saving: 0 is One, 1 is Two, 2 is Three. These indices keep their
    // meaning after the list itself is reordered.
    const auto mine = mineOf(core_calls::looksModel(*model).looks());
    ASSERT_EQ(mine.size(), 3u);
    const std::size_t builtIns = core_calls::looksModel(*model).looks().size() - 3;

    // Moves that name no place change nothing.
    const auto before = core_calls::looksModel(*model).looks();
    core_calls::looksModel(*model).moveLook(mine[0].id, mine[0].id);
    core_calls::looksModel(*model).moveLook(mine[0].id, "nothing");
    core_calls::looksModel(*model).moveLook(core_calls::looksModel(*model).looks().front().id, mine[0].id);  // a built-in look
    EXPECT_EQ(names(core_calls::looksModel(*model).looks()), names(before));

    // The first id is moved to the place of the second and the user's looks are numbered again
    // from 1, so One, Two, Three becomes Three, One, Two.
    core_calls::looksModel(*model).moveLook(mine[2].id, mine[0].id);
    EXPECT_EQ(names(core_calls::looksModel(*model).looks()), (std::vector<std::string>{"Three:1", "One:2", "Two:3"}));
    EXPECT_FALSE(core_calls::looksModel(*model).looks()[builtIns - 1].isMine) << "the built-in looks stay first";
    EXPECT_EQ(names(LookLibrary::mine()), names(core_calls::looksModel(*model).looks())) << "the order is stored";

    core_calls::looksModel(*model).toggleFavourite(mine[1]);
    // The snapshot passed here still says "not a favourite", though the line before has just
    // marked the look. The mark must survive, so setting the folder may not write the other fields
    // of its argument back.
    core_calls::looksModel(*model).setLookShelf(mine[1], "portraits");
    core_calls::looksModel(*model).setLookShelf(mine[0], "Portraits");
    core_calls::looksModel(*model).setLookShelf(mine[2], "portraits");
    // Folder names differ by case, and the one shared by two looks is listed once. The capital
    // comes first although Three, in "portraits", now leads the list, so this is sorted order and
    // not list order.
    EXPECT_EQ(core_calls::looksModel(*model).lookShelves(), (std::vector<std::string>{"Portraits", "portraits"}));
    // An empty name takes the look out of its folder. A folder exists as long as a look names it,
    // so "Portraits" disappears with its last look.
    core_calls::looksModel(*model).setLookShelf(mine[0], "");
    EXPECT_EQ(core_calls::looksModel(*model).lookShelves(), std::vector<std::string>{"portraits"});
    auto stored = LookLibrary::entry(mine[0]);
    ASSERT_TRUE(stored);
    EXPECT_FALSE(stored->shelf) << "no folder leaves the key out";
    for (const Look& l : LookLibrary::mine())
        if (l.id == mine[1].id) {
            EXPECT_TRUE(l.favourite);
            EXPECT_EQ(l.shelf, "portraits");
        }
    // Toggling the look as the model now holds it takes the mark off again.
    for (const Look& l : core_calls::looksModel(*model).looks())
        if (l.id == mine[1].id) core_calls::looksModel(*model).toggleFavourite(l);
    // A missing key would read as true here, so the record has to say false outright.
    EXPECT_FALSE(LookLibrary::entry(mine[1])->favourite.value_or(true));

    // A built-in look changes only in the model's list.
    Look builtIn = core_calls::looksModel(*model).looks().front();
    core_calls::looksModel(*model).toggleFavourite(builtIn);
    EXPECT_TRUE(core_calls::looksModel(*model).looks().front().favourite);
    core_calls::looksModel(*model).setLookShelf(builtIn, "Mine");
    EXPECT_EQ(core_calls::looksModel(*model).lookShelves(), std::vector<std::string>{"portraits"}) << "shelves are the user's looks' only";
}

TEST_F(LooksTest, ARecordThatCannotBeWrittenIsSaidSoWhileTheListStillChanges) {
    openFakePhoto();
    core_calls::looksModel(*model).saveLook("Kept");
    const Look saved = core_calls::looksModel(*model).looks().back();
    ASSERT_TRUE(saved.folder);
    // The record is damaged: the change cannot be written back.
    { std::ofstream(*saved.folder / "look.json") << "{ not json"; }
    // Saving has left its own toast. Clearing it makes sure that the one checked next comes from
    // the failed write.
    core_calls::setToast(*model, std::nullopt);
    core_calls::looksModel(*model).toggleFavourite(saved);
    EXPECT_TRUE(core_calls::looksModel(*model).looks().back().favourite) << "the list changes as before";
    ASSERT_TRUE(core_calls::toast(*model));
    EXPECT_EQ(*core_calls::toast(*model), "Couldn\u2019t save the change to \u201CKept\u201D.");
    core_calls::setToast(*model, std::nullopt);
    core_calls::looksModel(*model).setLookShelf(saved, "Weddings");
    EXPECT_TRUE(core_calls::toast(*model));
    // A built-in look has no record: nothing to say.
    core_calls::setToast(*model, std::nullopt);
    core_calls::looksModel(*model).toggleFavourite(core_calls::looksModel(*model).looks().front());
    EXPECT_FALSE(core_calls::toast(*model));
}
