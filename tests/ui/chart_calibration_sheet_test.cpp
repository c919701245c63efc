// The chart calibration sheet: its status lines and photo geometry as plain functions, and
// the sheet finding, clicking and saving against a window model.
#include <gtest/gtest.h>
#include "model/edit_model.h"
#include "model/match_model.h"
#include "model/core_calls_edit_settings.h"
#include "model/core_calls_open_photo_set.h"
#include "model/core_calls_photo_list_set.h"
#include "model/core_calls_selection_set.h"

#include <QPushButton>

#include "colour/camera_match.h"
#include "model_fixture.h"
#include "platform/codec.h"
#include "tools/chart_fixture.h"
#include "ui/sheets/chart_calibration_sheet.h"
#include "ui/sheets/chart_photo_area.h"
#include "ui_fixture.h"

using namespace k58;
using namespace k58::test;

namespace {

// Writes a rendered chart shot into the temporary folder as a JPEG, then sets by hand what opening
// a photo would leave in the model: a list of one, index 0, the selection and the has-photo flag.
// The photo is a real file, so dir has to live as long as anything may still read it.
void openChartPhoto(ModelState& m, TempDir& dir, double degrees) {
    const auto path = dir / "chart.jpg";
    WriteOptions o;
    o.quality = 0.95;
    writeImage(*ChartFixture::shot(degrees), path, o);
    const QUrl url = QUrl::fromLocalFile(QString::fromStdString(path.string()));
    core_calls::setPhotos(m, {PhotoItem{url}});
    core_calls::setCurrentIndex(m, 0);
    core_calls::setSelection(m, {url});
    core_calls::setHasPhoto(m, true);
}

// Matches by prefix because the rest of a label can vary, as the camera name does after "Use for".
// The first match wins, and the result is null when there is none.
QPushButton* button(QWidget& w, const QString& prefix) {
    for (auto* b : w.findChildren<QPushButton*>())
        if (b->text().startsWith(prefix)) return b;
    return nullptr;
}

}  // namespace

