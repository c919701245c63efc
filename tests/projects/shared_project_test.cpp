/*
 * Runs a shared project folder through real files in temporary directories: loading it, publishing
 * edits, merging comments, taking in the conflict copies of sync services and installing working
 * copies. A test lays out the folder with the fixture helpers or writeFileAtomically, acts through
 * SharedProject objects, then reads files back or compares what changes() and comments() return.
 * Several objects on one folder stand for different people, who meet in the files and not in
 * memory. Edits and comments are filed under the person's name, or under a writer id when the
 * constructor is given one. Modification times are set by hand where a result depends on them.
 */
#include <gtest/gtest.h>

#include <QUrl>

#include <algorithm>
#include <set>

#include "library/offline_store.h"
#include "platform/error.h"
#include "projects/project_identity.h"
#include "projects/shared_project.h"
#include "support/temp_dir.h"
#include "project_fixture.h"

namespace fs = std::filesystem;

namespace k58 {
namespace {

using test::editOf;
using test::exposed;

// Turns the outcome of a load into text: the message of a QuillfernError, or an empty string when
// the load succeeds. Another kind of exception is not caught here, so it fails the calling test
// instead of passing for a message.
std::string loadError(const fs::path& folder) {
    try {
        SharedProject::load(folder);
    } catch (const QuillfernError& e) {
        return e.message();
    }
    return "";
}

// The same folder is taken from empty to valid, so the steps build on each other and their order
// matters.
TEST(SharedProject, AFolderThatIsNoProjectSaysSo) {
    test::TempDir root;
    fs::create_directories(root / "Shoot.k58project");
    EXPECT_EQ(loadError(root / "Shoot.k58project"), "\u201cShoot.k58project\u201d isn't a K-58 project (or it hasn't finished syncing).");
    // iCloud leaves a hidden placeholder of this form for a file that is not downloaded yet. It
    // must not count as project.json, so the message stays the same.
    writeFileAtomically(root / "Shoot.k58project/.project.json.icloud", "");
    // With a trailing slash std::filesystem gives an empty filename(), yet the message must still
    // name the folder.
    EXPECT_EQ(loadError(root / "Shoot.k58project/"), "\u201cShoot.k58project\u201d isn't a K-58 project (or it hasn't finished syncing).");
    // This is well-formed JSON that lacks one required field. The test asks for some message and
    // leaves its wording open.
    writeFileAtomically(root / "Shoot.k58project/project.json", R"({"name":"x","owner":"a","photos":[]})");
    EXPECT_NE(loadError(root / "Shoot.k58project"), "") << "without created";
    test::writeProject(root / "Shoot.k58project", test::projectOf(2));
    EXPECT_EQ(loadError(root / "Shoot.k58project"), "");
}

// Record 1 has an id that climbs out of the folder and record 2 an original path with ".." in it.
// Each is dropped with one notice while the load goes on, so three records give one photo and two
// notices.
TEST(SharedProject, PhotoRecordsThatCouldLeaveTheFolderAreLeftOut) {
    test::TempDir root;
    auto file = test::projectOf(3);
    file.photos[1].id = "../../../../.config/autostart/x";
    file.photos[2].original = "/owner/../etc/" + file.photos[2].name;
    test::writeProject(root.path(), file);
    std::vector<std::string> notices;
    auto loaded = SharedProject::load(root.path(), &notices);
    ASSERT_EQ(loaded.photos.size(), 1u) << "the rest of the project still opens";
    EXPECT_EQ(loaded.photos[0], file.photos[0]);
    ASSERT_EQ(notices.size(), 2u);
    // Notices come in the order of the records, so the first one is about the bad id of photos[1].
    EXPECT_NE(notices[0].find("is not a photo id"), std::string::npos) << notices[0];
}

// Five entries go in and one comes out. The placeholder and the unfinished Syncthing file are also
// dot files, while link.json has an ordinary name and is left out because it is a symlink.
TEST(SharedProject, ListingsLeaveOutHiddenEntriesPlaceholdersAndLinks) {
    test::TempDir root;
    writeFileAtomically(root / "a.json", "1");
    writeFileAtomically(root / ".hidden", "1");
    writeFileAtomically(root / ".b.json.icloud", "");
    writeFileAtomically(root / ".syncthing.c.json.tmp", "{");
    fs::create_symlink("/etc/passwd", root / "link.json");
    auto listed = SharedProject::listing(root.path());
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0], root / "a.json");
    // A folder that does not exist lists as empty and does not throw, so callers need no check
    // that edits or comments has been made yet.
    EXPECT_TRUE(SharedProject::listing(root / "missing").empty());
}

