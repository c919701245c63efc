/*
 * Drives a LookBuilder through edits, undo, variants and view switches, and checks the stack, the
 * step lists and the counts of render requests after them. Each test takes a new LabFixture, which
 * owns the model and supplies layers and a clock that wait moves on. That clock decides whether an
 * edit joins the step before it, so tests that count steps have to control the gaps. Variants hold
 * a stack and a history each, and switching parks one and brings back the other.
 */
#include <gtest/gtest.h>

#include "lab_fixture.h"

using namespace k58;
using k58::test::LabFixture;

namespace {

// The step is named "Strength" whichever layer it touches, so quick calls for different layers can
// join. The layer is looked up with at(), which throws when the index is out of range.
void strength(LookBuilder& lab, double value, std::size_t layer = 0) {
    lab.updateLayer(lab.stack().layers.at(layer).id, "Strength", [value](LookLayer& l) { l.amount = value; });
}

}  // namespace

TEST(LabModel, NewModelHoldsAnEmptyNewLook) {
    LabFixture f;
    const LookBuilder& lab = *f.lab;
    EXPECT_EQ(lab.stack().name, "New Look");
    EXPECT_TRUE(lab.stack().layers.empty());
    EXPECT_EQ(lab.mode(), LookBuilder::Mode::photo);
    EXPECT_EQ(lab.sidePane(), LookBuilder::SidePane::layers);
    EXPECT_EQ(lab.variationSpread(), 50);
    EXPECT_EQ(lab.variationSeed(), 1u);
    EXPECT_TRUE(lab.variants().empty());
    EXPECT_FALSE(lab.selection());
    EXPECT_FALSE(lab.dirty());
}

TEST(LabModel, StartPutsTheSavedVariantBackInItsPlace) {
    struct Case {
        std::optional<int> position;
        int expected;
    };
    // The two alternatives leave three places for the main look. Position 1 puts it between them,
    // 5 is cut to the last place, 2, and 0, -3 and no position put it first.
    for (const Case& c : {Case{1, 1}, Case{5, 2}, Case{0, 0}, Case{-3, 0}, Case{std::nullopt, 0}}) {
        LabFixture f;
        LookStack a("A"), cStack("C"), main("Main");
        // This variant carries a position and alternatives of its own, which start has to strip.
        // Otherwise variants could nest inside variants.
        a.position = 7;
        a.alternatives = std::vector<LookStack>{LookStack("nested")};
        main.layers.push_back(LabFixture::layer("top"));
        main.alternatives = std::vector<LookStack>{a, cStack};
        main.position = c.position;
        f.lab->start(main, std::nullopt);
        const auto& v = f.lab->variants();
        ASSERT_EQ(v.size(), 3u);
        EXPECT_EQ(f.lab->variant(), c.expected);
        EXPECT_EQ(v[std::size_t(c.expected)].name, "Main");
        for (const LookStack& s : v) {
            EXPECT_FALSE(s.alternatives);
            EXPECT_FALSE(s.position);
        }
        EXPECT_FALSE(f.lab->stack().alternatives);
        EXPECT_EQ(f.lab->selection(), main.layers.back().id);
    }
}

TEST(LabModel, StartClearsTheWorkButKeepsTheViewSwitches) {
    LabFixture f;
    LookBuilder& lab = f.startWith({"one"});
    strength(lab, 50);
    lab.setShowBefore(true);
    lab.setShowClipping(true);
    lab.setSideBySide(true);
    lab.setShowRange(true);
    lab.setMode(LookBuilder::Mode::proof);
    // Filling the list first gives start something to clear. Without it the check for empty
    // variations would prove nothing.
    lab.makeVariations(false);
    lab.start(LookStack("Other"), std::nullopt);
    EXPECT_FALSE(lab.canUndo());
    EXPECT_FALSE(lab.dirty());
    EXPECT_FALSE(lab.selection());
    EXPECT_FALSE(lab.showRange());
    EXPECT_TRUE(lab.variations().empty());
    EXPECT_EQ(lab.mode(), LookBuilder::Mode::photo);
    EXPECT_TRUE(lab.showBefore());
    EXPECT_TRUE(lab.showClipping());
    EXPECT_TRUE(lab.sideBySide());
}

