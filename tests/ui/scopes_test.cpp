// Scopes of drawn pictures have their known shapes; the scope panel follows the model's kind;
// --render-scope writes the picture or says why not.
#include "support/hand_animations.h"
#include "engine/scopes.h"
#include "model/core_calls_photo_view.h"
#include "model/core_calls_requests.h"
#include "model/model_requests.h"
#include "platform/defaults_store.h"
#include "support/temp_dir.h"
#include "ui/commands/commands.h"
#include "ui/controls/histogram_view.h"
#include "ui/scopes/scope_panel.h"
#include "model_fixture.h"
#include "ui_fixture.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QToolButton>

#include <cmath>
#include <set>

namespace k58::test {
namespace scopes_test {
namespace {

// Checks the scopes at three levels: the pictures made from drawn pixels, the panel and histogram
// that show them, and the program run with --render-scope. For the maths, a buffer of one colour
// goes through Scopes, and the result is reduced to the set of rows or columns that are lit, so a
// test compares positions instead of whole images. The panel tests change the model's kind and
// watch height, picture and render requests. Time is in the test's hands where it can be, through
// the model's scheduler or a clock passed to the view.
std::vector<float> flat(int w, int h, float r, float g, float b) {
    // Four floats a pixel, RGBA. Widening w first makes the whole product a size_t, so it isn't
    // worked out in int.
    std::vector<float> px(std::size_t(w) * h * 4);
    // The commas keep the four assignments in one statement, the body of a loop without braces.
    for (std::size_t i = 0; i < px.size(); i += 4) px[i] = r, px[i + 1] = g, px[i + 2] = b, px[i + 3] = 1;
    return px;
}

// The rows of a column that hold anything.
std::set<int> litRows(const QImage& img, int column) {
    std::set<int> rows;
    // Alpha decides, not colour, so a cell that is drawn in black still counts as lit.
    for (int y = 0; y < img.height(); ++y)
        if (qAlpha(img.pixel(column, y)) > 0) rows.insert(y);
    return rows;
}

// This scans the whole picture where litRows looks down one column; used together they pin a
// single lit cell.
std::set<int> litColumns(const QImage& img) {
    std::set<int> cols;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            if (qAlpha(img.pixel(x, y)) > 0) cols.insert(x);
    return cols;
}

TEST(ScopeMaths, WaveformLevels) {
    const float nan = std::nanf("");
    struct Case {
        float v;
        int row;
    };
    // Row 0 is full level and row 127 is none; 0.5 falls at 63.5 and is expected in row 63. Values
    // out of range stop at the nearer edge, infinities at the edge of their sign, and NaN goes to
    // the bottom.
    const Case cases[] = {{1, 0}, {0, 127}, {0.5f, 63}, {3, 0}, {-2, 127}, {nan, 127}, {INFINITY, 0}, {-INFINITY, 127}};
    for (const Case& c : cases) {
        // The three channels are equal, so their traces fall on the same row and exactly one is
        // lit.
        auto img = Scopes::waveform(40, 10, flat(40, 10, c.v, c.v, c.v), false);
        ASSERT_TRUE(img);
        EXPECT_EQ(img->size(), QSize(40, 128));
        EXPECT_EQ(litRows(*img, 7), std::set<int>{c.row}) << c.v;
    }
    // Input that can't be drawn gives an empty optional: a width of zero here, and below a size of
    // 10 by 10 with no pixels behind it.
    EXPECT_FALSE(Scopes::waveform(0, 10, {}, false));
    EXPECT_FALSE(Scopes::vectorscope(10, 10, {}));
}

TEST(ScopeMaths, ParadeThirds) {
    // 360 columns split into thirds of 120: red in 0 to 119, green in 120 to 239, blue in 240 to
    // 359. The checks look at both end columns of each third.
    auto img = Scopes::waveform(360, 8, flat(360, 8, 1, 0.5f, 0), true);
    ASSERT_TRUE(img);
    EXPECT_EQ(litRows(*img, 0), std::set<int>{0});      // red at full
    EXPECT_EQ(litRows(*img, 119), std::set<int>{0});
    EXPECT_EQ(litRows(*img, 120), std::set<int>{63});   // green at half
    EXPECT_EQ(litRows(*img, 239), std::set<int>{63});
    EXPECT_EQ(litRows(*img, 240), std::set<int>{127});  // blue at none
    EXPECT_EQ(litRows(*img, 359), std::set<int>{127});
    // A width that does not divide by three: no channel spills into the next third.
    auto odd = Scopes::waveform(202, 4, flat(202, 4, 1, 0.5f, 0), true);
    ASSERT_TRUE(odd);
    // 202 / 3 is 67 in whole numbers, so green begins at column 67 and blue at 134, and blue's 67
    // columns end at 200. Column 201 is left over and stays empty.
    EXPECT_EQ(litRows(*odd, 67), std::set<int>{63});
    EXPECT_EQ(litRows(*odd, 134), std::set<int>{127});
    EXPECT_TRUE(litRows(*odd, 201).empty());
}

TEST(ScopeMaths, VectorscopeCells) {
    struct Case {
        float r, g, b;
        int col, row;
    };
    // Grey has no colour to move it from the centre cell, 110 of 220 both ways. Rows count
    // downwards, so red at row 8 is near the top, and blue at column 211 is near the right edge.
    const Case cases[] = {{1, 0, 0, 86, 8}, {0, 1, 0, 31, 201}, {0, 0, 1, 211, 119}, {0.5f, 0.5f, 0.5f, 110, 110}};
    for (const Case& c : cases) {
        auto img = Scopes::vectorscope(20, 10, flat(20, 10, c.r, c.g, c.b));
        ASSERT_TRUE(img);
        EXPECT_EQ(img->size(), QSize(220, 220));
        // One lit column, and one lit row within it, together prove that a flat picture lands in a
        // single cell.
        EXPECT_EQ(litColumns(*img), std::set<int>{c.col});
        EXPECT_EQ(litRows(*img, c.col), std::set<int>{c.row});
    }
    // One pixel of a 360 × 240 sample is faint but visible; a dark cell is brightened.
    auto px = flat(360, 240, 0.5f, 0.5f, 0.5f);
    // One pixel of 86,400 gets a dark, warm colour, so it falls outside the grey's cell.
    px[0] = 0.1f, px[1] = 0.05f, px[2] = 0.02f;
    auto img = Scopes::vectorscope(360, 240, px);
    ASSERT_TRUE(img);
    // These stay -1 if nothing but the centre cell is lit, and the assertion after the scan stops
    // the test before pixel is asked for such a position.
    int lone = -1, loneRow = -1;
    for (int y = 0; y < 220; ++y)
        for (int x = 0; x < 220; ++x)
            if (qAlpha(img->pixel(x, y)) > 0 && !(x == 110 && y == 110)) lone = x, loneRow = y;
    ASSERT_GE(lone, 0);
    QRgb cell = img->pixel(lone, loneRow);
    EXPECT_GT(qAlpha(cell), int(255 * 0.35));
    // The pixel's own red of 0.1 comes to 25 of 255 when cut to a whole number, so passing needs a
    // cell brighter than the pixel was.
    EXPECT_GT(qRed(cell), int(255 * 0.1));
}

TEST(ScopeMaths, TargetsLieWhereTheirColoursLand) {
    // Targets are given as offsets from the centre, so a distance under 86, half of 172, keeps
    // them inside the circle that fits the scope.
    for (const ScopeTarget& t : vectorTargets(172)) EXPECT_LT(std::hypot(t.x, t.y), 86) << t.name;
    EXPECT_STREQ(scopeShort(ScopeKind::parade), "Parade");
    EXPECT_EQ(scopeHeight(ScopeKind::vectorscope), 172);
}

TEST(ScopePanelView, FollowsTheKind) {
    ensureApplication();
    TestModel t;
    ModelState& model = t.model;
    ScopePanel panel(model);
    EXPECT_EQ(panel.height(), 70 + 24) << "the histogram, and under it its menu's strip";
    // A picture is put in by hand so that its going can be seen when the kind changes. The render
    // count is read as a starting point because it needn't be zero.
    core_calls::setScopeImage(model, QImage(4, 4, QImage::Format_RGBA8888_Premultiplied));
    int renders = core_calls::requests(model).render;
    setScope(model, ScopeKind::parade);
    // This panel isn't on screen, so it takes its new height at once; a shown one eases to it, as
    // tested further down.
    EXPECT_EQ(panel.height(), 112);
    EXPECT_TRUE(panel.menuButton()->text().startsWith("Parade"));
    EXPECT_TRUE(core_calls::scopeImage(model).isNull());
    EXPECT_EQ(core_calls::requests(model).render, renders + 1);
    setScope(model, ScopeKind::parade);  // the same kind asks for nothing
    EXPECT_EQ(core_calls::requests(model).render, renders + 1);
}

// The histogram's tip names the key that toggles the photo's clipping, from the command; the
// Lab's histogram toggles its own clipping, which no key does, so a bare one names none.
TEST(ScopePanelView, TheHistogramsTipNamesTheClippingKey) {
    ensureApplication();
    TestModel t;
    ScopePanel panel(t.model);
    auto* histogram = panel.findChild<HistogramView*>();
    ASSERT_NE(histogram, nullptr);
    // The tip below is compared with a literal J, so the test stops here if the command's key is
    // changed.
    ASSERT_EQ(commandKeys("photo.clipping"), "J");
    EXPECT_TRUE(histogram->toolTip().endsWith("on the photo (J)")) << histogram->toolTip().toStdString();
    EXPECT_TRUE(HistogramView().toolTip().endsWith("on the photo"));
}

TEST(ScopePanelView, AShownPanelEasesToTheNewKindsHeight) {
    ensureApplication();
    TestModel t;
    ModelState& model = t.model;
    ScopePanel panel(model);
    panel.resize(300, panel.height());
    panel.show();
    // The panel has to be really shown before the kind changes, or it would jump to the new height
    // with nothing to watch.
    QCoreApplication::processEvents();
    HandAnimations animations(t.scheduler);
    setScope(model, ScopeKind::vectorscope);
    EXPECT_EQ(panel.height(), 70 + 24) << "it starts from where it was";
    const auto started = t.scheduler.now();
    std::set<int> seen;
    // The condition also records the height whenever it is asked. A plain jump would leave two
    // values, 94 and 172, so more than two means that it passed through heights between.
    EXPECT_TRUE(animations.runUntil([&] {
        seen.insert(panel.height());
        return panel.height() == 172;
    }));
    EXPECT_EQ(panel.height(), 172);
    EXPECT_GE(t.scheduler.now() - started, Millis(150)) << "over about 0.2 s";
    EXPECT_GT(seen.size(), 2u) << "through heights between";
}

// A drag's histograms, one a frame, are drawn at a readable rate, the newest when the interval
// is up; outside a drag, and for a click on a clipping mark, at once.
TEST(HistogramViewRate, DrawsADragsHistogramsAtAReadableRate) {
    ensureApplication();
    HistogramView view;
    bool live = false;
    long long now = 1000;
    // Both functions read the test's own variables by reference, so changing live or now takes
    // effect at the next call.
    view.setLive([&live] { return live; }, [&now] { return now; });
    auto histogram = [](float level) {
        Histogram h;
        h.g.fill(level);
        return h;
    };
    struct Case {
        const char* what;
        bool live;
        long long after;  // ms since the last repaint asked for
        bool clipping;
        bool drawnAtOnce;
    };
    // The order matters, as the view and the clock carry on from row to row. The second frame
    // comes 10 ms after a repaint and waits; the third adds the full interval and is drawn. In the
    // last row the clipping is unchanged, so it is the end of the drag that draws it.
    const Case cases[] = {
        {"settled", false, 0, false, true},
        {"a drag's next frame", true, 10, false, false},
        {"a drag's frame an interval on", true, HistogramView::kLiveRepaintMs, false, true},
        {"a click on a mark while live", true, 1, true, true},
        {"the settled frame after a drag", false, 1, true, true},
    };
    float level = 0.1f;
    for (const Case& c : cases) {
        live = c.live;
        now += c.after;
        const int before = view.repaintsAsked();
        // A new level each time makes it a different histogram, which show reports with true; one
        // equal to the last gives false, as at the end.
        level += 0.1f;
        EXPECT_TRUE(view.show(histogram(level), c.clipping)) << c.what;
        EXPECT_EQ(view.repaintsAsked() - before, c.drawnAtOnce ? 1 : 0) << c.what;
        EXPECT_EQ(view.repaintWaiting(), !c.drawnAtOnce) << c.what;
    }

    // A frame held back is drawn once the interval is up: the newest of those shown meanwhile.
    live = true;
    now += 1;
    view.show(histogram(0.7f), true);
    // With the 1 ms above this makes kLiveRepaintMs - 1 since the last repaint, one short of the
    // interval, so the second histogram is held back too.
    now += HistogramView::kLiveRepaintMs - 2;
    view.show(histogram(0.8f), true);
    ASSERT_TRUE(view.repaintWaiting());
    const int before = view.repaintsAsked();
    // Real time is measured here, because the waiting repaint arrives through Qt's event loop. The
    // 5 s limit turns a repaint that doesn't come into a failed check instead of a hang.
    QElapsedTimer waited;
    waited.start();
    while (view.repaintWaiting() && waited.elapsed() < 5000) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_EQ(view.repaintsAsked() - before, 1);
    EXPECT_FALSE(view.highActive());
    // Showing 0.8 again changes nothing, which proves that it replaced 0.7 while both were
    // waiting.
    EXPECT_FALSE(view.show(histogram(0.8f), true)) << "the newest is the one drawn";
}

TEST(RenderScope, WritesThePictureOrSaysWhyNot) {
    TempDir dir;
    const auto photo = (photoFolder() / "photo-1.jpg").string();
    const auto out = (dir / "scope.png").string();
    auto wave = runK58({"--render-scope", "parade", photo, out});
    EXPECT_EQ(wave.status, 0) << wave.err;
    QImage img(QString::fromStdString(out));
    // The height is the waveform's fixed 128 rows; the width is merely required not to be zero.
    EXPECT_EQ(img.height(), 128);
    EXPECT_GT(img.width(), 0);
    struct Case {
        const char* kind;
        std::string photo;
        const char* error;
    };
    // Three ways to fail: a kind that has no scope picture to write, a name in the wrong case, and
    // a photo that was not put in the fresh folder.
    const Case failures[] = {{"histogram", photo, "error: no scope"},
                             {"Waveform", photo, "error: unknown scope"},
                             {"waveform", (dir / "missing.jpg").string(), "error: can't open"}};
    for (const Case& c : failures) {
        auto run = runK58({"--render-scope", c.kind, c.photo, (dir / "x.png").string()});
        EXPECT_EQ(run.status, 1) << c.kind;
        EXPECT_NE(run.err.find(c.error), std::string::npos) << run.err;
    }
}

}  // namespace
}  // namespace scopes_test
}  // namespace k58::test
