// The window's model hosting the Lab: the ways of opening it, the question before unsaved
// work is replaced, and a look saved in the Lab reaching the look list and the photo.
#include "model_fixture.h"
#include "model/export_model.h"
#include "model/lab_model.h"
#include "model/model_state.h"
#include "model/render_model.h"
#include "model/looks_calls.h"
#include "model/library_model_calls.h"

#include "colour/grade_snapshot.h"
#include "looks/ingredient.h"
#include "looks/look_builder.h"
#include "looks/look_library.h"

#include <filesystem>

using namespace k58;
using namespace k58::test;
namespace fs = std::filesystem;

namespace {

class LabHosting : public ModelTest {
protected:
    ~LabHosting() override {
        std::error_code ec;
        fs::remove_all(LookLibrary::myLooksDirectory(), ec);
    }
    // A Lab holding unsaved work of one layer.
    LookBuilder& dirtyLab() {
        LookBuilder& lab = model->labModel().builder();
        lab.start(LookStack("Mine"), std::nullopt);
        lab.addLayer(LayerKind::adjust);
        return lab;
    }
    int asked = 0;
    void answer(int a) {
        model->labModel().setBuilderQuestion([this, a](const std::string& message, const std::string&) {
            ++asked;
            EXPECT_EQ(message, "Save \u201cMine\u201d first?");
            return a;
        });
    }
};

}  // namespace

TEST_F(LabHosting, ABuiltLookFromThePhotoHoldsItsLookAndShaping) {
    openFakePhoto();
    EditSettings s = model->settings();
    s.lookID = "warm";
    s.strength = 70;
    s.curve.master = {{0, 0}, {0.5, 0.6}, {1, 1}};
    model->setSettings(s);
    model->labModel().openLookBuilderFromPhoto();
    const LookBuilder& lab = model->labModel().builder();
    EXPECT_EQ(lab.stack().name, "open look");
    ASSERT_EQ(lab.stack().layers.size(), 2u);
    EXPECT_EQ(lab.stack().layers[0].kind, LayerKind::look);
    EXPECT_EQ(lab.stack().layers[0].name, model->look("warm")->name);
    EXPECT_EQ(lab.stack().layers[0].amount, 70);
    EXPECT_EQ(lab.stack().layers[1].name, "This photo's shaping");
    EXPECT_EQ(lab.stack().layers[1].recipe.strength, 100);
    EXPECT_EQ(lab.selection(), lab.stack().layers[1].id);
    // Without the Lab's own window open, presenting it shows it in the main window.
    EXPECT_EQ(model->panelMode(), Workspace::looks);
    EXPECT_EQ(looks_calls::builderRequest(*model), 0);

    model->setSettings(EditSettings());
    model->labModel().openLookBuilderFromPhoto();
    EXPECT_TRUE(model->labModel().builder().stack().layers.empty()) << "a default edit gives nothing to build on";
}

TEST_F(LabHosting, UnsavedWorkIsNotReplacedWithoutAnAnswer) {
    makeModel();
    struct Case {
        int answer;
        bool replaced;
        std::size_t saved;
    };
    for (const Case& c : {Case{2, false, 0}, Case{1, true, 0}, Case{0, true, 1}}) {
        dirtyLab();
        answer(c.answer);
        const std::size_t looks = looks_calls::looks(*model).size();
        model->labModel().newLookInBuilder();
        EXPECT_EQ(model->labModel().builder().stack().name == "New Look", c.replaced) << c.answer;
        EXPECT_EQ(looks_calls::looks(*model).size(), looks + c.saved) << c.answer;
    }
    EXPECT_EQ(asked, 3);
    model->labModel().builder().start(LookStack("Mine"), std::nullopt);
    model->labModel().builder().setDirty(true);
    model->labModel().newLookInBuilder();
    EXPECT_EQ(asked, 3) << "no layers and one variant: nothing to lose";
    model->labModel().setBuilderQuestion({});
    dirtyLab();
    model->labModel().newLookInBuilder();
    EXPECT_EQ(model->labModel().builder().stack().name, "Mine") << "without a way to ask, the work is kept";
}

