// The match session through the window model: starting, strengths, match points and the
// three ways it ends.
#include "model_fixture.h"

#include "edit/edit_settings.h"
#include "looks/look_library.h"
#include "model/match_session.h"
#include "model/edit_model.h"
#include "model/match_model.h"
#include "model/core_calls_edit_settings.h"
#include "model/core_calls_messages.h"
#include "model/core_calls_photo_info.h"
#include "model/core_calls_open_photo_set.h"
#include "model/core_calls_photo_source.h"
#include "model/core_calls_compare.h"
#include "model/photos_model.h"
#include "model/looks_calls.h"
#include "model/snapshots_model.h"
#include "platform/codec.h"
#include "engine/source_info.h"

#include <cmath>
#include <fstream>

using namespace k58;
using namespace k58::test;

namespace {

// Four blocks of colour: enough for a grade to be measured.
Image blocks(Extent e, std::array<std::array<float, 3>, 4> colours) {
    // Filling with 1.0 first leaves the fourth float of each pixel, the alpha, opaque: the loop
    // below writes the three colour channels and skips it.
    std::vector<float> px(std::size_t(e.width) * e.height * 4, 1.0f);
    for (int y = 0; y < e.height; ++y)
        for (int x = 0; x < e.width; ++x) {
            // Integer division turns a position into a block number, with the colours in the order
            // top left, top right, bottom left, bottom right. In a 96 × 64 image the pixel (50,
            // 10) gives row 10 * 2 / 64 = 0 and column 50 * 2 / 96 = 1, so colours[1].
            const auto& c = colours[std::size_t((y * 2 / e.height) * 2 + x * 2 / e.width)];
            for (int k = 0; k < 3; ++k) px[(std::size_t(y) * e.width + x) * 4 + std::size_t(k)] = c[std::size_t(k)];
        }
    return Image::fromPixels(e, std::move(px));
}

// Each test starts from a photo that already has a look and a pin of its own, so that it can tell
// what a match replaces, what it keeps aside and what it gives back.
class MatchSessionTest : public ModelTest {
protected:
    ~MatchSessionTest() override {
        std::error_code ec;
        // The error code overload reports a failure without throwing, which matters in a
        // destructor. A test that saved no look passes through here as well.
        std::filesystem::remove_all(LookLibrary::myLooksDirectory(), ec);  // the looks it saved
    }
    void SetUp() override {
        openFakePhoto({6000, 4000}, false, {photoURL("second.jpg")});
        // openFakePhoto leaves a flat grey proxy, which has no colours to match. This one takes
        // its place, in the same 3:2 shape as the 6000 × 4000 photo.
        core_calls::setProxy(*model, std::make_shared<const Image>(
            blocks({96, 64}, {{{0.05f, 0.05f, 0.05f}, {0.4f, 0.2f, 0.1f}, {0.1f, 0.3f, 0.5f}, {0.8f, 0.8f, 0.75f}}})));
        EditSettings s;
        s.lookID = "warm";
        ColorPin mine;
        mine.name = "Mine";
        s.colour.pins = {mine};
        core_calls::setSettings(*model, s);
        core_calls::editModel(*model).commit();
        // Read back from the model after the commit, not copied from s, so later comparisons are
        // with the edit as the model holds it.
        before = core_calls::settings(*model);
        // A teal-and-orange reference with crushed blacks.
        WriteOptions o;
        o.format = ImageFormat::png;
        // The blocks lie in the same order as the photo's: dark, orange, blue or teal, light. The
        // same fractions of width and height therefore hit matching blocks in both pictures, which
        // is why the tests below pass one spot twice to addPoint.
        writeImage(blocks({120, 80}, {{{0.09f, 0.12f, 0.14f}, {0.6f, 0.22f, 0.05f}, {0.02f, 0.3f, 0.35f},
                                       {0.85f, 0.75f, 0.6f}}}),
                   dir / "still.png", o);
        ref = photoURL("still.png");
    }
    void start() {
        core_calls::matchModel(*model).startMatch(ref);
        // startMatch only queues the fit. The session appears once the scheduler has run it, so a
        // test that looked for it before this line would find none.
        scheduler.settle();
        ASSERT_TRUE(core_calls::snapshotsModel(*model).matchSession());
    }
    // The order is fixed: picking has to be started before the photo click counts, and the
    // reference click then completes the pair. Spots are fractions of the picture, so {0.7, 0.2}
    // lies in the top right block.
    void addPoint(Point photo, Point at) {
        core_calls::matchModel(*model).startMatchPoint();
        core_calls::matchModel(*model).matchPhotoClick(photo);
        core_calls::matchModel(*model).matchRefClick(at);
    }
    // Needs an open session, as it reads through it unchecked. The pins are copied in the order of
    // the points, so a test can keep the list and compare it after a change.
    std::vector<ColorPin> pointPins() const {
        std::vector<ColorPin> pins;
        for (const auto& p : core_calls::snapshotsModel(*model).matchSession()->points) pins.push_back(p.pin);
        return pins;
    }
    EditSettings before;
    QUrl ref;
};

}  // namespace

