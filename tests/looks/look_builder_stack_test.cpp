/*
 * Checks edits to the layer stack by writing stacks as short lists of names. stackOf builds a
 * stack from such a list, the test makes one or more builder calls, and layout turns the result
 * back into the same notation for comparison. Ids are random, so idOf and the fixture find layers
 * by name or place after the stack has been started. Several cases also watch the undo stack,
 * because a call that changes nothing must not record a step.
 */
#include <gtest/gtest.h>

#include "lab_fixture.h"
#include "support/oklab_checks.h"

using namespace k58;
using k58::test::LabFixture;

namespace look_builder_stack_test {
namespace {

using Names = std::vector<std::string>;

// Takes the angle of the a and b axes in OKLab, in degrees. Adding 360 before fmod brings the
// negative half of atan2 into 0 to 360, so -30 becomes 330. Greys have no useful hue, so callers
// should pass a clear colour.
double hueOf(const Vec3& encoded) {
    const Vec3 lab = test::labOf(encoded);
    return std::fmod(std::atan2(lab[2], lab[1]) * 180 / std::numbers::pi + 360, 360);
}

// Names bottom to top, a grouped layer written "name[g]" with g the group's place in the stack.
Names layout(const LookStack& s) {
    Names out;
    for (const LookLayer& l : s.layers) {
        std::string n = l.name;
        // A layer whose group id is not in the list of groups keeps its bare name, so a dangling
        // group shows up as a difference in the layout.
        if (l.group)
            for (std::size_t g = 0; g < s.groups.size(); ++g)
                if (s.groups[g].id == *l.group) n += "[" + std::to_string(g) + "]";
        out.push_back(n);
    }
    return out;
}

// A stack built from a layout: "name[g]" puts the layer in group g.
LookStack stackOf(const Names& names) {
    LookStack s("Test");
    for (const std::string& n : names) {
        // For a name without a bracket, find returns npos and substr then takes the whole name.
        LookLayer l(n.substr(0, n.find('[')), LayerKind::adjust);
        if (auto p = n.find('['); p != std::string::npos) {
            // stoul stops at the closing bracket, so "l[0]" gives 0. The groups list is then
            // filled up to that index, which means that a layout using only [1] would also create
            // an empty group 0.
            const std::size_t g = std::stoul(n.substr(p + 1));
            while (s.groups.size() <= g) s.groups.push_back(LayerGroup{Uuid::random(), "G", LayerBlend::normal, 100, true, false});
            l.group = s.groups[g].id;
        }
        s.layers.push_back(l);
    }
    return s;
}

// The first layer with the name wins. A name that no layer has falls through to the first group,
// so the stack must have a group in that case, and a misspelt name would quietly pick it.
Uuid idOf(const LookStack& s, const std::string& name) {
    for (const LookLayer& l : s.layers)
        if (l.name == name) return l.id;
    return s.groups.front().id;  // "group": the first group
}

}  // namespace

TEST(LabStack, AddPlacesTheLayerByTheSelection) {
    struct Case {
        const char* what;
        Names start;
        std::optional<std::string> selected;  // a layer name, or "group"
        Names expected;
    };
    const Case cases[]{
        {"nothing selected: on top", {"a", "b"}, std::nullopt, {"a", "b", "new"}},
        {"over the selected layer", {"a", "b"}, "a", {"a", "new", "b"}},
        {"into the selected layer's group", {"a[0]", "b[0]", "c"}, "a", {"a[0]", "new[0]", "b[0]", "c"}},
        {"at the top of a selected group", {"a[0]", "b[0]", "c"}, "group", {"a[0]", "b[0]", "new[0]", "c"}},
    };
    for (const Case& c : cases) {
        LabFixture f;
        f.lab->start(stackOf(c.start), std::nullopt);
        // The ids exist only once the stack has been built, so the selected name is turned into an
        // id after the start.
        f.lab->setSelection(c.selected ? std::optional(idOf(f.lab->stack(), *c.selected)) : std::nullopt);
        LookLayer l("new", LayerKind::colour);
        f.lab->add(l);
        EXPECT_EQ(layout(f.lab->stack()), c.expected) << c.what;
        // The new layer becomes the selection, so a further add would land just above it.
        EXPECT_EQ(f.lab->selection(), l.id) << c.what;
        EXPECT_EQ(f.lab->undoStack().back().name, "Add new");
    }
}

TEST(LabStack, NewLayersOfEachKindStartAsTheirMenuSays) {
    struct Case {
        LayerKind kind;
        const char* name;
        LayerBlend blend;
        double amount;
    };
    // The look kind is not in this table because its name depends on the looks that the host
    // offers; the next test covers it.
    const Case cases[]{{LayerKind::adjust, "Adjustments", LayerBlend::normal, 100},
                       {LayerKind::colour, "Colour Fill", LayerBlend::softLight, 40},
                       {LayerKind::gradient, "Gradient Map", LayerBlend::colour, 60},
                       {LayerKind::snapshot, "Snapshot", LayerBlend::normal, 100},
                       {LayerKind::shift, "Colour Shift", LayerBlend::normal, 100},
                       {LayerKind::curves, "Colour Curves", LayerBlend::normal, 100},
                       {LayerKind::mono, "Black & White", LayerBlend::normal, 100}};
    for (const Case& c : cases) {
        LabFixture f;
        f.startWith({});
        f.lab->addLayer(c.kind);
        ASSERT_EQ(f.lab->stack().layers.size(), 1u);
        EXPECT_EQ(f.at(0).name, c.name);
        EXPECT_EQ(f.at(0).kind, c.kind);
        EXPECT_EQ(f.at(0).blend, c.blend) << c.name;
        EXPECT_EQ(f.at(0).amount, c.amount) << c.name;
    }
}

TEST(LabStack, ANewLookLayerTakesThePhotosLookOrTheFirst) {
    LabFixture f;
    Look warm, cool;
    warm.id = "warm", warm.name = "Warm";
    cool.id = "cool", cool.name = "Cool";
    // The order counts: with no look on the photo, the new layer takes the first entry, Warm.
    f.host.list = {warm, cool};
    f.startWith({});
    f.lab->addLayer(LayerKind::look);
    EXPECT_EQ(f.at(0).name, "Warm");
    f.host.photoLook = "cool";
    f.lab->addLayer(LayerKind::look);
    EXPECT_EQ(f.at(1).name, "Cool");
    EXPECT_EQ(f.at(1).lookID, "cool");
    // An id that the list does not know is kept on the layer, and only the name falls back to the
    // general one.
    f.host.photoLook = "gone";
    f.lab->addLayer(LayerKind::look);
    EXPECT_EQ(f.at(2).name, "Look");
    EXPECT_EQ(f.at(2).lookID, "gone");
    // Without a host there is no list and no photo to ask, so the layer must come out with no look
    // id at all.
    LookBuilder alone(nullptr, f.dir.path(), f.prefs);
    alone.addLayer(LayerKind::look);
    EXPECT_EQ(alone.stack().layers.at(0).name, "Look");
    EXPECT_FALSE(alone.stack().layers.at(0).lookID);
}

TEST(LabStack, DeleteTakesGroupsDialLinksAndSoloWithIt) {
    LabFixture f;
    f.lab->start(stackOf({"a", "b[0]", "c[0]", "d"}), std::nullopt);
    LookBuilder& lab = *f.lab;
    // Linking two layers lets the test see that deleting one takes away its own link and leaves
    // the dial with the other.
    lab.addDial({idOf(lab.stack(), "a"), idOf(lab.stack(), "d")});
    lab.toggleSolo(idOf(lab.stack(), "d"));
    lab.remove(idOf(lab.stack(), "d"));
    EXPECT_FALSE(lab.stack().solo);
    ASSERT_EQ(lab.stack().customDials.size(), 1u);
    EXPECT_EQ(lab.stack().customDials[0].links.size(), 1u);
    lab.toggleSolo(lab.stack().groups[0].id);
    // Removing a group takes its members b and c with it, and d went earlier, so a is the only
    // layer left.
    lab.remove(lab.stack().groups[0].id);
    EXPECT_EQ(f.names(), Names{"a"});
    EXPECT_TRUE(lab.stack().groups.empty());
    EXPECT_FALSE(lab.stack().solo);
    const std::size_t steps = lab.undoStack().size();
    // An unknown id must leave the stack as it is and add no undo step.
    lab.remove(Uuid::random());
    EXPECT_EQ(lab.undoStack().size(), steps);
}

TEST(LabStack, DuplicateCopiesAboveWithoutDialLinks) {
    LabFixture f;
    LookBuilder& lab = f.startWith({"Teal & Orange", "top"});
    lab.addDial({f.at(0).id});
    lab.duplicate(f.at(0).id);
    EXPECT_EQ(f.names(), (Names{"Teal & Orange", "Teal & Orange copy", "top"}));
    EXPECT_EQ(lab.selection(), f.at(1).id);
    EXPECT_NE(f.at(1).id, f.at(0).id);
    // There is still one link, and the two checks below show that it belongs to the original and
    // not to the copy. Two links would make the dial drive both.
    EXPECT_EQ(lab.stack().customDials[0].links.size(), 1u);
    EXPECT_FALSE(lab.dial(f.at(1).id));
    EXPECT_TRUE(lab.dial(f.at(0).id));
}

TEST(LabStack, MoveFollowsTheGroupRules) {
    struct Case {
        const char* what;
        Names start;
        std::string moved;  // a layer name or "group"
        int by;
        Names expected;
    };
    // Lists run from bottom to top, so 1 means up. Crossing the edge of a group is a move in
    // itself: in x, l, g1[0], g2[0], moving l up keeps its place and only makes it a member. A
    // group moves as a block past one loose layer or one whole group, so it does not end up inside
    // another.
    const Case cases[]{
        {"two loose layers swap up", {"a", "b"}, "a", 1, {"b", "a"}},
        {"and back down", {"b", "a"}, "a", -1, {"a", "b"}},
        {"a loose layer moved up joins the group above", {"x", "l", "g1[0]", "g2[0]"}, "l", 1, {"x", "l[0]", "g1[0]", "g2[0]"}},
        {"a grouped layer moved down leaves it", {"x", "l[0]", "g1[0]"}, "l", -1, {"x", "l", "g1[0]"}},
        {"within a group it swaps", {"a[0]", "b[0]"}, "a", 1, {"b[0]", "a[0]"}},
        {"a grouped layer at the top moved up leaves it", {"a[0]", "b[0]"}, "b", 1, {"a[0]", "b"}},
        {"a loose layer at the top stays", {"a", "b"}, "b", 1, {"a", "b"}},
        {"a group moves below the next loose layer", {"x", "y", "g1[0]", "g2[0]"}, "group", -1, {"x", "g1[0]", "g2[0]", "y"}},
        {"to the bottom", {"x", "g1[0]", "g2[0]", "y"}, "group", -1, {"g1[0]", "g2[0]", "x", "y"}},
        {"and no further", {"g1[0]", "g2[0]", "x"}, "group", -1, {"g1[0]", "g2[0]", "x"}},
        {"a group lifts over a whole group", {"a[0]", "b[1]", "c[1]"}, "group", 1, {"b[1]", "c[1]", "a[0]"}},
    };
    for (const Case& c : cases) {
        LabFixture f;
        f.lab->start(stackOf(c.start), std::nullopt);
        const std::size_t steps = f.lab->undoStack().size();
        f.lab->move(idOf(f.lab->stack(), c.moved), c.by);
        // Group numbers are places in the groups list, which a move leaves as it was.
        EXPECT_EQ(layout(f.lab->stack()), c.expected) << c.what;
        // A move that cannot go further leaves the layout unchanged and must not leave an empty
        // step to undo.
        EXPECT_EQ(f.lab->undoStack().size(), steps + (c.start == c.expected ? 0 : 1)) << c.what;
    }
}

TEST(LabStack, GroupingClosesUpUnderTheTopmostMember) {
    LabFixture f;
    f.lab->start(stackOf({"a", "b", "c", "d"}), std::nullopt);
    LookBuilder& lab = *f.lab;
    // The members close up under c, the higher of the two, so b, which lay between them, ends up
    // below the group.
    lab.group({idOf(lab.stack(), "a"), idOf(lab.stack(), "c")});
    EXPECT_EQ(layout(lab.stack()), (Names{"b", "a[0]", "c[0]", "d"}));
    EXPECT_EQ(lab.stack().groups[0].name, "Group 1");
    EXPECT_EQ(lab.selection(), lab.stack().groups[0].id);
    lab.group({idOf(lab.stack(), "d")});
    EXPECT_EQ(lab.stack().groups.back().name, "Group 2");
    // The layer d leaves Group 2 for a new group. Group 2 is then empty and is removed, so the
    // count stays at 2.
    lab.group({idOf(lab.stack(), "d")});
    EXPECT_EQ(lab.stack().groups.size(), 2u) << "the emptied one-layer group goes";
    const std::size_t steps = lab.undoStack().size();
    lab.group({});
    lab.group({Uuid::random()});
    EXPECT_EQ(lab.undoStack().size(), steps);
    // The members keep their places and become loose. The groups list gets shorter, so the group
    // of d moves from place 1 to place 0 and is written d[0].
    lab.ungroup(lab.stack().groups[0].id);
    EXPECT_EQ(layout(lab.stack()), (Names{"b", "a", "c", "d[0]"}));
}

TEST(LabStack, TakingAMiddleLayerOutOfAGroupPutsItAboveTheRest) {
    LabFixture f;
    f.lab->start(stackOf({"a[0]", "b[0]", "c[0]", "top"}), std::nullopt);
    // The members of a group must lie next to each other. Left in its place, b would split a from
    // c, so it moves up past c and stops below the loose layer.
    f.lab->updateLayer(idOf(f.lab->stack(), "b"), "Ungroup layer", [](LookLayer& l) { l.group.reset(); });
    EXPECT_EQ(layout(f.lab->stack()), (Names{"a[0]", "c[0]", "b", "top"}));
}

TEST(LabStack, DialsDriveTheirLayersStrength) {
    LabFixture f;
    LookBuilder& lab = f.startWith({"a"});
    lab.updateLayer(f.at(0).id, "Strength", [](LookLayer& l) { l.amount = 80; });
    const LookStack before = lab.stack();
    // The random id matches no layer and is passed over, so the dial gets one link and not two.
    lab.addDial({f.at(0).id, Uuid::random()});
    ASSERT_EQ(lab.stack().customDials.size(), 1u);
    const CustomDial d = lab.stack().customDials[0];
    EXPECT_EQ(d.name, "Dial 1");
    ASSERT_EQ(d.links.size(), 1u);
    EXPECT_EQ(lab.stack().amount(f.at(0)), 80) << "a new dial changes nothing";
    // The strength follows the dial in proportion: with the link's end at 80, a dial at 50 gives
    // 80 * 50 / 100 = 40.
    auto turnTo = [&](double v) { lab.change("Dial", [v](LookStack& s) { s.customDials[0].value = v; }); };
    turnTo(0);
    EXPECT_EQ(lab.stack().amount(f.at(0)), 0);
    turnTo(50);
    EXPECT_EQ(lab.stack().amount(f.at(0)), 40);
    // The driven strength of 40 is written into the layer as the link goes, so the picture does
    // not jump back to the 80 set before.
    lab.unlink(f.at(0).id);
    EXPECT_EQ(f.at(0).amount, 40);
    EXPECT_TRUE(lab.stack().customDials[0].links.empty());
    EXPECT_EQ(lab.stack().customDials.size(), 1u) << "the dial stays";

    struct Link {
        double dialValue;
        double to;
    };
    // Linking picks the end value that keeps the layer at 80 with the dial where it is: 80 * 100 /
    // 50 = 160. A dial at 0 would mean dividing by zero, so it is worked out as if it stood at 1,
    // which gives 8000.
    for (const Link& c : {Link{50, 160}, Link{0, 8000}, Link{100, 80}}) {
        LabFixture g;
        LookBuilder& l2 = g.startWith({"a"});
        l2.updateLayer(g.at(0).id, "Strength", [](LookLayer& l) { l.amount = 80; });
        // A dial may be made without layers and linked later.
        l2.addDial({});
        l2.change("Dial", [&](LookStack& s) { s.customDials[0].value = c.dialValue; });
        l2.link(g.at(0).id, l2.stack().customDials[0].id);
        ASSERT_EQ(l2.stack().customDials[0].links.size(), 1u);
        EXPECT_DOUBLE_EQ(l2.stack().customDials[0].links[0].to, c.to) << "dial at " << c.dialValue;
    }
}

TEST(LabStack, UpdatesOfNothingRecordNoStep) {
    LabFixture f;
    LookBuilder& lab = f.startWith({"a"});
    lab.updateLayer(Uuid::random(), "Strength", [](LookLayer& l) { l.amount = 3; });
    lab.updateGroup(Uuid::random(), "Strength", [](LayerGroup& g) { g.amount = 3; });
    // The layer exists here but the edit leaves it the same, so finding the id is not enough to
    // record a step; the stack must differ.
    lab.updateLayer(f.at(0).id, "Strength", [](LookLayer&) {});
    EXPECT_FALSE(lab.canUndo());
}

TEST(LabStack, TurnRotatesTheHueInOKLab) {
    // Compares three channels within 1e-6, since the way to OKLab and back does not return the
    // exact bits.
    auto close = [](const std::vector<double>& a, const std::vector<double>& b) {
        for (int i = 0; i < 3; ++i)
            if (std::fabs(a[std::size_t(i)] - b[std::size_t(i)]) > 1e-6) return false;
        return true;
    };
    EXPECT_TRUE(close(LookBuilder::turn({1, 0, 0}, 0), {1, 0, 0}));
    // A grey lies on the neutral axis, so turning the hue must leave it where it is.
    EXPECT_TRUE(close(LookBuilder::turn({0.4, 0.4, 0.4}, 123), {0.4, 0.4, 0.4}));
    // A list with fewer than three channels is no colour to turn and comes back untouched, hence
    // the exact comparison.
    EXPECT_EQ(LookBuilder::turn({0.2, 0.3}, 90), (std::vector<double>{0.2, 0.3}));
    const auto turned = LookBuilder::turn({0.6, 0.48, 0.44}, 60);
    const double h0 = hueOf({0.6, 0.48, 0.44});
    const double h1 = hueOf({turned[0], turned[1], turned[2]});
    // Adding 360 before fmod handles a turn past the end of the circle: from 350 to 50 is -300,
    // which becomes 60. A colour near the gamut's edge could be clipped, and that would shift its
    // hue.
    EXPECT_NEAR(std::fmod(h1 - h0 + 360, 360), 60, 0.5) << "a colour well inside the gamut";
    // Pure red turned half way round can fall outside the gamut, so the result must be brought
    // back into 0 to 1.
    for (double c : LookBuilder::turn({1, 0, 0}, 180)) {
        EXPECT_GE(c, 0);
        EXPECT_LE(c, 1);
    }
}
}  // namespace look_builder_stack_test
