// The Masks views' rules without a widget: kinds offered, row and chip texts, slider tables
// and their resets, the range bar's drag and the overlay's hit tests and drag maths.
#include <gtest/gtest.h>
#include "model/core_calls_history.h"
#include "model/core_calls_edit_settings.h"
#include "model/edit_model.h"
#include "model/masks_model.h"

#include "model_fixture.h"
#include "ui/controls/vocabularies.h"
#include "ui/masks/mask_symbols.h"
#include "ui/masks/mask_view_rules.h"

#include <cmath>

using namespace k58;
using namespace k58::test;
using namespace k58::mask_view;
using K = MaskPart::Kind;

namespace mask_view_rules_test {
namespace {

SourceInfo photoInfo(double w, double h, bool video = false) {
    SourceInfo info;
    info.pixelSize = {w, h};
    info.isVideo = video;
    return info;
}

MaskLayer layerWith(const std::function<void(LayerAdjust&)>& change, bool invert = false) {
    MaskLayer l;
    change(l.adjust);
    l.invert = invert;
    return l;
}

}  // namespace

TEST(MaskKinds, PhotosClipsAndDepthOfferWhatTheyCanFollow) {
    const std::vector<K> still{K::subject, K::people, K::background, K::sky,       K::brush,
                               K::linear,  K::radial, K::colour,     K::luminance};
    std::vector<K> withDepth = still;
    withDepth.push_back(K::depth);
    const std::vector<K> clip{K::linear, K::radial, K::colour, K::luminance};
    EXPECT_EQ(offeredKinds(photoInfo(600, 400), false), still);
    EXPECT_EQ(offeredKinds(std::nullopt, false), still);
    EXPECT_EQ(offeredKinds(photoInfo(600, 400), true), withDepth);
    EXPECT_EQ(offeredKinds(photoInfo(1920, 1080, true), false), clip);
    EXPECT_EQ(offeredKinds(photoInfo(1920, 1080, true), true), clip);
}

TEST(MaskKinds, EverySymbolTheViewsShowIsDrawn) {
    for (K kind : allCases<K>()) EXPECT_TRUE(knowsMaskSymbol(symbol(kind))) << symbol(kind);
    for (MaskPart::Mode mode : allCases<MaskPart::Mode>()) EXPECT_TRUE(knowsMaskSymbol(symbol(mode))) << symbol(mode);
    for (const char* s : {"eye", "eye.fill", "eye.slash", "ellipsis", "xmark", "circle.righthalf.filled"})
        EXPECT_TRUE(knowsMaskSymbol(s)) << s;
}

TEST(LayerSummary, NamesWhatTheLayerChanges) {
    ColorPin pin;
    struct Case {
        MaskLayer layer;
        const char* text;
    } cases[] = {
        {layerWith([&](LayerAdjust& a) {
             a.exposure = 0.5;
             a.contrast = -12.4;
             a.colour.pins = {pin, pin};
         }),
         "+0.50 EV \u00B7 contrast -12 \u00B7 2 pins"},
        {layerWith([](LayerAdjust& a) { a.highlights = 20; }), "Adjusted"},
        {layerWith([](LayerAdjust&) {}), "No changes yet"},
        {layerWith([](LayerAdjust&) {}, true), "inverted \u00B7 No changes yet"},
        {layerWith([&](LayerAdjust& a) { a.colour.pins = {pin}; }), "1 pin"},
        {layerWith([](LayerAdjust& a) {
             a.temp = 8;
             a.saturation = -30;
             a.hue = 4.6;
             a.clarity = 15;
         }),
         "temp +8 \u00B7 sat -30 \u00B7 hue +5\u00B0 \u00B7 clarity +15"},
        // The wash hue without an amount changes nothing.
        {layerWith([](LayerAdjust& a) { a.tintHue = 200; }), "No changes yet"},
    };
    for (const auto& c : cases) EXPECT_EQ(layerSummary(c.layer), c.text);
}

TEST(LayerRowTexts, MenuTitlesFollowTheLayer) {
    MaskLayer sky;
    sky.name = "Sky";
    EXPECT_EQ(deleteTitle(sky), "Delete \u201CSky\u201D");
    EXPECT_EQ(invertTitle(sky), "Invert Mask");
    sky.invert = true;
    EXPECT_EQ(invertTitle(sky), "Don't Invert");
}

TEST(LegacyPanel, PairsShowTogetherAndOnlyWhileUsed) {
    EditSettings s;
    EXPECT_FALSE(legacyInUse(s));
    s.backgroundLight = 20;
    EXPECT_TRUE(legacyInUse(s));
    EXPECT_EQ(legacyRows(s), (LegacyRows{true, false, false}));
    s.backgroundLight = 0;
    s.skySaturation = -5;
    EXPECT_EQ(legacyRows(s), (LegacyRows{false, true, false}));
    s.skySaturation = 0;
    s.brush.strokes.push_back({{{0.5, 0.5}}, 0.05, false});
    EXPECT_EQ(legacyRows(s), (LegacyRows{false, false, true}));
    EXPECT_EQ(legacyEV(50, 1.5), "+0.75 EV");
    EXPECT_EQ(legacyEV(-100, 2), "-2.00 EV");
}

TEST(MaskTabActions, RowClickKeepsAPartOfTheLayerAndStopsPainting) {
    TestModel t;
    ModelState& m = t.model;
    core_calls::masksModel(m).addMask(K::brush);
    core_calls::masksModel(m).addPart(K::linear, MaskPart::Mode::add);
    const MaskLayer first = core_calls::settings(m).masks[0];
    core_calls::masksModel(m).addMask(K::sky);
    const MaskLayer second = core_calls::settings(m).masks[1];
    MaskLayer empty;
    core_calls::editModel(m).apply([&](EditSettings& s) { s.masks.push_back(empty); });

    core_calls::masksModel(m).setSelectedPartID(first.parts[1].id);
    selectLayer(m, first);
    EXPECT_EQ(core_calls::masksModel(m).selectedPartID(), first.parts[1].id);  // kept: it is the layer's
    core_calls::masksModel(m).setMaskPainting(true);
    selectLayer(m, second);
    EXPECT_EQ(core_calls::masksModel(m).selectedMaskID(), second.id);
    EXPECT_EQ(core_calls::masksModel(m).selectedPartID(), second.parts[0].id);
    EXPECT_FALSE(core_calls::masksModel(m).maskPainting());
    selectLayer(m, empty);
    EXPECT_FALSE(core_calls::masksModel(m).selectedPartID().has_value());
}

TEST(MaskTabActions, TheEyeIsAnUndoStepOfItsOwn) {
    TestModel t;
    ModelState& m = t.model;
    core_calls::masksModel(m).addMask(K::radial);
    const Uuid id = core_calls::settings(m).masks[0].id;
    core_calls::masksModel(m).updateMask(id, false, [](MaskLayer& l) { l.adjust.exposure = 1; });  // a slider, pending
    const std::size_t before = core_calls::undoStack(m).size();
    toggleLayerVisible(m, id);
    EXPECT_FALSE(core_calls::settings(m).masks[0].enabled);
    EXPECT_EQ(core_calls::undoStack(m).size(), before + 2);  // the slider change, then the eye
    core_calls::editModel(m).undo();
    EXPECT_TRUE(core_calls::settings(m).masks[0].enabled);
    EXPECT_EQ(core_calls::settings(m).masks[0].adjust.exposure, 1);
    toggleLayerVisible(m, Uuid::random());  // a row whose layer has gone
    EXPECT_TRUE(core_calls::settings(m).masks[0].enabled);
}

TEST(MaskTabActions, RemovingTheEarlierBrushLeavesAnEmptyOne) {
    TestModel t;
    ModelState& m = t.model;
    core_calls::editModel(m).apply([](EditSettings& s) {
        s.brush.strokes.push_back({{{0.5, 0.5}}, 0.05, false});
        s.brush.exposure = 40;
        s.brush.feather = 10;
    });
    removeLegacyBrush(m);
    EXPECT_EQ(core_calls::settings(m).brush, BrushLayer{});
    EXPECT_FALSE(legacyInUse(core_calls::settings(m)));
    core_calls::editModel(m).undo();
    EXPECT_EQ(core_calls::settings(m).brush.strokes.size(), 1u);
}

TEST(LayerEditorTexts, ChipsPinsAndStatus) {
    EXPECT_EQ(pinsLine(0), "Pin colours inside this mask");
    EXPECT_EQ(pinsLine(1), "1 pin inside this mask");
    EXPECT_EQ(pinsLine(2), "2 pins inside this mask");
    MaskPart linear(K::linear);
    EXPECT_EQ(chipTitle(linear), "Linear gradient");
    linear.invert = true;
    EXPECT_EQ(chipTitle(linear), "Linear gradient (inverted)");
    EXPECT_EQ(modeHelp(MaskPart::Mode::subtract), "Subtract: change how this part combines with the ones above");

    struct Case {
        K kind;
        LoadingFlags flags;
        bool spins;
    } cases[] = {
        {K::subject, {true, false, false}, true},   {K::background, {true, false, false}, true},
        {K::people, {true, false, false}, false},   {K::people, {false, true, false}, true},
        {K::sky, {false, false, true}, true},       {K::sky, {true, true, false}, false},
        {K::brush, {true, true, true}, false},      {K::linear, {true, true, true}, false},
        {K::colour, {true, true, true}, false},     {K::depth, {true, true, true}, false},
    };
    for (const auto& c : cases) EXPECT_EQ(partStatus(c.kind, c.flags).has_value(), c.spins) << label(c.kind);
}

TEST(LayerEditorSliders, ValueTextsAndDefaults) {
    auto row = [](const std::string& title) {
        for (const auto& r : layerSliders())
            if (r.title == title) return r;
        ADD_FAILURE() << title;
        return layerSliders().front();
    };
    struct Case {
        const char* title;
        double value;
        const char* text;
    } cases[] = {
        {"Grow / shrink", -12.4, "-12"}, {"Grow / shrink", 12.6, "+13"}, {"Exposure", 0.3, "+0.30 EV"},
        {"Hue", -12, "-12\u00B0"},       {"Opacity", 100, "100%"},       {"Feather", 24.5, "25"},
        {"Feather", -0.3, "0"},          {"Wash amount", 7, "7"},
    };
    for (const auto& c : cases) EXPECT_EQ(row(c.title).format(c.value), c.text) << c.title;
    EXPECT_EQ(row("Opacity").defaultValue, 100);
    EXPECT_EQ(row("Feather").defaultValue, 0);
    EXPECT_EQ(row("Exposure").range.lower, -3);
    EXPECT_EQ(row("Hue").range.upper, 30);
    // Each slider's default is the value of a new layer.
    const MaskLayer fresh;
    for (const auto& r : layerSliders()) {
        const double v = r.layerField ? fresh.*r.layerField : fresh.adjust.*r.adjustField;
        EXPECT_EQ(v, r.defaultValue) << r.title;
    }
}

TEST(LayerEditorResets, EachSectionZeroesItsOwnFieldsAsOneStep) {
    TestModel t;
    ModelState& m = t.model;
    core_calls::masksModel(m).addMask(K::subject);
    const Uuid id = core_calls::settings(m).masks[0].id;
    core_calls::masksModel(m).updateMask(id, true, [](MaskLayer& l) {
        LayerAdjust& a = l.adjust;
        a.exposure = 1, a.contrast = 10, a.highlights = -20, a.shadows = 30;
        a.temp = 5, a.tint = 6, a.saturation = 7, a.vibrance = 8, a.hue = 9, a.tintAmount = 20, a.tintHue = 200;
        a.clarity = 11, a.sharpness = -12;
        a.curve.master = {{0, 0}, {0.5, 0.6}, {1, 1}};
        a.curve.red = {{0, 0.1}, {1, 1}};
        l.feather = 30;
    });
    const MaskLayer before = core_calls::settings(m).masks[0];

    const std::size_t steps = core_calls::undoStack(m).size();
    resetSection(m, id, "masklight");
    EXPECT_EQ(core_calls::undoStack(m).size(), steps + 1);
    const LayerAdjust& a = core_calls::settings(m).masks[0].adjust;
    EXPECT_EQ(a.exposure, 0);
    EXPECT_EQ(a.shadows, 0);
    EXPECT_EQ(a.temp, 5);  // another section's
    resetSection(m, id, "maskcolour");
    EXPECT_EQ(core_calls::settings(m).masks[0].adjust.tintAmount, 0);
    EXPECT_EQ(core_calls::settings(m).masks[0].adjust.vibrance, 0);
    EXPECT_EQ(core_calls::settings(m).masks[0].adjust.tintHue, 200);  // the wash keeps its hue
    EXPECT_EQ(core_calls::settings(m).masks[0].adjust.clarity, 11);
    resetSection(m, id, "maskdetail");
    EXPECT_EQ(core_calls::settings(m).masks[0].adjust.sharpness, 0);
    resetSection(m, id, "maskcurve");
    EXPECT_EQ(core_calls::settings(m).masks[0].adjust.curve, CurveSet{});  // red straightened too
    EXPECT_EQ(core_calls::settings(m).masks[0].feather, 30);              // the mask's own settings stay
    EXPECT_FALSE(sectionReset("maskparts").has_value());

    for (int i = 0; i < 4; ++i) core_calls::editModel(m).undo();
    EXPECT_EQ(core_calls::settings(m).masks[0], before);
    const EditSettings now = core_calls::settings(m);
    resetSection(m, Uuid::random(), "masklight");  // a layer that has gone
    EXPECT_EQ(core_calls::settings(m), now);
}

TEST(PartBinding, ReadsOnItsScaleAndWritesNothingForAGonePart) {
    TestModel t;
    ModelState& m = t.model;
    core_calls::masksModel(m).addMask(K::colour);
    const Uuid part = core_calls::settings(m).masks[0].parts[0].id;
    EXPECT_NEAR(partValue(m, part, &MaskPart::chromaWidth, 100), 8, 1e-12);
    const std::size_t steps = core_calls::undoStack(m).size();
    setPartValue(m, part, &MaskPart::chromaWidth, 100, 12);
    EXPECT_NEAR(core_calls::settings(m).masks[0].parts[0].chromaWidth, 0.12, 1e-12);
    EXPECT_EQ(core_calls::undoStack(m).size(), steps);  // a drag leaves the step to the debounce
    setPartValue(m, part, &MaskPart::chromaWidth, 100, std::nan(""));
    EXPECT_NEAR(core_calls::settings(m).masks[0].parts[0].chromaWidth, 0.12, 1e-12);

    const EditSettings now = core_calls::settings(m);
    EXPECT_EQ(partValue(m, Uuid::random(), &MaskPart::feather, 1), 0);
    setPartValue(m, Uuid::random(), &MaskPart::feather, 1, 20);
    EXPECT_EQ(core_calls::settings(m), now);
    core_calls::masksModel(m).setSelectedMaskID(std::nullopt);  // the part is read in the selected layer only
    EXPECT_EQ(partValue(m, part, &MaskPart::feather, 1), 0);
}

TEST(PartEditorSliders, DefaultsAreANewPartsAndFormatsShowItsUnits) {
    // A double-click puts each slider back where a new part of the kind starts.
    for (K kind : allCases<K>()) {
        const MaskPart fresh(kind);
        for (const auto& r : partSliders(kind)) {
            if (!r.field) continue;
            EXPECT_NEAR(fresh.*r.field * r.scale, r.defaultValue, 1e-9) << label(kind) << " " << r.title;
            EXPECT_GE(r.defaultValue, r.range.lower);
            EXPECT_LE(r.defaultValue, r.range.upper);
        }
    }
    const auto colour = partSliders(K::colour);
    ASSERT_EQ(colour.size(), 4u);
    const MaskPart c(K::colour);
    std::vector<std::string> shown;
    for (const auto& r : colour) shown.push_back(r.format(c.*r.field * r.scale));
    EXPECT_EQ(shown, (std::vector<std::string>{"\u00B125\u00B0", "\u00B18.0", "\u00B135", "50"}));
    EXPECT_EQ(spreadDegrees(24.6), "\u00B125\u00B0");
    EXPECT_EQ(spreadOneDecimal(24.6), "\u00B124.6");
    EXPECT_EQ(spreadWhole(24.6), "\u00B125");
    EXPECT_EQ(signedDegrees(24.6), "+25\u00B0");

    const auto radial = partSliders(K::radial);
    ASSERT_EQ(radial.size(), 2u);
    EXPECT_EQ(radial[1].title, "Angle");
    EXPECT_EQ(radial[1].range.clamp(120), 90);
    EXPECT_EQ(radial[1].range.clamp(-95), -90);
    EXPECT_TRUE(partSliders(K::linear).empty());
    EXPECT_TRUE(partSliders(K::subject).empty());

    const auto brush = partSliders(K::brush);
    ASSERT_EQ(brush.size(), 2u);
    EXPECT_EQ(brush[0].field, nullptr);
    EXPECT_NEAR(brush[0].defaultValue, 68.59, 0.01);
    EXPECT_NEAR(BrushScale::size(brush[0].defaultValue), 5, 1e-9);  // back to a 5 % brush
}

TEST(PartEditorNotes, FoundMasksSayWhereTheyAre) {
    EXPECT_EQ(subjectNote(false, true),
              (PartNote{"The subject is found automatically, edges refined to hair and fur.", true}));
    EXPECT_EQ(subjectNote(true, true), (PartNote{"Finding the subject\u2026", false}));
    EXPECT_EQ(subjectNote(false, false), (PartNote{"No clear subject found.", false}));
    EXPECT_EQ(peopleNote(true, false).text, "Finding people\u2026");
    EXPECT_EQ(peopleNote(false, false).text, "No one found in this photo.");
    EXPECT_TRUE(peopleNote(false, true).tip);
    EXPECT_EQ(skyNote(false, false).text, "No sky found.");
    EXPECT_EQ(skyNote(true, false).text, "Finding the sky\u2026");
    EXPECT_EQ(subjectsFound(3).substr(0, 2), "3 ");
}

TEST(PartEditorNotes, InstanceChipsToggleOneSubjectAtATime) {
    EXPECT_TRUE(instanceChips({}, 1).empty());
    const auto chips = instanceChips({2}, 3);
    ASSERT_EQ(chips.size(), 4u);
    std::vector<bool> on;
    for (const auto& c : chips) on.push_back(c.on);
    EXPECT_EQ(on, (std::vector<bool>{false, false, false, true}));
    EXPECT_EQ(chips[0].title, "All");
    EXPECT_EQ(chips[3].title, "3");
    EXPECT_EQ(chips[1].clicked, (std::vector<int>{0, 2}));
    EXPECT_EQ(chips[3].clicked, std::vector<int>{});
    EXPECT_TRUE(chips[0].clicked.empty());
    EXPECT_TRUE(instanceChips({}, 2)[0].on);
}

TEST(RangeBar, DragsTheNearerEndAndKeepsThemApart) {
    struct Case {
        double x, width, low, high;
        std::optional<int> dragging;
        RangeStep step;
    } cases[] = {
        {50, 100, 20, 80, std::nullopt, {0, 50, 80}},   // halfway: the low end
        {51, 100, 20, 80, std::nullopt, {1, 20, 51}},
        {90, 100, 20, 80, 0, {0, 79, 80}},              // low past high stops 1 short
        {10, 100, 20, 80, 1, {1, 20, 21}},              // high below low stops 1 above
        {-30, 100, 20, 80, std::nullopt, {0, 0, 80}},   // clamped at the ends
        {400, 200, 20, 80, std::nullopt, {1, 20, 100}},
        {0.5, 0, 20, 80, std::nullopt, {0, 50, 80}},    // a 0-wide bar counts as 1 wide: t = 50
        {0, 0, 20, 80, std::nullopt, {0, 0, 80}},
    };
    for (const auto& c : cases) {
        const RangeStep s = rangeDrag(c.x, c.width, c.low, c.high, c.dragging);
        EXPECT_EQ(s.handle, c.step.handle) << c.x;
        EXPECT_NEAR(s.low, c.step.low, 1e-9) << c.x;
        EXPECT_NEAR(s.high, c.step.high, 1e-9) << c.x;
    }
    EXPECT_EQ(rangeText(20.4, 69.5), "20\u201370");
    EXPECT_EQ(rangeText(-0.4, 100), "0\u2013100");
    EXPECT_EQ(rangeText(std::nan(""), INFINITY), "0\u20130");  // never a cast of a non-number
}

namespace {

// A plain mapping for the overlay tables: the source fills a 600 × 400-point view.
struct View600 {
    std::optional<Point> operator()(Point s) const { return Point{s.x * 600, s.y * 400}; }
};

}  // namespace

TEST(MaskOverlay, HandlesAreTakenWithinReachAndTheRestMovesTheShape) {
    const Size source{6000, 4000};
    MaskPart linear(K::linear);
    linear.p0 = {0.5, 0.1};  // at (300, 40)
    linear.p1 = {0.5, 0.2};  // at (300, 80)
    MaskPart radial(K::radial);
    radial.center = {0.5, 0.5};  // (300, 200); rx end at (300 + 0.22 * 600, 200)
    struct Case {
        const MaskPart* part;
        Point at;
        bool painting;
        std::optional<Handle> handle;
    } cases[] = {
        {&linear, {313.9, 40}, false, Handle::p0},
        {&linear, {314, 40}, false, Handle::move},
        {&linear, {300, 75}, false, Handle::p1},
        {&linear, {10, 300}, false, Handle::move},
        {&radial, {432, 200}, false, Handle::rx},
        {&radial, {300, 200 + 0.22 * 600}, false, Handle::ry},  // ry runs downwards: 0.22 of the long edge
        {&radial, {300, 200}, false, Handle::center},
        {&radial, {50, 50}, false, Handle::center},
    };
    for (const auto& c : cases)
        EXPECT_EQ(pickHandle(*c.part, c.at, c.painting, source, View600{}), c.handle) << c.at.x << "," << c.at.y;

    MaskPart close = linear;
    close.p1 = {0.5, 0.125};  // 10 points below the start: a press between takes the start
    EXPECT_EQ(pickHandle(close, {300, 45}, false, source, View600{}), Handle::p0);
    MaskPart both = radial;
    both.rx = both.ry = 0.001;  // both radius handles on the centre: rx wins
    EXPECT_EQ(pickHandle(both, {300, 200}, false, source, View600{}), Handle::rx);

    struct KindCase {
        K kind;
        bool painting;
        std::optional<Handle> handle;
    } kinds[] = {
        {K::subject, false, Handle::pick}, {K::colour, false, Handle::pick}, {K::brush, true, Handle::paint},
        {K::brush, false, std::nullopt},   {K::people, true, std::nullopt},  {K::sky, false, std::nullopt},
        {K::background, false, std::nullopt}, {K::luminance, false, std::nullopt}, {K::depth, false, std::nullopt},
    };
    for (const auto& c : kinds)
        EXPECT_EQ(pickHandle(MaskPart(c.kind), {1, 1}, c.painting, source, View600{}), c.handle) << label(c.kind);

    // Without photo facts no handle is shown, so none is in reach.
    auto nowhere = [](Point) { return std::optional<Point>(); };
    EXPECT_EQ(pickHandle(linear, {300, 40}, false, source, nowhere), Handle::move);
}

TEST(MaskOverlay, DragsMoveFromWhereTheShapeWasAndRadiiMeasureTheLongEdge) {
    const Size source{6000, 4000};
    MaskPart radial(K::radial);
    radial.center = {0.5, 0.5};
    radial.angle = 30;
    struct Case {
        Handle handle;
        Point at;
        double rx, ry;
    } radii[] = {
        {Handle::rx, {0.6, 0.5}, 0.1, 0.22},       // 0.1 of the width
        {Handle::ry, {0.5, 0.4}, 0.22, 0.0666667},  // 0.1 of the height
        {Handle::rx, {0.5, 0.5}, 0.01, 0.22},      // never below 0.01
    };
    for (const auto& c : radii) {
        const auto p = dragged(c.handle, radial, c.at, std::nullopt, source);
        ASSERT_TRUE(p);
        EXPECT_NEAR(p->rx, c.rx, 1e-6);
        EXPECT_NEAR(p->ry, c.ry, 1e-6);
        EXPECT_EQ(p->angle, 30);  // the angle is not changed on the photo
    }

    MaskPart linear(K::linear);
    linear.p0 = {0.2, 0.2};
    linear.p1 = {0.4, 0.6};
    const auto moved = dragged(Handle::move, linear, {0.55, 0.45}, Point{0.5, 0.5}, source);
    ASSERT_TRUE(moved);
    EXPECT_NEAR(moved->p0.x, 0.25, 1e-12);
    EXPECT_NEAR(moved->p0.y, 0.15, 1e-12);
    EXPECT_NEAR(moved->p1.x, 0.45, 1e-12);
    EXPECT_NEAR(moved->p1.y, 0.55, 1e-12);
    EXPECT_FALSE(dragged(Handle::move, linear, {0.55, 0.45}, std::nullopt, source));
    EXPECT_EQ(dragged(Handle::p1, linear, {0.9, 0.1}, std::nullopt, source)->p1, (Point{0.9, 0.1}));
    EXPECT_EQ(dragged(Handle::p1, linear, {0.9, 0.1}, std::nullopt, source)->p0, linear.p0);
    const auto centred = dragged(Handle::center, radial, {0.3, 0.3}, Point{0.4, 0.5}, source);
    EXPECT_NEAR(centred->center.x, 0.4, 1e-12);
    EXPECT_NEAR(centred->center.y, 0.3, 1e-12);
    EXPECT_FALSE(dragged(Handle::paint, linear, {0.5, 0.5}, Point{0.5, 0.5}, source));
    EXPECT_FALSE(dragged(Handle::pick, linear, {0.5, 0.5}, Point{0.5, 0.5}, source));
}

TEST(MaskOverlay, EllipseAndEndLines) {
    MaskPart p(K::radial);
    p.center = {0.5, 0.5};
    p.rx = 0.2;
    p.ry = 0.1;
    p.angle = 90;
    const Size source{6000, 4000};
    const Point e0 = ellipsePoint(p, 0, source);  // rx turned to point down
    EXPECT_NEAR(e0.x, 0.5, 1e-12);
    EXPECT_NEAR(e0.y, 0.5 + 0.2 * 6000 / 4000, 1e-12);
    const Point e1 = ellipsePoint(p, M_PI / 2, source);
    EXPECT_NEAR(e1.x, 0.5 - 0.1, 1e-12);
    EXPECT_NEAR(e1.y, 0.5, 1e-12);

    EXPECT_EQ(linearNormal({0, 0}, {10, 0}), (Point{-0.0, 2000}));
    EXPECT_EQ(linearNormal({5, 5}, {5, 5}), (Point{0, 0}));  // ends on one point: no lines
    EXPECT_EQ(cursorRadius(0.5), 2);
    EXPECT_EQ(cursorRadius(30), 30);

    // A file that gives no size counts as 1 × 1, as no facts do.
    EXPECT_EQ(overlaySourceSize(photoInfo(0, 0)), (Size{1, 1}));
    EXPECT_EQ(overlaySourceSize(std::nullopt), (Size{1, 1}));
    EXPECT_EQ(overlaySourceSize(photoInfo(6000, 4000)), (Size{6000, 4000}));
    const Point flat = ellipsePoint(p, 0.3, overlaySourceSize(photoInfo(0, 0)));
    EXPECT_TRUE(std::isfinite(flat.x) && std::isfinite(flat.y));
}
}  // namespace mask_view_rules_test
