// The colour volume's gestures and texts over a model, and the view driven with synthetic
// mouse and wheel events under the offscreen platform.
#include <gtest/gtest.h>
#include "engine/source_info.h"
#include "model/colour_model.h"
#include "model/core_calls_open_photo_set.h"
#include "model/core_calls_photo_list_set.h"
#include "model/core_calls_photo_source.h"
#include "model/core_calls_tab.h"

#include <QApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QWheelEvent>

#include "model_fixture.h"
#include "ui/colour/colour_volume_gestures.h"
#include "ui/colour/colour_volume_view.h"
#include "ui_fixture.h"

namespace k58::test {
namespace colour_volume_view_test {
namespace {

// Puts the colour volume under test in three layers: gesture functions fed plain numbers,
// VolumeDrag and the texts over a model, and the real view fed Qt events. VolumeModel supplies one
// photo and a cloud of three known colours, and its projection turns a colour into the screen
// point where a press should land. Presses, drags and hovers run from a screen point through hit
// testing into the colour model, where the results are read back. A projection holds the camera it
// was built from, so a test that turns or zooms the view must take a new one or reset the camera
// before aiming again.
Vec3 lab(double l, double c, double h) { return volumeLab({l, c, h}); }

// Delivers the event at once, without the event loop, so the model can be checked on the next
// line. Qt reports no changed button for a move, hence NoButton there. The held buttons are those
// still down after the event, so a release passes none.
void mouse(QWidget* w, QEvent::Type type, QPoint at, Qt::MouseButtons held) {
    QMouseEvent e(type, QPointF(at), w->mapToGlobal(QPointF(at)),
                  type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, held, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

// A model with one photo open and a cloud in place, so tests need no analysis run. The samples are
// known by index: 0 is neutral grey, 1 a light colour at hue 40, 2 a dark one at the opposite hue,
// 220.
struct VolumeModel : TestModel {
    VolumeModel() {
        const QUrl url = QUrl::fromLocalFile(QString::fromStdString((dir / "a.jpg").string()));
        core_calls::setPhotos(model, {PhotoItem{url}});
        core_calls::setCurrentIndex(model, 0);
        SourceInfo info;
        info.url = url;
        info.pixelSize = {600, 400};
        core_calls::setInfo(model, info);
        core_calls::setHasPhoto(model, true);
        // The proxy is a tenth of the photo on each side, 60 by 40 for 600 by 400, so both have
        // the same 3:2 shape.
        core_calls::setProxy(model, std::make_shared<const Image>(Image::constant({60, 40}, 0.5f, 0.5f, 0.5f)));
        ColorCloud c;
        c.after = {{0.5, 0, 0}, lab(0.7, 0.1, 40), lab(0.3, 0.1, 220)};
        c.before = c.after;
        c.input = {{0.5, 0.5, 0.5}, {0.8, 0.5, 0.4}, {0.2, 0.4, 0.5}};
        // The cloud's lists run in parallel: three packed colours for the three samples, and a
        // width times height of 3. A sample added above needs an entry in each.
        c.afterRGB.assign(3, 0xFF808080u);
        c.width = 3;
        c.height = 1;
        core_calls::colourModel(model).setCloud(c);
    }
    // Built from the model's camera at the moment of the call, for a 300 by 300 view. Keeping the
    // result over a camera change leaves it showing the old view.
    VolumeProjection projection() const { return VolumeProjection(core_calls::colourModel(model).volumeCamera(), {300, 300}); }
    Point screen(const Vec3& c) const {
        const Projected p = projection().project(c);
        return {p.x, p.y};
    }
};

TEST(VolumeGestures, OrbitAndSliceDragsAreMeasuredFromThePress) {
    struct Case {
        VolumeMode mode;
        double yaw, pitch, hue, tx, ty;
        double wantYaw, wantPitch, wantHue;
    };
    // Turning goes at 0.011 per point: 100 across takes yaw from -0.65 to 0.45, and 50 down takes
    // pitch from 0.42 to 0.97. Pitch stops at its limits, so 0 - 2.2 ends at -1.45. The slice
    // moves 0.6 degrees per point and wraps: 330 + 60 gives 30, and 10 - 60 gives 310. The top and
    // side views ignore the drag.
    const Case cases[] = {
        {VolumeMode::orbit, -0.65, 0.42, 58, 100, 50, 0.45, 0.97, 58},
        {VolumeMode::orbit, -0.65, 1.5, 58, 0, 100, -0.65, VolumeGestures::pitchHigh, 58},
        {VolumeMode::orbit, -0.65, 0, 58, 0, -200, -0.65, -1.45, 58},
        {VolumeMode::slice, -0.65, 0.42, 58, 100, 0, -0.65, 0.42, 118},
        {VolumeMode::slice, -0.65, 0.42, 330, 100, 0, -0.65, 0.42, 30},
        {VolumeMode::slice, -0.65, 0.42, 10, -100, 0, -0.65, 0.42, 310},
        {VolumeMode::top, -0.65, 0.42, 58, 100, 50, -0.65, 0.42, 58},
        {VolumeMode::side, -0.65, 0.42, 58, 100, 50, -0.65, 0.42, 58},
    };
    for (const Case& c : cases) {
        VolumeCamera cam{c.yaw, c.pitch, 1, c.mode, c.hue};
        const VolumeCamera out = VolumeGestures::orbit(cam, c.tx, c.ty);
        EXPECT_NEAR(out.yaw, c.wantYaw, 1e-12) << int(c.mode);
        EXPECT_NEAR(out.pitch, c.wantPitch, 1e-12) << int(c.mode);
        EXPECT_NEAR(out.sliceHue, c.wantHue, 1e-9) << int(c.mode);
        EXPECT_EQ(out.mode, c.mode);
    }
    // Zoom is held between 0.5 and 3.5. The exact comparison works because a value past a limit
    // becomes the limit itself.
    EXPECT_EQ(VolumeGestures::zoomed({}, 1, 4).zoom, 3.5);
    EXPECT_EQ(VolumeGestures::zoomed({}, 1, 0.1).zoom, 0.5);
}

TEST(VolumeGestures, PinToolsMoveTheirOwnValues) {
    const VolumeProjection p(VolumeCamera{}, {300, 300});
    ColorPin s = ColorPin::at({0.6, 0.1, 40});
    // The pin starts with a hue move of its own, so the twist case shows that a drag adds to it: 5
    // + 100 × 0.5 = 55.
    s.dH = 5;
    struct Case {
        PinTool tool;
        double tx, ty;
        // A pointer to member lets one loop read a different field of the pin for each tool.
        double ColorPin::*field;
        double want;
    };
    // Upward drags have a negative y and raise the value. Lift is measured against the
    // projection's f, while twist, contrast and gather go by plain points: 0.5, 0.5 and 0.4 for
    // each.
    const Case cases[] = {{PinTool::lift, 0, -2.1 * p.f, &ColorPin::dL, 1},
                          {PinTool::twist, 100, 0, &ColorPin::dH, 55},
                          {PinTool::contrast, 0, -100, &ColorPin::contrast, 50},
                          {PinTool::gather, 0, -100, &ColorPin::gather, 40}};
    for (const Case& c : cases) {
        // Each tool gets a fresh copy, while s stays as the pin was at the press; movePin works
        // out the result from that start.
        ColorPin pin = s;
        VolumeGestures::movePin(pin, s, c.tool, c.tx, c.ty, p);
        EXPECT_NEAR(pin.*c.field, c.want, 1e-9) << label(c.tool);
    }
    // Moving sideways turns the hue; a pin dragged onto grey keeps its hue move.
    ColorPin moved = s;
    VolumeGestures::movePin(moved, s, PinTool::move, 30, 0, p);
    EXPECT_NE(moved.dH, s.dH);
    EXPECT_EQ(moved.dL, 0);
    // At a chroma of 0.002 the colour is so close to grey that its hue angle means little, and a
    // tiny drag could swing it widely. The hue move of 7 must therefore survive.
    ColorPin grey = ColorPin::at({0.5, 0.002, 40});
    grey.dH = 7;
    ColorPin g = grey;
    VolumeGestures::movePin(g, grey, PinTool::move, 0.01, 0, p);
    EXPECT_EQ(g.dH, 7);
}

TEST(VolumeGestures, HitTestsPreferTheNearest) {
    VolumeModel t;
    const VolumeProjection p = t.projection();
    const Point centre = t.screen({0.5, 0, 0});
    EXPECT_EQ(VolumeGestures::hitSample(&*core_calls::colourModel(t.model).cloud(), centre, p), 0);
    // Six points from the centre is already a miss, so the reach of a colour is smaller than that.
    EXPECT_EQ(VolumeGestures::hitSample(&*core_calls::colourModel(t.model).cloud(), {centre.x + 6, centre.y}, p), std::nullopt);
    EXPECT_EQ(VolumeGestures::hitSample(nullptr, centre, p), std::nullopt);
    // The placed points answer as the colours do; a damaged colour is never hit.
    std::vector<Vec3> labs = core_calls::colourModel(t.model).cloud()->after;
    // The damaged colour goes in front and shifts grey from index 0 to 1. The answer of 1 shows
    // that it is skipped but still counted, so indices keep matching the caller's list.
    labs.insert(labs.begin(), Vec3{std::nan(""), 0, 0});
    EXPECT_EQ(VolumeGestures::hitSample(VolumeGestures::volumePoints(labs), centre, p), 1);
    // Two colours on one spot of the top view: the nearer (lighter) one wins.
    ColorCloud c;
    // The two differ only in lightness, which the top view looks along. The lighter one is listed
    // last, so winning by list order would give 0.
    c.after = {lab(0.2, 0.1, 40), lab(0.8, 0.1, 40)};
    VolumeCamera top;
    top.mode = VolumeMode::top;
    const VolumeProjection tp(top, {300, 300});
    const Projected q = tp.project(c.after[1]);
    EXPECT_EQ(VolumeGestures::hitSample(&c, {q.x, q.y}, tp), 1);

    ColorPin a = ColorPin::at({0.6, 0.1, 40}), b = ColorPin::at({0.6, 0.1, 40});
    b.dL = 0.3;  // b's centre lies on a
    const Point at = t.screen(lab(0.6, 0.1, 40));
    // Both pins started from the same colour, so at this point they are equally near and the order
    // of the list decides.
    EXPECT_EQ(VolumeGestures::hitPin({a, b}, at, p)->id, a.id);
    EXPECT_EQ(VolumeGestures::hitPin({b, a}, at, p)->id, b.id);  // a tie keeps the earlier candidate
    EXPECT_FALSE(VolumeGestures::hitPin({a}, {at.x + 20, at.y}, p));
}

TEST(VolumeDrag, PressClickLassoAndOrbit) {
    VolumeModel t;
    ModelState& m = t.model;
    const VolumeProjection p = t.projection();
    VolumeDrag drag(m);
    // A click on a colour that moves 3 points or less pins the colour under the press.
    const Point grey = t.screen({0.5, 0, 0});
    // A first change with equal points is the press. The later ones repeat the press point and
    // give the current one, so a drag is always measured from its start.
    drag.change(grey, grey, p);
    drag.change(grey, {grey.x + 3, grey.y}, p);
    // Exactly 3 points still counts as a click, so nothing is decided until the release.
    EXPECT_EQ(drag.kind(), VolumeDrag::Kind::pending);
    drag.end(p);
    ASSERT_EQ(core_calls::colourModel(m).targetColour().pins.size(), 1u);
    const Uuid id = core_calls::colourModel(m).targetColour().pins[0].id;
    EXPECT_EQ(core_calls::colourModel(m).selectedPinID(), id);

    // A press on the pin selects it at once; releasing adds nothing.
    core_calls::colourModel(m).setSelectedPinID(std::nullopt);
    const Point pin = t.screen(volumeLab(core_calls::colourModel(m).targetColour().pins[0].target()));
    drag.change(pin, pin, p);
    EXPECT_EQ(drag.kind(), VolumeDrag::Kind::pin);
    EXPECT_EQ(core_calls::colourModel(m).selectedPinID(), id);
    // The tool is switched after the press and the drag still twists, so it is the tool in force
    // during the move that counts.
    core_calls::colourModel(m).setPinTool(PinTool::twist);
    drag.change(pin, {pin.x + 20, pin.y}, p);
    drag.change(pin, {pin.x + 40, pin.y}, p);  // from the pin at the press: 20°, not 10° + 20°
    EXPECT_NEAR(core_calls::colourModel(m).targetColour().pins[0].dH, 20, 1e-9);
    drag.end(p);
    EXPECT_EQ(core_calls::colourModel(m).targetColour().pins.size(), 1u);

    // In an empty place a drag turns the view.
    const Point empty{20, 280};
    drag.change(empty, empty, p);
    drag.change(empty, {120, 330}, p);
    // The same move is sent twice. Measured from the press, yaw stays at -0.65 + 1.1 = 0.45;
    // adding up the moves would turn it twice.
    drag.change(empty, {120, 330}, p);
    EXPECT_NEAR(core_calls::colourModel(m).volumeCamera().yaw, 0.45, 1e-12);
    drag.end(p);

    // With the lasso on, a press on the pin draws a lasso, and a click adds no pin.
    core_calls::colourModel(m).setLassoMode(true);
    // The orbit turned the camera, while p was built from the default one. Resetting it makes p
    // agree with the model again.
    core_calls::colourModel(m).setVolumeCamera({});
    // The twist moved the pin's target by 20 degrees of hue, so its place on screen has to be
    // worked out anew.
    const Point moved = t.screen(volumeLab(core_calls::colourModel(m).targetColour().pins[0].target()));
    drag.change(moved, moved, p);
    EXPECT_EQ(drag.kind(), VolumeDrag::Kind::pending);
    drag.end(p);
    EXPECT_EQ(core_calls::colourModel(m).targetColour().pins.size(), 1u);
    const VolumeProjection q = t.projection();
    drag.change({1, 1}, {1, 1}, q);
    for (Point at : {Point{299, 1}, Point{299, 299}, Point{1, 299}, Point{1, 2}}) drag.change({1, 1}, at, q);
    // The press point and the four moves make five. The loop runs round the edge of the view, so
    // all three samples lie inside it.
    EXPECT_EQ(drag.lassoPath().size(), 5u);
    drag.end(q);
    EXPECT_TRUE(drag.lassoPath().empty());
    ASSERT_TRUE(core_calls::colourModel(m).lassoIndices());
    EXPECT_EQ(core_calls::colourModel(m).lassoIndices()->size(), 3u);
}

TEST(VolumeTexts, HintChosenAndOutside) {
    VolumeModel t;
    ModelState& m = t.model;
    EXPECT_EQ(volumeHint(m), "Drag to turn \u00B7 click a colour to pin it");
    // The share is cut, not rounded: 42.67 shows as 42%. Progress also takes precedence over the
    // lasso's hint, which is on at the same time.
    core_calls::colourModel(m).setCloudProgress(0.4267);
    core_calls::colourModel(m).setLassoMode(true);
    EXPECT_EQ(volumeHint(m), "Reading the photo's colours\u2026 42%");
    core_calls::colourModel(m).setCloudProgress(std::nullopt);
    EXPECT_EQ(volumeHint(m), "Draw round colours to see where they are");
    core_calls::colourModel(m).setLassoMode(false);
    VolumeCamera c;
    for (auto [mode, text] : {std::pair{VolumeMode::slice, "Drag sideways to move the slice"},
                              std::pair{VolumeMode::top, "Click a colour to pin it \u00B7 3D to turn"},
                              std::pair{VolumeMode::side, "Click a colour to pin it \u00B7 3D to turn"}}) {
        c.mode = mode;
        core_calls::colourModel(m).setVolumeCamera(c);
        EXPECT_EQ(volumeHint(m), text);
    }
    core_calls::colourModel(m).setVolumeCamera({});
    core_calls::colourModel(m).addPinFromSample(1);
    core_calls::colourModel(m).setPinTool(PinTool::lift);
    EXPECT_EQ(volumeHint(m), "Drag a ring to lift \u00B7 drag elsewhere to turn");
    EXPECT_EQ(volumeAccessibleName(m), "Colour space: the photo's colours in 3-D, 1 pins");
    // Without a cloud the reading text returns, this time with no percentage, even though a pin
    // and a tool are still set.
    core_calls::colourModel(m).setCloud(std::nullopt);
    EXPECT_EQ(volumeHint(m), "Reading the photo's colours\u2026");

    struct Share {
        std::size_t chosen, of;
        const char* text;
    };
    // These sit on either side of the rounding step: 1 of 200 is 0.5% and rounds up to 1%, while 1
    // of 201 is just under and shows 0%.
    for (const Share s : {Share{1, 200, "Chosen: 1% of the photo"}, Share{1, 201, "Chosen: 0% of the photo"}}) {
        ColorCloud cloud;
        cloud.after.assign(s.of, Vec3{0.5, 0, 0});
        core_calls::colourModel(m).setCloud(cloud);
        core_calls::colourModel(m).setLassoIndices(std::vector<int>(s.chosen, 0));
        EXPECT_EQ(volumeChosenText(m), s.text);
    }
    core_calls::colourModel(m).setLassoIndices(std::nullopt);
    EXPECT_EQ(volumeChosenText(m), "");

    // There is no text until a wall and a share outside it are set.
    EXPECT_FALSE(volumeOutsideText(m));
    core_calls::colourModel(m).storeGamutWall(GamutWall::displayP3);
    core_calls::colourModel(m).setGamutOutside(0.0234);
    EXPECT_EQ(volumeOutsideText(m), "2.3% outside Display P3");
    core_calls::colourModel(m).storeGamutWall(GamutWall::sRGB);
    core_calls::colourModel(m).setGamutOutside(0.001);
    EXPECT_EQ(volumeOutsideText(m), "0.1% outside sRGB");
}

TEST(ColorVolumeView, MouseAndWheelReachTheCamera) {
    // Qt needs its application object before the first widget is made.
    ensureApplication();
    VolumeModel t;
    ModelState& m = t.model;
    core_calls::setTab(m, PanelTab::colour);
    ColorVolumeView view(m, true);
    view.resize(300, 300);
    view.show();
    EXPECT_EQ(core_calls::colourModel(m).volumeSize(), (Size{300, 300}));
    mouse(&view, QEvent::MouseButtonPress, {20, 280}, Qt::LeftButton);
    // The halfway move must not add to the last one: the totals come from the press alone, 100 ×
    // 0.011 and 50 × 0.011. The end lies below the 300-point view, so a drag goes on outside it.
    mouse(&view, QEvent::MouseMove, {70, 305}, Qt::LeftButton);
    mouse(&view, QEvent::MouseMove, {120, 330}, Qt::LeftButton);
    mouse(&view, QEvent::MouseButtonRelease, {120, 330}, Qt::NoButton);
    EXPECT_NEAR(core_calls::colourModel(m).volumeCamera().yaw, 0.45, 1e-9);
    EXPECT_NEAR(core_calls::colourModel(m).volumeCamera().pitch, 0.97, 1e-9);
    // One wheel notch zooms by e^(0.012 × 8).
    QWheelEvent wheel(QPointF(150, 150), view.mapToGlobal(QPointF(150, 150)), QPoint(), QPoint(0, 120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(&view, &wheel);
    EXPECT_NEAR(core_calls::colourModel(m).volumeCamera().zoom, std::exp(0.096), 1e-9);
    // Hovering a colour tells the photo which one.
    const Point grey = t.screen({0.5, 0, 0});
    // The orbit and the zoom changed the camera, so the point is taken from the view's own current
    // projection.
    const VolumeProjection now = view.projection();
    const Projected g = now.project(Vec3{0.5, 0, 0});
    (void)grey;
    // Mouse positions here are whole points, so rounding may miss the centre by up to half a point
    // on each axis, which the hit test allows for. No held button makes it a hover.
    mouse(&view, QEvent::MouseMove, {int(std::lround(g.x)), int(std::lround(g.y))}, Qt::NoButton);
    EXPECT_EQ(core_calls::colourModel(m).hoverSampleIndex(), 0);
    // The small form's status line follows the model.
    ColorVolumeView small(m, false);
    small.resize(200, 200);
    small.show();
    // The mode changes after the small view is shown, so its label is right only if it follows the
    // model.
    core_calls::colourModel(m).setLassoMode(true);
    bool found = false;
    for (QLabel* l : small.findChildren<QLabel*>()) found |= l->text() == "Draw round colours to see where they are";
    EXPECT_TRUE(found);
}

}  // namespace
}  // namespace colour_volume_view_test
}  // namespace k58::test
