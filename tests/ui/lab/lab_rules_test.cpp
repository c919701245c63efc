// The Lab views' rules, without a window: the top bar's caption and buttons, the layer
// list's rows and summaries, the stage's and the proof board's layout and the badges.
#include "ui/lab/lab_rules.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace k58::test {
namespace lab_rules_test {
namespace {

// Checks the small decisions the Lab's views hand to free functions: which words and buttons to
// show, in what order rows appear and how large tiles and pictures are. Each test builds its input
// by hand, calls the rule and compares the plain value that comes back. The look helper supplies a
// named look for the caption cases, and the Stack fixture with describe turns layer lists into
// short strings that can be compared at a glance. No state is shared between tests.
Look look(bool mine) {
    Look l;
    l.name = "Harbour";
    l.version = "1.1";
    l.isMine = mine;
    return l;
}

// The look's isMine flag decides between saving over it and saving a copy to My Looks. Of the last
// two button values, the first needs both unsaved changes and layers, the second needs layers and
// a photo, whether or not anything has changed.
TEST(LabTopBarRules, CaptionAndSaveButtonsFollowWhatIsEdited) {
    struct Case {
        std::optional<Look> editing;
        bool dirty, layers, photo;
        std::string caption;
        SaveButtons buttons;
    };
    const Case cases[] = {
        {std::nullopt, false, false, true, "New look", {false, "Save to My Looks", false, false}},
        {std::nullopt, true, true, true, "Not saved yet", {false, "Save to My Looks", true, true}},
        {std::nullopt, true, true, false, "Not saved yet", {false, "Save to My Looks", true, false}},
        {look(true), false, true, true, "Editing Harbour 1.1", {true, "Save", false, true}},
        {look(true), true, true, true, "Editing Harbour 1.1 \u00b7 changed", {true, "Save", true, true}},
        {look(false), false, true, true, "Editing Harbour 1.1", {false, "Save to My Looks", false, true}},
        {look(true), true, false, true, "Editing Harbour 1.1 \u00b7 changed", {true, "Save", false, false}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(labCaption(c.editing, c.dirty), c.caption);
        EXPECT_EQ(saveButtons(c.editing, c.dirty, c.layers, c.photo), c.buttons) << c.caption << " " << c.layers;
    }
}

// Builds a stack step by step. Both methods return a reference to the element just added, which
// the next call of the same method may invalidate because the vector can move its contents. Finish
// with the reference, or copy the id, before adding again.
struct Stack {
    LookStack s{"Test"};
    LookLayer& add(const char* name, std::optional<Uuid> group = std::nullopt) {
        LookLayer l(name, LayerKind::adjust);
        l.group = group;
        s.layers.push_back(l);
        return s.layers.back();
    }
    LayerGroup& group(const char* name, bool collapsed = false) {
        LayerGroup g;
        g.name = name;
        g.collapsed = collapsed;
        s.groups.push_back(g);
        return s.groups.back();
    }
};

// Writes rows as one line, with groups in brackets and indented layers marked by an angle sign,
// such as [G] >C B >A. Rows carry only ids, so names are looked up in the stack, and an id that
// isn't found adds no name.
std::string describe(const LookStack& s, const std::vector<LayerRow>& rows) {
    std::string out;
    for (const LayerRow& r : rows) {
        if (!out.empty()) out += " ";
        if (r.kind == LayerRow::Kind::group) {
            for (const LayerGroup& g : s.groups)
                if (g.id == r.id) out += "[" + g.name + "]";
        } else {
            for (const LookLayer& l : s.layers)
                if (l.id == r.id) out += (r.indented ? ">" : "") + l.name;
        }
    }
    return out;
}

// Layers are stored bottom first and listed top first, so the rows run through the vector
// backwards.
TEST(LabLayerRows, TopOfTheListIsTheLastLayerAndGroupsHeadTheirTopmostLayer) {
    {
        Stack t;
        t.add("A"), t.add("B"), t.add("C");
        EXPECT_EQ(describe(t.s, layerRows(t.s)), "C B A");
    }
    {
        Stack t;
        const Uuid g = t.group("G").id;
        // The heading stands above C, the topmost member. A keeps its indent although B, which is
        // outside the group, comes between them, and the heading isn't repeated.
        t.add("A", g), t.add("B"), t.add("C", g);
        EXPECT_EQ(describe(t.s, layerRows(t.s)), "[G] >C B >A");
    }
    {
        Stack t;
        // A collapsed group keeps its heading at the place of its topmost layer, here B, and hides
        // the rows of its members.
        const Uuid g = t.group("G", true).id;
        t.add("A", g), t.add("B", g), t.add("C");
        EXPECT_EQ(describe(t.s, layerRows(t.s)), "C [G]");
    }
    {
        Stack t;
        // A group without layers gets no row. A layer whose group can't be found is listed as an
        // ordinary one, so it doesn't vanish from the list.
        t.group("Unused");
        t.add("A", Uuid::random());  // names a group the stack does not have
        EXPECT_EQ(describe(t.s, layerRows(t.s)), "A");
    }
    EXPECT_TRUE(layerRows(LookStack("Empty")).empty());
}

// The normal blend is left unnamed, and other blends come before the amount. Rounding settles the
// sign, and an amount that isn't finite leaves a dash before the percent sign.
TEST(LabLayerRows, SummariesRoundHalvesAwayFromZeroAndNameBlendRangeAndDial) {
    struct Case {
        LayerBlend blend;
        double amount;
        std::string text;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    for (const Case& c : {Case{LayerBlend::normal, 100, "100%"}, Case{LayerBlend::softLight, 60, "Soft Light \u00b7 60%"},
                          Case{LayerBlend::multiply, -25, "Multiply \u00b7 -25%"}, Case{LayerBlend::normal, 62.5, "63%"},
                          Case{LayerBlend::normal, -2.5, "-3%"}, Case{LayerBlend::normal, 0.4, "0%"},
                          Case{LayerBlend::normal, nan, "\u2013%"}, Case{LayerBlend::screen, inf, "Screen \u00b7 \u2013%"}})
        EXPECT_EQ(blendSummary(c.blend, c.amount), c.text) << c.amount;

    Stack t;
    LookLayer& a = t.add("A");
    a.range.tonesLow = 0.2;
    // The id is copied because adding B below may move the layers and leave the reference to A
    // dangling.
    const Uuid aid = a.id;
    LookLayer& b = t.add("B");
    b.range.softness = 0.4;
    b.range.hue = 120;  // neither limits where it applies
    const Uuid bid = b.id;
    for (const char* name : {"Dial 1", "Dial 2"}) {
        CustomDial d;
        d.name = name;
        d.value = 50;
        // Each dial at 50 over 0 to 80 gives 40, which replaces the layer's own amount in the
        // summary. Both dials are linked to B, and the first one is named.
        d.links.push_back({bid, 0, 80});
        t.s.customDials.push_back(d);
    }
    EXPECT_EQ(layerSummary(t.s, t.s.layers[0]), "100% \u00b7 limited");
    EXPECT_EQ(layerSummary(t.s, t.s.layers[1]), "40% \u00b7 Dial 1");
    EXPECT_TRUE(rangeIsLimited(t.s.layers[0].range));
    EXPECT_FALSE(rangeIsLimited(t.s.layers[1].range));
    (void)aid;
}

TEST(LabLayerRows, HelpIsTheNoteElseTheKindAndSwatchesClamp) {
    LookLayer l("Wash", LayerKind::colour);
    EXPECT_EQ(layerHelp(l), "A flat colour, for washes and tints with a blend mode (try Soft Light or Colour)");
    l.note = "For the harbour series";
    EXPECT_EQ(layerHelp(l), "For the harbour series");
    EXPECT_EQ(swatchFill({1.4, -0.2, 0.5}), (std::array<double, 3>{1, 0, 0.5}));
    EXPECT_EQ(swatchFill({0.2, 0.3}), (std::array<double, 3>{0.5, 0.5, 0.5}));
    // A channel that isn't a number becomes 0 here, while the layer editors' shownColour turns it
    // into 0.5. The other channels are still clamped one by one.
    EXPECT_EQ(swatchFill({std::nan(""), 0.3, 2}), (std::array<double, 3>{0, 0.3, 1}));
}

TEST(LabLayersColumnRules, AddMenuKinds) {
    const std::vector<LayerKind> kinds = addMenuKinds();
    ASSERT_EQ(kinds.size(), 8u);
    EXPECT_EQ(kinds.back(), LayerKind::mix);
    // Snapshot is a layer kind like the rest but must not be offered in the menu.
    EXPECT_EQ(std::count(kinds.begin(), kinds.end(), LayerKind::snapshot), 0);
}

// Asking for the before picture wins over everything, and if it isn't there the stage stays empty
// instead of showing an edited picture as the original. A missing range picture does fall back to
// the preview. With no preview either, the before picture stands in.
TEST(LabStageRules, TheDisplayedPictureFollowsBeforeRangeAndPreview) {
    using P = StagePicture;
    struct Case {
        bool before, haveBefore, range, haveRange, havePreview;
        P shown;
    };
    for (const Case& c : {Case{true, true, true, true, true, P::before}, Case{true, false, false, false, true, P::none},
                          Case{false, true, true, true, true, P::range}, Case{false, true, true, false, true, P::preview},
                          Case{false, true, false, true, false, P::before}, Case{false, false, false, false, false, P::none}})
        EXPECT_EQ(stagePicture(c.before, c.haveBefore, c.range, c.haveRange, c.havePreview), c.shown);
}

// Each column count is judged by the picture that fits its cells. For six tiles in 1200 by 800,
// three columns allow a width of 392 and two only 388, so three win. In a square of 100 with two
// tiles, one and two columns both give 50 and the smaller count is kept; one more point of width
// gives 50.5 and tips it to two. No tiles or no room still answers 1, so callers can divide by it.
TEST(LabStageRules, SideBySideColumnsPickTheLargestTilesAndKeepFewerOnTies) {
    struct Case {
        int count;
        double w, h, aspect, gap;
        int columns;
    };
    for (const Case& c : {Case{0, 1000, 400, 1.5, 12, 1}, Case{1, 1000, 400, 1.5, 12, 1}, Case{2, 1000, 400, 1.5, 12, 2},
                          Case{6, 1200, 800, 1.5, 12, 3}, Case{2, 100, 100, 1, 0, 1}, Case{2, 101, 100, 1, 0, 2},
                          Case{2, 10, 10, 1.5, 12, 1}, Case{3, 0, 0, 1.5, 12, 1}})
        EXPECT_EQ(sideBySideColumns(c.count, {c.w, c.h}, c.aspect, c.gap), c.columns) << c.count << " " << c.w;
}

TEST(LabStageRules, FiveVariantsInThreeColumnsLeaveTheLastCellEmpty) {
    const std::vector<QRectF> cells = sideBySideCells(5, QRectF(0, 0, 1236, 524), 1.5);
    ASSERT_EQ(cells.size(), 5u);
    // Three columns with two gaps of 12 leave (1236 - 24) / 3 = 404 for each cell.
    EXPECT_DOUBLE_EQ(cells[0].width(), 404);
    EXPECT_DOUBLE_EQ(cells[3].top(), cells[4].top()) << "the second row holds two tiles";
    EXPECT_DOUBLE_EQ(cells[3].left(), cells[0].left());
    EXPECT_GT(cells[3].top(), cells[2].bottom());
    EXPECT_TRUE(sideBySideCells(2, QRectF(0, 0, 5, 5), 1.5).front().width() >= 1) << "tiles stay at least 1 wide";
    EXPECT_EQ(unitPoint({50, 0}, {0, 0}), QPointF(50, 0)) << "divides by at least 1";
}

// Columns share the width left after gaps of 14, so 600 gives (600 - 14) / 2 = 293. A width of
// zero still yields one column 1 wide, which keeps later divisions valid.
TEST(LabProofRules, ColumnsAndPictureHeights) {
    struct Columns {
        double width;
        int n;
        double each;
    };
    for (const Columns& c : {Columns{900, 3, (900 - 28) / 3.0}, Columns{600, 2, 293}, Columns{560, 1, 560},
                             Columns{100, 1, 100}, Columns{0, 1, 1}}) {
        EXPECT_EQ(proofColumns(c.width), c.n) << c.width;
        EXPECT_NEAR(proofColumnWidth(c.width), c.each, 1e-9) << c.width;
    }
    EXPECT_DOUBLE_EQ(proofPictureHeight({300, 200}, 300), 200);
    // At a width of 300 this portrait would be 450 high and is held at 260. The wide one below
    // would be 50 and is raised to 180. A picture without a size gets 200, which avoids dividing
    // by its zero width.
    EXPECT_DOUBLE_EQ(proofPictureHeight({200, 300}, 300), 260);
    EXPECT_DOUBLE_EQ(proofPictureHeight({600, 100}, 300), 180);
    EXPECT_DOUBLE_EQ(proofPictureHeight({0, 0}, 300), 200);
}

TEST(LabProofRules, ClipBadgeShowsAboveOnePercent) {
    EXPECT_FALSE(clipBadge(std::nullopt));
    // Exactly one percent isn't enough, for white or for black; the share has to be above it.
    EXPECT_FALSE(clipBadge(LookChecks::Clip{0.01, 0.01, {}}));
    const auto badge = clipBadge(LookChecks::Clip{0.034, 0, {}});
    ASSERT_TRUE(badge);
    EXPECT_EQ(badge->text, "3% clips");
    EXPECT_EQ(badge->help, "3.4% of the picture goes to pure white and 0.0% to black that didn't before");
    // Black alone is enough to bring up the badge, and 12.6 rounds to 13.
    EXPECT_EQ(clipBadge(LookChecks::Clip{0, 0.126, {}})->text, "13% clips");
    EXPECT_EQ(proposedSetName(2), "Test photos 3");
}

}  // namespace
}  // namespace lab_rules_test
}  // namespace k58::test