// Both files hold five bytes under one name, so their ids agree although folder and contents
// differ. That lets two machines with their own copies of a photo arrive at the same id.
TEST(SharedProject, PhotoIdsComeFromNameAndSize) {
    test::TempDir root;
    writeFileAtomically(root / "one/IMG_1.CR3", "12345");
    writeFileAtomically(root / "two/IMG_1.CR3", "54321");
    EXPECT_EQ(SharedProject::photoID(root / "one/IMG_1.CR3"), SharedProject::photoID(root / "two/IMG_1.CR3"));
    const auto before = SharedProject::photoID(root / "one/IMG_1.CR3");
    // Going from five bytes to six changes the size part of the hashed text, and with it the id.
    writeFileAtomically(root / "one/IMG_1.CR3", "123456");
    EXPECT_NE(SharedProject::photoID(root / "one/IMG_1.CR3"), before);
    // Ten bytes of the hash written as hex make 20 characters.
    EXPECT_EQ(before.size(), 20u);
    // SHA-256 of "IMG_9.CR3|0", its first ten bytes.
    EXPECT_EQ(SharedProject::photoID(root / "gone/IMG_9.CR3"), "a6298d618f6c897d4d81");
}

// publish() returns true when it wrote the file and false when it did not, and the test checks
// both the result and the file.
TEST(SharedProject, PublishingWritesOnlyWhatChanged) {
    test::TempDir root;
    // The name has a slash and a colon, which cannot stay in a portable folder name. Each becomes
    // a dash and the space is kept, so "Ann/B: C" writes to "Ann-B- C".
    SharedProject project(root.path(), test::projectOf(1), "Ann/B: C");
    const auto& photo = project.file().photos[0];
    EXPECT_TRUE(project.publish(exposed(1), photo)) << "makes edits and my folder";
    const auto file = editOf(root.path(), "Ann-B- C", photo.id);
    ASSERT_TRUE(fs::exists(file));
    // The time is moved far into the past so that a rewrite with identical bytes would show as a
    // newer date.
    test::setModified(file, 1700000000);
    EXPECT_FALSE(project.publish(exposed(1), photo));
    EXPECT_DOUBLE_EQ(test::modified(file), 1700000000) << "an unchanged edit is not written again";
    // A new object remembers nothing of the earlier publish, so it can only find the edit
    // unchanged by looking at the file on disk.
    SharedProject again(root.path(), test::projectOf(1), "Ann/B: C");
    EXPECT_FALSE(again.publish(exposed(1), photo)) << "compared with the bytes there";
    EXPECT_TRUE(again.publish(exposed(2), photo));
    EXPECT_EQ(EditSettings::decode(*readFile(file))->exposure, 2);
}

