// The window's model hosting the Lab: the ways of opening it, the question before unsaved
// work is replaced, and a look saved in the Lab reaching the look list and the photo.
#include "model_fixture.h"
#include "model/export_model.h"
#include "model/lab_model.h"
#include "model/core_calls.h"
#include "model/core_calls_edit_settings.h"
#include "model/core_calls_messages.h"
#include "model/core_calls_zoom.h"
#include "model/core_calls_workspace.h"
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

// Shared ground for the tests of the Lab inside the window's model. Looks saved by a test are
// written to the user's look folder, so the destructor removes that folder to keep them from
// turning up in the next test. It uses the error code form of remove_all, because an exception
// leaving a destructor would end the whole run.
class LabHosting : public ModelTest {
protected:
    ~LabHosting() override {
        std::error_code ec;
        fs::remove_all(LookLibrary::myLooksDirectory(), ec);
    }
    // A Lab holding unsaved work of one layer.
    LookBuilder& dirtyLab() {
        LookBuilder& lab = core_calls::labModel(*model).builder();
        // Passing no look means that the builder is not editing a saved one; the added layer is
        // what makes this work worth asking about.
        lab.start(LookStack("Mine"), std::nullopt);
        lab.addLayer(LayerKind::adjust);
        return lab;
    }
    // Counts how often the question was put, so a test can also show that it was not asked.
    int asked = 0;
    // Answers each later question with a fixed button number. The expected message names "Mine",
    // so this only suits a stack started under that name, as dirtyLab() does.
    void answer(int a) {
        core_calls::labModel(*model).setBuilderQuestion([this, a](const std::string& message, const std::string&) {
            ++asked;
            EXPECT_EQ(message, "Save \u201cMine\u201d first?");
            return a;
        });
    }
};

}  // namespace

TEST_F(LabHosting, ABuiltLookFromThePhotoHoldsItsLookAndShaping) {
    openFakePhoto();
    EditSettings s = core_calls::settings(*model);
    s.lookID = "warm";
    // The strength of 70 has to move to the look's own layer as its amount. The curve becomes a
    // second layer whose recipe stands at 100, so the 70 does not weaken the shaping as well.
    s.strength = 70;
    s.curve.master = {{0, 0}, {0.5, 0.6}, {1, 1}};
    core_calls::setSettings(*model, s);
    core_calls::labModel(*model).openLookBuilderFromPhoto();
    const LookBuilder& lab = core_calls::labModel(*model).builder();
    EXPECT_EQ(lab.stack().name, "open look");
    ASSERT_EQ(lab.stack().layers.size(), 2u);
    EXPECT_EQ(lab.stack().layers[0].kind, LayerKind::look);
    EXPECT_EQ(lab.stack().layers[0].name, core_calls::look(*model, "warm")->name);
    EXPECT_EQ(lab.stack().layers[0].amount, 70);
    EXPECT_EQ(lab.stack().layers[1].name, "This photo's shaping");
    EXPECT_EQ(lab.stack().layers[1].recipe.strength, 100);
    // The shaping layer, the last one added, is left selected.
    EXPECT_EQ(lab.selection(), lab.stack().layers[1].id);
    // Without the Lab's own window open, presenting it shows it in the main window.
    EXPECT_EQ(core_calls::panelMode(*model), Workspace::looks);
    EXPECT_EQ(looks_calls::builderRequest(*model), 0);

    core_calls::setSettings(*model, EditSettings());
    core_calls::labModel(*model).openLookBuilderFromPhoto();
    EXPECT_TRUE(core_calls::labModel(*model).builder().stack().layers.empty()) << "a default edit gives nothing to build on";
}

