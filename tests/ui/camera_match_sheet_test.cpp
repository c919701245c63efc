// The Match Cameras sheet: its rows and its Match rule, and the columns it keeps.
#include <gtest/gtest.h>

#include <QPushButton>

#include "colour/camera_match.h"
#include "library/photo_item.h"
#include "model_fixture.h"
#include "ui/sheets/camera_match_sheet.h"
#include "ui_fixture.h"
#include "model/core_calls_open_photo_set.h"
#include "model/core_calls_photo_list_set.h"
#include "model/snapshots_calls.h"

using namespace k58;
using namespace k58::test;

// Checks the Match Cameras sheet at three levels: the plain functions behind its row texts and its
// Match rule, the two photo lists and the button that follows them, and the list of stored
// matches. The sheet takes its first photo from the model when it is built, so the model is filled
// beforehand. Stored matches pass through both the store and the model, and the last test removes
// what it saved.
TEST(CameraMatchSheet, RowsAndTheMatchRule) {
    CameraMatch m;
    m.camera = "Body A";
    m.reference = "ColorChecker";
    // The row shows one decimal, rounded and not cut off: 4.24 reads 4.2 and 0.96 reads 1.0.
    m.errorBefore = 4.24;
    m.errorAfter = 0.96;
    EXPECT_EQ(cameraMatchRowTitle(m), "Body A \u2192 ColorChecker");
    EXPECT_EQ(cameraMatchRowDifference(m), "difference 4.2 \u2192 1.0");
    struct Case {
        std::size_t toMatch, reference;
        bool learning, can;
    } cases[] = {{0, 0, false, false}, {1, 1, false, true}, {3, 2, false, false}, {2, 2, true, false}};
    // Matching needs equal, non-zero counts and no learning under way: 0 and 0 fail, 3 against 2
    // fails, and 2 against 2 fails while learning.
    for (const auto& c : cases) EXPECT_EQ(cameraMatchCanStart(c.toMatch, c.reference, c.learning), c.can);
}

TEST(CameraMatchSheet, StartsWithTheOpenPhotoAndKeepsDuplicatesTogether) {
    ensureApplication();
    TestModel t;
    ModelState& m = t.model;
    const QUrl open = QUrl::fromLocalFile(QString::fromStdString((t.dir / "a.jpg").string()));
    core_calls::setPhotos(m, {PhotoItem{open}});
    core_calls::setCurrentIndex(m, 0);
    core_calls::setHasPhoto(m, true);
    CameraMatchSheet sheet(m);
    EXPECT_EQ(sheet.toMatch(), std::vector<QUrl>{open});
    EXPECT_TRUE(sheet.reference().empty());
    // The button is found by its text and stays null if none fits, so the assertion must come
    // before the first use.
    QPushButton* match = nullptr;
    for (auto* b : sheet.findChildren<QPushButton*>())
        if (b->text() == "Match") match = b;
    ASSERT_TRUE(match);
    // One photo to match stands against no reference.
    EXPECT_FALSE(match->isEnabled());
    const QUrl other = QUrl::fromLocalFile("/nowhere/b.jpg");
    sheet.add(false, {other, other});
    EXPECT_EQ(sheet.reference().size(), 2u);
    EXPECT_FALSE(match->isEnabled());  // two against one
    sheet.remove(false, other);         // both entries go
    EXPECT_TRUE(sheet.reference().empty());
    sheet.add(false, {other});
    EXPECT_TRUE(match->isEnabled());
}

// A long list of stored matches is rows of one view, not widgets of their own; Remove takes
// the chosen row's match out of the store.
TEST(CameraMatchSheet, ManyStoredMatchesAreRowsOfOneList) {
    ensureApplication();
    TestModel t;
    ModelState& m = t.model;
    std::vector<CameraMatch> matches(10'000);
    for (std::size_t i = 0; i < matches.size(); ++i) {
        matches[i].camera = "Body " + std::to_string(i);
        matches[i].reference = "Main body";
        matches[i].n = 2;
        matches[i].cube = std::make_shared<const std::vector<float>>(32, 0.5f);
    }
    ASSERT_TRUE(CameraMatchStore::save(matches));
    // The model gets the list read back from the store, so the rows and the saved matches start
    // out the same.
    snapshots_calls::setCameraMatchList(m, CameraMatchStore::all());
    CameraMatchSheet sheet(m);
    EXPECT_EQ(sheet.matchRowCount(), 10'000);
    // The search goes through all descendants, so the 200 leaves room for the sheet's own controls
    // but not for 10,000 rows.
    EXPECT_LT(sheet.findChildren<QWidget*>().size(), 200) << "no widget per stored match";
    sheet.removeMatchAt(0);
    EXPECT_EQ(sheet.matchRowCount(), 9'999);
    // Row 0 was "Body 0", so the model's list must now start with the next match.
    EXPECT_EQ(snapshots_calls::cameraMatchList(m).front().camera, "Body 1");
    // Saves an empty list so that the other 9,999 matches do not stay in the store.
    ASSERT_TRUE(CameraMatchStore::save({}));
}
