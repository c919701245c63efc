#include <gtest/gtest.h>

#include <QUrl>

#include "library/offline_store.h"
#include "platform/files.h"
#include "projects/project_creation.h"
#include "projects/project_sync.h"
#include "projects/project_views.h"
#include "projects/shot_views.h"
#include "support/temp_dir.h"
#include "project_fixture.h"

namespace fs = std::filesystem;

namespace k58 {
namespace views_and_creation_test {
namespace {

QUrl url(const std::string& path) { return QUrl::fromLocalFile(QString::fromStdString(path)); }

TEST(ProjectCreation, SharedPhotosFollowTheSelectionAndLeaveOutClipsAndCopies) {
    std::vector<QUrl> photos{url("/s/1.jpg"), url("/s/2.jpg"), url("/s/3.mov"), url("/s/4.jpg"), url("/s/5.jpg")};
    QUrl copy = url("/s/1.jpg");
    copy.setFragment("copy-1");
    QUrl notACopy = url("/s/6.jpg");
    notACopy.setFragment("copy-0");
    photos.push_back(copy);
    photos.push_back(notACopy);
    EXPECT_EQ(projectPhotos(photos, {photos[1]}).size(), 5u) << "one selected shares all but the clip and the copy";
    EXPECT_EQ(projectPhotos(photos, {photos[4], photos[1], url("/elsewhere.jpg")}), (std::vector<QUrl>{photos[1], photos[4]}));
    EXPECT_TRUE(projectPhotos({photos[2]}, {}).empty());
    EXPECT_EQ(projectFolderName("Shoot A/B: day 1"), "Shoot A-B- day 1.k58project");
    EXPECT_EQ(projectFolderName(" Shoot "), " Shoot .k58project");
    EXPECT_EQ(sharedMessage("Shoot", 1, "Shoot.k58project"),
              "Shared \u201cShoot\u201d: 1 photos. Share the folder \u201cShoot.k58project\u201d with your collaborators.");
}

TEST(ProjectCreation, TheFolderHoldsTheFileTheWorkingCopiesAndMyEdits) {
    test::TempDir originals, shared;
    const ProjectPlaces places = ProjectPlaces::standard();
    std::vector<QUrl> photos;
    for (const char* name : {"A.jpg", "B.jpg", "C.jpg"}) {
        writeFileAtomically(originals / name, name);
        photos.push_back(url((originals / name).string()));
        const std::string id = OfflineStore::id(photos.back());
        for (const char* ext : {"heic", "jpg", "json"}) writeFileAtomically(places.offlineCopies() / (id + "." + ext), ext);
    }
    test::writeEdit(places.editFile(photos[0]), test::exposed(1));
    auto file = newProjectFile("Shoot A/B: day 1", "Ann", photos);
    const fs::path folder = shared / projectFolderName(file.name);
    // An earlier project there keeps its other photos.
    ProjectFile earlier{"Old", 1, "Bob", {{test::photoIdOf(50), "Z.jpg", "/bob/Z.jpg"}}};
    test::writeProject(folder, earlier);
    std::vector<std::pair<std::size_t, std::size_t>> steps;
    writeNewProject(folder, file, "Ann", nullptr, places, [&](std::size_t i, std::size_t n) { steps.emplace_back(i, n); });

    EXPECT_EQ(steps, (std::vector<std::pair<std::size_t, std::size_t>>{{1, 3}, {2, 3}, {3, 3}}));
    auto written = decodeProjectFile(*readFile(folder / "project.json"));
    ASSERT_TRUE(written);
    EXPECT_EQ(written->name, "Shoot A/B: day 1");
    ASSERT_EQ(written->photos.size(), 4u);
    EXPECT_EQ(written->photos[0].name, "A.jpg");
    EXPECT_EQ(written->photos[3], earlier.photos[0]);
    int proxies = 0;
    for (auto& e : fs::directory_iterator(folder / "proxies")) proxies += e.is_regular_file();
    EXPECT_EQ(proxies, 9);
    EXPECT_EQ(EditSettings::decode(*readFile(test::editOf(folder, places.writer(), file.photos[0].id))), test::exposed(1));
    EXPECT_EQ(EditSettings::decode(*readFile(test::editOf(folder, places.writer(), file.photos[1].id))), EditSettings())
        << "a photo never edited is published with the default edit";
}

TEST(ProjectViews, SheetTexts) {
    EXPECT_FALSE(canShareProject("  \t", "Ann", fs::path("/p")));
    EXPECT_FALSE(canShareProject("Shoot", " ", fs::path("/p")));
    EXPECT_FALSE(canShareProject("Shoot", "Ann", std::nullopt));
    EXPECT_TRUE(canShareProject(" Shoot ", "Ann", fs::path("/p")));
    EXPECT_EQ(trimmedName(" Ann\t"), "Ann");
    EXPECT_EQ(defaultProjectName(std::nullopt), "Shoot");
    EXPECT_EQ(defaultProjectName("Studio day"), "Studio day");
    EXPECT_EQ(sharedCountText(5, 1), "5 photos");
    EXPECT_EQ(sharedCountText(5, 3), "3 photos");
    EXPECT_EQ(placeText(std::nullopt), "Choose a shared folder");
    EXPECT_EQ(projectPeopleText(12, "Me", {"Ann", "Bob"}), "12 photos \u00b7 Me, Ann, Bob");
    EXPECT_EQ(projectPeopleText(12, "Me", {}), "12 photos \u00b7 Me");
    EXPECT_EQ(commentsTitle(std::nullopt), "Comments (choose a photo of the project)");
    EXPECT_EQ(commentsTitle(ProjectPhoto{"x", "A.jpg", "/A.jpg"}), "Comments on A.jpg");
    EXPECT_TRUE(canPostComment(" ", true));
    EXPECT_FALSE(canPostComment("", true));
    EXPECT_FALSE(canPostComment("Nice", false));
    auto mine = ProjectComment::make("x", "Me", "t");
    EXPECT_EQ(commentButton(mine, true), "Done");
    mine.resolved = true;
    EXPECT_EQ(commentButton(mine, true), "Reopen");
    EXPECT_EQ(commentButton(mine, false), std::nullopt);
    ProjectChange change{"Ann", {"x", "A.jpg", "/private/tmp/shoot/A.jpg"}, {}, 0};
    EXPECT_EQ(changePhotoIndex({"/tmp/shoot/B.jpg", "/tmp/shoot/A.jpg"}, change), 1u);
    EXPECT_EQ(changePhotoIndex({"/tmp/shoot/B.jpg"}, change), std::nullopt);
    EXPECT_EQ(projectCommandTitle(std::nullopt), "Project\u2026");
    EXPECT_EQ(projectCommandTitle("Spring"), "Project: Spring\u2026");
    EXPECT_EQ(sharingText(0.5), "Sharing 50%");
    EXPECT_EQ(sharingText(0.999), "Sharing 99%");
    EXPECT_EQ(sharingText(std::nan("")), "Sharing 0%");
}

Shot shotOf(std::string sku, std::string title = "", std::string colourway = "", std::string angle = "") {
    Shot s;
    s.sku = std::move(sku);
    s.title = std::move(title);
    s.colourway = std::move(colourway);
    s.angle = std::move(angle);
    return s;
}

TEST(ShotViews, TheDisplayAndTheSheet) {
    ShotList list{"Week", {shotOf("A", "Coat", "Navy", "front"), shotOf("A", "", "", "back"), shotOf("B", "", "Red")}};
    EXPECT_FALSE(showsShotDisplay(std::nullopt, false));
    EXPECT_FALSE(showsShotDisplay(ShotList{"x", {}}, false));
    EXPECT_FALSE(showsShotDisplay(list, true));
    EXPECT_TRUE(showsShotDisplay(list, false));
    EXPECT_EQ(shotDisplayTitle(list), "All shots done");
    list.current = Uuid::random();
    EXPECT_EQ(shotDisplayTitle(list), "All shots done") << "a shot no longer in the list";
    list.current = list.shots[0].id;
    EXPECT_EQ(shotDisplayTitle(list), "Now: A \u00b7 Navy \u00b7 front");
    EXPECT_EQ(shotDisplayProgress(list), "0 of 3 shots");
    list.shots[0].files = {"/s/1.jpg"};
    list.shots[1].files = {"/s/2.jpg"};
    list.shots[1].reshoot = true;
    EXPECT_EQ(shotDisplayProgress(list), "1 of 3 shots");
    EXPECT_EQ(shotSheetProgress(list), "1 of 3 done \u00b7 1 to reshoot");
    EXPECT_EQ(shotSheetTitle(std::nullopt), "Shot list");
    EXPECT_EQ(shotSheetTitle(list), "Shot list: Week");
    EXPECT_EQ(movesOnText(0), "Move on: when I say");
    EXPECT_EQ(movesOnText(1), "Move on after 1 frame");
    EXPECT_EQ(movesOnText(3), "Move on after 3 frames");
    EXPECT_EQ(framesPerShotWithin(-1), 0);
    EXPECT_EQ(framesPerShotWithin(21), 20);
    EXPECT_EQ(openMenuItems({}, false), std::vector<std::string>{});
    EXPECT_EQ(openMenuItems({"Week"}, true), (std::vector<std::string>{"Week", "", "Turn Off Shot List"}));

    auto rows = skuRows(list, ShotFilter::all);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].subtitle, "Coat \u00b7 Navy");
    EXPECT_EQ(rows[0].shots.size(), 2u);
    rows = skuRows(list, ShotFilter::reshoot);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].subtitle, "") << "from the first shot that passes";
    EXPECT_EQ(skuRows(list, ShotFilter::missing).size(), 2u) << "a reshoot with frames is missing";
    EXPECT_EQ(skuRows(ShotList{"x", {shotOf("A")}}, ShotFilter::done).size(), 0u);
}

