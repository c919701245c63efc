/*
 * Picks colours from a test picture and checks which layer results and which colours its range
 * reaches. Positions are fractions of the picture, so 0.25 lands in the blue half and 0.75 in the
 * skin half. A pick takes the average of a small square, passes it through the layers below the
 * target and sets the range to the colour that comes out. The tests compute the expected colour
 * with a separate Evaluator.
 */
#include <gtest/gtest.h>

#include "lab_fixture.h"
#include "looks/look_stack_evaluator.h"

using namespace k58;
using k58::test::LabFixture;

namespace look_builder_pick_test {
namespace {

const Vec3 blue{0.2, 0.35, 0.75};
const Vec3 skin{0.85, 0.6, 0.48};
const Vec3 grey{0.5, 0.5, 0.5};

QColor qcolour(const Vec3& c) { return QColor::fromRgbF(float(c[0]), float(c[1]), float(c[2])); }

// Left half blue, right half skin.
QImage patches() {
    QImage img(100, 50, QImage::Format_RGBA8888);
    for (int x = 0; x < 100; ++x)
        for (int y = 0; y < 50; ++y) img.setPixelColor(x, y, qcolour(x < 50 ? blue : skin));
    return img;
}

LookLayer turning(double degrees) {
    LookLayer l("Turn", LayerKind::shift);
    l.shift->hue = degrees;
    return l;
}

}  // namespace

TEST(LabPick, AveragesTheSquareCutToThePicture) {
    QImage img(10, 10, QImage::Format_RGBA8888);
    img.fill(Qt::black);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) img.setPixelColor(x, y, Qt::white);
    // The square reaches three pixels each way from the corner pixel, and cut to the picture it
    // covers 0 to 3 on both axes. One black pixel more would pull the mean below 1.
    auto corner = LookBuilder::averageColour(img, {0, 0}, 3);
    ASSERT_TRUE(corner);
    EXPECT_DOUBLE_EQ((*corner)[0], 1.0) << "the 4 × 4 corner only";
    struct Case {
        QPointF at;
        bool found;
    };
    // On ten pixels 1.2 lies at 12, and the square from 9 to 15 still touches the last column, 9.
    // At 1.3 it starts at 10 and misses. NaN and huge values must be turned away, as converting
    // them to int is undefined.
    for (const Case& c : {Case{{1.3, 0.5}, false}, Case{{-0.4, 0.5}, false}, Case{{1.2, 0.5}, true},
                          Case{{std::nan(""), 0.5}, false}, Case{{1e300, 0.5}, false}, Case{{0.5, -1e20}, false}})
        EXPECT_EQ(bool(LookBuilder::averageColour(img, c.at, 3)), c.found) << c.at.x() << ", " << c.at.y();
}

TEST(LabPick, ANewLayerReachesThePickedColourOnly) {
    LabFixture f;
    LookBuilder& lab = f.startWith({});
    lab.setRawBases(patches(), {});
    lab.setMode(LookBuilder::Mode::proof);
    lab.setSideBySide(true);
    lab.beginPick(LookBuilder::NewLayerPick{});
    EXPECT_EQ(lab.mode(), LookBuilder::Mode::photo);
    EXPECT_FALSE(lab.sideBySide());
    const auto layer = lab.pick({0.25, 0.5});
    ASSERT_TRUE(layer);
    EXPECT_FALSE(lab.picking());
    EXPECT_TRUE(lab.showRange());
    ASSERT_EQ(lab.stack().layers.size(), 1u);
    EXPECT_EQ(layer->kind, LayerKind::shift);
    EXPECT_NE(layer->note.find("blue"), std::string::npos);
    EXPECT_GT(layer->range.weight(blue), 0.9);
    EXPECT_LT(layer->range.weight(skin), 0.05);
    EXPECT_LT(layer->range.weight(grey), 0.05);
    lab.updateLayer(layer->id, "Hue", [](LookLayer& l) { l.shift->hue = 60; });
    const LookStack::Evaluator look(lab.stack());
    const Vec3 s = look.apply(skin);
    EXPECT_LT(std::hypot(s[0] - skin[0], s[1] - skin[1], s[2] - skin[2]), 0.01);
    EXPECT_NE(look.apply(blue), blue);

    EXPECT_EQ(lab.pick({0.75, 0.5})->name, "Skin tones");
    const std::size_t steps = lab.undoStack().size();
    lab.beginPick(LookBuilder::NewLayerPick{});
    // A pick off the picture ends the picking all the same, but gives no layer and no step.
    EXPECT_FALSE(lab.pick({3.0, 0.5}));
    EXPECT_FALSE(lab.picking());
    EXPECT_EQ(lab.undoStack().size(), steps);
}

TEST(LabPick, ARangeIsPickedAsTheColourReachesTheLayer) {
    LabFixture f;
    LookStack s("x", {turning(-90), LookLayer("Above", LayerKind::shift)});
    s.solo = s.layers[0].id;  // neither solo nor dials change what the pick sees
    s.dials.warmth = 40;
    f.lab->start(s, std::nullopt);
    LookBuilder& lab = *f.lab;
    lab.setRawBases(patches(), {});
    const Uuid above = f.at(1).id;
    lab.beginPick(above);
    const auto layer = lab.pick({0.25, 0.5});
    ASSERT_TRUE(layer);
    // The layer below turns the hue by -90°, so the range must be centred on the turned blue and
    // not on the blue of the picture.
    const Vec3 turned = LookStack::Evaluator(LookStack("t", {turning(-90)})).apply(blue);
    EXPECT_GT(layer->range.weight(turned), 0.9);
    EXPECT_LT(layer->range.weight(blue), 0.5);
    EXPECT_EQ(lab.selection(), above);
    EXPECT_EQ(lab.undoStack().back().name, "Pick a colour");
    lab.beginPick(above);
    lab.pick({0.75, 0.5});
    EXPECT_EQ(lab.undoStack().size(), 1u) << "two quick picks of one layer are one step";
    lab.beginPick(Uuid::random());
    EXPECT_FALSE(lab.pick({0.5, 0.5}));
}

TEST(LabPick, ANewLayerGoesAboveTheSelectedOne) {
    LabFixture f;
    f.lab->start(LookStack("x", {turning(-90), LookLayer("Top", LayerKind::adjust)}), std::nullopt);
    LookBuilder& lab = *f.lab;
    lab.setRawBases(patches(), {});
    lab.setSelection(f.at(0).id);
    // No beginPick comes first: pick then makes a new layer, which goes in at index 1, between the
    // selected layer and "Top".
    const auto layer = lab.pick({0.25, 0.5});
    ASSERT_TRUE(layer);
    EXPECT_EQ(f.at(1).id, layer->id);
    const Vec3 turned = LookStack::Evaluator(LookStack("t", {turning(-90)})).apply(blue);
    EXPECT_GT(layer->range.weight(turned), 0.9) << "seen through the selected layer";
}
}  // namespace look_builder_pick_test
