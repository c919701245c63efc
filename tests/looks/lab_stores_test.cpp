/*
 * Checks what the Lab keeps on disk, its saved ingredients and its proof sets, by writing or
 * reading the JSON files in a fixture's private folder and driving a LookBuilder over them. A file
 * planted by hand takes effect at the next f.make(), which builds a new model over the same folder
 * and defaults; the same call stands for a restart. It replaces the model in f.lab, so a reference
 * taken earlier must not be used after it. The sets are in a file but the id of the chosen one is
 * in the defaults, so the tests also cover the two disagreeing.
 */
#include <fstream>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "lab_fixture.h"

using namespace k58;
using k58::test::LabFixture;
using nlohmann::json;
namespace fs = std::filesystem;

namespace lab_stores_test {
namespace {

// The stream is a temporary, closed at the end of the statement, so the text is on disk before a
// following make() reads it.
void write(const fs::path& file, const std::string& text) { std::ofstream(file) << text; }

// Throws when the text does not parse, so a store left half written fails the test here.
json read(const fs::path& file) { return json::parse(std::ifstream(file)); }

// The id is given for the second field as well. Of the tiles used below, "chart" is the one
// proofPhotoPaths() leaves out.
LookBuilder::ProofTile tile(const std::string& id) { return {id, id, {}, {}, std::nullopt}; }

// A layer with nothing but id, name and kind: a record holding it has to load, so a layer's other
// fields may be absent.
const char* layerJson = R"({"id":"6F1C1E3A-8A5B-4C35-9F0E-0A4B5C6D7E8F","name":"Wash","kind":"colour"})";

}  // namespace

// Covers what a start makes of the ingredients file, from no file at all to text that does not
// parse.
TEST(LabStores, ReadAtStartRecordByRecord) {
    struct Case {
        const char* what;
        // The file's text; empty means that no file is written, not that an empty one is.
        std::string ingredients;
        std::size_t expected;
    };
    const std::string good = std::string(R"({"id":"0C1D2E3F-4A5B-4C6D-8E9F-0A1B2C3D4E5F","name":"Wash","note":"n","layers":[)") +
                             layerJson + "]}";
    // Complete but for "note", which is enough for the record to be refused; a missing "group" is
    // not.
    const std::string noNote = R"({"id":"1C1D2E3F-4A5B-4C6D-8E9F-0A1B2C3D4E5F","name":"x","layers":[]})";
    const Case cases[]{
        {"no file", "", 0},
        {"a record without a group", "[" + good + "]", 1},
        {"the one record lacks its note", "[" + noNote + "]", 0},
        {"a bad record loses only itself", "[" + good + "," + noNote + "]", 1},
        {"not JSON", "{{{", 0},
    };
    for (const Case& c : cases) {
        // A fixture of its own for each case, so records of one case can't be counted in the next.
        LabFixture f;
        if (!c.ingredients.empty()) write(f.dir / LabStore::ingredientsFile, c.ingredients);
        // The fixture's constructor made a model while the folder was still empty, so a second one
        // is needed to read the planted file.
        LookBuilder& lab = f.make();
        ASSERT_EQ(lab.myIngredients().size(), c.expected) << c.what;
        if (c.expected) {
            EXPECT_FALSE(lab.myIngredients()[0].group);
            EXPECT_EQ(lab.myIngredients()[0].layers.at(0).kind, LayerKind::colour);
        }
    }
}

// The text is valid JSON but its id is no UUID, so no set loads. The next save would then replace
// the user's file with a shorter list, which is why its bytes must turn up under another name.
TEST(LabStores, ADamagedFileIsSetAsideNeverOverwrittenByLess) {
    LabFixture f;
    const std::string damaged = R"([{"id":"not a uuid","name":"Mine","chart":true,"paths":["/a.jpg"]}])";
    write(f.dir / LabStore::proofSetsFile, damaged);
    LookBuilder& lab = f.make();
    EXPECT_TRUE(lab.proofSets().empty());
    // This save rewrites the file: it holds one set afterwards, the new one.
    lab.saveProofSet("New", std::vector<std::string>{"/b.jpg"});
    ASSERT_EQ(read(f.dir / LabStore::proofSetsFile).size(), 1u);
    bool keptAside = false;
    // The name of the copy is checked just for containing "damaged", so the folder is searched for
    // it and the contents are compared byte for byte.
    for (const auto& e : fs::directory_iterator(f.dir.path())) {
        if (e.path().filename().string().find("damaged") == std::string::npos) continue;
        std::ifstream in(e.path());
        keptAside = std::string(std::istreambuf_iterator<char>(in), {}) == damaged;
    }
    EXPECT_TRUE(keptAside);
}

// A stored id counts when it parses and names a saved set. Text that is no UUID, an unknown UUID
// and a missing key all mean that no set is chosen, and the start goes on.
TEST(LabStores, TheChosenSetSurvivesARestart) {
    struct Case {
        std::optional<std::string> stored;
        bool chosen;
    };
    LabFixture f;
    f.lab->saveProofSet("Skin", std::vector<std::string>{"/a.jpg"});
    // Held by value, because make() below destroys the model it is read from.
    const Uuid id = f.lab->proofSets()[0].id;
    for (const Case& c : {Case{id.text(), true}, Case{"not a uuid", false}, Case{Uuid::random().text(), false},
                          Case{std::nullopt, false}}) {
        // Written before make(), since the new model takes its choice from the defaults.
        if (c.stored) f.prefs.set(LabStore::proofSetKey, *c.stored);
        else f.prefs.remove(LabStore::proofSetKey);
        LookBuilder& lab = f.make();
        EXPECT_EQ(bool(lab.proofSet()), c.chosen) << c.stored.value_or("none");
        if (c.chosen) {
            EXPECT_EQ(lab.proofSet()->name, "Skin");
        }
    }
}

// Follows one model through a chain of edits; each step starts from the set the step before left,
// so their order matters.
TEST(LabProofSets, SavingAddingAndRemoving) {
    LabFixture f;
    LookBuilder& lab = *f.lab;
    lab.setProof({tile("/p/one.jpg"), tile("/p/two.jpg"), tile("chart")});
    EXPECT_EQ(lab.proofPhotoPaths(), (std::vector<std::string>{"/p/one.jpg", "/p/two.jpg"}));

    // An empty name becomes "Test photos", and without paths the set takes those of the board,
    // here two photos and the chart.
    lab.saveProofSet("");
    ASSERT_TRUE(lab.proofSet());
    EXPECT_EQ(lab.proofSet()->name, "Test photos");
    EXPECT_EQ(lab.proofSet()->paths, lab.proofPhotoPaths());
    EXPECT_TRUE(lab.proofSet()->chart);
    EXPECT_EQ(f.prefs.text(LabStore::proofSetKey), lab.proofSet()->id.text());
    EXPECT_EQ(lab.baseLoads(), 1);

    // Paths already in the set are dropped, but repeats within one call are not: two.jpg is left
    // out and three.jpg goes in twice, making four paths.
    lab.addToProofSet({"/p/two.jpg", "/p/three.jpg", "/p/three.jpg"});
    EXPECT_EQ(lab.proofSet()->paths,
              (std::vector<std::string>{"/p/one.jpg", "/p/two.jpg", "/p/three.jpg", "/p/three.jpg"}));
    // The chart is a flag of the set, not a path, so the four paths stay.
    lab.removeFromProofSet("chart");
    EXPECT_FALSE(lab.proofSet()->chart);
    EXPECT_EQ(lab.proofSet()->paths.size(), 4u);
    // Takes out both copies of the path, so four paths become two.
    lab.removeFromProofSet("/p/three.jpg");
    EXPECT_EQ(lab.proofSet()->paths, (std::vector<std::string>{"/p/one.jpg", "/p/two.jpg"}));
    // An empty name is ignored and the old one stays.
    lab.renameProofSet(lab.proofSet()->id, "");
    EXPECT_EQ(lab.proofSet()->name, "Test photos");
    const int loadsBefore = lab.baseLoads();
    lab.renameProofSet(lab.proofSet()->id, "Faces");
    EXPECT_EQ(lab.proofSet()->name, "Faces");
    EXPECT_EQ(lab.baseLoads(), loadsBefore) << "renaming does not reload the board";
    EXPECT_EQ(read(f.dir / LabStore::proofSetsFile)[0]["name"], "Faces");

    // No set chosen and two saved: a third from the board and the new photos.
    lab.saveProofSet("Second", std::vector<std::string>{});
    lab.chooseProofSet(std::nullopt);
    EXPECT_FALSE(f.prefs.text(LabStore::proofSetKey));
    // The photos on the board come first, then the new ones not among them: one.jpg is dropped and
    // new.jpg added. The number in the name is the count of sets with this one, 2 + 1 = 3.
    lab.addToProofSet({"/p/one.jpg", "/p/new.jpg"});
    ASSERT_TRUE(lab.proofSet());
    EXPECT_EQ(lab.proofSet()->name, "Test photos 3");
    EXPECT_EQ(lab.proofSet()->paths, (std::vector<std::string>{"/p/one.jpg", "/p/two.jpg", "/p/new.jpg"}));

    const Uuid other = lab.proofSets()[0].id;
    lab.deleteProofSet(other);
    EXPECT_TRUE(lab.proofSet()) << "deleting another set keeps the choice";
    // Deleting the chosen set clears the stored key too. Of three sets two are now gone, so one is
    // left in the file.
    lab.deleteProofSet(lab.proofSet()->id);
    EXPECT_FALSE(lab.proofSet());
    EXPECT_FALSE(f.prefs.text(LabStore::proofSetKey));
    EXPECT_EQ(read(f.dir / LabStore::proofSetsFile).size(), 1u);
}

// The fake host's empty photosAnswer stands for a cancelled panel. It records the message and the
// button's label joined by " | ".
TEST(LabProofSets, PhotosChosenInThePanelJoinTheSet) {
    LabFixture f;
    LookBuilder& lab = *f.lab;
    lab.setProof({tile("/p/one.jpg"), tile("chart")});
    lab.addPhotosToProofSet();
    ASSERT_EQ(f.host.photoPanels.size(), 1u);
    EXPECT_EQ(f.host.photoPanels[0],
              "Choose test photos for the proof board: skin, landscapes, night, whatever your looks have to work on | Add");
    EXPECT_TRUE(lab.proofSets().empty()) << "cancelled: no set is made";
    EXPECT_EQ(lab.baseLoads(), 0);

    // With no set yet, the board's own photo leads and the chosen ones follow it.
    f.host.photosAnswer = {"/p/two.jpg", "/p/three.jpg"};
    lab.addPhotosToProofSet();
    ASSERT_TRUE(lab.proofSet());
    EXPECT_EQ(lab.proofSet()->paths, (std::vector<std::string>{"/p/one.jpg", "/p/two.jpg", "/p/three.jpg"}));
}

// Saving stores the layer as it looks, not as it is set: switched on, and with the dial worked
// into its amount.
TEST(LabIngredients, ALayerSavedAndAddedBack) {
    LabFixture f;
    LookBuilder& lab = f.startWith({"base"});
    LookLayer map("Map", LayerKind::gradient);
    map.enabled = false;
    map.amount = 80;
    lab.add(map);
    lab.addDial({map.id});
    // At 50 the dial halves the layer's 80, so the saved amount is 80 × 50 / 100 = 40.
    lab.change("Dial", [](LookStack& s) { s.customDials[0].value = 50; });
    lab.saveIngredient(map.id);
    ASSERT_EQ(lab.myIngredients().size(), 1u);
    const SavedIngredient saved = lab.myIngredients()[0];
    EXPECT_EQ(saved.name, "Map");
    EXPECT_EQ(saved.note, "Maps the tones to colours, from the shadows' colour to the highlights'");
    EXPECT_EQ(saved.layers.at(0).amount, 40) << "saved at the dial's strength";
    EXPECT_TRUE(saved.layers.at(0).enabled);
    EXPECT_EQ(saved.symbol(), "circle.lefthalf.filled");
    EXPECT_EQ(f.host.toasts.back(), "Saved \u201cMap\u201d to My Ingredients, on the left");
    EXPECT_EQ(read(f.dir / LabStore::ingredientsFile).size(), 1u);

    // With nothing selected both additions land on top, at 2 and 3 above "base" and "Map".
    lab.setSelection(std::nullopt);
    lab.add(saved);
    lab.add(saved);
    ASSERT_EQ(lab.stack().layers.size(), 4u);
    const LookLayer& a = f.at(2);
    const LookLayer& b = f.at(3);
    EXPECT_NE(a.id, saved.layers[0].id);
    EXPECT_NE(a.id, b.id);
    // The new layer differs from the saved one in its id alone; with that put back, one comparison
    // covers all the other fields.
    LookLayer same = a;
    same.id = saved.layers[0].id;
    EXPECT_EQ(same, saved.layers[0]);
    EXPECT_EQ(lab.myIngredients().size(), 1u);

    const std::size_t steps = lab.undoStack().size();
    // An id that belongs to no layer or group saves nothing and leaves no undo step.
    lab.saveIngredient(Uuid::random());
    EXPECT_EQ(lab.myIngredients().size(), 1u);
    EXPECT_EQ(lab.undoStack().size(), steps);
}

TEST(LabIngredients, AGroupSavedAndAddedBack) {
    LabFixture f;
    LookBuilder& lab = f.startWith({"Wash", "Matte", "top"});
    lab.group({f.at(0).id, f.at(1).id});
    const LayerGroup g = lab.stack().groups[0];
    // Being collapsed is a state of the panel that the added group must not inherit.
    lab.change("Collapse", [](LookStack& s) { s.groups[0].collapsed = true; });
    lab.saveIngredient(g.id);
    const SavedIngredient saved = lab.myIngredients().at(0);
    EXPECT_EQ(saved.note, "Wash + Matte");
    EXPECT_EQ(saved.symbol(), "folder");
    ASSERT_EQ(saved.layers.size(), 2u);
    lab.add(saved);
    ASSERT_EQ(lab.stack().groups.size(), 2u);
    const LayerGroup& added = lab.stack().groups[1];
    EXPECT_NE(added.id, g.id);
    EXPECT_FALSE(added.collapsed);
    EXPECT_EQ(lab.selection(), added.id);
    // The stack held three layers, 0 to 2, so the group's two arrive at 3 and 4, tied to the new
    // group's id and not to the old one's.
    EXPECT_EQ(f.at(3).group, added.id);
    EXPECT_EQ(f.at(4).group, added.id);
    EXPECT_EQ(lab.undoStack().back().name, "Add " + g.name);

    lab.renameIngredient(saved.id, "");
    EXPECT_EQ(lab.myIngredients()[0].name, g.name);
    lab.renameIngredient(saved.id, "Washed");
    EXPECT_EQ(lab.myIngredients()[0].note, "Wash + Matte");
    // From here `lab` refers to a destroyed model, so the deletion goes through f.lab.
    EXPECT_EQ(f.make().myIngredients().at(0).name, "Washed") << "kept in the store";
    f.lab->deleteIngredient(saved.id);
    EXPECT_TRUE(f.make().myIngredients().empty());
}
}  // namespace lab_stores_test
