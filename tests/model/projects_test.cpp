// Shot lists and shared projects through the window model: a CSV read off the window's
// thread (and dropped when stopped), frames filed and the list saved, stepping and reshoots,
// the list reopened by the next model; a shoot shared as a project, another person's edit
// and comment coming in, taken, and the project closed.
#include "model_fixture.h"
#include "model/catalogue_model.h"
#include "model/model_state.h"
#include "model/projects_model.h"
#include "model/sheets_model.h"
#include "model/library_model_calls.h"

#include "edit/edit_store.h"
#include "library/library_source.h"
#include "library/photo_item.h"
#include "platform/codec.h"
#include "platform/files.h"
#include "projects/shared_project.h"
#include "projects/shot_list_store.h"

#include <fstream>

using namespace k58;
using namespace k58::test;

namespace fs = std::filesystem;

namespace {

// The constructor builds the window model, so each test starts with one in place. Imports,
// sharing, syncing and taking a change finish only when scheduler.settle() runs the waiting work;
// a check placed before it sees the state in between, one placed after it sees the result.
class ProjectsModelTest : public ModelTest {
protected:
    ProjectsModelTest() { makeModel(); }
    // The file name is the same on each call, so a second call replaces the text of the first.
    // Binary mode keeps the line ends as written on every platform.
    fs::path csv(const std::string& text) {
        const fs::path file = dir / "Week 12.csv";
        std::ofstream(file, std::ios::binary) << text;
        return file;
    }
    // Each file holds only its own name as text, so it cannot be decoded as a picture; filing has
    // to get by with the path alone. The folder is made first because ofstream does not create
    // directories.
    fs::path touch(const std::string& name) {
        const fs::path file = dir / "tether" / name;
        fs::create_directories(file.parent_path());
        std::ofstream(file) << name;
        return file;
    }
    ProjectsModel& projects() { return model->projectsModel(); }
};

}  // namespace

// AB12 lists front;back and gives two shots. The Angle cell of CD34 is empty and still gives one,
// with {"front"} passed in as the angles. That makes the 3 shots for 2 SKUs of the toast.
TEST_F(ProjectsModelTest, AShotListIsReadOffTheWindowThreadAndOpened) {
    const fs::path file = csv("SKU,Colour,Angle\nAB12,Navy,front;back\nCD34,Red,\n");
    projects().importShotList(file, "Week 12", {"front"});
    EXPECT_TRUE(model->projectsModel().shotListImporting());
    EXPECT_FALSE(model->projectsModel().shotList());  // nothing read on the window's thread
    // The checks above must stay before this call: once the waiting work has run, the importing
    // flag is down and the list is there.
    scheduler.settle();
    EXPECT_FALSE(model->projectsModel().shotListImporting());
    ASSERT_TRUE(model->projectsModel().shotList());
    EXPECT_EQ(model->projectsModel().shotList()->name, "Week 12");
    EXPECT_EQ(model->projectsModel().shotList()->shots.size(), 3u);
    EXPECT_EQ(model->projectsModel().shotList()->current, model->projectsModel().shotList()->shots[0].id);
    EXPECT_EQ(model->toast(), std::optional<std::string>("Shot list: 3 shots for 2 SKUs"));
    // The name of the active list sits in the defaults and the list itself in ShotListStore, so
    // both are checked. One without the other would not be enough to find the list again.
    EXPECT_EQ(defaults->text("shotlist.active"), std::optional<std::string>("Week 12"));
    EXPECT_TRUE(ShotListStore::load("Week 12"));
}

TEST_F(ProjectsModelTest, AStoppedImportOpensNothingAndBadFilesSaySo) {
    projects().importShotList(csv("SKU\nAB12\n"), "Week 12", {});
    // Stopping takes effect at once, before anything is settled. The settle that follows gives a
    // late result the chance to arrive, which is what shows that it is dropped.
    projects().cancelShotListImport();
    EXPECT_FALSE(model->projectsModel().shotListImporting());
    scheduler.settle();
    EXPECT_FALSE(model->projectsModel().shotList());

    // The rows are built before the loop runs, so the csv() call has already replaced the file of
    // the stopped import. Its header has neither a SKU nor a style column and its only row is two
    // empty cells, while the first row names a file that was never written.
    struct Case {
        fs::path file;
        std::string toast;
    } cases[] = {
        {dir / "missing.csv", "Couldn't read \u201Cmissing.csv\u201D."},
        {csv("Colour;Angle\n;\n"), "No shots found in \u201CWeek 12.csv\u201D (it needs a SKU or style column)."},
    };
    for (const auto& c : cases) {
        projects().importShotList(c.file, "", {});
        scheduler.settle();
        EXPECT_FALSE(model->projectsModel().shotList()) << c.file;
        EXPECT_EQ(model->toast(), std::optional<std::string>(c.toast));
    }
}

