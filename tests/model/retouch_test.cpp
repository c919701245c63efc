// Retouch spots on the app model: the tool's on and off, adding, resizing, removing and
// re-sourcing spots, each as one undo step.
#include "engine/spot_retouch.h"
#include "model/edit_model.h"
#include "model/masks_model.h"
#include "model/core_calls_edit_settings.h"
#include "model/core_calls_open_photo_set.h"
#include "model/core_calls_photo_source.h"
#include "model/core_calls_view_mode.h"
#include "model/core_calls_photo_view.h"
#include "model/core_calls_tab.h"
#include "model/core_calls_workspace.h"
#include "model/render_model.h"
#include "model_fixture.h"
#include "engine/source_info.h"

#include <random>

using namespace k58;
using namespace k58::test;

namespace {

// Fine grey noise, so that where a source is searched matters.
Image noiseImage(Extent e, unsigned seed) {
    // The seed fixes the sequence of draws, so the same size and seed give the same picture on
    // every run and a failing source search can be repeated.
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> u(0.3f, 0.7f);
    std::vector<float> px;
    px.reserve(e.pixelCount() * 4);
    for (std::size_t i = 0; i < e.pixelCount(); ++i) {
        const float v = u(rng);
        // One draw serves red, green and blue, which keeps the pixel grey; the fourth float is
        // full alpha.
        px.insert(px.end(), {v, v, v, 1});
    }
    return Image::fromPixels(e, std::move(px));
}

// GoogleTest builds this anew for each test, so no spots, tool modes or undo steps carry over
// between them. The proxy has the photo's 3:2 shape at a tenth of its size, so a position given in
// fractions means the same place in both.
class RetouchTest : public ModelTest {
protected:
    RetouchTest() {
        openFakePhoto({6000, 4000});
        core_calls::setProxy(*model, std::make_shared<const Image>(noiseImage({600, 400}, 3)));
    }
    // Returns a copy, so a list taken before an edit still shows the state from before it.
    std::vector<RetouchSpot> spots() const { return core_calls::settings(*model).spots; }
    RetouchSpot spotWith(double radius) {
        RetouchSpot s;
        s.radius = radius;
        return s;
    }
    // Replaces the whole list and leaves the other settings as they are. The commit closes the
    // step, so an undo later in a test takes back the action under test and not this setup.
    void setSpots(std::vector<RetouchSpot> list) {
        EditSettings e = core_calls::settings(*model);
        e.spots = std::move(list);
        core_calls::setSettings(*model, e);
        core_calls::editModel(*model).commit();
    }
};

}  // namespace

TEST_F(RetouchTest, TurningTheToolOnEndsOtherToolsAndOpensTheSection) {
    // Each of these is put in the state the tool has to end; otherwise the checks below would pass
    // without toggleRetouch doing anything.
    core_calls::renderModel(*model).toggleCrop();
    core_calls::masksModel(*model).setBrushMode(true);
    core_calls::setCompare(*model, true);
    core_calls::setTab(*model, PanelTab::looks);
    core_calls::masksModel(*model).toggleRetouch();
    EXPECT_TRUE(core_calls::masksModel(*model).retouchMode());
    EXPECT_FALSE(core_calls::cropMode(*model));
    EXPECT_FALSE(core_calls::masksModel(*model).brushMode());
    EXPECT_FALSE(core_calls::compare(*model));
    EXPECT_EQ(core_calls::tab(*model), PanelTab::edit);
    EXPECT_TRUE(core_calls::editSections(*model).contains("retouch"));

    // Random ids will do here, because the selection is kept as a plain id and isn't checked
    // against the list when it is set.
    core_calls::masksModel(*model).setSelectedSpot(Uuid::random());
    core_calls::masksModel(*model).setSelectedRemoval(Uuid::random());
    core_calls::setShowDust(*model, true);
    core_calls::masksModel(*model).setRetouchSize(4);
    core_calls::masksModel(*model).toggleRetouch();
    EXPECT_FALSE(core_calls::masksModel(*model).retouchMode());
    EXPECT_FALSE(core_calls::masksModel(*model).selectedSpot());
    EXPECT_FALSE(core_calls::masksModel(*model).selectedRemoval());
    EXPECT_FALSE(core_calls::showDust(*model));
    EXPECT_EQ(core_calls::masksModel(*model).retouchSize(), 4) << "the size is kept for the next use";
}