TEST(LabModel, ViewSwitchesRenderOnlyWhenTheyChange) {
    LabFixture f;
    LookBuilder& lab = f.startWith({"one", "two"});
    // The count is followed by hand: ++before stands where exactly one more render is due, and
    // plain before where none is.
    int before = lab.renderRequests();
    lab.setSelection(f.at(0).id);
    EXPECT_EQ(lab.renderRequests(), before) << "no range view: selecting renders nothing";
    lab.setShowRange(true);
    EXPECT_EQ(lab.renderRequests(), ++before);
    lab.setSelection(f.at(0).id);
    EXPECT_EQ(lab.renderRequests(), before) << "the same id again";
    // With the range view on, dropping the selection changes what is shown, so it costs one
    // render, just as a new selection would.
    lab.setSelection(std::nullopt);
    EXPECT_EQ(lab.renderRequests(), ++before);
    lab.setMode(LookBuilder::Mode::proof);
    lab.setShowClipping(true);
    EXPECT_EQ(lab.renderRequests(), before) << "clipping marks render by themselves only on the photo";
    lab.setMode(LookBuilder::Mode::photo);
    lab.setShowClipping(false);
    EXPECT_EQ(lab.renderRequests(), ++before);
}

TEST(LabModel, BeforeAsksForAHistogramButNoRender) {
    LabFixture f;
    LookBuilder& lab = f.startWith({"one"});
    const int histograms = lab.histogramRequests();
    const int renders = lab.renderRequests();
    lab.setShowBefore(true);
    // The second call sets what is already set and must add nothing, hence one histogram request
    // for the two.
    lab.setShowBefore(true);
    EXPECT_EQ(lab.histogramRequests(), histograms + 1);
    EXPECT_EQ(lab.renderRequests(), renders);
}

TEST(LabHistory, AnEditThatChangesNothingIsIgnored) {
    LabFixture f;
    LookBuilder& lab = f.startWith({"one"});
    const int renders = lab.renderRequests();
    // The layer already has this strength, so the edit leaves the stack equal to what it was, and
    // equality is what decides that no step is made.
    strength(lab, 100);
    lab.change("Group", [](LookStack& s) { s.layers[0].group = Uuid::random(); });  // tidy undoes it
    EXPECT_FALSE(lab.canUndo());
    EXPECT_FALSE(lab.dirty());
    EXPECT_EQ(lab.renderRequests(), renders);
}

TEST(LabHistory, QuickChangesOfOneNameJoinOneStep) {
    LabFixture f;
    LookBuilder& lab = f.startWith({"one", "two"});
    const LookStack start = lab.stack();
    // The 30 changes span about 15 seconds, yet each comes 0.5 s after the one before. The gap is
    // thus measured from the latest change and not from the start of the step. Alternating between
    // two layers shows that the layer plays no part.
    for (int i = 0; i < 30; ++i) {
        strength(lab, 70 - i, std::size_t(i % 2));
        f.wait(0.5);
    }
    EXPECT_EQ(lab.undoStack().size(), 1u);
    lab.undo();
    EXPECT_EQ(lab.stack(), start);
    EXPECT_TRUE(lab.dirty()) << "undoing every step still leaves the work changed";
}

TEST(LabHistory, WhenChangesStartANewStep) {
    struct Case {
        const char* what;
        const char* secondName;
        double gap;  // seconds after the first change
        bool undoBetween;
        std::size_t steps;
    };
    // 0.3 s still joins, and 0.8 s is already enough for a new step. A clock that runs backwards
    // gives a negative gap, which counts as quick. In the last case redo brings the step back, so
    // the count is one again before the final change, and that change must not join it although no
    // time has passed.
    const Case cases[]{
        {"same name, quick", "Strength", 0.3, false, 1},
        {"same name, 0.8 s later", "Strength", 0.8, false, 2},
        {"clock set back", "Strength", -5, false, 1},
        {"other name, at once", "Rename", 0, false, 2},
        {"after an undo", "Strength", 0, true, 2},
    };
    for (const Case& c : cases) {
        LabFixture f;
        LookBuilder& lab = f.startWith({"one"});
        strength(lab, 10);
        strength(lab, 20);  // one step so far
        if (c.undoBetween) {
            lab.undo();
            lab.redo();
        }
        f.wait(c.gap);
        lab.updateLayer(f.at(0).id, c.secondName, [](LookLayer& l) { l.amount = 33; });
        EXPECT_EQ(lab.undoStack().size(), c.steps) << c.what;
    }
}