// The steps build on each other: every expected current shot follows from where the step before
// left it, so a step cannot be moved or removed alone. The three shots are AB12 front, AB12 back
// and JKT-2001 front, at indexes 0, 1 and 2.
TEST_F(ProjectsModelTest, FramesAreFiledSlatesSwitchAndTheListIsSaved) {
    ShotList list{"Shoot", {}, std::nullopt};
    for (const char* angle : {"front", "back"}) {
        Shot s;
        s.sku = "AB12";
        s.angle = angle;
        list.shots.push_back(s);
    }
    Shot other;
    other.sku = "JKT-2001";
    other.angle = "front";
    list.shots.push_back(other);
    // The local list is kept after it is handed to the model, as its shot ids are what the model's
    // current shot is compared with from here on.
    list.current = list.shots[0].id;
    model->projectsModel().setShotList(list);
    projects().slateReader = [](const fs::path& f) {
        return f.filename() == "slate.jpg" ? std::vector<std::string>{"jkt-2001"} : std::vector<std::string>{};
    };
    // The raw file and the JPEG share the stem IMG_1 and count as one frame. Both are filed, yet
    // the current shot moves on by one, from index 0 to 1; counted apart, they would have moved it
    // twice.
    const auto filed = projects().fileToShotList({touch("IMG_1.CR3"), touch("IMG_1.JPG")});
    ASSERT_EQ(filed.size(), 2u);
    EXPECT_EQ(filed[0].filename(), "AB12_front_01.CR3");
    EXPECT_TRUE(fs::exists(filed[1]));
    EXPECT_EQ(model->projectsModel().shotList()->current, list.shots[1].id);
    // A slate is not a frame of the shot: it keeps its name and moves the current shot straight to
    // the one with its SKU, index 2.
    const auto slate = projects().fileToShotList({touch("slate.jpg")});
    EXPECT_EQ(slate[0].filename(), "slate.jpg");
    EXPECT_EQ(model->projectsModel().shotList()->current, list.shots[2].id);
    EXPECT_EQ(model->toast()->rfind("Slate: JKT-2001.", 0), 0u) << *model->toast();
    // Stepping wraps; a reshoot mark makes the shot current.
    projects().stepShot(1);
    // With three shots, one step on from index 2 comes round to 0, and one step back from 0 comes
    // round to 2.
    EXPECT_EQ(model->projectsModel().shotList()->current, list.shots[0].id);
    projects().stepShot(-1);
    EXPECT_EQ(model->projectsModel().shotList()->current, list.shots[2].id);
    projects().markReshoot(list.shots[0].id, true);
    EXPECT_EQ(model->projectsModel().shotList()->current, list.shots[0].id);
    EXPECT_TRUE(model->projectsModel().shotList()->shots[0].reshoot);
    projects().setFramesPerShot(99);
    // The count is held to an upper limit: 99 is stored as 20.
    EXPECT_EQ(model->projectsModel().shotList()->framesPerShot, 20);
    projects().setShotNaming("{list}-{n}");
    // What the model holds is on disk, and the next window opens it again.
    EXPECT_EQ(ShotListStore::load("Shoot"), model->projectsModel().shotList());
    // The second model shares the defaults and the scheduler with the first. Nothing is settled
    // before the next check, so the list has to be restored while the model is being made. The
    // test has not called a save either: each change must reach the disk by itself.
    auto again = ModelState::make(ModelEnvironment{.scheduler = &scheduler, .defaults = defaults.get(), .wallClock = {}});
    EXPECT_EQ(again->projectsModel().shotList(), model->projectsModel().shotList());
    projects().turnOffShotList();
    EXPECT_FALSE(model->projectsModel().shotList());
    EXPECT_FALSE(defaults->text("shotlist.active"));
    // Without a list, arrivals keep their names.
    const auto kept = projects().fileToShotList({touch("IMG_9.JPG")});
    EXPECT_EQ(kept[0].filename(), "IMG_9.JPG");
}