// The two halves differ: a linked person's folder makes publish() write nothing and return false,
// while a linked comments file is replaced by a real file.
TEST(SharedProject, NothingIsWrittenThroughALinkInTheFolder) {
    test::TempDir root, elsewhere;
    fs::create_directories(root / "edits");
    fs::create_directory_symlink(elsewhere.path(), root / "edits/Ann");
    SharedProject project(root.path(), test::projectOf(1), "Ann");
    EXPECT_FALSE(project.publish(exposed(1), project.file().photos[0]));
    // This check has to come before victim.json is put into the same directory below, or the
    // folder would no longer be empty.
    EXPECT_TRUE(fs::is_empty(elsewhere.path()));

    fs::create_directories(root / "comments");
    fs::create_symlink(elsewhere / "victim.json", root / "comments/Bob.json");
    writeFileAtomically(elsewhere / "victim.json", "[]");
    SharedProject bob(root.path(), test::projectOf(1), "Bob");
    bob.addComment(ProjectComment::make(bob.file().photos[0].id, "Bob", "hi"));
    EXPECT_EQ(*readFile(elsewhere / "victim.json"), "[]") << "the link is replaced, its target untouched";
    EXPECT_FALSE(fs::is_symlink(root / "comments/Bob.json"));
}

// A project of three photos already written to disk. The members are initialised before the
// constructor body runs, so root and file both exist when writeProject uses them. id() counts from
// 0 and does no range check, so i must be 0 to 2.
struct Folder {
    test::TempDir root;
    ProjectFile file = test::projectOf(3);
    Folder() { test::writeProject(root.path(), file); }
    std::string id(int i) const { return file.photos[std::size_t(i)].id; }
};

// Seven files are laid out and two are offered. The others drop out for one reason each: equal to
// mine, not a photo of the project, wrong extension, unreadable JSON, or written by me.
TEST(SharedProject, ChangesAreTheOthersNewEditsThatDifferFromMine) {
    Folder f;
    SharedProject project(f.root.path(), f.file, "Me");
    // My own edit of each photo, which changes() compares against: exposure 2 for the second photo
    // and the defaults for the others.
    auto mine = [](const ProjectPhoto& p) { return p.name == "IMG_0002.CR3" ? exposed(2) : EditSettings(); };
    test::writeEdit(editOf(f.root.path(), "Ann", f.id(0)), exposed(1));
    test::writeEdit(editOf(f.root.path(), "Ann", f.id(1)), exposed(2));  // equal to mine
    test::writeEdit(editOf(f.root.path(), "Ann", test::photoIdOf(99)), exposed(1));  // not a photo of the project
    writeFileAtomically(editOf(f.root.path(), "Ann", f.id(2)).replace_extension("txt"), exposed(1).json(true));
    writeFileAtomically(editOf(f.root.path(), "Bob", f.id(2)), "{\"exposure\": ");  // half synced
    test::writeEdit(editOf(f.root.path(), "Bob", f.id(0)), exposed(3));
    test::writeEdit(editOf(f.root.path(), "Me", f.id(0)), exposed(4));  // mine never offered
    // Files written within moments of each other have no dependable order, so Bob's is dated 100
    // seconds after Ann's to settle which comes first.
    test::setModified(editOf(f.root.path(), "Ann", f.id(0)), 1700000100);
    test::setModified(editOf(f.root.path(), "Bob", f.id(0)), 1700000200);

    auto changes = project.changes(mine, {});
    ASSERT_EQ(changes.size(), 2u);
    EXPECT_EQ(changes[0].id(), "Bob/" + f.id(0)) << "newest first";
    EXPECT_EQ(changes[0].settings, exposed(3));
    EXPECT_DOUBLE_EQ(changes[0].date, 1700000200);
    EXPECT_EQ(changes[1].id(), "Ann/" + f.id(0));
    // Ann and Bob are counted and my own folder is not.
    EXPECT_EQ(project.people().size(), 2u);

    // Seen up to half a second before the file: still seen; later edits come back.
    SharedProject::SeenDates seen{{"Ann/" + f.id(0), 1700000099.5}, {"Bob/" + f.id(0), 1700000199.4}};
    // Ann's file is 0.5 seconds newer than her seen date and counts as seen. Bob's is 0.6 seconds
    // newer, which is past the tolerance, so his is offered again.
    changes = project.changes(mine, seen);
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_EQ(changes[0].person, "Bob");

    // The half-synced file, once whole, is offered.
    test::writeEdit(editOf(f.root.path(), "Bob", f.id(2)), exposed(-1));
    // The two are Bob's edit of the first photo, still newer than its seen date, and the repaired
    // one, which has no seen date at all.
    EXPECT_EQ(project.changes(mine, seen).size(), 2u);
}

