// The stress test's sheet: which photos it would test, how results are ordered and counted,
// and the sheet against a model running a test on a folder of generated photos.
#include "colour/lut_builder.h"
#include "model/edit_model.h"
#include "model/looks_model.h"
#include "model_fixture.h"
#include "ui/sheets/sheet_parts.h"
#include "ui/sheets/stress_test_sheet.h"
#include "ui_fixture.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QLabel>
#include <QPushButton>

#include <fstream>

namespace k58::test {
namespace stress_test_sheet_test {
namespace {

// Nothing is created under /photos; these URLs only serve as names.
QUrl file(const std::string& name) { return QUrl::fromLocalFile(QString::fromStdString("/photos/" + name)); }

// Each issue gets the same text, as the ordering and counting checks look at the kinds and how
// many there are.
StressResult result(const std::string& name, std::vector<StressIssue> issues) {
    StressResult r;
    r.url = file(name);
    r.thumb = QImage(4, 3, QImage::Format_RGB32);  // a photo that was read has its picture
    for (auto i : issues) r.issues.emplace_back(i, "x");
    return r;
}

TEST(StressSheetRules, OpenPhotosWithoutCopiesOrMovies) {
    // Only the fragment copy-1 makes a URL a copy to be left out. copy-0 and the unnumbered copy-x
    // stay in the list like ordinary photos.
    QUrl copy1 = file("a.jpg"), copy0 = file("b.jpg"), odd = file("c.jpg");
    copy1.setFragment("copy-1");
    copy0.setFragment("copy-0");
    odd.setFragment("copy-x");
    // The upper-case MOV shows that the movie check ignores the case of the extension.
    const std::vector<PhotoItem> open{{file("a.jpg")}, {copy1}, {copy0}, {odd}, {file("clip.MOV")}, {file("d.dng")}};
    EXPECT_EQ(stressTestURLs(open, nullptr), (std::vector<QUrl>{file("a.jpg"), copy0, odd, file("d.dng")}));
    // A given folder list replaces the open photos instead of adding to them, and movies are
    // dropped from it too.
    std::vector<QUrl> folder{file("clip.mp4"), file("e.jpg")};
    EXPECT_EQ(stressTestURLs(open, &folder), (std::vector<QUrl>{file("e.jpg")}));
    std::vector<QUrl> many;
    // 61 candidates meet a limit of 60. The first 60 are kept in order, so the last one picked is
    // 59.jpg and 60.jpg falls out.
    for (int i = 0; i < 61; ++i) many.push_back(file(std::to_string(i) + ".jpg"));
    const auto picked = stressTestURLs({}, &many);
    ASSERT_EQ(picked.size(), 60u);
    EXPECT_EQ(picked.back(), file("59.jpg"));
}

TEST(StressSheetRules, MostIssuesFirstAndCounts) {
    using I = StressIssue;
    // two-a and two-b tie at two issues each; ties keep the order they came in, which makes the
    // expected list exact.
    const std::vector<StressResult> results{result("two-a", {I::highlights, I::skin}), result("none", {}),
                                            result("three", {I::highlights, I::shadows, I::banding}),
                                            result("two-b", {I::colours, I::banding})};
    std::vector<std::string> order;
    for (const auto& r : stressDisplayOrder(results)) order.push_back(r.url.fileName().toStdString());
    EXPECT_EQ(order, (std::vector<std::string>{"three", "two-a", "two-b", "none"}));
    EXPECT_EQ(stressFineCount(results), 1);
    const auto counts = stressIssueCounts(results);
    // The counts have fixed places by kind: highlights first, skin fourth. Highlights occur in
    // two-a and three, hence 2; skin only in two-a, hence 1.
    EXPECT_EQ(counts[0], (std::pair<StressIssue, int>{I::highlights, 2}));
    EXPECT_EQ(counts[3], (std::pair<StressIssue, int>{I::skin, 1}));
    EXPECT_EQ(stressCountHelp(I::skin, 1), "Skin changes colour: 1 photo");
    EXPECT_EQ(stressCountHelp(I::banding, 2), "May band in smooth skies: 2 photos");
    EXPECT_EQ(stressCountLabel(12, std::filesystem::path("/x/Tests")), "12 photos from \u201CTests\u201D");
    EXPECT_EQ(stressCountLabel(0, std::nullopt), "0 photos from this folder");
}

TEST(StressSheetRules, PhotosThatDidNotReadComeLastAndAreNotFine) {
    StressResult unread = result("broken", {});
    // A null picture is what marks a photo as unread. Its issue list is empty as well, so counting
    // empty lists alone would give two fine photos here instead of one.
    unread.thumb = QImage();
    const std::vector<StressResult> results{unread, result("none", {}), result("one", {StressIssue::skin})};
    std::vector<std::string> order;
    for (const auto& r : stressDisplayOrder(results)) order.push_back(r.url.fileName().toStdString());
    // The unread photo is first in the input and has as many issues as "none", yet it sorts behind
    // it.
    EXPECT_EQ(order, (std::vector<std::string>{"one", "none", "broken"}));
    EXPECT_EQ(stressFineCount(results), 1);
    EXPECT_EQ(stressUnreadableCount(results), 1);
    EXPECT_EQ(stressUnreadableLabel(1), "1 photo couldn\u2019t be read");
    EXPECT_EQ(stressUnreadableLabel(3), "3 photos couldn\u2019t be read");
}

class StressSheetTest : public ::testing::Test {
protected:
    // Widgets need the application, so it is made before a test body builds a sheet. The member t
    // is constructed before this body runs.
    StressSheetTest() { ensureApplication(); }
    TestModel t;
};

TEST_F(StressSheetTest, AFolderOfOnlyVideosCannotRun) {
    const auto folder = t.dir / "clips";
    std::filesystem::create_directories(folder);
    // One letter is no movie: the extension alone keeps this file out of the count.
    std::ofstream(folder / "a.mov") << "x";
    StressTestSheet sheet(t.model);
    EXPECT_EQ(sheet.title()->text(), "Stress test: This edit");
    sheet.setFolder(folder);
    EXPECT_EQ(sheet.countLabel()->text(), "0 photos from \u201Cclips\u201D");
    EXPECT_FALSE(sheet.runButton()->isEnabled());
    EXPECT_EQ(sheet.runButton()->text(), "Run");
}

TEST_F(StressSheetTest, ARunFillsTheGridMostIssuesFirst) {
    const auto folder = t.dir / "tests";
    std::filesystem::create_directories(folder);
    // By name the dark photo would come first, so the order expected at the end is not simply the
    // folder's.
    QImage bright(60, 40, QImage::Format_RGB32), dark(60, 40, QImage::Format_RGB32);
    bright.fill(qRgb(225, 230, 240));
    dark.fill(qRgb(30, 30, 35));
    dark.save(QString::fromStdString((folder / "a dark.png").string()));
    bright.save(QString::fromStdString((folder / "b bright.png").string()));
    Look blown;
    blown.id = "blown";
    blown.name = "Blown";
    // The look multiplies each channel by 1.6 and holds it at 1, so inputs above 0.625 all come
    // out as full white. The bright fill starts at 225/255, about 0.88, and would reach 1.41; the
    // dark one goes from about 0.12 to 0.19 and keeps its detail.
    blown.cube = ColourCube(9, LUTBuilder::bake(9, [](const Vec3& c) {
        return Vec3{std::min(1.0, 1.6 * c[0]), std::min(1.0, 1.6 * c[1]), std::min(1.0, 1.6 * c[2])};
    }, 1));
    core_calls::looksModel(t.model).setLooks({blown});
    // The edit refers to the look by its id, and the sheet's title then shows the look's name.
    core_calls::editModel(t.model).apply([](EditSettings& s) { s.lookID = "blown"; });
    StressTestSheet sheet(t.model);
    EXPECT_EQ(sheet.title()->text(), "Stress test: Blown");
    sheet.setFolder(folder);
    EXPECT_EQ(sheet.countLabel()->text(), "2 photos from \u201Ctests\u201D");
    ASSERT_TRUE(sheet.runButton()->isEnabled());
    sheet.runButton()->click();
    EXPECT_FALSE(sheet.runButton()->isEnabled()) << "no second run while one is under way";
    // The click only starts the run. Results and the new button text are there once the scheduler
    // has worked through its queue.
    t.scheduler.settle();
    EXPECT_EQ(sheet.runButton()->text(), "Run Again");
    // Must hold before front() is used below.
    ASSERT_EQ(core_calls::looksModel(t.model).stressResults().size(), 2u);
    EXPECT_EQ(sheet.tileNames(), (std::vector<QString>{"b bright.png", "a dark.png"}));
    // A photo of a folder that is not open: the double-click does nothing.
    sheet.openResult(core_calls::looksModel(t.model).stressResults().front().url);
    // Still 0, so the double-click has not accepted the sheet.
    EXPECT_EQ(sheet.result(), 0);
}

}  // namespace
}  // namespace stress_test_sheet_test
}  // namespace k58::test