TEST_F(LabHosting, UnsavedWorkIsNotReplacedWithoutAnAnswer) {
    makeModel();
    struct Case {
        int answer;
        bool replaced;
        std::size_t saved;
    };
    // Answer 2 cancels and keeps the work, 1 discards it, and 0 saves it first and then replaces
    // it. Only the last adds a look to the list, which is why the list is counted afresh in each
    // round.
    for (const Case& c : {Case{2, false, 0}, Case{1, true, 0}, Case{0, true, 1}}) {
        dirtyLab();
        answer(c.answer);
        const std::size_t looks = looks_calls::looks(*model).size();
        core_calls::labModel(*model).newLookInBuilder();
        EXPECT_EQ(core_calls::labModel(*model).builder().stack().name == "New Look", c.replaced) << c.answer;
        EXPECT_EQ(looks_calls::looks(*model).size(), looks + c.saved) << c.answer;
    }
    EXPECT_EQ(asked, 3);
    core_calls::labModel(*model).builder().start(LookStack("Mine"), std::nullopt);
    // The dirty flag alone must not bring up the question. It is set by hand on an empty stack,
    // and the count stays at the 3 from the loop.
    core_calls::labModel(*model).builder().setDirty(true);
    core_calls::labModel(*model).newLookInBuilder();
    EXPECT_EQ(asked, 3) << "no layers and one variant: nothing to lose";
    // An empty function takes the question away. The model must then treat the work as not to be
    // replaced, since nobody can agree to lose it.
    core_calls::labModel(*model).setBuilderQuestion({});
    dirtyLab();
    core_calls::labModel(*model).newLookInBuilder();
    EXPECT_EQ(core_calls::labModel(*model).builder().stack().name, "Mine") << "without a way to ask, the work is kept";
}

TEST_F(LabHosting, OpeningSavedLooksAndSnapshots) {
    makeModel();
    const Look warm = *core_calls::look(*model, "warm");
    core_calls::labModel(*model).openLookBuilder(warm);
    // The reference stays good for the whole test, because opening a look refills the model's one
    // builder and does not make another.
    LookBuilder& lab = core_calls::labModel(*model).builder();
    EXPECT_EQ(lab.stack().name, warm.name + " (built)");
    // A look that was not built in the Lab is wrapped as a single layer pointing to it by id. The
    // builder is not editing it, so saving makes a new look and leaves "warm" as it was.
    EXPECT_FALSE(lab.editing());
    ASSERT_EQ(lab.stack().layers.size(), 1u);
    EXPECT_EQ(lab.stack().layers[0].lookID, "warm");

    lab.addVariant(true);
    const auto saved = lab.save(false);
    ASSERT_TRUE(saved);
    EXPECT_TRUE(std::any_of(looks_calls::looks(*model).begin(), looks_calls::looks(*model).end(), [&](const Look& l) { return l.id == saved->id; }));
    // The builder has to leave the saved look first. Otherwise the next call would only bring it
    // forward, and the two variants would be those still in memory, not those read back from the
    // look.
    core_calls::labModel(*model).newLookInBuilder();
    core_calls::labModel(*model).openLookBuilder(*saved);
    EXPECT_EQ(lab.variants().size(), 2u);
    EXPECT_EQ(lab.variant(), 1);
    const int requests = looks_calls::builderRequest(*model);
    // The extra layer tells the two outcomes apart: reloading the saved look would go back to 1
    // layer, while bringing the Lab forward keeps 2.
    lab.addLayer(LayerKind::mono);
    core_calls::labModel(*model).openLookBuilder(*saved);
    EXPECT_EQ(lab.stack().layers.size(), 2u) << "the look the Lab edits: only brought forward";
    EXPECT_EQ(core_calls::panelMode(*model), Workspace::looks);
    EXPECT_EQ(looks_calls::builderRequest(*model), requests) << "already shown in the main window";

    core_calls::labModel(*model).builder().start(LookStack("New Look"), std::nullopt);
    GradeSnapshot snap;
    snap.name = "Dusk";
    // Settings that cannot be read as an edit still give a layer.
    snap.settingsJSON = "not an edit";
    core_calls::labModel(*model).openLookBuilder(snap);
    EXPECT_EQ(lab.stack().name, "Dusk");
    ASSERT_EQ(lab.stack().layers.size(), 1u);
    EXPECT_EQ(lab.stack().layers[0].kind, LayerKind::snapshot);
    EXPECT_EQ(lab.stack().layers[0].note, "From the snapshot \u201cDusk\u201d");
    // The snapshot goes in as an ordinary, undoable step on the stack, so the Lab counts as having
    // unsaved work right after opening it.
    EXPECT_EQ(lab.undoStack().back().name, "Add Dusk");
    EXPECT_TRUE(lab.dirty());
}