TEST_F(MatchSessionTest, StartingFitsTheReferenceAndAppliesItAtTheStartingStrengths) {
    core_calls::matchModel(*model).startMatch(ref);
    // Checked before the scheduler runs: the model counts as matching, and names its reference,
    // from the call itself and not from the finished fit.
    EXPECT_TRUE(looks_calls::matching(*model));
    EXPECT_EQ(core_calls::referencePhoto(*model), ref);
    core_calls::matchModel(*model).startMatch(photoURL("other.png"));  // one at a time
    scheduler.settle();
    EXPECT_FALSE(looks_calls::matching(*model));
    ASSERT_TRUE(core_calls::snapshotsModel(*model).matchSession());
    const MatchSession& s = *core_calls::snapshotsModel(*model).matchSession();
    // Still the first reference: the second startMatch came while the first fit was waiting and
    // was ignored. No file other.png was written, so taking it up could not have led to this
    // session.
    EXPECT_EQ(s.ref, ref);
    EXPECT_EQ(s.strengths, (GradeMatch::Strengths{1.0, 0.3, 0.25}));
    EXPECT_GT(s.score.overall, 0) << "the score of the first application, not zero";
    // backup is the edit with its look and pin, which cancelling puts back. base is the same edit
    // passed through lookFree().
    EXPECT_EQ(s.backup, before);
    EXPECT_EQ(s.base, before.lookFree());
    ASSERT_TRUE(s.photoPixels && s.refPixels);
    EXPECT_EQ(s.photoPixels->width, 96) << "the whole frame, never enlarged";
    // The photo had the look "Warm": the match replaces it, and says so.
    EXPECT_EQ(*core_calls::toast(*model), "Matched to \u201Cstill.png\u201D: set how much of its tone, colour and saturation to use "
                               "(it replaces the look \u201CWarm\u201D)");
    const EditSettings& e = core_calls::settings(*model);
    EXPECT_EQ(e.lookID, std::nullopt);
    EXPECT_TRUE(e.colour.pins.empty()) << "the photo's own pins are not part of the match";
    // The tone of the match goes into the master curve, while the red and blue curves stay at the
    // straight line.
    EXPECT_NE(e.curve.master, CurveSet::line());
    EXPECT_EQ(e.curve.red, CurveSet::line());
    EXPECT_EQ(e.curve.blue, CurveSet::line());
}

// A black-and-white reference (a warm-toned print) starts at full strength: the photo loses its
// colour and takes the print's tone, where a third of the colour change would leave it tinted.
TEST_F(MatchSessionTest, ABlackAndWhiteReferenceStartsAtFullStrength) {
    WriteOptions o;
    o.format = ImageFormat::png;
    // In every block red is a little above green and green above blue, as in 0.2, 0.17, 0.14. The
    // picture is tinted, not neutral, and must still be recognised as black and white.
    writeImage(blocks({120, 80}, {{{0.03f, 0.025f, 0.02f}, {0.2f, 0.17f, 0.14f}, {0.45f, 0.4f, 0.34f},
                                   {0.9f, 0.86f, 0.8f}}}),
               dir / "print.png", o);
    core_calls::matchModel(*model).startMatch(photoURL("print.png"));
    scheduler.settle();
    ASSERT_TRUE(core_calls::snapshotsModel(*model).matchSession());
    EXPECT_TRUE(core_calls::snapshotsModel(*model).matchSession()->match->mono);
    EXPECT_EQ(core_calls::snapshotsModel(*model).matchSession()->strengths, (GradeMatch::Strengths{1, 1, 1}));
    // With the saturation strength at 1 the photo loses its colour completely, which the setting
    // expresses as -100.
    EXPECT_EQ(core_calls::settings(*model).saturation, -100);
}