// Dates alone cannot tell a quick second edit from the one already seen, so changes() can also be
// given the settings that were seen. The half-second tolerance then holds just for an edit whose
// settings are the same.
TEST(SharedProject, ASecondEditWithinHalfASecondOfTheSeenOneIsNew) {
    Folder f;
    SharedProject project(f.root.path(), f.file, "Me");
    auto mine = [](const ProjectPhoto&) { return EditSettings(); };
    const auto file = editOf(f.root.path(), "Ann", f.id(0));
    test::writeEdit(file, exposed(1));
    test::setModified(file, 1700000000);
    auto first = project.changes(mine, {});
    ASSERT_EQ(first.size(), 1u);
    SharedProject::SeenDates seen{{first[0].id(), first[0].date}};
    // Keyed by the same "person/photo" id as the dates, so both maps speak of the same edit.
    SharedProject::SeenEdits seenEdits{{first[0].id(), first[0].settings}};
    EXPECT_TRUE(project.changes(mine, seen, &seenEdits).empty());
    test::writeEdit(file, exposed(2));
    // 0.2 seconds later is inside the tolerance, so the changed exposure is what makes this edit
    // new.
    test::setModified(file, 1700000000.2);
    auto second = project.changes(mine, seen, &seenEdits);
    ASSERT_EQ(second.size(), 1u);
    EXPECT_EQ(second[0].settings, exposed(2));
}

// Four files lead to three changes: 1 and 1.5 from Ann, whose second copy repeats 1 and is
// dropped, and 3 from the conflict copy in my own folder. That last one is offered although my
// plain edit files are not.
TEST(SharedProject, ConflictCopiesOfEditsAreOfferedBesideTheirFile) {
    Folder f;
    SharedProject project(f.root.path(), f.file, "Me");
    auto mine = [](const ProjectPhoto&) { return EditSettings(); };
    const auto ann = editOf(f.root.path(), "Ann", f.id(0));
    test::writeEdit(ann, exposed(1));
    test::writeEdit(ann.parent_path() / (f.id(0) + ".sync-conflict-20240501-093000-ABCDEFG.json"), exposed(1.5));
    test::writeEdit(ann.parent_path() / (f.id(0) + " (conflicted copy 2024-05-01 093000).json"), exposed(1));  // the same
    // Another machine of mine: its edit is mine from elsewhere.
    test::writeEdit(editOf(f.root.path(), "Me", f.id(1) + ".sync-conflict-20240501-093000-ABCDEFG"), exposed(3));
    auto changes = project.changes(mine, {});
    ASSERT_EQ(changes.size(), 3u);
    // A multiset keeps duplicates, so a second change with exposure 1 would show. It also makes
    // the comparison independent of order, as these files have no set times.
    std::multiset<double> exposures;
    for (const auto& c : changes) exposures.insert(c.settings.exposure);
    EXPECT_EQ(exposures, (std::multiset<double>{1, 1.5, 3}));
}