TEST_F(LabHosting, ApplyingPutsTheLookOnThePhoto) {
    openFakePhoto();
    LookBuilder& lab = core_calls::labModel(*model).builder();
    LookLayer wash("Wash", LayerKind::colour);
    lab.start(LookStack("Washed", {wash}), std::nullopt);
    lab.applyToPhoto();
    // The stack was started without a saved look, yet the builder is editing one after applying:
    // the photo refers to a look by id, so there has to be a look with an id to refer to.
    ASSERT_TRUE(lab.editing());
    EXPECT_EQ(core_calls::settings(*model).lookID, lab.editing()->id);
    EXPECT_EQ(core_calls::toast(*model), "\u201cWashed\u201d is on the photo");
}

TEST_F(LabHosting, TheLabKeepsItsWorkWhenShownAgain) {
    makeModel();
    core_calls::labModel(*model).openLookBuilder();
    EXPECT_EQ(core_calls::labModel(*model).builder().stack().name, "New Look");
    core_calls::labModel(*model).builder().addLayer(LayerKind::adjust);
    core_calls::labModel(*model).openLookBuilder();
    EXPECT_EQ(core_calls::labModel(*model).builder().stack().layers.size(), 1u);
    // The looks workspace is set first so that popping out has something to undo: the main window
    // must go back to editing while the Lab keeps its layer.
    core_calls::setPanelMode(*model, Workspace::looks);
    core_calls::labModel(*model).popOutLookBuilder();
    EXPECT_EQ(core_calls::panelMode(*model), Workspace::edit);
    EXPECT_EQ(core_calls::labModel(*model).builder().stack().layers.size(), 1u);
}

TEST_F(LabHosting, TheStageWearsTheFilmExtrasTheTilesDoNot) {
    makeModel();
    LookBuilder& lab = core_calls::labModel(*model).builder();
    lab.start(LookStack("Grainy"), std::nullopt);
    QImage grey(300, 200, QImage::Format_RGBA8888);
    // A flat grey makes the grain visible as a plain difference in pixels, and gives an exact
    // colour to compare the tile with at the end.
    grey.fill(QColor(128, 128, 128));
    lab.setRawBases(grey, {{"/p/a.jpg", "a.jpg", grey}});
    // Rendering waits on the scheduler, so the preview is only up to date once time has been moved
    // on after a change.
    scheduler.advance(Millis(30), true);
    const QImage plain = lab.preview();
    lab.change("Grain", [](LookStack& s) { s.extras.grain = 20; });
    scheduler.advance(Millis(30), true);
    const QImage grainy = lab.preview();
    EXPECT_NE(grainy, plain);
    // Going to 99 and back to 100 asks for new renders but ends on the same settings, so equal
    // pictures mean that the grain itself repeats.
    lab.change("Dial", [](LookStack& s) { s.dials.amount = 99; });
    lab.change("Dial", [](LookStack& s) { s.dials.amount = 100; });
    scheduler.advance(Millis(30), true);
    EXPECT_EQ(lab.preview(), grainy) << "the same grain on every render";
    lab.setMode(LookBuilder::Mode::proof);
    lab.render();
    scheduler.advance(Millis(30), true);
    // The grain of 20 is still set on the stack here, so a pixel of exactly 128 shows that the
    // tile was made without it.
    EXPECT_EQ(lab.proof().at(0).after.pixelColor(10, 10), QColor(128, 128, 128)) << "tiles carry the cube only";
}