TEST_F(MatchSessionTest, AReferenceThatCannotBeReadOpensNoSession) {
    // The file exists and has a picture's name, so the failure comes from reading its contents and
    // not from a missing path. The temporary stream closes at the end of the statement, so the
    // text is on disk before the match starts.
    std::ofstream(dir / "junk.png") << "not a picture";
    core_calls::matchModel(*model).startMatch(photoURL("junk.png"));
    scheduler.settle();
    EXPECT_FALSE(looks_calls::matching(*model));
    EXPECT_FALSE(core_calls::snapshotsModel(*model).matchSession());
    // startMatch had already set the reference, so a failed fit has to clear it again along with
    // the matching state.
    EXPECT_FALSE(core_calls::referencePhoto(*model));
    EXPECT_EQ(*core_calls::toast(*model), "Couldn't read that photo.");
    EXPECT_EQ(core_calls::settings(*model), before);
}

TEST_F(MatchSessionTest, StrengthsAreClampedAndKeepThePoints) {
    start();
    addPoint({0.3, 0.7}, {0.3, 0.7});
    const auto pins = pointPins();
    // Each case gives the strength to set and the value the session must then hold. Below the
    // range -1 becomes 0, above it 9 becomes 1.5, and 0.7 passes unchanged. NaN compares false
    // with every number and would slip through a plain clamp, so its case asks for 0 explicitly.
    struct Case {
        MatchModel::MatchStrength which;
        double value, stored;
    } cases[] = {
        {MatchModel::MatchStrength::tone, -1, 0},
        {MatchModel::MatchStrength::colour, 9, 1.5},
        {MatchModel::MatchStrength::saturation, 0.7, 0.7},
        {MatchModel::MatchStrength::saturation, std::nan(""), 0},
    };
    for (const auto& c : cases) {
        core_calls::matchModel(*model).setMatchStrength(c.which, c.value, false);
        const auto& st = core_calls::snapshotsModel(*model).matchSession()->strengths;
        const double got = c.which == MatchModel::MatchStrength::tone     ? st.tone
                           : c.which == MatchModel::MatchStrength::colour ? st.colour
                                                                        : st.saturation;
        EXPECT_EQ(got, c.stored) << c.value;
        // A new strength works the grade out again, but the pins of the points must come through
        // unchanged, both in the session and in the settings made from it.
        EXPECT_EQ(pointPins(), pins);
        EXPECT_EQ(core_calls::settings(*model).colour.pins, pins);
    }
    core_calls::matchModel(*model).setMatchStrength(MatchModel::MatchStrength::tone, 0, false);
    EXPECT_EQ(core_calls::settings(*model).curve.master, CurveSet::line()) << "no tone: the curve stays straight";
}