TEST(LabHistory, KeepsTheLatestTwoHundredSteps) {
    LabFixture f;
    LookBuilder& lab = f.startWith({"one"});
    std::vector<LookStack> after;
    // Waiting a second after each edit keeps them from joining. Of 205 steps the first five drop
    // out, so the earliest state still within reach is the one after edit 5, which is after[4].
    for (int i = 1; i <= 205; ++i) {
        strength(lab, i);
        f.wait(1);
        after.push_back(lab.stack());
    }
    EXPECT_EQ(lab.undoStack().size(), 200u);
    lab.goBack(0);
    EXPECT_EQ(lab.stack(), after[4]);
    EXPECT_EQ(lab.redoStack().size(), 200u);
}

TEST(LabHistory, UndoRedoAndGoingBack) {
    LabFixture f;
    LookBuilder& lab = f.startWith({});
    lab.add(LabFixture::layer("A"));
    lab.add(LabFixture::layer("B"));
    lab.add(LabFixture::layer("C"));
    // goBack takes the number of steps to keep: with three made, 1 leaves one to undo and two to
    // redo, and 0 returns to the start. The added layers have different names, and so have their
    // steps, so no wait is needed to keep them apart.
    lab.goBack(1);
    EXPECT_EQ(lab.undoStack().size(), 1u);
    EXPECT_EQ(lab.redoStack().size(), 2u);
    EXPECT_EQ(f.names(), std::vector<std::string>{"A"});
    lab.redo();
    EXPECT_EQ(f.names(), (std::vector<std::string>{"A", "B"}));
    EXPECT_EQ(lab.redoStack().back().name, "Add C") << "a redo step keeps the change's name";
    lab.goBack(0);
    EXPECT_TRUE(f.names().empty());
    lab.add(LabFixture::layer("D"));
    EXPECT_FALSE(lab.canRedo()) << "a new edit drops the redo steps";
}

TEST(LabHistory, BypassUndoesExactlyAndSoloIsNoStep) {
    LabFixture f;
    LookBuilder& lab = f.startWith({"one", "two"});
    const LookStack start = lab.stack();
    lab.toggleEnabled(f.at(0).id);
    const LookStack bypassed = lab.stack();
    EXPECT_FALSE(f.at(0).enabled);
    lab.undo();
    EXPECT_EQ(lab.stack(), start);
    lab.toggleSolo(f.at(1).id);
    EXPECT_TRUE(lab.canRedo()) << "solo leaves the redo steps";
    EXPECT_FALSE(lab.canUndo());
    // Toggling the same layer again clears solo. The redo below must then give exactly the
    // bypassed stack, with no trace of the solo between.
    lab.toggleSolo(f.at(1).id);
    EXPECT_FALSE(lab.stack().solo);
    lab.redo();
    EXPECT_EQ(lab.stack(), bypassed);
}

TEST(LabHistory, AnEditRepairsTheSelection) {
    LabFixture f;
    LookBuilder& lab = f.startWith({"one", "two", "three"});
    lab.setSelection(f.at(1).id);
    lab.remove(f.at(1).id);
    // With the middle one of three removed, index 1 is the former third layer, now on top.
    EXPECT_EQ(lab.selection(), f.at(1).id) << "the new top layer";
    // Grouping selects the new group, so the selection may hold the id of a group as well as that
    // of a layer, and the repair after an edit has to accept both.
    lab.group({f.at(0).id});
    const Uuid group = *lab.selection();
    strength(lab, 20, 1);
    EXPECT_EQ(lab.selection(), group) << "a group stays selected while it exists";
    LabFixture g;
    g.startWith({"only"});
    g.lab->remove(g.at(0).id);
    EXPECT_FALSE(g.lab->selection());
}