// Each person has one comments file, and comments() joins them into a single list with the oldest
// first.
TEST(SharedProject, CommentsOfEveryFileAreMergedByDate) {
    Folder f;
    SharedProject project(f.root.path(), f.file, "Me");
    auto at = [&](std::string author, std::string text, ProjectTime date) {
        auto c = ProjectComment::make(f.id(0), std::move(author), std::move(text));
        c.date = date;
        return c;
    };
    auto a1 = at("Ann", "a1", 100), a2 = at("Ann", "a2", 300), b1 = at("Bob", "b1", 200), b2 = at("Bob", "b2", 300);
    writeFileAtomically(f.root / "comments/Ann.json", encodeComments({a1, a2}));
    writeFileAtomically(f.root / "comments/Bob.json", encodeComments({b1, b2}));
    auto all = project.comments();
    ASSERT_EQ(all.size(), 4u);
    EXPECT_EQ(all[0].text, "a1");
    EXPECT_EQ(all[1].text, "b1");
    // a2 and b2 share the date 300, so either may come first and only the date is checked.
    EXPECT_EQ(all[2].date, 300);
    EXPECT_EQ(all[3].date, 300);

    // A conflict copy adds its own comments once; a file with a bad record adds none.
    auto a3 = at("Ann", "a3", 400);
    // The copy keeps the id of a1 and changes its text, which makes two versions of one comment
    // rather than two comments.
    auto edited = a1;
    edited.text = "a1 from the other machine";
    writeFileAtomically(f.root / "comments/Ann.sync-conflict-20240501-093000-XYZ.json", encodeComments({edited, a3}));
    writeFileAtomically(f.root / "comments/Cy.json", R"([{"id":"8D5D3C1E-0000-4000-8000-000000000001","photo":"p",
        "author":"Cy","text":"t","date":"2024-05-01T09:30:00Z"}])");
    all = project.comments();
    // Five is the four from before plus a3. The edited a1 is matched by its id and not counted
    // again, and Cy's file adds nothing.
    ASSERT_EQ(all.size(), 5u);
    EXPECT_EQ(all[0].text, "a1") << "the file itself wins over its copy";
    EXPECT_EQ(all[4].text, "a3");
}

// addComment() reads my file, merges and writes it back, so what is already there has to survive
// each call, including what another machine of mine wrote.
TEST(SharedProject, MyCommentsFileIsOnlyEverAddedTo) {
    Folder f;
    SharedProject project(f.root.path(), f.file, "Me");
    auto first = ProjectComment::make(f.id(0), "Me", "one");
    auto second = ProjectComment::make(f.id(0), "Me", "two");
    project.addComment(first);
    project.addComment(second);
    // Adding a comment with a known id updates it in place. That is how a resolved mark is stored
    // without moving the comment or doubling it.
    first.resolved = true;
    project.addComment(first);
    auto mine = *decodeComments(*readFile(f.root / "comments/Me.json"));
    ASSERT_EQ(mine.size(), 2u);
    EXPECT_EQ(mine[0], first) << "replaced where it stands";
    EXPECT_EQ(mine[1], second);

    // A copy from my other machine is taken in.
    auto elsewhere = ProjectComment::make(f.id(1), "Me", "from the laptop");
    writeFileAtomically(f.root / "comments/Me (conflicted copy 2024-05-01 093000).json", encodeComments({elsewhere}));
    auto third = ProjectComment::make(f.id(2), "Me", "three");
    project.addComment(third);
    mine = *decodeComments(*readFile(f.root / "comments/Me.json"));
    // Four are "one", "two", the laptop's and "three". The copy was merged by the same call that
    // added "three".
    EXPECT_EQ(mine.size(), 4u);

    // A file of mine that does not read is kept aside, not written over.
    writeFileAtomically(f.root / "comments/Me.json", "[{\"id\": ");
    // The unreadable file is renamed first and a new one begun. "one", "two" and "three" were in
    // the lost file alone, while the laptop's comment comes back from its conflict copy, which was
    // left in the folder.
    project.addComment(ProjectComment::make(f.id(0), "Me", "four"));
    EXPECT_EQ(*readFile(f.root / "comments/Me.json (damaged)"), "[{\"id\": ");
    EXPECT_EQ(decodeComments(*readFile(f.root / "comments/Me.json"))->size(), 2u) << "four, and the laptop's";
}