TEST_F(LabHosting, OpeningSavedLooksAndSnapshots) {
    makeModel();
    const Look warm = *model->look("warm");
    model->labModel().openLookBuilder(warm);
    LookBuilder& lab = model->labModel().builder();
    EXPECT_EQ(lab.stack().name, warm.name + " (built)");
    EXPECT_FALSE(lab.editing());
    ASSERT_EQ(lab.stack().layers.size(), 1u);
    EXPECT_EQ(lab.stack().layers[0].lookID, "warm");

    lab.addVariant(true);
    const auto saved = lab.save(false);
    ASSERT_TRUE(saved);
    EXPECT_TRUE(std::any_of(looks_calls::looks(*model).begin(), looks_calls::looks(*model).end(), [&](const Look& l) { return l.id == saved->id; }));
    model->labModel().newLookInBuilder();
    model->labModel().openLookBuilder(*saved);
    EXPECT_EQ(lab.variants().size(), 2u);
    EXPECT_EQ(lab.variant(), 1);
    const int requests = looks_calls::builderRequest(*model);
    lab.addLayer(LayerKind::mono);
    model->labModel().openLookBuilder(*saved);
    EXPECT_EQ(lab.stack().layers.size(), 2u) << "the look the Lab edits: only brought forward";
    EXPECT_EQ(model->panelMode(), Workspace::looks);
    EXPECT_EQ(looks_calls::builderRequest(*model), requests) << "already shown in the main window";

    model->labModel().builder().start(LookStack("New Look"), std::nullopt);
    GradeSnapshot snap;
    snap.name = "Dusk";
    snap.settingsJSON = "not an edit";
    model->labModel().openLookBuilder(snap);
    EXPECT_EQ(lab.stack().name, "Dusk");
    ASSERT_EQ(lab.stack().layers.size(), 1u);
    EXPECT_EQ(lab.stack().layers[0].kind, LayerKind::snapshot);
    EXPECT_EQ(lab.stack().layers[0].note, "From the snapshot \u201cDusk\u201d");
    EXPECT_EQ(lab.undoStack().back().name, "Add Dusk");
    EXPECT_TRUE(lab.dirty());
}

TEST_F(LabHosting, ApplyingPutsTheLookOnThePhoto) {
    openFakePhoto();
    LookBuilder& lab = model->labModel().builder();
    LookLayer wash("Wash", LayerKind::colour);
    lab.start(LookStack("Washed", {wash}), std::nullopt);
    lab.applyToPhoto();
    ASSERT_TRUE(lab.editing());
    EXPECT_EQ(model->settings().lookID, lab.editing()->id);
    EXPECT_EQ(model->toast(), "\u201cWashed\u201d is on the photo");
}

TEST_F(LabHosting, TheLabKeepsItsWorkWhenShownAgain) {
    makeModel();
    model->labModel().openLookBuilder();
    EXPECT_EQ(model->labModel().builder().stack().name, "New Look");
    model->labModel().builder().addLayer(LayerKind::adjust);
    model->labModel().openLookBuilder();
    EXPECT_EQ(model->labModel().builder().stack().layers.size(), 1u);
    model->setPanelMode(Workspace::looks);
    model->labModel().popOutLookBuilder();
    EXPECT_EQ(model->panelMode(), Workspace::edit);
    EXPECT_EQ(model->labModel().builder().stack().layers.size(), 1u);
}