TEST(ShotViews, Chips) {
    Shot shot = shotOf("A", "", "Navy");
    EXPECT_EQ(chipName(shot), "Navy");
    EXPECT_EQ(chipName(shotOf("A")), "Shot");
    EXPECT_EQ(chipState(shot, std::nullopt), ChipState::noFrames);
    EXPECT_EQ(chipMenu(shot), std::vector<std::string>{"Needs a Reshoot"});
    EXPECT_EQ(chipCount(shot), std::nullopt);
    shot.files = {"/s/A.CR3", "/s/A.JPG", "/s/B.CR3"};
    shot.reshoot = true;
    EXPECT_EQ(chipCount(shot), 2);
    EXPECT_EQ(chipState(shot, std::nullopt), ChipState::reshoot);
    EXPECT_EQ(chipState(shot, shot.id), ChipState::current);
    EXPECT_STREQ(chipSymbol(ChipState::current), "camera.fill");
    EXPECT_DOUBLE_EQ(chipOpacity(ChipState::current), 0.35);
    EXPECT_DOUBLE_EQ(chipOpacity(ChipState::done), 0.16);
    EXPECT_EQ(chipMenu(shot), (std::vector<std::string>{"Doesn't Need a Reshoot", "Show Last Frame"}));
    EXPECT_EQ(chipColumns(237), 1);
    EXPECT_EQ(chipColumns(238), 2);
    EXPECT_EQ(chipColumns(0), 1);
}

}  // namespace
}  // namespace views_and_creation_test
}  // namespace k58