// The three photos cover the three cases: the original is on this machine, the offline store
// already has a copy, and neither is there. Only the third gets files.
TEST(SharedProject, WorkingCopiesAreInstalledWhereOriginalsAreMissing) {
    test::TempDir root, offline, originals;
    auto file = test::projectOf(3);
    writeFileAtomically(originals / "IMG_0001.CR3", "raw");
    file.photos[0].original = (originals / "IMG_0001.CR3").string();
    test::writeProject(root.path(), file);
    // Each working copy holds its own photo id and extension, so the checks below can tell which
    // file an installed one came from.
    for (const auto& p : file.photos)
        for (const char* ext : {"heic", "jpg", "json"}) writeFileAtomically(root / "proxies" / (p.id + "." + ext), p.id + ext);
    // The project names a working copy by photo id, while the offline store names it by an id made
    // from the URL of the original. Installing has to translate one into the other.
    auto offlineId = [](const ProjectPhoto& p) { return OfflineStore::id(QUrl::fromLocalFile(QString::fromStdString(p.original))); };
    writeFileAtomically(offline / (offlineId(file.photos[1]) + ".heic"), "mine");

    SharedProject project(root.path(), file, "Me");
    // The result counts photos and not files: three files are installed for one photo.
    EXPECT_EQ(project.installProxies(offline.path()), 1);
    EXPECT_FALSE(fs::exists(offline / (offlineId(file.photos[0]) + ".jpg"))) << "its original is here";
    EXPECT_EQ(*readFile(offline / (offlineId(file.photos[1]) + ".heic")), "mine") << "a copy there is kept";
    // One file in the store is enough to leave the whole photo alone, so a jpg from the project is
    // not put beside a heic from elsewhere.
    EXPECT_FALSE(fs::exists(offline / (offlineId(file.photos[1]) + ".jpg")));
    for (const char* ext : {"heic", "jpg", "json"})
        EXPECT_EQ(*readFile(offline / (offlineId(file.photos[2]) + "." + ext)), file.photos[2].id + ext);
    // The second run finds the copies of the first and has nothing left to do.
    EXPECT_EQ(project.installProxies(offline.path()), 0);
}

// Writer ids, 32 characters each. Given to the constructor, they take the place of the person's
// name in file and folder names.
constexpr const char* kAnn = "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa";
constexpr const char* kBea = "bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb";

// The names a sync service gives a copy of "STEM.json" it keeps beside the file.
std::vector<std::string> copyNames(const std::string& stem) {
    // The last form ends in ".conflict", so the extension alone does not find every copy, and "
    // (1)" does not have the word conflict in it. The nine endings all differ in length, which a
    // test below relies on.
    return {stem + ".sync-conflict-20240501-093000-ABCDEFG.json",
            stem + " (conflicted copy 2024-05-01 093000).json",
            stem + " (Bea's conflicted copy 2024-05-01).json",
            stem + " (conflict).json",
            stem + " (Conflict 2024-05-01 09.30.00).json",
            stem + " (1).json",
            stem + "_conflict-20240501-093000.json",
            stem + "-DESKTOP-AB12CD.json",
            stem + ".json.conflict"};
}

// The owner of a copy is found by reducing its name to the writer id or photo id it began with.
// Bea has no plain edit file here, so her copies must be found without one.
TEST(SharedProject, EveryFormOfAConflictCopyIsReadAsItsWritersFile) {
    Folder f;
    SharedProject ann(f.root.path(), f.file, "Ann", kAnn);
    ann.addComment(ProjectComment::make(f.id(0), "Ann", "on this machine"));
    // Copies of my comments file and of Bea's edit file, one in each form.
    const auto names = copyNames(kAnn);
    std::set<std::string> texts{"on this machine"};
    for (std::size_t i = 0; i < names.size(); ++i) {
        const std::string text = "copy " + std::to_string(i);
        writeFileAtomically(f.root / "comments" / names[i], encodeComments({ProjectComment::make(f.id(0), "Ann", text)}));
        texts.insert(text);
    }
    // The exposure is the length of the file name divided by 100. The names have nine different
    // lengths, so each copy has its own value and none is dropped as a repeat of another. A new
    // form in copyNames needs a length of its own.
    for (const auto& name : copyNames(f.id(1)))
        test::writeEdit(f.root / "edits" / kBea / name, exposed(double(name.size()) / 100));
    auto all = ann.comments();
    std::set<std::string> read;
    for (const auto& c : all) {
        read.insert(c.text);
        EXPECT_EQ(c.writer, kAnn) << c.text;
        EXPECT_TRUE(ann.isMine(c)) << c.text;
    }
    EXPECT_EQ(read, texts);
    // The next comment of mine takes every copy into my own file.
    ann.addComment(ProjectComment::make(f.id(0), "Ann", "after"));
    // Eleven in all: the first comment, nine from the copies and "after".
    EXPECT_EQ(decodeComments(*readFile(f.root / "comments" / (std::string(kAnn) + ".json")))->size(), texts.size() + 1);
    std::set<double> offered;
    for (const auto& c : ann.changes([](const ProjectPhoto&) { return EditSettings(); }, {})) {
        EXPECT_EQ(c.person, kBea);
        offered.insert(c.settings.exposure);
    }
    EXPECT_EQ(offered.size(), copyNames(f.id(1)).size()) << "each copy of Bea's edit is hers";
}

