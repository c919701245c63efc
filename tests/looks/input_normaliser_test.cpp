/*
 * Checks that InputNormaliser measures a picture and then corrects its colours. The helpers paint
 * small synthetic pictures, analyse() turns each into gains and black and white points, and the
 * tests read those fields or send single colours through apply().
 */
#include <gtest/gtest.h>

#include "looks/input_normaliser.h"
#include "support/oklab_checks.h"

using namespace k58;

namespace input_normaliser_test {
namespace {

// A horizontal ramp between two encoded colours.
QImage ramp(const Vec3& from, const Vec3& to, int w = 300, int h = 200) {
    // t runs from 0 in the first column to exactly 1 in the last, so both end colours appear in
    // the picture. The width must be at least 2.
    QImage img(w, h, QImage::Format_RGBA8888);
    for (int x = 0; x < w; ++x) {
        const double t = x / double(w - 1);
        QColor c = QColor::fromRgbF(float(from[0] + (to[0] - from[0]) * t), float(from[1] + (to[1] - from[1]) * t),
                                    float(from[2] + (to[2] - from[2]) * t));
        for (int y = 0; y < h; ++y) img.setPixelColor(x, y, c);
    }
    return img;
}

// Vertical bands of the given colours.
QImage bands(const std::vector<QColor>& colours, int w = 320, int h = 100) {
    QImage img(w, h, QImage::Format_RGBA8888);
    // Whole-number division gives bands of equal width: four colours over 320 pixels take 80 each.
    // At x = 319 the index is 1276 / 320 = 3, so it stays inside the list.
    for (int x = 0; x < w; ++x)
        for (int y = 0; y < h; ++y) img.setPixelColor(x, y, colours[std::size_t(x * int(colours.size()) / w)]);
    return img;
}

// 96 pixels wide (drawn as it is): `castBands` bands of 4 of a bluish mid-tone, the rest
// black and white.
QImage castAmongBlackAndWhite(int castBands) {
    std::vector<QColor> colours(std::size_t(castBands), QColor(130, 140, 165));
    // Fills up to 24 bands. One cast band is 1/24 of the picture, about 4.2 percent, and two are
    // about 8.3 percent, on either side of the twentieth used below.
    for (int i = castBands; i < 24; ++i) colours.push_back(i % 2 ? Qt::black : Qt::white);
    return bands(colours, 96, 10);
}

}  // namespace

TEST(InputNormaliser, TakesABlueCastAwayAndStretchesFlatTones) {
    const InputNormaliser n = InputNormaliser::analyse(ramp({0.12, 0.14, 0.20}, {0.62, 0.69, 0.82}));
    // This colour is the middle of the ramp, (0.12 + 0.62) / 2 = 0.37 in red, and has to come out
    // nearly grey.
    EXPECT_LT(test::chromaOf(n.apply({0.37, 0.415, 0.51})), 0.012);
    EXPECT_LT(n.apply({0.12, 0.14, 0.20})[1], 0.06);
    EXPECT_GT(n.apply({0.62, 0.69, 0.82})[1], 0.9);
}

TEST(InputNormaliser, LeavesANeutralEvenPictureAlmostAsItIs) {
    const InputNormaliser n = InputNormaliser::analyse(ramp({0.02, 0.02, 0.02}, {0.98, 0.98, 0.98}));
    for (double g : n.gain) EXPECT_NEAR(g, 1, 0.02);
    EXPECT_NEAR(n.apply({0.5, 0.5, 0.5})[1], 0.5, 0.08);
}

TEST(InputNormaliser, GainsStayOneWhenTheyCannotBeTrusted) {
    struct Case {
        const char* what;
        QImage picture;
    };
    const Case cases[]{
        {"colourful", bands({QColor(200, 60, 50), QColor(60, 170, 60), QColor(50, 80, 210), QColor(210, 190, 40)})},
        {"mid-tones a twentieth or less", castAmongBlackAndWhite(1)},
        {"a null picture", QImage()},
    };
    for (const Case& c : cases) {
        const InputNormaliser n = InputNormaliser::analyse(c.picture);
        EXPECT_EQ(n.gain, (std::array<double, 3>{1, 1, 1})) << c.what;
    }
    // The cast is bluish, so red has to be raised. This shows that the case with one band kept its
    // gains because of its small share and not because of its colour.
    EXPECT_GT(InputNormaliser::analyse(castAmongBlackAndWhite(2)).gain[0], 1.02) << "more mid-tones: the cast counts";
}

TEST(InputNormaliser, AFlatGreyStaysFinite) {
    const InputNormaliser n = InputNormaliser::analyse(bands({QColor(100, 100, 100)}));
    EXPECT_LE(n.black, 0.2);
    // A picture of one tone has no spread of its own, yet black and white must stay at least 0.3
    // apart, so the range between them never shrinks to nothing.
    EXPECT_GE(n.white, n.black + 0.3);
    for (double v : {0.0, 0.4, 1.0})
        for (double c : n.apply({v, v, v})) {
            EXPECT_TRUE(std::isfinite(c));
            EXPECT_GE(c, 0.02);
            EXPECT_LE(c, 0.98);
        }
    const InputNormaliser unmeasured;
    EXPECT_NEAR(unmeasured.apply({0, 0, 0})[0], 0.02, 1e-12) << "the default still compresses into 0.02…0.98";
    EXPECT_NEAR(unmeasured.apply({1, 1, 1})[0], 0.98, 1e-12);
}
}  // namespace input_normaliser_test