// Goes once round a shared shoot: create, receive, take, close. A received edit is only offered at
// first; the owner's stored edit changes when takeChange is called.
TEST_F(ProjectsModelTest, ASharedShootBringsInTheOthersEditsAndComments) {
    std::vector<PhotoItem> items;
    for (const char* name : {"a.png", "b.png"}) {
        WriteOptions o;
        o.format = ImageFormat::png;
        writeImage(greyImage({96, 64}, 0.4f), dir / name, o);
        items.push_back({photoURL(name)});
    }
    model->setPhotos(items);
    const fs::path share = dir / "Shared";
    fs::create_directories(share);
    projects().createProject("Test: Shoot", share, "Owner");
    // Progress must be visible as soon as the call returns, and gone once the work is settled.
    ASSERT_TRUE(model->projectsModel().projectProgress());
    EXPECT_TRUE(projects().projectWorking());
    scheduler.settle();
    EXPECT_FALSE(model->projectsModel().projectProgress());
    ASSERT_TRUE(model->projectsModel().project());
    const fs::path folder = model->projectsModel().project()->folder();
    // The colon of the project name becomes a dash in the folder name, and the .k58project ending
    // is added: "Test: Shoot" gives "Test- Shoot.k58project".
    EXPECT_EQ(folder, share / "Test- Shoot.k58project");
    EXPECT_EQ(model->projectsModel().project()->file().photos.size(), 2u);
    EXPECT_EQ(defaults->text("project.me"), std::optional<std::string>("Owner"));

    // Ana edits the first photo and comments on it, from her machine.
    const ProjectPhoto first = model->projectsModel().project()->file().photos[0];
    EditSettings hers;
    hers.exposure = 1.0;
    fs::create_directories(folder / "edits" / "Ana");
    // This writes plain settings JSON by hand instead of publishing, so sync must accept an edit
    // file that carries no marks. The path is edits, then the person, then the photo id. The
    // temporary stream closes at the end of the statement, so the file is complete before the sync
    // reads it.
    std::ofstream(folder / "edits" / "Ana" / (first.id + ".json"), std::ios::binary) << hers.json(true);
    // A second SharedProject on the same folder, under the name Ana, plays her machine. The two
    // sides meet only through the files in that folder.
    SharedProject(folder, model->projectsModel().project()->file(), "Ana").addComment(ProjectComment::make(first.id, "Ana", "Lighter?"));
    projects().syncProject();
    scheduler.settle();
    ASSERT_EQ(model->projectsModel().projectChanges().size(), 1u);
    EXPECT_EQ(model->projectsModel().projectChanges()[0].person, "Ana");
    ASSERT_EQ(model->projectsModel().projectComments().size(), 1u);
    EXPECT_EQ(model->projectsModel().projectPeople(), std::vector<std::string>{"Ana"});
    projects().takeChange(model->projectsModel().projectChanges()[0]);
    scheduler.settle();
    EXPECT_TRUE(model->projectsModel().projectChanges().empty());
    auto taken = EditStore::load(photoURL("a.png"));
    ASSERT_TRUE(taken);
    EXPECT_EQ(taken->exposure, 1.0);
    // Taking the edit must update the model's set of edited photos as well as the store.
    EXPECT_TRUE(model->editedURLs().count(photoURL("a.png")));

    projects().closeProject();
    scheduler.settle();
    EXPECT_FALSE(model->projectsModel().project());
    EXPECT_TRUE(model->projectsModel().projectChanges().empty());
    // Ana's comment was still held after her edit was taken, so it is closing that clears it.
    EXPECT_TRUE(model->projectsModel().projectComments().empty());
}

// No photos were set, so the request is refused on the spot: the toast is there without settling,
// and no progress ever shows.
TEST_F(ProjectsModelTest, NothingToShareIsSaid) {
    projects().createProject("Empty", dir.path(), "Owner");
    EXPECT_EQ(model->toast(), std::optional<std::string>("Open the photos to share first."));
    EXPECT_FALSE(model->projectsModel().projectProgress());
}

