// The demonstration options as a table of argument lists against a model with five photos.
#include "app/demo_options.h"
#include "ui_fixture.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <functional>

#include "edit/edit_store.h"
#include "edit/mask_layer.h"
#include "library/catalogue_store.h"
#include "model/app_model.h"
#include "platform/defaults_store.h"
#include "support/temp_dir.h"

namespace k58::test {
namespace {

using Args = std::vector<std::string>;

class Demonstration : public ::testing::Test {
protected:
    // Each model with defaults and photos of its own, so no row sees what another stored.
    std::unique_ptr<AppModel> freshModel() {
        ++made;
        defaults.push_back(std::make_unique<DefaultsStore>(dir / ("defaults-" + std::to_string(made) + ".json")));
        auto m = std::make_unique<AppModel>(ModelEnvironment{&scheduler, defaults.back().get(), {}});
        std::vector<PhotoItem> photos;
        for (int i = 0; i < 5; ++i)
            photos.push_back(PhotoItem{QUrl::fromLocalFile(QString("/shoot-%1/%2.jpg").arg(made).arg(i))});
        m->setPhotos(photos);
        m->setCurrentIndex(0);
        m->setDisplay(std::make_shared<Image>());
        return m;
    }
    static Args withExe(Args a) {
        a.insert(a.begin(), "k58");
        return a;
    }
    TempDir dir;
    ManualScheduler scheduler;
    std::vector<std::unique_ptr<DefaultsStore>> defaults;
    int made = 0;
};

std::string labelOf(const AppModel& m, int i) { return m.meta(m.photos()[std::size_t(i)].url).label; }

TEST_F(Demonstration, RowsApplyWhatTheirOptionsSay) {
    ensureApplication();
    struct Row {
        Args args;
        std::function<void(AppModel&)> before;
        std::function<bool(const AppModel&)> holds;
        const char* what;
    };
    const std::vector<Row> rows{
        {{"--select", "2"}, {}, [](auto& m) { return m.selection().size() == 2 && m.selection().count(m.photos()[1].url); },
         "the first two photos"},
        {{"--select", "9"}, {}, [](auto& m) { return m.selection().size() == 5; }, "all when the list is shorter"},
        {{"--select", "-1"}, {}, [](auto& m) { return m.selection().empty(); }, "a negative count selects none"},
        {{"--select", "two"}, {}, [](auto& m) { return m.selection().size() == 0; }, "not a number: unchanged"},
        {{"--compare"}, {}, [](auto& m) { return m.compare() && m.split() == 0.42; }, "compare at 0.42"},
        {{"--surround", "black"}, {}, [](auto& m) { return m.surround() == Surround::black; }, "surround"},
        {{"--surround", "Black"}, {}, [](auto& m) { return m.surround() == Surround::dark; }, "names are exact"},
        {{"--mat", "grey"}, {}, [](auto& m) { return m.mat() == PhotoMat::grey; }, "mat"},
        {{"--camera", "30,10"}, {}, [](auto& m) { return m.volumeCamera().yaw == 30 && m.volumeCamera().pitch == 10; },
         "yaw and pitch"},
        {{"--camera", "30"}, {}, [](auto& m) { return m.volumeCamera() == VolumeCamera{}; }, "one number: nothing"},
        {{"--volume", "top"}, {}, [](auto& m) { return m.volumeCamera().mode == VolumeMode::top; }, "volume mode"},
        {{"--guide", "golden"}, {}, [](auto& m) { return m.cropGuide() == CropGuide::golden; }, "crop guide"},
        {{"--compare-mode", "withoutColour"}, {}, [](auto& m) { return m.compareMode() == CompareMode::withoutColour; },
         "compare mode"},
        {{"--hide-strip", "--no-sidebar", "--grid"}, {},
         [](auto& m) { return !m.showStrip() && !m.showSidebar() && m.gridMode(); }, "flags"},
        {{"--cull"}, {}, [](auto& m) { return m.culling(); }, "culling starts"},
        {{"--demo-labels", "Red,,Green"},
         [](AppModel& m) {
             // The second photo's label is cleared by its empty piece.
             std::string key = LibraryStore::key(m.photos()[1].url);
             m.catalogue().commit([&](CatalogueEdit& e) {
                 PhotoMeta meta;
                 meta.label = "blue";
                 e.setMeta(key, meta);
             });
         },
         [](auto& m) { return labelOf(m, 0) == "red" && labelOf(m, 1) == "" && labelOf(m, 2) == "green" && labelOf(m, 3) == ""; },
         "labels by position, empty pieces clear"},
        {{"--rate", "4"}, {}, [](auto& m) { return m.meta(m.photos()[0].url).rating == 4; }, "rates the open photo"},
        {{"--rate", "four"}, {}, [](auto& m) { return m.meta(m.photos()[0].url).rating == 0; }, "not a number"},
        {{"--sheet", "stress"}, {}, [](auto& m) { return m.showingStressTest(); }, "a sheet flag"},
        {{"--sheet", "copy"}, {}, [](auto& m) { return m.groupSheet() == GroupSheetMode::copy; }, "the copy sheet"},
        {{"--sheet", "export"}, {}, [](auto& m) { return m.exportRequest() && m.exportRequest()->urls.size() == 1; },
         "the export sheet of the open photo"},
        {{"--sheet", "nothing"}, {}, [](auto& m) { return !m.showingPalette(); }, "not a sheet name"},
        {{"--shortcuts"}, {}, [](auto& m) { return m.showingShortcuts(); }, "the shortcuts sheet"},
        {{"--portrait", "40"}, {},
         [](auto& m) {
             return m.tab() == PanelTab::edit && m.editSections().count("portrait") && m.settings().portrait.smoothing == 40;
         },
         "portrait section and smoothing"},
        {{"--tab-masks-row", "--mask-overlay"},
         [](AppModel& m) {
             EditSettings s = m.settings();
             MaskLayer layer;
             layer.parts.push_back(MaskPart(MaskPart::Kind::sky));
             s.masks = {layer, MaskLayer{}};
             m.setSettings(s);
             m.setTab(PanelTab::masks);
         },
         [](auto& m) {
             const MaskLayer& first = m.settings().masks.front();
             return m.selectedMaskID() == first.id && m.selectedPartID() == first.parts.front().id && m.showMaskOverlay();
         },
         "on the Masks tab the first layer and its first part are chosen"},
        {{"--find"}, [](AppModel& m) { m.setTab(PanelTab::colour); },
         [](auto& m) { return m.tab() == PanelTab::edit && m.showingFindControl(); }, "find a control"},
    };
    for (const Row& r : rows) {
        auto m = freshModel();
        if (r.before) r.before(*m);
        applyDemonstration(*m, withExe(r.args));
        QCoreApplication::processEvents();
        EXPECT_TRUE(r.holds(*m)) << r.what;
    }
}

TEST_F(Demonstration, TheLastStageWaitsForMasksOnTheMasksTabOrWithTheGrid) {
    struct Row {
        PanelTab tab;
        Args args;
        bool waits;
    };
    const Row rows[] = {
        {PanelTab::masks, {}, true},
        {PanelTab::edit, {"--grid"}, true},
        {PanelTab::edit, {"--cull"}, true},
        {PanelTab::colour, {"--grid"}, false},  // the Colour tab has a stage of its own
        {PanelTab::edit, {}, false},
    };
    auto m = freshModel();
    for (const Row& r : rows) {
        m->setTab(r.tab);
        EXPECT_EQ(demonstrationWaitsForMasks(*m, withExe(r.args)), r.waits) << int(r.tab);
    }
    // Without a wait the step follows at once.
    m->setTab(PanelTab::edit);
    bool ran = false;
    afterDemonstration(*m, withExe({}), [&ran] { ran = true; });
    EXPECT_TRUE(ran);
}

TEST(DemonstrationSheets, EveryNameOfTheTableOnce) {
    std::set<std::string> names;
    for (const DemoSheet& s : demonstrationSheets()) EXPECT_TRUE(names.insert(s.name).second) << s.name;
    EXPECT_EQ(names.size(), 28u);
}

TEST(DemonstrationSheets, LabScenesByTheNameAfterTheFlag) {
    EXPECT_EQ(labDemonstrationScenes().size(), 12u);
    const LabScene* proof = labSceneFor({"k58", "--demo-builder", "proof", "--wait", "0"});
    ASSERT_NE(proof, nullptr);
    EXPECT_STREQ(proof->name, "proof");
    // An option right after the flag is read as a name and matches nothing.
    EXPECT_EQ(labSceneFor({"k58", "--demo-builder", "--wait", "0"}), nullptr);
    EXPECT_EQ(labSceneFor({"k58", "--demo-builder"}), nullptr);
    EXPECT_EQ(labSceneFor({"k58", "proof"}), nullptr);
}

}  // namespace
}  // namespace k58::test