TEST_F(RetouchTest, WithoutAPhotoTheToolStaysOff) {
    // Puts a model with no photo in place of the one the fixture opened a photo in.
    makeModel();
    core_calls::masksModel(*model).toggleRetouch();
    EXPECT_FALSE(core_calls::masksModel(*model).retouchMode());
}

TEST_F(RetouchTest, ANewSpotTakesTheNewSpotSettingsAndIsOneUndoStep) {
    struct Case {
        const char* what;
        bool heal, soften;
        double feather;
        std::optional<Point> source;
        double expectFeather;
    };
    // Feather is set in percent and stored as a fraction, so 50 becomes 0.5. Soften raises it to
    // at least 0.7: 50 gives max(0.5, 0.7) = 0.7, while 90 stays at 0.9.
    const std::vector<Case> cases{
        {"a clone with its source given", false, false, 50, Point{0.1, 0.2}, 0.5},
        {"a heal with its source found", true, false, 30, std::nullopt, 0.3},
        {"soften takes at least 0.7 feather", true, true, 50, Point{0.1, 0.2}, 0.7},
        {"soften keeps a softer feather", true, true, 90, std::nullopt, 0.9},
    };
    for (const auto& c : cases) {
        // Empties the list and commits, so the count of one and the single undo below refer to
        // this case alone.
        setSpots({});
        core_calls::masksModel(*model).setRetouchHeal(c.heal);
        core_calls::masksModel(*model).setRetouchSoften(c.soften);
        core_calls::masksModel(*model).setRetouchFeather(c.feather);
        core_calls::masksModel(*model).setRetouchSize(2);
        core_calls::masksModel(*model).addSpot({0.4, 0.6}, c.source);
        // Has to stop the test on failure, since back() on an empty list is undefined.
        ASSERT_EQ(spots().size(), 1u) << c.what;
        const RetouchSpot s = spots().back();
        EXPECT_EQ(core_calls::masksModel(*model).selectedSpot(), s.id) << c.what;
        EXPECT_EQ(s.heal, c.heal || c.soften) << c.what;
        EXPECT_EQ(s.soften, c.soften) << c.what;
        EXPECT_DOUBLE_EQ(s.feather, c.expectFeather) << c.what;
        // The size is in hundredths of the radius: 2 gives 0.02.
        EXPECT_EQ(s.radius, 0.02) << c.what;
        EXPECT_EQ(s.opacity, 1) << c.what;
        EXPECT_EQ(s.x, 0.4) << c.what;
        // Soften works on the spot's own place, so it ignores a given source: the third case
        // passes (0.1, 0.2) and still ends with (0.4, 0.6). With no source given, a heal must find
        // one away from the spot; the next test checks which.
        if (c.soften) EXPECT_EQ((Point{s.sx, s.sy}), (Point{0.4, 0.6})) << c.what;
        else if (c.source) EXPECT_EQ((Point{s.sx, s.sy}), *c.source) << c.what;
        else EXPECT_NE((Point{s.sx, s.sy}), (Point{0.4, 0.6})) << c.what;
        core_calls::editModel(*model).undo();
        EXPECT_TRUE(spots().empty()) << c.what << ": one undo takes the spot away";
    }
}