TEST_F(LabHosting, TheLabTakesTheZoomCommandsWhileItShowsThePhoto) {
    openFakePhoto();
    core_calls::labModel(*model).openLookBuilder();
    EXPECT_TRUE(core_calls::labModel(*model).labTakesZoom()) << "opened in the main window";
    core_calls::setPanelMode(*model, Workspace::edit);
    EXPECT_FALSE(core_calls::labModel(*model).labTakesZoom()) << "not while the Lab is away from the main window";
    core_calls::setPanelMode(*model, Workspace::looks);
    EXPECT_TRUE(core_calls::labModel(*model).labTakesZoom());
    // The toggle is sent while the Lab holds the zoom, so it must not reach the photo's own zoom
    // mode.
    core_calls::renderModel(*model).toggleZoom(std::nullopt);
    EXPECT_NE(core_calls::zoom(*model), ZoomMode::actual) << "the photo view stays fitted";
    // The looks workspace is still showing, so the mode alone decides here: in proof mode the Lab
    // gives the zoom commands up.
    core_calls::labModel(*model).builder().setMode(LookBuilder::Mode::proof);
    EXPECT_FALSE(core_calls::labModel(*model).labTakesZoom());
}

TEST_F(LabHosting, TheLabAskedForFromTheLibraryGridShowsInPlaceOfTheGrid) {
    openFakePhoto();
    // Both starting points matter. From the looks workspace the panel mode is already right, and
    // the grid must be closed all the same.
    for (Workspace under : {Workspace::edit, Workspace::looks}) {
        core_calls::setPanelMode(*model, under);
        library_model_calls::setGridMode(*model, true);
        core_calls::labModel(*model).presentLookBuilder();
        EXPECT_FALSE(library_model_calls::gridMode(*model)) << rawValue(under);
        EXPECT_EQ(core_calls::panelMode(*model), Workspace::looks);
    }
    library_model_calls::setGridMode(*model, true);
    core_calls::labModel(*model).dockLookBuilder();
    EXPECT_FALSE(library_model_calls::gridMode(*model));
    EXPECT_EQ(core_calls::panelMode(*model), Workspace::looks);
}

TEST_F(LabHosting, TheLabExportsIntoTheFolderTheWindowAsksForAndShowsTheFile) {
    makeModel();
    std::vector<std::string> asked;
    std::vector<fs::path> shown;
    // Stands in for showing files to the user; an empty list is the test's sign that an export
    // wrote nothing.
    core_calls::exportModel(*model).revealFiles = [&](const std::vector<fs::path>& files) { shown = files; };
    LookBuilder& lab = core_calls::labModel(*model).builder();
    lab.start(LookStack("Dusk"), std::nullopt);
    lab.add(Ingredient::all().front());

    lab.exportLook(LookBuilder::ExportKind::cubeFile);
    EXPECT_TRUE(shown.empty()) << "no panel: nothing written";

    core_calls::labModel(*model).builderFolderPanel = [&](const std::string& message) -> std::optional<fs::path> {
        // The message is recorded before the size is checked, so the first request finds a size of
        // 1 and is cancelled, and the second gets the folder.
        asked.push_back(message);
        if (asked.size() == 1) return std::nullopt;  // cancelled
        return dir.path();
    };
    lab.exportLook(LookBuilder::ExportKind::cubeFile);
    EXPECT_TRUE(shown.empty()) << "cancelled: nothing written";
    lab.exportLook(LookBuilder::ExportKind::cubeFile);
    // Three exports but two requests: the first ran before a panel was set, so there was nothing
    // to ask with.
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_EQ(asked[1], "Choose a folder for \u201cDusk\u201d");
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].parent_path(), dir.path());
    EXPECT_TRUE(fs::exists(shown[0]));
}
