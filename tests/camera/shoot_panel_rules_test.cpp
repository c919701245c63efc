/*
 * Checks the rules that arrange the shoot panel and the short texts it shows. The layout is
 * computed from four inputs (live view, live check, shot list and overlay kind), and the tables
 * compare the card order, the setup order and the summary line as wholes. Camera names and slider
 * percentages are tested as plain text conversions.
 */
#include "camera/shoot_panel_rules.h"

#include <gtest/gtest.h>

namespace k58 {
namespace {

using C = ShootCard;

TEST(ShootPanel, EachFeatureShowsInExactlyOnePlace) {
    struct Case {
        bool live, check, shots;
        OverlayKind overlay;
        std::vector<ShootCard> cards, setup;
        std::string summary;
    } cases[] = {
        {false, false, false, OverlayKind::none, {C::camera}, {C::shotList, C::liveCheck, C::overlay, C::sets, C::newPhotos},
         "shot list, overlay, sets"},
        {true, false, false, OverlayKind::none, {C::liveCheck, C::camera}, {C::shotList, C::overlay, C::sets, C::newPhotos},
         "shot list, overlay, sets"},
        {false, true, true, OverlayKind::cover, {C::liveCheck, C::camera, C::shotList, C::overlay}, {C::sets, C::newPhotos},
         "sets"},
        {false, false, true, OverlayKind::ghost, {C::camera, C::shotList, C::overlay}, {C::liveCheck, C::sets, C::newPhotos},
         "sets"},
    };
    for (const Case& c : cases) {
        // Live view or live check alone is enough to bring the live check card to the front. In
        // each row cards and setup together hold all six cards once, and the summary names neither
        // live check nor new photos when they are in setup.
        const ShootPanelLayout l = shootPanelLayout(c.live, c.check, c.shots, c.overlay);
        EXPECT_EQ(l.cards, c.cards) << c.summary;
        EXPECT_EQ(l.setup, c.setup) << c.summary;
        EXPECT_EQ(l.summary, c.summary);
    }
}

TEST(ShootPanel, CameraNamesAndTheStrengthSlider) {
    struct Case {
        std::optional<std::string> name;
        std::string shown;
    } cases[] = {
        {std::string("ILCE-7M4"), "ILCE-7M4"},
        {std::string("\xE2\x80\x94 \xE2\x80\x93- ZV-E10 \xE2\x80\x94\xE2\x80\x94 "), "ZV-E10"},
        {std::string(" -\xE2\x80\x93\xE2\x80\x94 "), "Camera"},
        {std::string(""), "Camera"},
        {std::nullopt, "Camera"},
        {std::string("Sony \xE2\x80\x94 A7"), "Sony \xE2\x80\x94 A7"},  // inner dashes stay
    };
    // The escaped bytes are em and en dashes in UTF-8. Dashes and spaces are trimmed from both
    // ends, and a name with nothing left becomes "Camera".
    for (const Case& c : cases) EXPECT_EQ(shootCameraName(c.name), c.shown) << c.name.value_or("(none)");
    EXPECT_EQ(strengthSliderText(45), "45%");
    // Halves round up here.
    EXPECT_EQ(strengthSliderText(80.5), "81%");
    EXPECT_EQ(strengthSliderText(0.45 * 100), "45%");
}

}  // namespace
}  // namespace k58