TEST_F(RetouchTest, AFoundSourceIsSearchedOnThePreviewWithTheEarlierSpots) {
    setSpots({});
    core_calls::masksModel(*model).setRetouchHeal(true);
    core_calls::masksModel(*model).setRetouchSoften(false);
    // This source is given, so the search concerns the second spot alone.
    core_calls::masksModel(*model).addSpot({0.5, 0.5}, Point{0.52, 0.5});
    core_calls::masksModel(*model).addSpot({0.55, 0.5});
    const auto list = spots();
    ASSERT_EQ(list.size(), 2u);
    // Repeats the search by hand: the first spot is drawn into the proxy, then the source is
    // looked for there. The size isn't set in this test, so 0.015 also pins the starting size of
    // 1.5.
    const Point expected = findSource(retouch(*core_calls::proxy(*model), {list[0]}), 0.55, 0.5, 0.015);
    EXPECT_EQ((Point{list[1].sx, list[1].sy}), expected);
}

TEST_F(RetouchTest, WithoutAProxyNoSpotIsAdded) {
    core_calls::setProxy(*model, nullptr);
    // The source is given, so no search would be needed, yet the spot is still refused.
    core_calls::masksModel(*model).addSpot({0.5, 0.5}, Point{0.3, 0.3});
    EXPECT_TRUE(spots().empty());
}

TEST_F(RetouchTest, ResizingGrowsTheSelectedSpotOrElseTheNewSpotSize) {
    struct Case {
        const char* what;
        bool tool, removal, selected;
        double radius, size, factor;
        double expectRadius, expectSize;
    };
    // With a spot selected, its radius is scaled and clamped, and the size follows it: 0.19 * 1.2
    // = 0.228 is held at 0.2, which makes the size 20 whatever it was before. With none selected
    // the size alone moves: 18 * 1.2 = 21.6 is held at 20. In the last two cases a spot is
    // selected, but the size still takes the change: 4 * 1.2 = 4.8.
    const std::vector<Case> cases{
        {"the selected spot, held at 0.2", true, false, true, 0.19, 1.5, 1.2, 0.2, 20},
        {"the selected spot, held at 0.002", true, false, true, 0.0021, 1.5, 1 / 1.2, 0.002, 0.2},
        {"nothing selected: new spots, held at 20", true, false, false, 0.05, 18, 1.2, 0.05, 20},
        {"nothing selected: new spots, held at 0.2", true, false, false, 0.05, 0.2, 1 / 1.2, 0.05, 0.2},
        {"removal mode leaves the spot", true, true, true, 0.05, 4, 1.2, 0.05, 4.8},
        {"tool off leaves the spot", false, false, true, 0.05, 4, 1.2, 0.05, 4.8},
    };
    for (const auto& c : cases) {
        const RetouchSpot s = spotWith(c.radius);
        setSpots({s});
        // The model is shared by all the cases, so the tool is toggled only when its state
        // differs. This has to come before the selection is set, because turning the tool off
        // clears it.
        if (core_calls::masksModel(*model).retouchMode() != c.tool) core_calls::masksModel(*model).toggleRetouch();
        core_calls::masksModel(*model).setRetouchRemove(c.removal);
        core_calls::masksModel(*model).setSelectedSpot(c.selected ? std::optional(s.id) : std::nullopt);
        core_calls::masksModel(*model).setRetouchSize(c.size);
        core_calls::masksModel(*model).resizeSpot(c.factor);
        EXPECT_NEAR(spots()[0].radius, c.expectRadius, 1e-12) << c.what;
        EXPECT_NEAR(core_calls::masksModel(*model).retouchSize(), c.expectSize, 1e-9) << c.what;
    }
}