// The two differences are printed to one decimal, so 4.04 reads 4.0 and 0.96 reads 1.0. A reading
// without the found flag counts as one made from the user's corners. With no reading, the text
// counts down from four clicks: one click leaves "3 more corner patches", three leave "1 more
// corner patch" in the singular, and none gives the could-not-find message.
TEST(ChartCalibrationSheet, TheStatusLineFollowsTheSearchAndTheClicks) {
    ColorChecker::Calibration cal;
    cal.before = 4.04;
    cal.after = 0.96;
    ColorChecker::Reading found;
    found.found = true;
    ColorChecker::Reading clicked;
    using K = ChartStatus::Kind;
    struct Case {
        bool searching;
        std::optional<ColorChecker::Reading> reading;
        bool calibrated;
        std::size_t clicks;
        ChartStatus want;
    } cases[] = {
        {true, {}, false, 0, {K::searching, "Looking for the chart\u2026"}},
        {false, found, true, 0, {K::result, "Found the chart: colour difference to the chart 4.0 \u2192 1.0 (\u2248 \u0394E)"}},
        {false, clicked, true, 4, {K::result, "Read from your corners: colour difference to the chart 4.0 \u2192 1.0 (\u2248 \u0394E)"}},
        {false, {}, false, 1, {K::asking, "Click 3 more corner patches."}},
        {false, {}, false, 3, {K::asking, "Click 1 more corner patch."}},
        {false, {}, false, 0, {K::asking, "Couldn't find the chart. Click the centres of its four corner patches."}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(chartStatus(c.searching, c.reading, c.calibrated ? std::optional(cal) : std::nullopt, c.clicks), c.want)
            << c.want.text;
}

TEST(ChartCalibrationSheet, ThePhotoSitsAtTheLeftAndTapsOutsideItCountForNothing) {
    // Height is the limit here: 300 × 1.5 gives 450 of the 576 points, and the spare width stays
    // on the right.
    const QRectF wide = chartFitRect({576, 300}, 1.5);
    EXPECT_EQ(wide, QRectF(0, 0, 450, 300));
    // Width is the limit here: 576 / 4 gives a height of 144, centred vertically at (300 - 144) /
    // 2 = 78.
    const QRectF panorama = chartFitRect({576, 300}, 4.0);
    EXPECT_EQ(panorama, QRectF(0, 78, 576, 144));
    // Without an aspect ratio the whole area is used.
    EXPECT_EQ(chartFitRect({576, 300}, std::nullopt), QRectF(0, 0, 576, 300));
    EXPECT_FALSE(chartTapPoint({500, 100}, wide));
    // Tap points are fractions of the photo with y counted from the bottom: 45 / 450 = 0.1 and 1 -
    // 60 / 300 = 0.8. chartMarkerPoint has to undo exactly this flip.
    const auto p = chartTapPoint({45, 60}, wide);
    ASSERT_TRUE(p);
    EXPECT_NEAR(p->x, 0.1, 1e-12);
    EXPECT_NEAR(p->y, 0.8, 1e-12);
    const QPointF back = chartMarkerPoint(*p, wide);
    EXPECT_NEAR(back.x(), 45, 1e-9);
    EXPECT_NEAR(back.y(), 60, 1e-9);
}

TEST(ChartCalibrationSheet, FindsTheChartAndSavesTheCamerasMatchAsOneUndoStep) {
    ensureApplication();
    TestModel t;
    ModelState& m = t.model;
    openChartPhoto(m, t.dir, 12);
    ChartCalibrationSheet sheet(m);
    // The search starts with the sheet itself, and its result arrives only once the scheduler is
    // settled, so the button has to stay disabled until then.
    EXPECT_TRUE(sheet.searching());
    EXPECT_FALSE(button(sheet, "Use for")->isEnabled());
    t.scheduler.settle();
    EXPECT_FALSE(sheet.searching());
    ASSERT_TRUE(sheet.reading());
    EXPECT_TRUE(sheet.reading()->found);
    ASSERT_TRUE(sheet.calibration());
    // The calibration has to remove more than 60% of the colour difference, not merely lower it.
    EXPECT_LT(sheet.calibration()->after, 0.4 * sheet.calibration()->before);
    // Taps are not taken over a found chart.
    sheet.tap({0.5, 0.5});
    EXPECT_TRUE(sheet.clicks().empty());
    QPushButton* use = button(sheet, "Use for");
    ASSERT_TRUE(use);
    EXPECT_EQ(use->text(), "Use for Unknown camera");
    EXPECT_TRUE(use->isEnabled());
    // The store is the run's support folder's: what this test learns must not reach later tests.
    struct Forget {
        // A destructor does this so that the entry also goes when a failing ASSERT leaves the test
        // early.
        ~Forget() { CameraMatchStore::remove("Unknown camera"); }
    } forget;
    use->click();
    const auto matches = CameraMatchStore::all();
    ASSERT_FALSE(matches.empty());
    EXPECT_EQ(matches.back().camera, "Unknown camera");
    EXPECT_EQ(matches.back().reference, "ColorChecker");
    EXPECT_EQ(core_calls::settings(m).cameraMatch, std::optional<std::string>("Unknown camera"));
    // A single undo has to take the camera match off the photo's settings again.
    core_calls::editModel(m).undo();
    EXPECT_EQ(core_calls::settings(m).cameraMatch, std::nullopt);
}

TEST(ChartCalibrationSheet, FourClickedCornersAreReadAndALateReadingIsDropped) {
    ensureApplication();
    TestModel t;
    ModelState& m = t.model;
    openChartPhoto(m, t.dir, 0);
    ChartCalibrationSheet sheet(m);
    t.scheduler.settle();
    ASSERT_TRUE(sheet.reading());
    // Copied, because clickCornersInstead clears the sheet's reading while its patch centres are
    // still needed for the taps.
    const auto found = *sheet.reading();
    sheet.clickCornersInstead();
    EXPECT_FALSE(sheet.reading());
    // In a chart of 24 patches, six to a row, the corners are 0, 5, 18 and 23. They are tapped out
    // of order on purpose, so the reading has to work out which corner is which; the low
    // orderError below shows that it did. Three taps start nothing, the fourth starts the reading.
    for (int k : {23, 0, 18}) sheet.tap(found.centers[std::size_t(k)]);
    EXPECT_EQ(sheet.clicks().size(), 3u);
    EXPECT_FALSE(sheet.searching());
    sheet.tap(found.centers[5]);
    EXPECT_TRUE(sheet.searching());
    t.scheduler.settle();
    ASSERT_TRUE(sheet.reading());
    EXPECT_FALSE(sheet.reading()->found);
    EXPECT_LT(ColorChecker::orderError(sheet.reading()->colours), 0.05);

    // A reading that comes back after another photo was opened is not used.
    std::optional<ColorChecker::Reading> late = ColorChecker::Reading{};
    // late starts out holding a reading, so the last check passes only if the callback really runs
    // and delivers nothing. The photo is closed before the scheduler settles, while this reading
    // is still pending.
    core_calls::matchModel(m).readChart(std::nullopt, [&late](std::optional<ColorChecker::Reading> r) { late = std::move(r); });
    core_calls::setCurrentIndex(m, -1);
    core_calls::setPhotos(m, {});
    t.scheduler.settle();
    EXPECT_FALSE(late);
}