TEST_F(MatchSessionTest, MatchPointsNeedBothClicksAndAreNumberedByCount) {
    start();
    // Without startMatchPoint before them, neither click may leave a trace: no point, and no
    // half-made one waiting for its reference spot.
    core_calls::matchModel(*model).matchPhotoClick({0.5, 0.5});  // picking not started: ignored
    core_calls::matchModel(*model).matchRefClick({0.5, 0.5});
    EXPECT_TRUE(core_calls::snapshotsModel(*model).matchSession()->points.empty());
    EXPECT_FALSE(core_calls::snapshotsModel(*model).matchSession()->pendingPhoto);

    core_calls::matchModel(*model).startMatchPoint();
    core_calls::matchModel(*model).startMatchPoint();  // twice: still waiting for the photo
    EXPECT_TRUE(core_calls::snapshotsModel(*model).matchSession()->pickingPhoto);
    // The photo click ends the picking and parks its spot in pendingPhoto, where it waits for the
    // reference click.
    core_calls::matchModel(*model).matchPhotoClick({0.7, 0.2});
    EXPECT_FALSE(core_calls::snapshotsModel(*model).matchSession()->pickingPhoto);
    EXPECT_EQ(core_calls::snapshotsModel(*model).matchSession()->pendingPhoto, (Point{0.7, 0.2}));
    core_calls::matchModel(*model).startMatchPoint();  // drops the half-made point
    EXPECT_FALSE(core_calls::snapshotsModel(*model).matchSession()->pendingPhoto);

    // The pending spot was dropped above, so these three calls make exactly three points, in this
    // order.
    addPoint({0.7, 0.2}, {0.7, 0.2});
    addPoint({0.2, 0.7}, {0.2, 0.7});
    addPoint({0.8, 0.8}, {0.8, 0.8});
    ASSERT_EQ(core_calls::snapshotsModel(*model).matchSession()->points.size(), 3u);
    EXPECT_EQ(core_calls::snapshotsModel(*model).matchSession()->points[0].pin.name, "Match point 1");
    EXPECT_EQ(core_calls::snapshotsModel(*model).matchSession()->points[0].pin.spot, (Point{0.7, 0.2}));
    EXPECT_EQ(*core_calls::toast(*model), "Match point 3 added: that colour now goes toward the reference's");
    EXPECT_EQ(core_calls::settings(*model).colour.pins, pointPins());
    // The orange block of the photo moves toward the reference's orange: hue and chroma move.
    EXPECT_TRUE(core_calls::snapshotsModel(*model).matchSession()->points[0].pin.isMoved());

    // Removal goes by id because names can repeat. With the first of three points gone, "Match
    // point 2" and "Match point 3" remain. The next one is numbered by count, 2 + 1 = 3, so the
    // list ends as 2, 3, 3.
    core_calls::matchModel(*model).removeMatchPoint(core_calls::snapshotsModel(*model).matchSession()->points[0].id);
    EXPECT_EQ(core_calls::settings(*model).colour.pins, pointPins());
    addPoint({0.2, 0.2}, {0.2, 0.2});
    ASSERT_EQ(core_calls::snapshotsModel(*model).matchSession()->points.size(), 3u);
    EXPECT_EQ(core_calls::snapshotsModel(*model).matchSession()->points[2].pin.name, "Match point 3");
    EXPECT_EQ(core_calls::snapshotsModel(*model).matchSession()->points[1].pin.name, "Match point 3");

    // A reference spot far outside the picture makes no point and ends the half-made one.
    core_calls::matchModel(*model).startMatchPoint();
    core_calls::matchModel(*model).matchPhotoClick({0.5, 0.5});
    // The photo click just above left a pending spot, so the last check shows that the failed
    // reference click is what cleared it.
    core_calls::matchModel(*model).matchRefClick({5, 5});
    EXPECT_EQ(core_calls::snapshotsModel(*model).matchSession()->points.size(), 3u);
    EXPECT_FALSE(core_calls::snapshotsModel(*model).matchSession()->pendingPhoto);
}

TEST_F(MatchSessionTest, CancelGivesBackTheEditFromBeforeInOneStep) {
    start();
    // A point and a changed strength are added first, so that cancelling has several changes to
    // take back at once.
    addPoint({0.3, 0.7}, {0.3, 0.7});
    core_calls::matchModel(*model).setMatchStrength(MatchModel::MatchStrength::colour, 1.2, true);
    core_calls::matchModel(*model).cancelMatch();
    EXPECT_FALSE(core_calls::snapshotsModel(*model).matchSession());
    EXPECT_FALSE(core_calls::referencePhoto(*model));
    EXPECT_EQ(core_calls::settings(*model), before);
    // One undo leaves the restored edit again, so cancelling is a step of its own in the history
    // and the match can still be brought back.
    core_calls::editModel(*model).undo();
    EXPECT_NE(core_calls::settings(*model), before);
}

TEST_F(MatchSessionTest, KeepLeavesTheMatchOnThePhotosOwnControls) {
    start();
    // A copy taken before finishing: keeping the match closes the session and must not alter a
    // single setting.
    const EditSettings matched = core_calls::settings(*model);
    core_calls::matchModel(*model).finishMatch(false);
    EXPECT_FALSE(core_calls::snapshotsModel(*model).matchSession());
    EXPECT_FALSE(core_calls::referencePhoto(*model));
    EXPECT_EQ(core_calls::settings(*model), matched);
    EXPECT_EQ(*core_calls::toast(*model),
              "The match is on this photo's curve, colour grading and mixer, in place of the look \u201CWarm\u201D");
}

