// The Lab's checks on the snapshots column, the side-by-side tiles, the Lab's histogram and
// 100 % view and Show Clipping, and the group's end.
#include <algorithm>
#include <cmath>

#include <QColorSpace>

#include "looks/look_builder.h"
#include "model/core_calls_has_photo.h"
#include "model/core_calls_zoom.h"
#include "model/core_calls_window.h"
#include "model/core_calls_workspace.h"
#include "model/model_types.h"
#include "model/edit_model.h"
#include "model/lab_model.h"
#include "model/render_model.h"
#include "model/snapshots_calls.h"
#include "selftest/look_builder_checks.h"
#include "selftest/self_test.h"
#include "ui/lab/arrows_geometry.h"
#include "ui/lab/lab_rules.h"

namespace k58 {
namespace labcheck {

using T = SelfTest;

namespace {

// The mean of the green bins on 0…1; 0 without a histogram or counts.
double meanLevel(const std::optional<LabHistogram>& h) {
    if (!h) return 0;
    // Bins are weighted by their index, so the sum divided by the total count is a mean bin.
    const auto& g = h->bins[1];
    double s = 0, weighted = 0;
    for (std::size_t i = 0; i < g.size(); ++i) s += g[i], weighted += double(i) * g[i];
    // Dividing by the last index, 63, brings the mean bin to 0…1: equal counts in bins 0 and 63
    // give 31.5 / 63 = 0.5. The test on s avoids dividing 0 by 0.
    return s > 0 ? weighted / s / 63 : 0;
}

// The place is given as fractions of the picture and the radius in its pixels. A null picture or a
// missing average gives black.
Vec3 average(const QImage& picture, QPointF at, int radius) {
    if (picture.isNull()) return {0, 0, 0};
    return LookBuilder::averageColour(picture, at, radius).value_or(Vec3{0, 0, 0});
}
// The 100 % view is in Display P3 and the fitted stage in sRGB: compared in sRGB.
QImage inSRGB(const QImage& picture) {
    // A picture with no valid colour space can't be converted, so it is compared as it stands.
    if (picture.isNull() || !picture.colorSpace().isValid()) return picture;
    return picture.convertedToColorSpace(QColorSpace(QColorSpace::SRgb));
}
double sumLookZoom(const Vec3& c) { return c[0] + c[1] + c[2]; }

LookLayer adjustments(const std::function<void(BasicAdjust&)>& change) {
    LookLayer l("Adjustments", LayerKind::adjust);
    change(l.basic);
    return l;
}

}  // namespace

// Runs straight through with no waits. The user's three panel settings are noted first and put
// back before the geometry checks, which need nothing but the functions they call.
void snapshotsArrowsTiles(State& s) {
    ModelState& model = s.model;
    const bool snapshots = core_calls::showSnapshots(model), column = core_calls::showLookColumn(model), compact = core_calls::compactShowsLook(model);
    // With snapshots off, the toggle is sure to be an opening; with the column hidden too, it is
    // the toggle that has to show it.
    core_calls::setShowSnapshots(model, false);
    core_calls::setShowLookColumn(model, false);
    snapshots_calls::toggleSnapshots(model);
    // The compact layout keeps its own flag for showing the look, so the layout decides which one
    // to read.
    const bool shown = core_calls::layout(model) == WindowLayout::compact ? core_calls::compactShowsLook(model) : core_calls::showLookColumn(model);
    T::check(core_calls::showSnapshots(model) && shown, "Snapshots: opening them shows the Looks column they're in");
    core_calls::setShowSnapshots(model, snapshots);
    core_calls::setShowLookColumn(model, column);
    core_calls::setCompactShowsLook(model, compact);
    // Seen from above, the twelve hue dots of the arrows view stand at one distance from the
    // middle, a hue's turn apart.
    const Size view{400, 300};
    double nearest = 1e9, farthest = 0, turns = 0;
    for (int j = 0; j < 12; ++j) {
        // Twelve steps of 30 degrees at one lightness and one distance, 0.17, from grey. For the
        // last dot the next angle is a full turn, which leads back to the first and closes the
        // circle.
        const double h = j / 12.0 * 2 * 3.14159265358979323846;
        const Point p = arrowPoint({0.6, 0.17 * std::cos(h), 0.17 * std::sin(h)}, view, -0.6, arrowsAbovePitch);
        const double r = std::hypot(p.x - 200, p.y - 150);
        nearest = std::min(nearest, r), farthest = std::max(farthest, r);
        const double h2 = (j + 1) / 12.0 * 2 * 3.14159265358979323846;
        const Point q = arrowPoint({0.6, 0.17 * std::cos(h2), 0.17 * std::sin(h2)}, view, -0.6, arrowsAbovePitch);
        // remainder brings each step into half a turn either way, so the jump of atan2 at 180
        // degrees does no harm: from 170 to -160 is -330, which becomes 30. Summed round the
        // circle this gives one full turn, with either sign.
        turns += std::remainder(std::atan2(q.y - 150, q.x - 200) - std::atan2(p.y - 150, p.x - 200), 2 * 3.14159265358979323846);
    }
    // The lower limit of 50 matters because dots all lying on the middle would also be at equal
    // distances.
    T::check(nearest > 50 && farthest - nearest < 0.01 && std::fabs(std::fabs(turns) - 2 * 3.14159265358979323846) < 1e-6,
             "Arrows from above: the circle of hues is round");
    // Leaving the gap aside, two 3:2 photos in 700 by 800 are 350 wide in a row but 600 wide when
    // stacked, so one column shows them larger.
    T::check(sideBySideColumns(3, {1000, 640}, 2.0 / 3, 12) == 3 && sideBySideColumns(2, {700, 800}, 1.5, 12) == 1 &&
                 sideBySideColumns(4, {1000, 640}, 1.5, 12) == 2,
             "Side by side: portrait photos sit in a row, landscape ones stack, four make a grid");
}

// The histogram is checked with the look, under Before and with the look again, then the 100 %
// view goes through the same. The zoom part needs an open photo and ends here without one.
Task histogramAndZoom(State& s) {
    ModelState& model = s.model;
    LookBuilder& lab = *s.builder;
    lab.start(LookStack("Zoom test"), std::nullopt);
    lab.setMode(LookBuilder::Mode::photo);
    lab.add(adjustments([](BasicAdjust& b) { b.exposure = 1; }));
    // The histogram of the picture now shown, not the one an earlier picture left.
    const bool drawn = co_await T::waitFor(30, [&lab] {
        return !lab.preview().isNull() && !lab.rendering() && lab.histogram() &&
               *lab.histogram() == LabPictures::histogram(lab.preview());
    });
    T::check(drawn, "The Lab's histogram is drawn with the photo");
    const double l1 = meanLevel(lab.histogram());
    lab.setShowBefore(true);
    (void)co_await T::waitFor(10, [&lab, l1] { return meanLevel(lab.histogram()) < l1 - 0.02; });
    // A Before with no histogram at all must not pass as darker.
    const bool before = lab.histogram().has_value();
    const double l0 = meanLevel(lab.histogram());
    // Before has to be off again, and the histogram back at its earlier level, or the zoom checks
    // would start from the picture without the look.
    lab.setShowBefore(false);
    T::check(before && l0 < l1 - 0.02,
             T::format("\u2026it follows the look (Exposure +1: %.2f, before it %.2f) and Before", l1, l0));
    (void)co_await T::waitFor(10, [&lab, l1] { return l1 - 0.01 < meanLevel(lab.histogram()); });
    if (!core_calls::hasPhoto(model)) co_return;

    // The Looks workspace comes first, since that is where zooming is expected to go to the Lab.
    // The editor must not be zoomed in yet, or the next check couldn't tell which of the two
    // changed.
    core_calls::setPanelMode(model, Workspace::looks);
    T::check(core_calls::labModel(model).labTakesZoom() && !core_calls::renderModel(model).zoomedIn(),
             "100%: Z and the toolbar's Fit / 100% work on the Lab's photo in the Lab");
    // The call goes to the render model, yet it is the Lab that has to zoom while the editor's
    // mode stays at fit.
    core_calls::renderModel(model).toggleZoomHere();
    T::check(lab.zoomed() && core_calls::zoom(model) == ZoomMode::fit, "\u2026turning the Lab's photo to 100%, not the editor's");
    const bool real = co_await T::waitFor(90, [&lab] { return !lab.zoomImage().isNull() && !lab.preparingZoom(); });
    T::check(real, "\u2026which draws the photo's real pixels");
    if (real && !lab.zoomImage().isNull() && !lab.preview().isNull()) {
        const QImage z = inSRGB(lab.zoomImage()), p = lab.preview();
        // The view's rectangle is in pixels of the full-size photo, so dividing by this size gives
        // places as fractions, which fit the preview too.
        const QSize f = lab.fullSize();
        const QRect r = lab.zoomImageRect();
        // A photo no wider than its fitted preview has no larger picture to show.
        if (f.width() > p.width())
            T::check(z.width() <= lab.zoomViewport().width() + 1,
                     T::format("\u2026from the full-size photo (%.0f px wide; the fitted preview %d), only the part in view",
                               double(f.width()), p.width()));
        else
            T::print(T::format("SKIP  \u2026from the full-size photo: this photo (%.0f px wide) is no wider than the "
                               "fitted preview (%d)",
                               double(f.width()), p.width()));
        // The small patch is compared with the fitted preview, the large one with Before at the
        // same place further down.
        const Vec3 a = average(z, {0.5, 0.5}, 30), w = average(z, {0.5, 0.5}, 400);
        // Covers the same part of the photo in the smaller preview: 30 pixels of a 6000 wide photo
        // are 7 in a 1500 wide preview. At least 2 are used, and a width of 0 isn't divided by.
        const int radius = std::max(2, int(p.width() * 30.0 / std::max(f.width(), 1)));
        // The middle of the part in view, as a fraction of the photo: a rectangle from 2000, 1000
        // wide, in 6000 gives 2500 / 6000, about 0.42.
        const Vec3 b = average(p, {(r.x() + r.width() / 2.0) / std::max(f.width(), 1), (r.y() + r.height() / 2.0) / std::max(f.height(), 1)},
                               radius);
        T::check(distance(a, b) < 0.1,
                 T::format("\u2026with the look on it, as the fitted photo shows it (%.3f apart)", distance(a, b)));
        // A QImage's key changes with its pixels and is shared by its copies. Without comparing
        // it, the wait could end while the picture with the look is still there.
        const qint64 shownKey = lab.zoomImage().cacheKey();
        lab.setShowBefore(true);
        (void)co_await T::waitFor(30, [&lab, shownKey] {
            return lab.zoomShowsBefore() && (lab.zoomImage().isNull() || lab.zoomImage().cacheKey() != shownKey);
        });
        const Vec3 u = average(inSRGB(lab.zoomImage()), {0.5, 0.5}, 400);
        // The limit of 0.05 is on the sum of three channels, about 0.017 each; the message divides
        // by 3 to show a mean.
        T::check(lab.zoomShowsBefore() && sumLookZoom(u) < sumLookZoom(w) - 0.05,
                 T::format("\u2026and Before shows the same place without the look (%.2f against %.2f with it)",
                           sumLookZoom(u) / 3, sumLookZoom(w) / 3));
        lab.setShowBefore(false);
        // A photo whose whole height fits in the view at 100% has nowhere to be dragged to.
        if (f.height() > lab.zoomViewport().height()) {
            const QPointF c = lab.zoomCenter();
            // A photo a little taller than the view moves only as far as its edge.
            const double room = 1 - std::min(lab.zoomViewport().height() * 0.5 / f.height(), 0.5) - c.y();
            // A negative drag moves the centre down the photo. With a view of 600 on a height of
            // 1000 the centre can reach 0.7, so from 0.5 it has to move more than 0.02. With a
            // view of 980 the room is only 0.01, and 99% of that is asked for.
            lab.pan({-600, -600});
            T::check(lab.zoomCenter().y() > c.y() + std::min(0.02, room * 0.99), "\u2026dragging moves around the photo");
        } else {
            T::print(T::format("SKIP  \u2026dragging moves around the photo: this photo (%d px high) fits in the view "
                               "(%.0f) at 100%%",
                               f.height(), lab.zoomViewport().height()));
        }
        lab.beginPick(LookBuilder::NewLayerPick{});
        T::check(!lab.zoomed() && lab.zoomImage().isNull(), "\u2026and picking a colour goes back to the whole photo");
        // Drops the pick just begun, so no picking is left open for the checks that follow.
        lab.setPicking(std::nullopt);
    }
    // The pick has normally ended the zoom already. If the real pixels never came, the Lab is
    // still zoomed and the toggle takes it back; without the test it would zoom in again.
    if (lab.zoomed()) core_calls::renderModel(model).toggleZoomHere();
    T::check(!lab.zoomed(), "\u2026Z again: the whole photo");
}

// Comes last in the group: it adds to the stack histogramAndZoom left, then puts back the editor's
// settings and an empty Lab.
Task clippingAndEnd(State& s) {
    ModelState& model = s.model;
    LookBuilder& lab = *s.builder;
    // Strong whites and contrast push bright parts to the top of the range, so there is something
    // for the marks to show.
    lab.add(adjustments([](BasicAdjust& b) {
        b.whites = 100;
        b.contrast = 80;
    }));
    lab.setShowClipping(true);
    // Waits until drawing has ended as well as for a count above 0. high is a share of the photo,
    // so it is multiplied by 100 for the message.
    const bool marked = co_await T::waitFor(30, [&lab] {
        return !lab.rendering() && lab.photoClip() && lab.photoClip()->high > 0;
    });
    const double p = lab.photoClip() ? lab.photoClip()->high * 100 : 0;
    T::check(marked, T::format("Show Clipping on the photo marks what the look newly clips (%.1f%%)", p));
    lab.setShowClipping(false);
    core_calls::setPanelMode(model, Workspace::edit);
    // The settings come from s.editBefore and replace the current ones whole. The commit follows
    // the apply, so it is the restored settings that are committed.
    const EditSettings before = s.editBefore;
    core_calls::editModel(model).apply([&before](EditSettings& e) { e = before; });
    core_calls::editModel(model).commit();
    lab.start(LookStack("New Look"), std::nullopt);
}

}  // namespace labcheck
}  // namespace k58