TEST_F(ProjectsModelTest, RenamingMyselfDoesNotMakeMyOldEditsSomebodyElses) {
    WriteOptions o;
    o.format = ImageFormat::png;
    writeImage(greyImage({96, 64}, 0.4f), dir / "a.png", o);
    model->setPhotos({PhotoItem{photoURL("a.png")}});
    fs::create_directories(dir / "Shared");
    projects().createProject("Shoot", dir / "Shared", "Ann");
    scheduler.settle();
    ASSERT_TRUE(model->projectsModel().project());
    // A first edit published under my old name, then I go by another.
    EditSettings edit;
    edit.exposure = 0.7;
    EditStore::save(edit, photoURL("a.png"));
    // This sync has to come before the renaming, so that the 0.7 edit is already in the folder
    // under the old name.
    projects().syncProject();
    scheduler.settle();
    projects().setMe("Ann Smith");
    scheduler.settle();
    ASSERT_TRUE(model->projectsModel().project());
    EXPECT_EQ(model->projectsModel().project()->me(), "Ann Smith");
    // My edit changes again: the old folder still holds the earlier one.
    edit.exposure = -0.3;
    EditStore::save(edit, photoURL("a.png"));
    // The own edit is now -0.3 while the published one was 0.7. If the old name were taken for
    // another person, this sync would offer 0.7 as a change by Ann and list her among the people.
    projects().syncProject();
    scheduler.settle();
    EXPECT_TRUE(model->projectsModel().projectChanges().empty());
    EXPECT_TRUE(model->projectsModel().projectPeople().empty());
}

TEST_F(ProjectsModelTest, AChangeForAPhotoThatIsNotHereIsNotTaken) {
    // The change is built by hand because a sync could not yield it here: its photo is neither in
    // the project nor on disk.
    ProjectChange change;
    change.person = "Ana";
    change.photo = ProjectPhoto{"0123456789abcdef0123", "x.jpg", "/nowhere/at/all/x.jpg"};
    change.settings.exposure = 1;
    WriteOptions o;
    o.format = ImageFormat::png;
    writeImage(greyImage({96, 64}, 0.4f), dir / "a.png", o);
    model->setPhotos({PhotoItem{photoURL("a.png")}});
    fs::create_directories(dir / "Shared");
    projects().createProject("Shoot", dir / "Shared", "Owner");
    scheduler.settle();
    ASSERT_TRUE(model->projectsModel().project());
    projects().takeChange(change);
    scheduler.settle();
    // Nothing may be stored under the missing path, or an edit would be left behind that belongs
    // to no photo.
    EXPECT_FALSE(EditStore::load(QUrl::fromLocalFile("/nowhere/at/all/x.jpg")));
    EXPECT_EQ(model->toast(), std::optional<std::string>("\u201Cx.jpg\u201D isn't here, so its edit wasn't taken."));
}

namespace {

// Three photos shared by an owner whose first photo is healed (nine spots), the project open.
class SharedShootTest : public ProjectsModelTest {
protected:
    // GoogleTest calls this after the constructors, so the model already exists. The healed edit
    // is saved before the project is created, so the owner's work is in place when sharing starts.
    void SetUp() override {
        std::vector<PhotoItem> items;
        for (const char* name : {"healed.png", "rated.png", "plain.png"}) {
            WriteOptions o;
            o.format = ImageFormat::png;
            writeImage(greyImage({96, 64}, 0.4f), dir / name, o);
            items.push_back({photoURL(name)});
        }
        healed.exposure = 0.3;
        for (int i = 0; i < 9; ++i) healed.spots.push_back(RetouchSpot{});
        EditStore::save(healed, photoURL("healed.png"));
        model->setPhotos(items);
        defaults->set("project.me", DefaultsValue(std::string("Owner")));
        fs::create_directories(dir / "Shared");
        projects().createProject("Tee shoot", dir / "Shared", "Owner");
        scheduler.settle();
        ASSERT_TRUE(model->projectsModel().project());
        // Both are copies, so tests can still use them after the project is closed or the model is
        // replaced. In file.photos, index 0 is healed.png, 1 is rated.png and 2 is plain.png.
        folder = model->projectsModel().project()->folder();
        file = model->projectsModel().project()->file();
    }
    void sync() {
        projects().syncProject();
        scheduler.settle();
    }
    // Kept whole, so that tests can compare the stored edit with it in full, spots included, and
    // not just one value.
    EditSettings healed;
    fs::path folder;
    ProjectFile file;
};

}  // namespace

