#include <gtest/gtest.h>

#include "platform/files.h"
#include "project_side.h"

namespace fs = std::filesystem;

namespace k58 {
namespace {

using test::editOf;
using test::exposed;
using test::Side;

struct SyncTest : ::testing::Test {
    ManualScheduler scheduler;
    test::TempDir shared;
    ProjectFile file = test::projectOf(3);
    fs::path folder = shared / "Spring.k58project";
    void SetUp() override { test::writeProject(folder, file); }
    const ProjectPhoto& photo(int i) { return file.photos[std::size_t(i)]; }
    // Everything written into the project folder, with its stamp.
    std::vector<std::pair<std::string, FileStamp>> written() {
        std::vector<std::pair<std::string, FileStamp>> out;
        for (auto& e : fs::recursive_directory_iterator(folder)) out.emplace_back(e.path().string(), fileStamp(e.path()));
        std::sort(out.begin(), out.end(), [](auto& a, auto& b) { return a.first < b.first; });
        return out;
    }
};

TEST_F(SyncTest, OpeningWithoutANameGoesByMeAndWritesUnderThisInstallationsId) {
    Side side(scheduler, "");
    side.edit(photo(1), exposed(1));
    side.sync.open(folder);
    scheduler.settle();
    ASSERT_TRUE(side.sync.project());
    EXPECT_EQ(side.prefs.text("project.me"), "Me");
    EXPECT_EQ(side.prefs.text("project.last"), folder.string());
    EXPECT_EQ(side.opened, 1);
    EXPECT_EQ(side.endEdits, 1);
    const std::string key = side.key();
    EXPECT_TRUE(isWriterId(key)) << key;
    EXPECT_EQ(side.sync.project()->myKey(), key);
    EXPECT_EQ(side.places.writer(), key) << "made once";
    // Only the photo I edited is mine to publish; the name is written beside, for the others.
    EXPECT_FALSE(fs::exists(folder / "edits" / "Me"));
    EXPECT_FALSE(fs::exists(editOf(folder, key, photo(0).id)));
    EXPECT_EQ(EditSettings::decode(*readFile(editOf(folder, key, photo(1).id))), exposed(1));
    EXPECT_EQ(readFile(folder / "people" / (key + ".json")), "{\n  \"name\": \"Me\"\n}\n");
}

TEST_F(SyncTest, AFolderThatIsNoProjectLeavesTheOpenOne) {
    Side side(scheduler, "Ann");
    side.sync.open(folder);
    scheduler.settle();
    fs::create_directories(shared / "Empty");
    side.sync.open(shared / "Empty");
    scheduler.settle();
    EXPECT_EQ(side.sync.project()->folder(), folder);
    ASSERT_FALSE(side.toasts.empty());
    EXPECT_EQ(side.toasts.back(), "\u201cEmpty\u201d isn't a K-58 project (or it hasn't finished syncing).");
    EXPECT_EQ(scheduler.pendingDelays(), 1u) << "one timer";
}

TEST_F(SyncTest, ASyncThatFindsNothingWritesNothingAndSaysNothing) {
    Side side(scheduler, "Ann");
    side.edit(photo(0), exposed(1));
    side.sync.open(folder);
    scheduler.settle();
    auto before = written();
    side.sync.sync();
    scheduler.advance(ProjectSync::interval, true);
    scheduler.settle();
    EXPECT_EQ(written(), before);
    EXPECT_TRUE(side.toasts.empty());
    EXPECT_GE(side.endEdits, 3) << "opening, asking, the timer";
}

TEST_F(SyncTest, FreshChangesAreToldOnce) {
    Side ann(scheduler, "Ann");
    ann.sheet = true;
    ann.sync.open(folder);
    scheduler.settle();
    test::writeEdit(editOf(folder, "Bob", photo(0).id), exposed(1));
    ann.sync.sync();
    scheduler.settle();
    EXPECT_EQ(ann.sync.changes().size(), 1u);
    EXPECT_TRUE(ann.toasts.empty()) << "the sheet is up and nothing was listed";
    test::writeEdit(editOf(folder, "Cy", photo(1).id), exposed(1));
    test::writeEdit(editOf(folder, "Bob", photo(2).id), exposed(1));
    ann.sync.sync();
    scheduler.settle();
    ASSERT_EQ(ann.toasts.size(), 1u);
    EXPECT_EQ(ann.toasts[0], "Bob and Cy changed 2 photos (Studio \u203a Project)");
    ann.sync.sync();
    scheduler.settle();
    EXPECT_EQ(ann.toasts.size(), 1u) << "the same changes again say nothing";
    EXPECT_EQ(changesToast({ann.sync.changes()[0]}), ann.sync.changes()[0].person + " changed 1 photo (Studio \u203a Project)");
}

TEST_F(SyncTest, TakingAndIgnoringChanges) {
    Side ann(scheduler, "Ann");
    ann.sync.open(folder);
    scheduler.settle();
    test::writeEdit(editOf(folder, "Bob", photo(0).id), exposed(1));
    test::writeEdit(editOf(folder, "Bob", photo(1).id), exposed(2));
    ann.sync.sync();
    scheduler.settle();
    ASSERT_EQ(ann.sync.changes().size(), 2u);
    auto take = ann.sync.changes()[0];
    auto ignore = ann.sync.changes()[1];

    ann.sync.take(take);
    EXPECT_EQ(ann.mine(take.photo), take.settings);
    ann.sync.ignore(ignore);
    EXPECT_EQ(ann.sync.changes().size(), 1u) << "ignoring drops it at once";
    scheduler.settle();
    EXPECT_TRUE(ann.sync.changes().empty()) << "taken and published, ignored and seen";
    EXPECT_EQ(EditSettings::decode(*readFile(editOf(folder, ann.key(), take.photo.id))), take.settings);

    // The ignored photo comes back once Bob changes it again.
    const auto bobs = editOf(folder, "Bob", ignore.photo.id);
    test::writeEdit(bobs, exposed(3));
    test::setModified(bobs, ignore.date + 5);
    ann.sync.sync();
    scheduler.settle();
    ASSERT_EQ(ann.sync.changes().size(), 1u);
    EXPECT_EQ(ann.sync.changes()[0].settings, exposed(3));
}

TEST_F(SyncTest, SeenDatesAreKeptPerFolderPath) {
    EXPECT_EQ(projectSeenKey(folder), projectSeenKey(folder));
    EXPECT_NE(projectSeenKey(folder), projectSeenKey(shared / "copy" / "Spring.k58project"));
    EXPECT_EQ(projectSeenKey(std::nullopt), "project.seen.");
    EXPECT_EQ(projectSeenKey(folder).size(), std::string("project.seen.").size() + 12);

    Side ann(scheduler, "Ann");
    ann.sync.open(folder);
    scheduler.settle();
    ann.prefs.set(ann.sync.seenKey(), DefaultsValue(DefaultsDictionary{{"Bob/x", DefaultsValue("soon")}}));
    EXPECT_TRUE(ann.sync.seenDates().empty()) << "a value that is not a number reads as none";
}

TEST_F(SyncTest, CommentsArePostedOnProjectPhotosAndResolvedByTheirAuthor) {
    Side ann(scheduler, "Ann");
    ann.sync.open(folder);
    scheduler.settle();
    const auto url = Side::urlOf(photo(1));
    ann.sync.addComment("   \t", url);
    ann.sync.addComment("Nice", QUrl::fromLocalFile("/somewhere/else.jpg"));
    ann.sync.addComment(" Too dark ", std::nullopt);
    scheduler.settle();
    EXPECT_TRUE(ann.sync.comments().empty());
    ann.sync.addComment(" Too dark ", url);
    scheduler.settle();
    ASSERT_EQ(ann.sync.comments().size(), 1u);
    EXPECT_EQ(ann.sync.comments()[0].text, " Too dark ");
    EXPECT_EQ(ann.sync.comments()[0].photo, photo(1).id);
    EXPECT_EQ(ann.sync.currentPhoto(url)->id, photo(1).id);

    auto other = ProjectComment::make(photo(1).id, "Bob", "Agreed");
    writeFileAtomically(folder / "comments/Bob.json", encodeComments({other}));
    ann.sync.resolve(other);
    ann.sync.resolve(ann.sync.comments()[0]);
    scheduler.settle();
    ann.sync.sync();
    scheduler.settle();
    auto by = [&](const std::string& author) {
        for (const auto& c : ann.sync.comments())
            if (c.author == author) return c;
        return ProjectComment{};
    };
    ASSERT_EQ(ann.sync.comments().size(), 2u);
    EXPECT_TRUE(by("Ann").resolved);
    EXPECT_FALSE(by("Bob").resolved) << "Bob's comment is his to resolve";
    ann.sync.resolve(by("Ann"));
    scheduler.settle();
    EXPECT_FALSE(by("Ann").resolved) << "resolving again reopens";
}

TEST_F(SyncTest, ClosingPublishesOnceMoreAndStops) {
    Side ann(scheduler, "Ann");
    ann.sync.open(folder);
    scheduler.settle();
    test::writeEdit(editOf(folder, "Bob", photo(0).id), exposed(1));
    ann.sync.sync();
    scheduler.settle();
    ann.edit(photo(2), exposed(-1));
    ann.sync.close();
    EXPECT_FALSE(ann.sync.project());
    EXPECT_TRUE(ann.sync.changes().empty());
    scheduler.settle();
    EXPECT_EQ(EditSettings::decode(*readFile(editOf(folder, ann.key(), photo(2).id))), exposed(-1));
    scheduler.advance(ProjectSync::interval * 3, true);
    EXPECT_EQ(scheduler.pendingDelays(), 0u);
}

TEST_F(SyncTest, TheTimerSyncsEveryEightSeconds) {
    Side ann(scheduler, "Ann");
    ann.sync.open(folder);
    scheduler.settle();
    test::writeEdit(editOf(folder, "Bob", photo(0).id), exposed(1));
    scheduler.advance(ProjectSync::interval - Millis(1), true);
    EXPECT_TRUE(ann.sync.changes().empty());
    scheduler.advance(Millis(1), true);
    EXPECT_EQ(ann.sync.changes().size(), 1u);
}

TEST_F(SyncTest, ADamagedEditOfMineLeavesWhatIPublished) {
    Side ann(scheduler, "Ann");
    ann.edit(photo(0), exposed(1));
    ann.sync.open(folder);
    scheduler.settle();
    // No last good copy in this store: the edit reads as damaged.
    writeFileAtomically(ann.places.editFile(Side::urlOf(photo(0))), "{\"exposure\": ");
    ann.sync.sync();
    scheduler.settle();
    EXPECT_EQ(EditSettings::decode(*readFile(editOf(folder, ann.key(), photo(0).id))), exposed(1));
    // With a last good copy, that is published.
    writeFileAtomically(ann.places.lastGoodFile(Side::urlOf(photo(0))), exposed(2).json(true));
    ann.sync.sync();
    scheduler.settle();
    EXPECT_EQ(EditSettings::decode(*readFile(editOf(folder, ann.key(), photo(0).id))), exposed(2));
}

}  // namespace
}  // namespace k58