// The writer id keeps two people called "Me" apart, and the name they announce is for display
// alone. Nothing may be filed under the shared name, or one would overwrite the other.
TEST(SharedProject, TwoPeopleOfOneNameWriteTheirOwnFiles) {
    Folder f;
    SharedProject ann(f.root.path(), f.file, "Me", kAnn), bea(f.root.path(), f.file, "Me", kBea);
    ann.announce();
    bea.announce();
    ann.addComment(ProjectComment::make(f.id(0), "Me", "from Ann"));
    bea.addComment(ProjectComment::make(f.id(0), "Me", "from Bea"));
    ann.publish(PublishedEdit{exposed(1)}, f.file.photos[0]);
    bea.publish(PublishedEdit{exposed(2)}, f.file.photos[0]);
    EXPECT_FALSE(fs::exists(f.root / "comments/Me.json"));
    EXPECT_FALSE(fs::exists(f.root / "edits/Me"));
    auto all = ann.comments();
    ASSERT_EQ(all.size(), 2u);
    for (const auto& c : all) EXPECT_EQ(ann.isMine(c), c.text == "from Ann") << c.text << ": mine by its file, not its author";
    // people() gives writer ids, and personName() turns an id into the name to show.
    EXPECT_EQ(ann.people(), std::vector<std::string>{kBea});
    EXPECT_EQ(ann.personName(kBea), "Me");
    // My edit here equals the one Ann published, so what remains is Bea's. Its id starts with her
    // writer id, since "Me/" would fit both people.
    auto changes = ann.changes([](const ProjectPhoto&) { return PublishedEdit{exposed(1)}; }, {});
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_EQ(changes[0].settings, exposed(2));
    EXPECT_EQ(changes[0].id(), std::string(kBea) + "/" + f.id(0));
    // A name not arrived yet, and one that is only spaces, show as somebody.
    EXPECT_EQ(ann.personName("cccccccccccccccccccccccccccccccc"), "Someone");
    writeFileAtomically(f.root / "people" / (std::string(kBea) + ".json"), "{\"name\": \"  \"}");
    EXPECT_EQ(ann.personName(kBea), "Someone");
}

