// The Colour tab's colour volume on the open photo: the cloud is dense, a gamut wall measures
// what lies outside sRGB, a lasso round the whole cloud chooses its colours, and the chosen
// colours become one pin. The model is left on the Edit tab with no wall and the first camera.
#include "selftest/self_test.h"

#include "colour/gamut_hull.h"
#include "colour/volume_projection.h"
#include "model/model_state.h"
#include "model/colour_model.h"

namespace k58 {

Task SelfTest::colourSpaceTests(ModelState& m) {
    if (!m.hasPhoto() || (m.info() && m.info()->isVideo)) co_return;
    m.setTab(PanelTab::colour);
    co_await waitFor(20, [&m] { return m.colourModel().cloud() && !m.colourModel().cloud()->after.empty(); });
    const std::size_t n = m.colourModel().cloud() ? m.colourModel().cloud()->after.size() : 0;
    check(n > 90000, "colour space: more detail (" + std::to_string(n) + " colours)");

    m.colourModel().setGamutWall(GamutWall::sRGB);
    co_await waitFor(10, [&m] { return m.colourModel().gamutOutside().has_value(); });
    check(m.colourModel().gamutOutside().has_value(), format("gamut walls: share of the photo outside sRGB measured (%.1f%%)",
                                               m.colourModel().gamutOutside().value_or(0) * 100));

    const VolumeCamera side{-0.65, 0.42, 1, VolumeMode::side, 58};
    m.colourModel().setVolumeCamera(side);
    // A square beyond the 400-point view on every side: every point drawn in it is inside.
    m.colourModel().lassoSelect({{-10, -10}, {410, -10}, {410, 410}, {-10, 410}}, VolumeProjection(side, Size{400, 400}));
    check(m.colourModel().lassoIndices() && m.colourModel().lassoIndices()->size() > n / 2 && m.colourModel().lassoRange(),
          "lasso: colours drawn round in the cloud are shown on the photo");
    const std::size_t before = m.colourModel().targetColour().pins.size();
    m.colourModel().pinLasso();
    check(m.colourModel().targetColour().pins.size() == before + 1 && !m.colourModel().lassoIndices(), "lasso: the chosen colours become a pin");

    m.colourModel().deletePin();
    m.colourModel().setGamutWall(GamutWall::none);
    m.colourModel().setVolumeCamera(VolumeCamera{-0.65, 0.42, 1, VolumeMode::orbit, 58});
    m.setTab(PanelTab::edit);
}

}  // namespace k58
