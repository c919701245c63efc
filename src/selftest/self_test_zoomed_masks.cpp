// The mask brush at a zoomed-in view: drags go to the brush while it paints and pan the view
// once it is done, and the selected mask still shows red in the zoomed viewport.
#include <QImage>

#include <cmath>

#include "engine/source_info.h"
#include "model/core_calls_edit_settings.h"
#include "model/core_calls_has_photo.h"
#include "model/core_calls_photo_info.h"
#include "model/core_calls_zoom.h"
#include "model/core_calls_tab.h"
#include "model/edit_model.h"
#include "model/masks_calls.h"
#include "model/render_model.h"
#include "selftest/self_test.h"

namespace k58 {

std::array<double, 3> SelfTest::middleColour(const QImage& image) {
    if (image.isNull()) return {0, 0, 0};
    // The middle ninth, reduced to 16 × 16 and averaged in 8-bit values.
    const QRect middle(image.width() / 3, image.height() / 3, std::max(1, image.width() / 3),
                       std::max(1, image.height() / 3));
    const QImage small = image.copy(middle)
                             .scaled(16, 16, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                             .convertToFormat(QImage::Format_RGB32);
    double sum[3] = {0, 0, 0};
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
            const QRgb p = small.pixel(x, y);
            sum[0] += qRed(p), sum[1] += qGreen(p), sum[2] += qBlue(p);
        }
    return {sum[0] / 256 / 255, sum[1] / 256 / 255, sum[2] / 256 / 255};
}

Task SelfTest::zoomedMaskTests(ModelState& m) {
    if (!core_calls::hasPhoto(m) || (core_calls::info(m) && core_calls::info(m)->isVideo)) co_return;
    const PanelTab tab = core_calls::tab(m);
    const bool overlay = masks_calls::showMaskOverlay(m);
    const EditSettings saved = core_calls::settings(m);

    masks_calls::addMask(m, MaskPart::Kind::brush);
    for (int i = 0; i < 30; ++i)
        if (auto p = masks_calls::sourcePoint(m, {0.35 + 0.3 * i / 29, 0.5})) masks_calls::maskPaint(m, *p, i == 0);
    core_calls::editModel(m).commit();
    check(masks_calls::photoToolTakesDrags(m) && masks_calls::brushPainting(m), "zoomed in: the mask brush takes drags (Space-drag moves the view)");
    masks_calls::setMaskPainting(m, false);
    check(!masks_calls::photoToolTakesDrags(m), "zoomed in: with the brush done, dragging moves the view again");

    masks_calls::setMaskPainting(m, true);
    masks_calls::setShowMaskOverlay(m, true);
    core_calls::renderModel(m).enterZoom({0.5, 0.5}, {0, 0}, core_calls::renderModel(m).fitZoomScale() * 3);
    co_await waitFor(20, [&m] { return !core_calls::zoomImage(m).isNull() && !core_calls::isPreparingZoom(m); });
    co_await sleep(0.6);
    const QImage with = core_calls::zoomImage(m);
    masks_calls::setShowMaskOverlay(m, false);
    // The same picture object, or none both times, is no new render yet. Named, and holding
    // what it reads by reference: kept within std::function's own room, as a lambda made in
    // the co_await expression is released twice by this compiler's coroutines.
    std::function<bool()> rerendered = [&m, &with] {
        const QImage& now = core_calls::zoomImage(m);
        return now.isNull() ? !with.isNull() : (with.isNull() || now.cacheKey() != with.cacheKey());
    };
    co_await waitFor(30, rerendered);  // more than 10 s in a sanitized build under load
    co_await sleep(0.6);
    const QImage without = core_calls::zoomImage(m);
    if (!with.isNull() && !without.isNull()) {
        const auto a = middleColour(with), b = middleColour(without);
        const double leadWith = a[0] - a[1], leadWithout = b[0] - b[1];
        check(leadWith > leadWithout + 0.05,
              format("zoomed in: the selected mask shows red at 100%% too (red lead %.2f with, %.2f without)", leadWith,
                     leadWithout));
    } else {
        check(false, "zoomed in: the 100% view renders");
    }

    core_calls::renderModel(m).toggleZoom();
    if (auto id = masks_calls::selectedMaskID(m))
        core_calls::editModel(m).apply([id = *id](EditSettings& s) { std::erase_if(s.masks, [&](const MaskLayer& l) { return l.id == id; }); });
    masks_calls::setSelectedMaskID(m, std::nullopt);
    masks_calls::setSelectedPartID(m, std::nullopt);
    masks_calls::setMaskPainting(m, false);
    masks_calls::setShowMaskOverlay(m, overlay);
    core_calls::setTab(m, tab);
    core_calls::editModel(m).commit();
    core_calls::setSettings(m, saved);
    core_calls::editModel(m).commit();
}

}  // namespace k58