// Files under a plain name belong to me when the name is my present or a former one, and otherwise
// to a peer. Without setFormerNames, "Annie" would appear as another person.
TEST(SharedProject, FoldersOlderVersionsWroteUnderANameAreReadAsThatPersons) {
    Folder f;
    SharedProject me(f.root.path(), f.file, "Ann", kAnn);
    me.setFormerNames({"Annie"});
    // A peer of an older version, and my own older versions under my name now and before.
    SharedProject bob(f.root.path(), f.file, "Bob");
    bob.publish(PublishedEdit{exposed(1)}, f.file.photos[0]);
    bob.addComment(ProjectComment::make(f.id(0), "Bob", "older"));
    for (const char* mine : {"Ann", "Annie"}) test::writeEdit(editOf(f.root.path(), mine, f.id(1)), exposed(3));
    writeFileAtomically(f.root / "comments/Ann.json", encodeComments({ProjectComment::make(f.id(0), "Ann", "mine, older")}));
    EXPECT_EQ(me.people(), std::vector<std::string>{"Bob"});
    // Ann and Annie hold edits that differ from the defaults, so they would be offered if their
    // folders were not known as mine.
    auto changes = me.changes([](const ProjectPhoto&) { return EditSettings(); }, {});
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_EQ(changes[0].person, "Bob");
    // With no writer id, the folder name serves both as the person and as the name to show.
    EXPECT_EQ(changes[0].name, "Bob");
    EXPECT_FALSE(changes[0].marks) << "an older version sends no marks";
    for (const auto& c : me.comments()) EXPECT_EQ(me.isMine(c), c.text == "mine, older") << c.text;

    // My resolved mark of an older comment of mine lives in my own file, and wins.
    auto older = me.comments();
    auto it = std::find_if(older.begin(), older.end(), [](const auto& c) { return c.text == "mine, older"; });
    ASSERT_NE(it, older.end());
    ProjectComment resolved = *it;
    resolved.resolved = true;
    // comments/Ann.json still holds the unresolved version under the same id. The new one goes to
    // the file of my writer id, which has to win the merge or the mark would be lost on the next
    // read.
    me.addComment(resolved);
    for (const auto& c : me.comments())
        if (c.text == "mine, older") { EXPECT_TRUE(c.resolved); }
}

// Marks travel in the same JSON object as the recipe under a key of their own, so one file serves
// readers that know them and readers that do not.
TEST(SharedProject, AnEditFileCarriesItsMarksAndOlderReadersReadTheRecipe) {
    const EditSettings recipe = exposed(0.5);
    EXPECT_EQ(encodePublishedEdit(PublishedEdit{recipe}), recipe.json(true)) << "without marks, the bytes of old";
    const PublishedEdit full{recipe, ProjectMarks{5, -1, "green", {"tee", "front"}}};
    const std::string bytes = encodePublishedEdit(full);
    EXPECT_EQ(decodePublishedEdit(bytes), full);
    EXPECT_EQ(EditSettings::decode(bytes), recipe) << "a reader that knows only the recipe";
    EXPECT_EQ(decodePublishedEdit(recipe.json(true)), PublishedEdit{recipe});
    // Marks from elsewhere are held to what they can be.
    auto odd = decodePublishedEdit(R"({"exposure": 0.5, "marks": {"rating": 9, "flag": 1, "label": "../x", "keywords": ["a", 3]}})");
    ASSERT_TRUE(odd && odd->marks);
    // Each field is checked on its own: rating 9 falls back to 0, flag 1 is kept, the label "../x"
    // becomes empty, and the keyword that is not a string is dropped. One bad value does not cost
    // the others.
    EXPECT_EQ(*odd->marks, (ProjectMarks{0, 1, "", {"a"}}));
    // JSON that breaks off gives no edit at all, which is how a half-synced file is passed over.
    EXPECT_FALSE(decodePublishedEdit(R"({"exposure": )"));
}

// The first call makes and stores the id and later calls read it back. It must stay the same,
// because a person's files are found by it.
TEST(SharedProject, TheWriterIdIsMadeOnceAndADamagedOneIsSetAside) {
    test::TempDir support;
    const std::string id = writerId(support.path());
    EXPECT_TRUE(isWriterId(id));
    EXPECT_EQ(writerId(support.path()), id);
    writeFileAtomically(writerIdFile(support.path()), "not an id");
    const std::string again = writerId(support.path());
    EXPECT_TRUE(isWriterId(again));
    EXPECT_NE(again, id);
    // The damaged file is kept under a new name beside the new one, as is done with a damaged
    // comments file.
    EXPECT_EQ(*readFile(writerIdFile(support.path()).string() + " (damaged)"), "not an id");
}

}  // namespace
}  // namespace k58