TEST(LabVariants, AddSwitchAndRemoveKeepEachHistory) {
    LabFixture f;
    LookBuilder& lab = f.startWith({"one", "two"});
    strength(lab, 40);
    // Solo belongs to this variant's stack and adds no step. It must still be there on the return
    // to variant 0, where the stack is compared whole and its history still holds the single
    // strength step.
    lab.toggleSolo(f.at(0).id);
    const LookStack first = lab.stack();
    lab.addVariant(true);
    ASSERT_EQ(lab.variants().size(), 2u);
    EXPECT_EQ(lab.variant(), 1);
    EXPECT_FALSE(lab.stack().solo) << "a copy never starts soloed";
    EXPECT_EQ(lab.stack().layers, first.layers);
    EXPECT_FALSE(lab.canUndo());
    lab.remove(f.at(1).id);
    lab.switchVariant(0);
    EXPECT_EQ(lab.stack(), first);
    EXPECT_EQ(lab.undoStack().size(), 1u);
    lab.switchVariant(1);
    EXPECT_EQ(lab.stack().layers.size(), 1u);
    EXPECT_EQ(lab.undoStack().size(), 1u);
    EXPECT_EQ(lab.undoStack().back().name, "Delete");

    // true copies the current stack, while false starts with no layers and default dials and
    // extras, keeping just the look's name.
    lab.addVariant(false);
    EXPECT_EQ(lab.stack().name, "Test");
    EXPECT_TRUE(lab.stack().layers.empty());
    EXPECT_EQ(lab.stack().dials, LookDials{});
    EXPECT_EQ(lab.stack().extras, LookExtras{});
    EXPECT_EQ(lab.variantNames(), (std::vector<std::string>{"A", "B", "C"}));

    lab.switchVariant(1);
    // This removes the current variant. The index stays at 1 but now means the former third, whose
    // layers are empty.
    lab.removeVariant(1);
    EXPECT_EQ(lab.variants().size(), 2u);
    EXPECT_EQ(lab.variant(), 1) << "the former third takes the removed one's place";
    EXPECT_TRUE(lab.stack().layers.empty());
    EXPECT_FALSE(lab.canUndo());
    lab.switchVariant(0);
    EXPECT_FALSE(lab.canUndo()) << "removing drops every parked history";
}

TEST(LabVariants, RequestsThatCannotBeMetChangeNothing) {
    LabFixture f;
    LookBuilder& lab = f.startWith({"one"});
    lab.removeVariant(0);
    EXPECT_EQ(lab.variants().size(), 1u);
    // One variant plus eight requests would make nine, but the count stops at six. The last one
    // added is current, so index 5 is the one removed at the end.
    for (int i = 0; i < 8; ++i) lab.addVariant(true);
    EXPECT_EQ(lab.variants().size(), 6u);
    const int renders = lab.renderRequests();
    lab.switchVariant(lab.variant());
    lab.switchVariant(6);
    lab.switchVariant(-1);
    EXPECT_EQ(lab.renderRequests(), renders);
    lab.removeVariant(5);
    EXPECT_EQ(lab.variant(), 4) << "removing the last, current, variant makes the one before current";
}

TEST(LabVariants, TheLooksNameCarriesOverAndSwitchingRemakesVariations) {
    LabFixture f;
    LookBuilder& lab = f.startWith({"one"});
    lab.addVariant(true);
    // The rename is made in variant 1 but holds for the look as a whole, so variant 0 shows it
    // after the switch.
    lab.change("Rename", [](LookStack& s) { s.name = "Renamed"; });
    lab.setMode(LookBuilder::Mode::variations);
    lab.switchVariant(0);
    EXPECT_EQ(lab.stack().name, "Renamed");
    EXPECT_EQ(lab.variations().size(), 8u);
    EXPECT_EQ(lab.variationSeed(), 1u) << "no new seed";
}

TEST(LabVariants, AModelNeverStartedStillTakesVariantOperations) {
    LabFixture f;
    // The list of variants is empty until start is called, so adding one has to enter the present
    // stack first. That is why two result.
    f.lab->addVariant(false);
    EXPECT_EQ(f.lab->variants().size(), 2u);
    EXPECT_EQ(f.lab->variant(), 1);
}

TEST(LabVariants, NamesRunFromAToZAndAgain) {
    LabFixture f;
    LookStack s("x");
    // 26 alternatives and the main look make 27 variants, one more than the alphabet has letters.
    s.alternatives = std::vector<LookStack>(26, LookStack("v"));
    f.lab->start(s, std::nullopt);
    const auto names = f.lab->variantNames();
    ASSERT_EQ(names.size(), 27u);
    EXPECT_EQ(names[25], "Z");
    EXPECT_EQ(names[26], "A");
}