TEST_F(SharedShootTest, OnlyWhatACollaboratorChangedIsOfferedAndTheirMarksComeWithIt) {
    // An older version publishes every photo, the untouched ones with the default edit; this
    // one publishes only what its person changed, with the marks.
    SharedProject older(folder, file, "Ann");
    // These three default edits must yield no change at all. The one for healed.png differs from
    // the owner's edit, so a mere comparison of the two would wrongly offer to wipe out the nine
    // spots.
    for (const auto& p : file.photos) older.publish(EditSettings(), p);
    SharedProject cy(folder, file, "Me", "0123456789abcdef0123456789abcdef");
    EditSettings vivid;
    vivid.vibrance = 100;
    // The marks are rating 5, flag 1, label red and two keywords, in the order they are checked
    // further down. Only rated.png is published, so exactly one change is expected.
    cy.publish(PublishedEdit{vivid, ProjectMarks{5, 1, "red", {"tee", "front"}}}, file.photos[1]);
    cy.announce();
    sync();
    ASSERT_EQ(model->projectsModel().projectChanges().size(), 1u) << "nothing of the untouched photos, nor a blank over the heal";
    const ProjectChange change = model->projectsModel().projectChanges()[0];
    EXPECT_EQ(change.photo.name, "rated.png");
    // The name shown is "Me", not the long key this collaborator was given.
    EXPECT_EQ(change.name, "Me");
    EXPECT_EQ(model->toast(), std::optional<std::string>("Me changed 1 photo (Studio \u203a Project)"));
    // Ann is listed although none of her edits is offered. The order is that of the folder
    // listing, which is not fixed, so the names are sorted before they are compared.
    auto people = model->projectsModel().projectPeople();
    std::sort(people.begin(), people.end());
    EXPECT_EQ(people, (std::vector<std::string>{"Ann", "Me"})) << "in listing order, by the names they go by";

    projects().takeChange(change);
    scheduler.settle();
    EXPECT_EQ(EditStore::load(photoURL("rated.png"))->vibrance, 100);
    // One take writes to two places: the settings go to EditStore and the marks to the catalogue.
    const PhotoMeta marks = model->catalogueModel().meta(photoURL("rated.png"));
    EXPECT_EQ(marks.rating, 5);
    EXPECT_EQ(marks.flag, 1);
    EXPECT_EQ(marks.label, "red");
    EXPECT_EQ(marks.keywords, (std::vector<std::string>{"tee", "front"}));
    EXPECT_EQ(EditStore::load(photoURL("healed.png")), healed) << "the heal stays";
    EXPECT_TRUE(model->projectsModel().projectChanges().empty());
    // My marks travel with my edit in turn.
    auto mine = decodePublishedEdit(*readFile(folder / "edits" / model->projectsModel().project()->myKey() / (change.photo.id + ".json")));
    // Taking the change also published it again under the owner's own key, without a further sync.
    // The file is decoded here to show that rating 5 went along with the settings.
    ASSERT_TRUE(mine && mine->marks);
    EXPECT_EQ(mine->marks->rating, 5);
}

TEST_F(SharedShootTest, MarksAloneAreAChangeAndTakingThemKeepsMyEdit) {
    SharedProject cy(folder, file, "Cy", "0123456789abcdef0123456789abcdef");
    // The settings are blank and the marks hold only rating 4, aimed at the photo the owner has
    // healed. The change must therefore offer the marks and leave the edit out.
    cy.publish(PublishedEdit{EditSettings(), ProjectMarks{4, 0, "", {}}}, file.photos[0]);
    sync();
    ASSERT_EQ(model->projectsModel().projectChanges().size(), 1u);
    EXPECT_FALSE(model->projectsModel().projectChanges()[0].takesEdit);
    EXPECT_TRUE(model->projectsModel().projectChanges()[0].takesMarks);
    projects().takeChange(model->projectsModel().projectChanges()[0]);
    scheduler.settle();
    EXPECT_EQ(model->catalogueModel().meta(photoURL("healed.png")).rating, 4);
    EXPECT_EQ(EditStore::load(photoURL("healed.png")), healed) << "their blank recipe never replaces my heal";
}

