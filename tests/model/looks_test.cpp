// The looks of the open photo: choosing and stepping, saving the creative grade as a look of
// the user's own, deleting it to the Trash, and importing .cube files.
#include "model_fixture.h"

#include "edit/look_recipe.h"
#include "looks/look_library.h"
#include "platform/files.h"

#include <QStandardPaths>

#include <filesystem>

using namespace k58;
using namespace k58::test;
namespace fs = std::filesystem;

namespace {

class LooksTest : public ModelTest {
protected:
    ~LooksTest() override {
        std::error_code ec;
        fs::remove_all(LookLibrary::myLooksDirectory(), ec);
    }
};

}  // namespace

TEST_F(LooksTest, ChoosingAndSteppingThroughLooks) {
    openFakePhoto();
    model->selectLook("warm");
    EXPECT_EQ(model->settings().lookID, "warm");
    EXPECT_TRUE(model->settings().filmOn) << "the look's film preset turns film on";
    EXPECT_EQ(model->settings().grain, 30);
    EXPECT_EQ(model->undoStack().size(), 1u);
    EXPECT_EQ(model->requests().lastAutoSnapshot, "Before Warm");
    model->selectLook("warm");
    EXPECT_EQ(model->undoStack().size(), 1u) << "the same look again changes nothing";

    struct Case {
        std::optional<std::string> from;
        int step;
        std::optional<std::string> to;
    };
    const std::vector<Case> cases{
        {std::nullopt, 1, "warm"}, {"warm", 1, "cool"}, {"cool", 1, std::nullopt},
        {std::nullopt, -1, "cool"}, {"unknown", 1, "warm"},
    };
    for (const auto& c : cases) {
        model->apply([&](EditSettings& s) { s.lookID = c.from; });
        model->stepLook(c.step);
        EXPECT_EQ(model->settings().lookID, c.to) << c.from.value_or("none") << " " << c.step;
    }
}

TEST_F(LooksTest, SavingEditingAndDeletingALookKeepsWhatTheUserMade) {
    openFakePhoto();
    model->apply([](EditSettings& s) {
        s.lookID = "warm";
        s.saturation = 25;
        s.warmth = 10;
        s.exposure = 0.4;  // not part of a look
    });
    model->saveLook("  My \"best\"\tlook \t");
    ASSERT_TRUE(model->toast());
    EXPECT_EQ(*model->toast(), "Saved \u201CMy \"best\"\tlook\u201D to My Looks");
    const Look saved = model->looks().back();
    EXPECT_TRUE(saved.isMine);
    EXPECT_EQ(saved.id.rfind("my-", 0), 0u);
    EXPECT_EQ(model->settings().lookID, saved.id);
    EXPECT_EQ(model->settings().saturation, 0) << "the shaping went into the look";
    EXPECT_EQ(model->settings().warmth, 0);
    EXPECT_EQ(model->settings().exposure, 0.4) << "everything else stays";
    EXPECT_EQ(model->tab(), PanelTab::looks);
    ASSERT_TRUE(saved.folder);
    for (const char* f : {"look.cube", "base.cube", "look.json"}) EXPECT_TRUE(fs::exists(*saved.folder / f)) << f;
    // The cube's title stays one line whatever the name holds.
    std::string cube = readFile(*saved.folder / "look.cube").value_or("");
    std::string title = cube.substr(cube.find("TITLE"), cube.find('\n', cube.find("TITLE")) - cube.find("TITLE"));
    EXPECT_EQ(std::count(title.begin(), title.end(), '"'), 2) << title;
    // It reads back as a look that can be edited again from the warm base and the recipe.
    auto again = LookLibrary::mine();
    ASSERT_EQ(again.size(), 1u);
    auto editable = LookLibrary::editable(again[0]);
    ASSERT_TRUE(editable);
    EXPECT_EQ(editable->second.saturation, 25);
    EXPECT_EQ(LookLibrary::entry(again[0])->note, "Your look, based on Warm.");

    model->deleteLook(saved);
    EXPECT_FALSE(fs::exists(*saved.folder));
    EXPECT_TRUE(LookLibrary::mine().empty());
    EXPECT_EQ(model->settings().lookID, std::nullopt) << "the photo no longer names a deleted look";
    fs::path trash = fs::path(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation).toStdString()) /
                     "Trash" / "files";
    bool inTrash = false;
    for (const auto& e : fs::directory_iterator(trash)) inTrash |= fs::exists(e.path() / "look.json");
    EXPECT_TRUE(inTrash) << "deleted looks go to the Trash, not away";
    std::size_t count = model->looks().size();
    model->deleteLook(model->looks().front());
    EXPECT_EQ(model->looks().size(), count) << "a built-in look is never deleted";

    model->saveLook(" \t ");
    EXPECT_EQ(model->looks().size(), count) << "a blank name saves nothing";
}

TEST_F(LooksTest, ImportingCubesAddsWhatReadsAndSaysWhatDoesNot) {
    openFakePhoto();
    std::vector<float> v;
    for (int b = 0; b < 2; ++b)
        for (int g = 0; g < 2; ++g)
            for (int r = 0; r < 2; ++r) v.insert(v.end(), {float(r), float(g) * 0.8f, float(b), 1});
    LookLibrary::writeCube(v, 2, "Teal", dir / "teal.cube");
    writeFileAtomically(dir / "broken.cube", "LUT_1D_SIZE 2\n0 0 0\n1 1 1\n");
    model->importCubes({dir / "broken.cube", dir / "teal.cube"});
    ASSERT_EQ(model->looks().back().name, "Teal");
    EXPECT_EQ(model->settings().lookID, model->looks().back().id);
    EXPECT_EQ(*model->toast(), "Added \u201CTeal\u201D to My Looks");
    model->importCubes({dir / "teal.cube", dir / "teal.cube"});
    EXPECT_EQ(*model->toast(), "Added 2 looks to My Looks");
    std::size_t count = model->looks().size();
    model->importCubes({dir / "broken.cube"});
    EXPECT_EQ(model->looks().size(), count);
    EXPECT_NE(model->toast()->find("broken"), std::string::npos) << *model->toast();
}
