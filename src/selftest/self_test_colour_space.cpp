// The Colour tab's colour volume on the open photo: the cloud is dense, a gamut wall measures
// what lies outside sRGB, a lasso round the whole cloud chooses its colours, and the chosen
// colours become one pin. The model is left on the Edit tab with no wall and the first camera.
#include "selftest/self_test.h"

#include "colour/gamut_hull.h"
#include "colour/volume_projection.h"
#include "engine/source_info.h"
#include "model/colour_calls.h"
#include "model/core_calls_has_photo.h"
#include "model/core_calls_photo_info.h"
#include "model/core_calls_tab.h"

namespace k58 {

Task SelfTest::colourSpaceTests(ModelState& m) {
    if (!core_calls::hasPhoto(m) || (core_calls::info(m) && core_calls::info(m)->isVideo)) co_return;
    core_calls::setTab(m, PanelTab::colour);
    co_await waitFor(20, [&m] { return colour_calls::cloudColours(m) > 0; });
    const std::size_t n = colour_calls::cloudColours(m);
    check(n > 90000, "colour space: more detail (" + std::to_string(n) + " colours)");

    colour_calls::setGamutWall(m, GamutWall::sRGB);
    co_await waitFor(10, [&m] { return colour_calls::gamutOutside(m).has_value(); });
    check(colour_calls::gamutOutside(m).has_value(), format("gamut walls: share of the photo outside sRGB measured (%.1f%%)",
                                               colour_calls::gamutOutside(m).value_or(0) * 100));

    const VolumeCamera side{-0.65, 0.42, 1, VolumeMode::side, 58};
    colour_calls::setVolumeCamera(m, side);
    // A square beyond the 400-point view on every side: every point drawn in it is inside.
    colour_calls::lassoSelect(m, {{-10, -10}, {410, -10}, {410, 410}, {-10, 410}}, VolumeProjection(side, Size{400, 400}));
    check(colour_calls::lassoIndices(m) && colour_calls::lassoIndices(m)->size() > n / 2 && colour_calls::hasLassoRange(m),
          "lasso: colours drawn round in the cloud are shown on the photo");
    const std::size_t before = colour_calls::targetColour(m).pins.size();
    colour_calls::pinLasso(m);
    check(colour_calls::targetColour(m).pins.size() == before + 1 && !colour_calls::lassoIndices(m), "lasso: the chosen colours become a pin");

    colour_calls::deletePin(m);
    colour_calls::setGamutWall(m, GamutWall::none);
    colour_calls::setVolumeCamera(m, VolumeCamera{-0.65, 0.42, 1, VolumeMode::orbit, 58});
    core_calls::setTab(m, PanelTab::edit);
}

}  // namespace k58