TEST_F(MatchSessionTest, SavingAsALookPutsThePhotoOnIt) {
    start();
    // Counted beforehand, since the list already holds the built-in looks. The new one must be the
    // single addition, at the end.
    const std::size_t count = looks_calls::looks(*model).size();
    core_calls::matchModel(*model).finishMatch(true);
    EXPECT_FALSE(core_calls::snapshotsModel(*model).matchSession());
    ASSERT_EQ(looks_calls::looks(*model).size(), count + 1);
    const Look& look = looks_calls::looks(*model).back();
    // The name takes the reference's file name without its extension, the note takes it in full.
    EXPECT_EQ(look.name, "Match \u2013 still");
    EXPECT_EQ(look.note, "Matched to the grade of still.png.");
    EXPECT_EQ(core_calls::settings(*model).lookID, look.id);
    // The photo now gets its tone from the saved look. A curve left on the photo as well would
    // apply the same change twice.
    EXPECT_EQ(core_calls::settings(*model).curve.master, CurveSet::line()) << "the look carries the grade now";
    EXPECT_EQ(*core_calls::toast(*model),
              "Saved \u201CMatch \u2013 still\u201D to My Looks. Edit Look shows its curve, wheels and mixer.");
}

TEST_F(MatchSessionTest, ASessionNeverOutlivesItsPhotoNorReachesTheNext) {
    // A fit that finishes after another photo opened is dropped.
    core_calls::matchModel(*model).startMatch(ref);
    // Both are kept before the switch and given to the second photo by hand. It then has facts and
    // a proxy like a loaded photo, so a missing picture cannot be the reason why the late fit is
    // dropped.
    const SourceInfo info = *core_calls::info(*model);
    const auto proxy = core_calls::proxy(*model);
    core_calls::photosModel(*model).select(1);
    core_calls::setInfo(*model, info);
    core_calls::setProxy(*model, proxy);
    scheduler.settle();
    EXPECT_FALSE(looks_calls::matching(*model));
    EXPECT_FALSE(core_calls::snapshotsModel(*model).matchSession());
    // The second photo has the default edit: nothing from the fit begun on the first one reached
    // it.
    EXPECT_EQ(core_calls::settings(*model), EditSettings());

    // Opening another photo during a session keeps the match on the first.
    core_calls::photosModel(*model).select(0);
    // Whatever the selection queued runs first, so it cannot come later and disturb the facts and
    // proxy set by hand below.
    scheduler.settle();
    core_calls::setInfo(*model, info);
    core_calls::setProxy(*model, proxy);
    start();
    const EditSettings matched = core_calls::settings(*model);
    core_calls::photosModel(*model).select(1);
    EXPECT_FALSE(core_calls::snapshotsModel(*model).matchSession());
    EXPECT_FALSE(core_calls::referencePhoto(*model));
    // Leaving the photo closes the session but stores the matched edit under that photo's own
    // address, so the match is there on return.
    EXPECT_EQ(PhotosModel::storedEdit(photoURL("open.jpg")), matched);
}

TEST(MatchSpots, AveragesTheWindowInsideTheGrid) {
    // 10 × 10 pixels of four floats make the 400 values.
    Pixels grid{10, 10, std::vector<float>(400, 0.0f)};
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 10; ++x) grid.rgba[std::size_t(y * 10 + x) * 4] = float(x) / 10;  // red rises left to right
    // The bright pixel enters the mean as it is. The corner comes to (5 + 0.6 + 1.8) / 16 =
    // 0.4625; cut to 1 beforehand it would be 0.2125.
    grid.rgba[0] = 5;  // out of range: the mean is clamped
    // A spot is scaled to a column and row, and the mean covers the pixels up to 3 away that lie
    // in the grid. For 0.55 that is column 5 and columns 2 to 8, whose mean is 0.5. For 1.35 it is
    // column 13 and columns 10 to 16, all outside, so there is no value.
    struct Case {
        Point at;
        std::optional<double> red;
    } cases[] = {
        {{0, 0}, (5 + 0.1 + 0.2 + 0.3 + 3 * 0.6) / 16},  // the corner: a 4 × 4 block
        {{0.55, 0.5}, 0.5},                              // 7 × 7 about column 5
        {{1.2, 0.5}, 0.9},                               // column 12: only column 9 lies within 3
        {{1.35, 0.5}, std::nullopt},                     // column 13: no pixel in the window
        {{-0.5, 0.5}, std::nullopt},
    };
    for (const auto& c : cases) {
        const auto got = MatchSpots::average(&grid, c.at);
        // Stops the test when one side has a value and the other has none, so the next line can
        // read both.
        ASSERT_EQ(got.has_value(), c.red.has_value()) << c.at.x;
        if (got) { EXPECT_NEAR((*got)[0], std::min(1.0, *c.red), 1e-6) << c.at.x; }
    }
    // A missing grid gives no value, just as a spot outside the picture does.
    EXPECT_FALSE(MatchSpots::average(nullptr, {0.5, 0.5}));
}