TEST_F(RetouchTest, RemovingASpotMovesTheSelectionToTheLastOne) {
    // Default spots are told apart by their ids, which the selection checks below rely on.
    const RetouchSpot a, b, c;
    setSpots({a, b, c});
    core_calls::masksModel(*model).setSelectedSpot(b.id);
    core_calls::masksModel(*model).removeSpot(b.id);
    EXPECT_EQ(spots(), (std::vector<RetouchSpot>{a, c}));
    EXPECT_EQ(core_calls::masksModel(*model).selectedSpot(), c.id);
    core_calls::masksModel(*model).removeSpot(a.id);
    EXPECT_EQ(core_calls::masksModel(*model).selectedSpot(), c.id) << "an unselected spot keeps the selection";
    core_calls::masksModel(*model).removeSpot(c.id);
    EXPECT_FALSE(core_calls::masksModel(*model).selectedSpot());
    // Each removal is its own step, so one undo brings back c and not a or b.
    core_calls::editModel(*model).undo();
    EXPECT_EQ(spots(), (std::vector<RetouchSpot>{c}));
}

TEST_F(RetouchTest, RefindingSearchesTheImageAsTheSpotSeesIt) {
    RetouchSpot a, b, c;
    // The spots crowd round the middle, so what the earlier ones paint can change what a later one
    // finds.
    a.x = 0.5, a.y = 0.5, a.sx = 0.3, a.sy = 0.3, a.radius = 0.03;
    b.x = 0.53, b.y = 0.5, b.sx = 0.7, b.sy = 0.7, b.radius = 0.02;
    c.x = 0.52, c.y = 0.52, c.sx = 0.1, c.sy = 0.1, c.radius = 0.015;
    setSpots({a, b, c});
    core_calls::masksModel(*model).setSelectedSpot(a.id);
    const Image& proxy = *core_calls::proxy(*model);
    core_calls::masksModel(*model).refindSource(a.id);
    // The first spot has nothing before it in the list, so its search runs on the plain proxy.
    const Point first = findSource(proxy, 0.5, 0.5, 0.03);
    EXPECT_EQ((Point{spots()[0].sx, spots()[0].sy}), first);
    core_calls::masksModel(*model).refindSource(c.id);
    // Reads the first spot from the model again, because a still holds its old source of (0.3,
    // 0.3), while the search for c must see the new one.
    const Point third = findSource(retouch(proxy, {spots()[0], b}), 0.52, 0.52, 0.015);
    EXPECT_EQ((Point{spots()[2].sx, spots()[2].sy}), third);
    EXPECT_EQ(spots()[2].x, 0.52) << "only the source changes";
    EXPECT_EQ(core_calls::masksModel(*model).selectedSpot(), a.id);
    core_calls::editModel(*model).undo();
    EXPECT_EQ(spots()[2].sx, 0.1) << "each new source is one undo step";
}

TEST_F(RetouchTest, AnUnknownSelectionIsNoSelection) {
    const RetouchSpot a;
    setSpots({a});
    // The id is accepted, but looking it up finds no spot, so the value is empty.
    core_calls::masksModel(*model).setSelectedSpot(Uuid::random());
    EXPECT_FALSE(core_calls::masksModel(*model).selectedSpotValue());
    core_calls::masksModel(*model).setSelectedSpot(a.id);
    EXPECT_EQ(core_calls::masksModel(*model).selectedSpotValue(), a);
}

TEST_F(RetouchTest, SpotRadiusFollowsThePictureOnScreen) {
    EXPECT_NEAR(core_calls::masksModel(*model).spotRadius(0.01, 1000), 10, 1e-9);
    EditSettings e = core_calls::settings(*model);
    // The same 1000 now spans half the photo, so the spot covers twice as much of it: 0.01 * 1000
    // / 0.5 = 20.
    e.crop.rect.size.width = 0.5;
    core_calls::setSettings(*model, e);
    EXPECT_NEAR(core_calls::masksModel(*model).spotRadius(0.01, 1000), 20, 1e-9) << "a crop to half the width doubles it";
    core_calls::setInfo(*model, std::nullopt);
    // Without the photo's info the result is a fixed 10, not the 300 that 0.3 * 1000 would give.
    EXPECT_EQ(core_calls::masksModel(*model).spotRadius(0.3, 1000), 10);
}
