// The match bar: its score lines, strength sliders, point chips and ending buttons.
#include <gtest/gtest.h>

#include <QLabel>

#include "model_fixture.h"
#include "ui/controls/glass_button.h"
#include "ui/controls/value_slider.h"
#include "ui/window/match_bar.h"
#include "ui_fixture.h"
#include "model/core_calls_edit_settings.h"
#include "model/match_session.h"
#include "model/snapshots_calls.h"

using namespace k58;
using namespace k58::test;

TEST(MatchBar, TextsAreWholeNumbers) {
    // 57.5 shows as 58. NaN has no whole-number value, and converting it to an integer is
    // undefined, so it must come out as 0%.
    EXPECT_EQ(matchScoreText(57.5), "58%");
    EXPECT_EQ(matchScoreText(std::nan("")), "0%");
    // The three parts are rounded separately: 40.4 goes down to 40, 70.6 up to 71 and 99.5 reaches
    // 100.
    EXPECT_EQ(matchPartsText(40.4, 70.6, 99.5), "Tone 40 \u00B7 Colour 71 \u00B7 Sat 100");
    struct Case {
        bool picking, pending;
        const char* title;
    } cases[] = {{false, false, "Point"}, {true, false, "Click your photo"}, {false, true, "Click the reference"}};
    for (const auto& c : cases) EXPECT_EQ(matchPointTitle(c.picking, c.pending), c.title);
}

TEST(MatchBar, FollowsTheSessionAndWritesThroughTheModel) {
    ensureApplication();
    TestModel t;
    ModelState& m = t.model;
    MatchBar bar(m);
    EXPECT_EQ(bar.chips().size(), 0u);
    EXPECT_EQ(bar.slider(0)->value(), 0) << "no session: nothing to show";

    // A session on a fitted match of two small sets of colours.
    std::vector<GradeMatch::Lab> photo, reference;
    for (int i = 0; i < 40; ++i) {
        const double l = 0.1 + 0.02 * i;
        photo.push_back({l, 0.02, -0.01});
        reference.push_back({0.05 + 0.018 * i, 0.04, 0.03});
    }
    MatchSession s;
    s.match = std::make_shared<const GradeMatch>(photo, reference);
    // The first value is the one the score label shows, so 57.5 must appear there as 58%.
    s.score = {57.5, 40.4, 70.6, 99.5};
    for (int i = 0; i < 3; ++i) {
        MatchPoint p;
        p.pin.name = "Match point " + std::to_string(i + 1);
        s.points.push_back(p);
    }
    // Cancel has to write this exposure into the model's settings, which the end of the test
    // checks.
    s.backup.exposure = 0.7;
    snapshots_calls::setMatchSession(m, s);
    EXPECT_EQ(bar.scoreLabel()->text(), "58%");
    // The sliders work in per cent while the session holds factors, so a strength of 1.0 reads
    // 100. The session's strengths are left at their defaults, so 100, 30 and 25 are the starting
    // values.
    EXPECT_EQ(bar.slider(0)->value(), 100);
    EXPECT_EQ(bar.slider(1)->value(), 30);
    EXPECT_EQ(bar.slider(2)->value(), 25);
    ASSERT_EQ(bar.chips().size(), 3u);

    // Removing chip 2 of 3 leaves chips numbered 1 and 2.
    const Uuid third = s.points[2].id;
    // The chips are asked for again after the click, because removing a point changes the list.
    // Comparing ids shows that the middle point went and the third moved up to index 1.
    bar.chips()[1]->click();
    ASSERT_EQ(snapshots_calls::matchSession(m)->points.size(), 2u);
    EXPECT_EQ(snapshots_calls::matchSession(m)->points[1].id, third);
    ASSERT_EQ(bar.chips().size(), 2u);
    EXPECT_EQ(bar.chips()[1]->toolTip(), "Remove match point 2");

    // The slider's end is 150%: a strength of 1.5.
    bar.slider(0)->nudge(1000);
    // A nudge of 1000 runs far past the end and is held at 150, which is stored as 150 / 100 =
    // 1.5.
    EXPECT_EQ(snapshots_calls::matchSession(m)->strengths.tone, 1.5);
    bar.slider(0)->reset();
    EXPECT_EQ(snapshots_calls::matchSession(m)->strengths.tone, 1.0);

    bar.pointButton()->click();
    EXPECT_EQ(bar.pointButton()->text(), "Click your photo");

    ASSERT_TRUE(bar.button("Cancel"));
    bar.button("Cancel")->click();
    EXPECT_FALSE(snapshots_calls::matchSession(m));
    EXPECT_EQ(core_calls::settings(m).exposure, 0.7);
    EXPECT_EQ(bar.chips().size(), 0u);
}
