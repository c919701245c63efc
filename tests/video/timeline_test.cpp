#include "engine/source_info.h"
#include "video/timeline.h"

#include <gtest/gtest.h>

using namespace k58;

TEST(TimelineTrim, InPointKeepsOrClearsTheOutPoint) {
    struct Case { TrimPoints before; double playhead; TrimPoints after; };
    const Case cases[] = {
        {{0, 3.0}, 2.96, {2.96, 0}},  // within the gap: the out point goes
        {{0, 3.0}, 2.9, {2.9, 3.0}},
        {{0, 0}, 1.5, {1.5, 0}},      // no out point stays none
        {{1, 3.0}, 3.5, {3.5, 0}},    // past the out point
    };
    for (const Case& c : cases) EXPECT_EQ(Timeline::withIn(c.before, c.playhead), c.after) << c.playhead;
}

TEST(TimelineTrim, OutPointKeepsOrClearsTheInPoint) {
    struct Case { TrimPoints before; double playhead; TrimPoints after; };
    const Case cases[] = {
        {{2.0, 0}, 2.04, {0, 2.04}},
        {{2.0, 0}, 2.1, {2.0, 2.1}},
        {{1.0, 5.0}, 0, {0, 0}},      // at the start: the whole clip again
        {{0, 0}, 0.03, {0, 0.03}},    // an out point in the first 0.05 s keeps the in point at 0
    };
    for (const Case& c : cases) EXPECT_EQ(Timeline::withOut(c.before, c.playhead), c.after) << c.playhead;
    EXPECT_FALSE(Timeline::isTrimmed({0, 0}));
    EXPECT_TRUE(Timeline::isTrimmed({0, 2}));
}

TEST(TimelineStrip, LayoutOfPlayheadPlayedPartAndShading) {
    struct Case { double width, time, duration; TrimPoints trim; int thumbs; Timeline::StripLayout layout; };
    const Case cases[] = {
        {700, 0, 10, {0, 0}, 14, {0, 1, false, 0, 0, 0, 700, 50}},
        {700, 10, 10, {0, 0}, 13, {0, 1, false, 700, 697, 0, 700, 700.0 / 13}},  // the playhead stays inside
        {700, 5, 10, {2, 8}, 14, {0.2, 0.8, true, 350, 348.5, 140, 420, 50}},
        {700, 5, 10, {0, 10}, 0, {0, 1, false, 350, 348.5, 0, 700, 700}},         // an out point at the end cuts nothing
        {700, 1, 10, {5, 5.001}, 14, {0.5, 0.5001, true, 70, 68.5, 350, 4, 50}},  // the outline is at least 4 wide
        {700, 0, 0, {0, 0}, 14, {0, 1, false, 0, 0, 0, 700, 50}},                 // no length divides by 0.001
    };
    for (const Case& c : cases) {
        const auto l = Timeline::stripLayout(c.width, c.time, c.duration, c.trim, c.thumbs);
        SCOPED_TRACE(testing::Message() << c.time << " of " << c.duration);
        EXPECT_NEAR(l.inFraction, c.layout.inFraction, 1e-9);
        EXPECT_NEAR(l.outFraction, c.layout.outFraction, 1e-9);
        EXPECT_EQ(l.shaded, c.layout.shaded);
        EXPECT_NEAR(l.playedWidth, c.layout.playedWidth, 1e-6);
        EXPECT_NEAR(l.playheadX, c.layout.playheadX, 1e-6);
        EXPECT_NEAR(l.keptX, c.layout.keptX, 1e-6);
        EXPECT_NEAR(l.keptWidth, c.layout.keptWidth, 1e-6);
        EXPECT_NEAR(l.cellWidth, c.layout.cellWidth, 1e-6);
    }
}

TEST(TimelineStrip, ScrubbingAndSteppingStayInTheClip) {
    EXPECT_DOUBLE_EQ(Timeline::scrubTime(350, 700, 10), 5);
    EXPECT_DOUBLE_EQ(Timeline::scrubTime(-20, 700, 10), 0);
    EXPECT_DOUBLE_EQ(Timeline::scrubTime(900, 700, 10), 10);
    EXPECT_DOUBLE_EQ(Timeline::scrubTime(0.5, 0, 10), 5);  // a strip of no width counts as 1 point
    EXPECT_DOUBLE_EQ(Timeline::pausedSeek(10, 10, 24), 10 - 1 / 24.0);
    EXPECT_DOUBLE_EQ(Timeline::pausedSeek(12, 10, 0.5), 9);  // the rate taken as at least 1
    EXPECT_DOUBLE_EQ(Timeline::pausedSeek(-1, 10, 24), 0);
    EXPECT_DOUBLE_EQ(Timeline::stepped(1, 1, 24, 10), 1 + 1 / 24.0);
    EXPECT_DOUBLE_EQ(Timeline::stepped(1 / 48.0, -1, 24, 10), 0);
    EXPECT_DOUBLE_EQ(Timeline::stepped(9.99, 1, 24, 10), 10 - 1 / 24.0);
}

TEST(TimelinePlayback, StartsInsideTheTrimAndEndsAtItsOutPoint) {
    EXPECT_DOUBLE_EQ(Timeline::playbackStart(4, {2, 8}, 10), 4);
    EXPECT_DOUBLE_EQ(Timeline::playbackStart(1, {2, 8}, 10), 2);      // before the in point
    EXPECT_DOUBLE_EQ(Timeline::playbackStart(7.97, {2, 8}, 10), 2);   // within 0.05 s of the out point
    EXPECT_DOUBLE_EQ(Timeline::playbackStart(9.96, {0, 0}, 10), 0);   // at the end: from the start
    EXPECT_TRUE(Timeline::playbackEnded(8, {2, 8}, 10));
    EXPECT_FALSE(Timeline::playbackEnded(7.9, {2, 8}, 10));
    EXPECT_TRUE(Timeline::playbackEnded(10, {0, 0}, 10));
}

TEST(TimelineText, ReadoutAndDefaults) {
    EXPECT_EQ(Timeline::readout(1.5, 24, 10), "0:01.12 / 0:10");
    EXPECT_DOUBLE_EQ(Timeline::duration(nullptr), 0.001);
    EXPECT_DOUBLE_EQ(Timeline::fps(nullptr), 24);
    SourceInfo info;
    info.duration = 0;
    info.fps = 0;
    EXPECT_DOUBLE_EQ(Timeline::duration(&info), 0.001);
    EXPECT_DOUBLE_EQ(Timeline::fps(&info), 24);
    info.duration = 12;
    info.fps = 25;
    EXPECT_DOUBLE_EQ(Timeline::duration(&info), 12);
    EXPECT_DOUBLE_EQ(Timeline::fps(&info), 25);
}