TEST_F(SharedShootTest, TheOpenProjectOpensAgainAtTheNextStartUnlessItWasClosed) {
    // The old model is destroyed before the next is made, as at a real restart. The defaults
    // outlive both and carry over what has to be remembered.
    model.reset();
    makeModel();
    // Unlike a shot list, a project is not restored while the model is made; it opens only after
    // reopenLastProject() is called and settled.
    EXPECT_FALSE(model->projectsModel().project());
    projects().reopenLastProject();
    scheduler.settle();
    ASSERT_TRUE(model->projectsModel().project());
    EXPECT_EQ(model->projectsModel().project()->folder(), folder);
    EXPECT_EQ(library_model_calls::librarySource(*model)->title(), "Project: Tee shoot");

    // Closing must also forget the remembered project: the same restart and the same call now open
    // nothing.
    projects().closeProject();
    scheduler.settle();
    model.reset();
    makeModel();
    projects().reopenLastProject();
    scheduler.settle();
    EXPECT_FALSE(model->projectsModel().project());
}

TEST_F(SharedShootTest, OpeningFromTheWindowAsksMyNameOnce) {
    projects().closeProject();
    scheduler.settle();
    // SetUp stored a name, so it has to be removed, or the project would open without asking.
    defaults->remove("project.me");
    projects().requestOpenProject(folder);
    scheduler.settle();
    // The folder waits in the sheets model while the name is asked for, which is why
    // nameMeAndOpen() needs only the name.
    EXPECT_EQ(model->sheetsModel().namingForProject(), std::optional<std::string>(folder.string()));
    EXPECT_FALSE(model->projectsModel().project()) << "not before I have said who I am";
    // A space and a tab trim to nothing, so this does not count as a name and the project stays
    // closed.
    projects().nameMeAndOpen(" \t");
    scheduler.settle();
    EXPECT_FALSE(model->projectsModel().project());
    // The outer spaces are trimmed, so " Bea " is stored as "Bea", and the folder still waiting is
    // opened.
    projects().nameMeAndOpen(" Bea ");
    scheduler.settle();
    ASSERT_TRUE(model->projectsModel().project());
    EXPECT_FALSE(model->sheetsModel().namingForProject());
    EXPECT_EQ(defaults->text("project.me"), std::optional<std::string>("Bea"));
    // A separate SharedProject under an unrelated name finds Bea by her key, so the name must have
    // been written to the shared folder and not just to the defaults.
    EXPECT_EQ(SharedProject(folder, file, "x").personName(model->projectsModel().project()->myKey()), "Bea");
    projects().closeProject();
    scheduler.settle();
    projects().requestOpenProject(folder);
    scheduler.settle();
    EXPECT_FALSE(model->sheetsModel().namingForProject()) << "asked once";
    EXPECT_TRUE(model->projectsModel().project());
}

// The check is static and works on paths alone, so no model is needed. The ending of the name is
// enough, even for an empty folder. Without it, project.json must hold a real project: one with
// only a name in it is refused, one written by encodeProjectFile is accepted.
TEST(ProjectFolders, AProjectFolderIsTheOneNamedSoOrHoldingAProjectFile) {
    test::TempDir d;
    fs::create_directories(d / "Tee shoot.k58project");
    fs::create_directories(d / "Plain");
    fs::create_directories(d / "Other");
    writeFileAtomically(d / "Other" / "project.json", "{\"name\": \"x\"}");
    fs::create_directories(d / "Renamed");
    writeFileAtomically(d / "Renamed" / "project.json",
                        encodeProjectFile(ProjectFile{"Tee shoot", 1714555800, "Owner", {}}));
    EXPECT_TRUE(ProjectsModel::isProjectFolder(d / "Tee shoot.k58project"));
    EXPECT_TRUE(ProjectsModel::isProjectFolder(d / "Renamed"));
    EXPECT_FALSE(ProjectsModel::isProjectFolder(d / "Plain"));
    EXPECT_FALSE(ProjectsModel::isProjectFolder(d / "Other")) << "another program's project file";
    // The path of the project file itself is refused, although it lies in a folder that passes.
    EXPECT_FALSE(ProjectsModel::isProjectFolder(d / "Renamed" / "project.json"));
}
