// The LUT inspector and its arrow field: the field's maths as tables, and the sheet against a
// model (what it loads, measures, smooths and saves).
#include "colour/lut_builder.h"
#include "looks/cube_file.h"
#include "looks/look_library.h"
#include "looks/lut_stats.h"
#include "edit/edit_settings.h"
#include "model_fixture.h"
#include "packs/video_lut.h"
#include "ui/sheets/lut_arrow_field.h"
#include "ui/sheets/lut_inspector.h"
#include "ui_fixture.h"
#include "model/core_services.h"
#include "model/looks_model.h"
#include "model/core_calls_messages.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QPushButton>

#include <fstream>

namespace k58::test {
namespace {

// Bakes a colour function into a cube with n points along each edge. The vector does not carry its
// size, so callers have to pass the same n along with it.
std::vector<float> bakeOf(int n, const std::function<Vec3(const Vec3&)>& f) { return LUTBuilder::bake(n, f, 1); }

// The straight distance an arrow spans; zero means the cube leaves that colour where it was.
double length(const LUTArrow& a) {
    return std::hypot(a.to[0] - a.from[0], a.to[1] - a.from[1], a.to[2] - a.from[2]);
}

TEST(LUTArrowFieldMaths, AnIdentityCubeGivesDotsAtTheirOwnColours) {
    const auto id = identityCube(17);
    const auto arrows = lutArrows({&id, 17}, std::nullopt);
    // The field samples 9 points along each edge whatever the cube's size: 9 × 9 × 9 = 729, not 17
    // × 17 × 17 = 4913. Neighbours are 1/8 = 0.125 apart, and the index grows by 1 for red, 9 for
    // green and 81 for blue.
    ASSERT_EQ(arrows.size(), 729u);
    for (const auto& a : arrows) ASSERT_LT(length(a), 1e-6);
    // Blue outermost, red innermost.
    EXPECT_NEAR(arrows[1].colour[0], 0.125, 1e-6);
    EXPECT_NEAR(arrows[9].colour[1], 0.125, 1e-6);
    EXPECT_NEAR(arrows[81].colour[2], 0.125, 1e-6);
    // A cube without values gives an empty field, not arrows of zero length.
    EXPECT_TRUE(lutArrows({nullptr, 0}, std::nullopt).empty());
}

TEST(LUTArrowFieldMaths, SizeTwoCubesSampleTheTopAndOutputsAreClamped) {
    // Red runs from −0.2 to 1.3 over the two points, so both ends leave the displayable range and
    // the cube itself has to hold the unclamped values.
    const auto over = bakeOf(2, [](const Vec3& c) { return Vec3{c[0] * 1.5 - 0.2, c[1], c[2]}; });
    const auto arrows = lutArrows({&over, 2}, std::nullopt);
    EXPECT_NEAR(arrows.back().colour[0], 1.0, 1e-9);   // 1.3 clamped
    EXPECT_NEAR(arrows.front().colour[0], 0.0, 1e-9);  // −0.2 clamped
    // Arrow 4 has red at 4/8 = 0.5, halfway between −0.2 and 1.3, which is 0.55. Clamping the
    // cube's points before interpolating would give 0.5, so the clamp has to come last.
    EXPECT_NEAR(arrows[4].colour[0], 0.55, 1e-6);      // t = 0.5 on a two-point cube
}

TEST(LUTArrowFieldMaths, ComparingWithItselfGivesZeroLengths) {
    const auto warm = bakeOf(9, [](const Vec3& c) { return Vec3{c[0] * 0.9 + 0.1, c[1], c[2] * 0.8}; });
    // A second cube replaces the plain grid as the place where the arrows start, so equal cubes
    // start and end at the same colours.
    for (const auto& a : lutArrows({&warm, 9}, ArrowCube{&warm, 9})) ASSERT_LT(length(a), 1e-9);
    double moved = 0;
    // The same cube against the plain grid does move colours, which shows that the zeros above
    // come from the comparison and not from a field that ignores its cube.
    for (const auto& a : lutArrows({&warm, 9}, std::nullopt)) moved += length(a);
    EXPECT_GT(moved, 1);
}

TEST(LUTArrowFieldMaths, TheProjectionOfTheColourVolume) {
    const VolumeProjection front({0, 0, 1, VolumeMode::side, 58}, Size{400, 300});
    // Side view, yaw 0: white straight above the centre at 2.1 × 0.5 × f; f = 300 × 0.34.
    const QPointF white = arrowPoint(front, Vec3{1, 0, 0});
    // With f = 102, white is 107.1 above the middle of the 300 high view, at y = 42.9. It has no
    // chroma, so it stays on the vertical centre line.
    EXPECT_NEAR(white.x(), 200, 1e-9);
    EXPECT_NEAR(white.y(), 150 - 102 * 1.05, 1e-9);
    // Chroma 0.32 along a lands at radius 1 to the right.
    const QPointF red = arrowPoint(front, Vec3{0.5, 0.32, 0});
    // A lightness of 0.5 sits on the horizontal centre line, so the point moves sideways only: one
    // radius of 102 to the right, at x = 302.
    EXPECT_NEAR(red.x(), 200 + 102, 1e-9);
    EXPECT_NEAR(red.y(), 150, 1e-9);
    // Orbit views are in perspective: a point further away is drawn nearer the centre.
    const VolumeProjection orbit({0, 0, 1, VolumeMode::orbit, 58}, Size{400, 300});
    // This point lies to the right and also in depth, so only a view with perspective can draw it
    // closer to the centre. The two checks below hold it between the centre and its place in the
    // flat side view.
    const Vec3 far{0.5, 0.32, 0.32};
    EXPECT_LT(arrowPoint(orbit, far).x(), arrowPoint(front, far).x());
    EXPECT_GT(arrowPoint(orbit, far).x(), 200);
}

TEST(LUTArrowFieldMaths, DragsAreClampedAndTheViewsSetTheCamera) {
    const VolumeCamera start = arrowFieldStartCamera();
    EXPECT_EQ(start, (VolumeCamera{-0.65, 0.45, 1, VolumeMode::orbit, 58}));
    // The upper limit is a thousandth short of a quarter turn, so the camera stops just before
    // looking straight down. The lower limit of −1.45 is a different number, so the range is not
    // symmetric.
    EXPECT_DOUBLE_EQ(draggedCamera(start, 0, 10000).pitch, 1.5697963267948967);
    EXPECT_DOUBLE_EQ(draggedCamera(start, 0, -10000).pitch, -1.45);
    // Dragging 100 points sideways turns the view by 1.1, which is 0.011 a point. This direction
    // is checked well within one turn.
    EXPECT_NEAR(draggedCamera(start, 100, 0).yaw, -0.65 + 1.1, 1e-12);
    const VolumeCamera above = presetCamera("Above", start);
    EXPECT_EQ(above, (VolumeCamera{0, 1.5697963267948967, 1.15, VolumeMode::top, 58}));
    // Both views start from the camera made above, whose third value is 1.15. The 3-D view ends
    // with 1.15 and the side view with 1, while the angles are set afresh in both.
    EXPECT_EQ(presetCamera("3-D", above), (VolumeCamera{-0.65, 0.45, 1.15, VolumeMode::orbit, 58}));
    EXPECT_EQ(presetCamera("Side", above), (VolumeCamera{-0.65, 0.02, 1, VolumeMode::side, 58}));
}

TEST(LUTInspectorFormat, RowsAndTruncatedAmounts) {
    LUTStats s;
    s.meanShift = 3.14;
    s.roughness = 2.45;
    s.clipped = 0.0421;
    s.breaks = 7;
    EXPECT_EQ(formatMeasure(s, LUTMeasure::meanShift), "3.1");
    // The double nearest to 2.45 lies a hair above it, which is why one decimal gives 2.5 and not
    // 2.4.
    EXPECT_EQ(formatMeasure(s, LUTMeasure::roughness), "2.5\u00d7");  // printf rounds the half up here
    // The clipped share is stored as a fraction and shown as a percentage: 0.0421 becomes 4.2%.
    EXPECT_EQ(formatMeasure(s, LUTMeasure::clipped), "4.2%");
    EXPECT_EQ(formatMeasure(s, LUTMeasure::breaks), "7");
    // The amount is cut, not rounded: 49.9 reads 49, where rounding would give 50.
    EXPECT_EQ(wholeAmount(49.9), 49);
    EXPECT_EQ(lutStatRows().size(), 6u);
}

// Loads the model with one look that has a fault to find and one that changes nothing. Saving
// writes into the folder of the user's looks, so the fixture clears that folder after every test.
class LUTInspectorTest : public ::testing::Test {
protected:
    LUTInspectorTest() {
        ensureApplication();
        Look jumpy;
        jumpy.id = "jumpy";
        jumpy.name = "Jumpy";
        // Red has 17 points, 1/16 apart, and the tenth, at 0.5625, is the one point inside the
        // range. It is lifted to 0.8125 while the next stays at 0.625, so the ramp jumps up and
        // falls back. That is the break the measures must find and smoothing must reduce.
        jumpy.cube = ColourCube(
            17, bakeOf(17, [](const Vec3& c) { return Vec3{c[0] > 0.5 && c[0] < 0.6 ? c[0] + 0.25 : c[0], c[1], c[2]}; }));
        Look plain;
        plain.id = "plain";
        plain.name = "Plain";
        plain.cube = ColourCube(9, identityCube(9));
        // The order is relied on below: a test takes looks()[0] as the jumpy one.
        core_calls::looksModel(t.model).setLooks({jumpy, plain});
    }
    ~LUTInspectorTest() override {
        std::error_code ec;
        // The form with an error code reports a failure instead of throwing, which matters in a
        // destructor. A folder that was not created is no error.
        std::filesystem::remove_all(LookLibrary::myLooksDirectory(), ec);
    }
    // Leaving out both the id and the file is possible too; each test sets just the source it
    // needs.
    LUTInspectRequest request(std::optional<std::string> id, std::optional<std::filesystem::path> file = {}) {
        LUTInspectRequest r;
        r.lookID = std::move(id);
        r.file = std::move(file);
        return r;
    }
    TestModel t;
};

TEST_F(LUTInspectorTest, ALookOpensWithItsMeasuresAndSmoothingAddsGreenValues) {
    LUTInspector sheet(t.model, request("jumpy"));
    // The measuring waits on the scheduler, so its figures can be compared after it has been run
    // to rest.
    t.scheduler.settle();
    ASSERT_TRUE(sheet.loaded());
    EXPECT_EQ(sheet.lookPicker()->currentText(), "Jumpy");
    // The expected figures come from analysing the same cube directly, so the test keeps holding
    // when the formulas change.
    EXPECT_EQ(sheet.stats(), LUTStats::analyse(*core_calls::looksModel(t.model).looks()[0].cube.values, 17));
    EXPECT_FALSE(sheet.repairedStats());
    EXPECT_FALSE(sheet.saveButton()->isEnabled());
    EXPECT_EQ(sheet.field()->arrows().size(), 729u);
    // The second column is for the smoothed copy and stays hidden until there is one to compare
    // with.
    EXPECT_TRUE(sheet.valueLabel(LUTMeasure::breaks, true)->isHidden());
    sheet.setSmoothing(80);
    t.scheduler.settle();
    ASSERT_TRUE(sheet.repairedStats());
    EXPECT_LT(sheet.repairedStats()->roughness, sheet.stats().roughness);
    EXPECT_FALSE(sheet.valueLabel(LUTMeasure::breaks, true)->isHidden());
    EXPECT_TRUE(sheet.saveButton()->isEnabled());
}

TEST_F(LUTInspectorTest, SavingTheSmoothedCopyAddsALookAndCloses) {
    LUTInspector sheet(t.model, request("jumpy"));
    sheet.setSmoothing(40);
    // Saving comes right after the slider is set, without running the scheduler, so it must not
    // depend on the late measures.
    sheet.saveRepaired();
    EXPECT_EQ(sheet.result(), QDialog::Accepted);
    ASSERT_EQ(core_calls::looksModel(t.model).looks().size(), 3u);
    EXPECT_EQ(core_calls::looksModel(t.model).looks().back().name, "Jumpy (smoothed)");
    EXPECT_EQ(*core_calls::toast(t.model), "Saved \u201CJumpy (smoothed)\u201D to My Looks");
}

TEST_F(LUTInspectorTest, AFileThatDoesNotReadShowsItsSentenceAndEmptiesTheField) {
    LUTInspector sheet(t.model, request("jumpy"));
    const auto bad = t.dir / "broken.cube";
    // The temporary stream is closed at the end of this statement, so the text is on disk before
    // the sheet opens the file.
    std::ofstream(bad) << "LUT_1D_SIZE 4\n0 0 0\n";
    sheet.openFile(bad);
    ASSERT_TRUE(sheet.error());
    EXPECT_NE(sheet.error()->find("1D LUT"), std::string::npos);
    EXPECT_FALSE(sheet.loaded());
    EXPECT_TRUE(sheet.field()->arrows().empty());
    // The picker still names the file that failed, so the error is seen next to what it is about.
    EXPECT_EQ(sheet.lookPicker()->currentText(), "broken.cube");
    EXPECT_FALSE(sheet.saveButton()->isEnabled());
    // Choosing a look forgets the file.
    sheet.chooseLook("plain");
    EXPECT_FALSE(sheet.error());
    EXPECT_EQ(sheet.lookPicker()->currentText(), "Plain");
    // The file's own entry carries the data "__file". It has to go when a look is chosen, or the
    // list would keep offering a file that is no longer open.
    EXPECT_EQ(sheet.lookPicker()->findData("__file"), -1);
}

TEST_F(LUTInspectorTest, AGoodFileIsNamedAfterItselfAndComparisonsMoveTheArrows) {
    const auto file = t.dir / "Teal Push.cube";
    // The "x" handed to the writer must not show up later: the loaded look is named after the file
    // without its ending, and the picker shows the full file name.
    LookLibrary::writeCube(bakeOf(5, [](const Vec3& c) { return Vec3{c[0] * 0.8, c[1], c[2]}; }), 5, "x", file);
    LUTInspector sheet(t.model, request(std::nullopt, file));
    ASSERT_TRUE(sheet.loaded());
    EXPECT_EQ(sheet.loaded()->name, "Teal Push");
    EXPECT_EQ(sheet.lookPicker()->currentText(), "Teal Push.cube");
    sheet.chooseCompare("jumpy");
    // The arrows now start at the other look's colours, so the help text has to describe them
    // differently; clearing the comparison brings back the sentence about the grid.
    EXPECT_TRUE(sheet.field()->helpText().startsWith(QString::fromUtf8("Each line: from the other look\u2019s")));
    sheet.chooseCompare(std::nullopt);
    EXPECT_TRUE(sheet.field()->helpText().startsWith("Each line: a colour (grid)"));
}

TEST_F(LUTInspectorTest, OnlyTheNewestMeasuresArrive) {
    LUTInspector sheet(t.model, request("jumpy"));
    // The second look is chosen while the first one's measuring is still waiting. Both would
    // finish during settle, so a stale result could overwrite the right one if it were not
    // dropped.
    sheet.chooseLook("plain");
    t.scheduler.settle();
    EXPECT_EQ(sheet.stats(), LUTStats::analyse(identityCube(9), 9)) << "the jumpy cube's late figures are dropped";
    sheet.setSmoothing(30);
    // Going back to zero before the work has run must cancel the smoothed copy as well; otherwise
    // a second column would appear for a slider at zero.
    sheet.setSmoothing(0);
    t.scheduler.settle();
    EXPECT_FALSE(sheet.repairedStats());
}

// Our own S-Log3 video LUT, as "Export video LUTs" writes it, opened in the inspector: it is
// judged as the log-to-display table it is, so stretching the flat signal and clipping above
// the display's white are no warnings.
TEST_F(LUTInspectorTest, OurOwnLogLUTIsJudgedAsOneAndShowsNoWarning) {
    const auto files = VideoLUT::write(EditSettings(), nullptr, "Night", {LogProfile::slog3}, VideoLUT::Format::cube, 33,
                                       *core_calls::engine(t.model), t.dir.path());
    ASSERT_EQ(files.size(), 1u);
    LUTInspector sheet(t.model, request(std::nullopt, files[0]));
    t.scheduler.settle();
    ASSERT_TRUE(sheet.loaded());
    // Nothing in the request says which log format the table expects; the sheet has to recognise
    // it from the file.
    EXPECT_EQ(sheet.loaded()->input, LogProfile::slog3);
    EXPECT_EQ(sheet.footnoteLabel()->text().toStdString(), judgedAsText(LogProfile::slog3));
    EXPECT_TRUE(sheet.footnoteLabel()->text().contains("Sony S-Log3"));
    // The colour of a warning, written out here on purpose. If the sheet's warning colour changes,
    // this one has to follow, or the check below would pass whatever the label shows.
    const QColor orange(0xFF, 0x9F, 0x0A);
    for (const auto& row : lutStatRows()) {
        EXPECT_FALSE(sheet.stats().warns(row.measure)) << row.label << " " << sheet.valueLabel(row.measure, false)->text().toStdString();
        EXPECT_NE(sheet.valueLabel(row.measure, false)->palette().color(QPalette::WindowText), orange) << row.label;
    }
    // Smoothing evens out the change from that conversion, not the conversion itself.
    sheet.setSmoothing(60);
    t.scheduler.settle();
    ASSERT_TRUE(sheet.repairedStats());
    // The mean shift may grow by no more than 0.5. Smoothing the whole table would flatten the log
    // conversion and move it much further.
    EXPECT_LT(sheet.repairedStats()->meanShift, sheet.stats().meanShift + 0.5);
    EXPECT_FALSE(sheet.repairedStats()->warns(LUTMeasure::clipped));
    sheet.setSmoothing(0);
    // A table of display colours is judged as before.
    sheet.chooseLook("jumpy");
    t.scheduler.settle();
    EXPECT_EQ(sheet.footnoteLabel()->text(), QString::fromUtf8(lutFootnote));
    EXPECT_TRUE(sheet.stats().warns(LUTMeasure::breaks));
}

TEST_F(LUTInspectorTest, AnUnknownLookLoadsNothing) {
    LUTInspector sheet(t.model, request("gone"));
    // An unknown id is neither a look nor an error, unlike a file that fails to read: the sheet
    // opens empty and shows no sentence.
    EXPECT_FALSE(sheet.loaded());
    EXPECT_FALSE(sheet.error());
    EXPECT_TRUE(sheet.field()->arrows().empty());
}

}  // namespace
}  // namespace k58::test