TEST_F(LabHosting, TheStageWearsTheFilmExtrasTheTilesDoNot) {
    makeModel();
    LookBuilder& lab = model->labModel().builder();
    lab.start(LookStack("Grainy"), std::nullopt);
    QImage grey(300, 200, QImage::Format_RGBA8888);
    grey.fill(QColor(128, 128, 128));
    lab.setRawBases(grey, {{"/p/a.jpg", "a.jpg", grey}});
    scheduler.advance(Millis(30), true);
    const QImage plain = lab.preview();
    lab.change("Grain", [](LookStack& s) { s.extras.grain = 20; });
    scheduler.advance(Millis(30), true);
    const QImage grainy = lab.preview();
    EXPECT_NE(grainy, plain);
    lab.change("Dial", [](LookStack& s) { s.dials.amount = 99; });
    lab.change("Dial", [](LookStack& s) { s.dials.amount = 100; });
    scheduler.advance(Millis(30), true);
    EXPECT_EQ(lab.preview(), grainy) << "the same grain on every render";
    lab.setMode(LookBuilder::Mode::proof);
    lab.render();
    scheduler.advance(Millis(30), true);
    EXPECT_EQ(lab.proof().at(0).after.pixelColor(10, 10), QColor(128, 128, 128)) << "tiles carry the cube only";
}

TEST_F(LabHosting, TheLabTakesTheZoomCommandsWhileItShowsThePhoto) {
    openFakePhoto();
    model->labModel().openLookBuilder();
    EXPECT_TRUE(model->labModel().labTakesZoom()) << "opened in the main window";
    model->setPanelMode(Workspace::edit);
    EXPECT_FALSE(model->labModel().labTakesZoom()) << "not while the Lab is away from the main window";
    model->setPanelMode(Workspace::looks);
    EXPECT_TRUE(model->labModel().labTakesZoom());
    model->renderModel().toggleZoom(std::nullopt);
    EXPECT_NE(model->zoom(), ZoomMode::actual) << "the photo view stays fitted";
    model->labModel().builder().setMode(LookBuilder::Mode::proof);
    EXPECT_FALSE(model->labModel().labTakesZoom());
}

TEST_F(LabHosting, TheLabAskedForFromTheLibraryGridShowsInPlaceOfTheGrid) {
    openFakePhoto();
    for (Workspace under : {Workspace::edit, Workspace::looks}) {
        model->setPanelMode(under);
        library_model_calls::setGridMode(*model, true);
        model->labModel().presentLookBuilder();
        EXPECT_FALSE(library_model_calls::gridMode(*model)) << rawValue(under);
        EXPECT_EQ(model->panelMode(), Workspace::looks);
    }
    library_model_calls::setGridMode(*model, true);
    model->labModel().dockLookBuilder();
    EXPECT_FALSE(library_model_calls::gridMode(*model));
    EXPECT_EQ(model->panelMode(), Workspace::looks);
}

TEST_F(LabHosting, TheLabExportsIntoTheFolderTheWindowAsksForAndShowsTheFile) {
    makeModel();
    std::vector<std::string> asked;
    std::vector<fs::path> shown;
    model->exportModel().revealFiles = [&](const std::vector<fs::path>& files) { shown = files; };
    LookBuilder& lab = model->labModel().builder();
    lab.start(LookStack("Dusk"), std::nullopt);
    lab.add(Ingredient::all().front());

    lab.exportLook(LookBuilder::ExportKind::cubeFile);
    EXPECT_TRUE(shown.empty()) << "no panel: nothing written";

    model->labModel().builderFolderPanel = [&](const std::string& message) -> std::optional<fs::path> {
        asked.push_back(message);
        if (asked.size() == 1) return std::nullopt;  // cancelled
        return dir.path();
    };
    lab.exportLook(LookBuilder::ExportKind::cubeFile);
    EXPECT_TRUE(shown.empty()) << "cancelled: nothing written";
    lab.exportLook(LookBuilder::ExportKind::cubeFile);
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_EQ(asked[1], "Choose a folder for \u201cDusk\u201d");
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].parent_path(), dir.path());
    EXPECT_TRUE(fs::exists(shown[0]));
}
