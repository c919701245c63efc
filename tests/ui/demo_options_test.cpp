// The demonstration options as a table of argument lists against a model with five photos.
#include "app/demo_options.h"
#include "ui_fixture.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <functional>

#include "edit/edit_store.h"
#include "edit/color_edit.h"
#include "edit/mask_layer.h"
#include "import/import_rules.h"
#include "library/catalogue_store.h"
#include "looks/look_builder.h"
#include "engine/source_info.h"
#include "model/core_calls_edit.h"
#include "model/core_calls_edit_settings.h"
#include "model/core_calls_open_photo_set.h"
#include "model/core_calls_photos.h"
#include "model/core_calls_photo_list_set.h"
#include "model/core_calls_photo_source.h"
#include "model/core_calls_view_mode.h"
#include "model/core_calls_compare.h"
#include "model/core_calls_photo_view.h"
#include "model/core_calls_display.h"
#include "model/core_calls_selection.h"
#include "model/core_calls_window_shown.h"
#include "model/core_calls_window.h"
#include "model/core_calls_tab.h"
#include "model/core_calls_workspace.h"
#include "model_fixture.h"
#include "model/catalogue_model.h"
#include "model/lab_model.h"
#include "model/workspaces.h"
#include "colour/volume_projection.h"
#include "model/colour_calls.h"
#include "model/masks_calls.h"
#include "model/sheets_calls.h"
#include "model/studio_calls.h"
#include "model/library_model_calls.h"
#include "model/export_calls.h"
#include "model/import_calls.h"
#include "platform/defaults_store.h"
#include "support/temp_dir.h"

namespace k58::test {
namespace demo_options_test {
namespace {

using Args = std::vector<std::string>;

// The models made in a test point to the scheduler and to their defaults store. Both belong to the
// fixture, so they outlive a model held in the test's body, and `dir` is declared first so that it
// goes last, after the stores that use it.
class Demonstration : public ::testing::Test {
protected:
    // Each model with defaults and photos of its own, so no row sees what another stored.
    OwnedModel freshModel() {
        // The counter names both the defaults file and the photos' folder: the second model gets
        // defaults-2.json and /shoot-2/0.jpg to /shoot-2/4.jpg.
        ++made;
        // The store has to exist before makeModel takes its address. Each one is held by its own
        // pointer, so that address stays good while the vector grows.
        defaults.push_back(std::make_unique<DefaultsStore>(dir / ("defaults-" + std::to_string(made) + ".json")));
        auto m = makeModel(&scheduler, defaults.back().get());
        std::vector<PhotoItem> photos;
        for (int i = 0; i < 5; ++i)
            photos.push_back(PhotoItem{QUrl::fromLocalFile(QString("/shoot-%1/%2.jpg").arg(made).arg(i))});
        core_calls::setPhotos(*m, photos);
        core_calls::setCurrentIndex(*m, 0);
        core_calls::setDisplay(*m, std::make_shared<Image>());
        return m;
    }
    // Puts a program name in front, because the options are read from a full argument list whose
    // first entry is not an option.
    static Args withExe(Args a) {
        a.insert(a.begin(), "k58");
        return a;
    }
    TempDir dir;
    ManualScheduler scheduler;
    std::vector<std::unique_ptr<DefaultsStore>> defaults;
    int made = 0;
};

std::string labelOf(const ModelState& m, int i) { return core_calls::catalogueModel(m).meta(core_calls::photos(m)[std::size_t(i)].url).label; }

// Each row gets a fresh model, an optional preparation, its arguments and a check of the model
// afterwards. Rows with a wrong value, such as a word for a number or a name in the wrong case,
// check that the model keeps its default.
TEST_F(Demonstration, RowsApplyWhatTheirOptionsSay) {
    ensureApplication();
    // `before` may be empty, `holds` looks at the model once the options are applied, and `what`
    // names the row when it fails.
    struct Row {
        Args args;
        std::function<void(ModelState&)> before;
        std::function<bool(const ModelState&)> holds;
        const char* what;
    };
    const std::vector<Row> rows{
        {{"--select", "2"}, {}, [](auto& m) { return core_calls::selection(m).size() == 2 && core_calls::selection(m).count(core_calls::photos(m)[1].url); },
         "the first two photos"},
        {{"--select", "9"}, {}, [](auto& m) { return core_calls::selection(m).size() == 5; }, "all when the list is shorter"},
        {{"--select", "-1"}, {}, [](auto& m) { return core_calls::selection(m).empty(); }, "a negative count selects none"},
        {{"--select", "two"}, {}, [](auto& m) { return core_calls::selection(m).size() == 0; }, "not a number: unchanged"},
        {{"--compare"}, {}, [](auto& m) { return core_calls::compare(m) && core_calls::split(m) == 0.42; }, "compare at 0.42"},
        {{"--surround", "black"}, {}, [](auto& m) { return core_calls::surround(m) == Surround::black; }, "surround"},
        {{"--surround", "Black"}, {}, [](auto& m) { return core_calls::surround(m) == Surround::dark; }, "names are exact"},
        {{"--mat", "grey"}, {}, [](auto& m) { return core_calls::mat(m) == PhotoMat::grey; }, "mat"},
        {{"--camera", "30,10"}, {}, [](auto& m) { return colour_calls::volumeCamera(m).yaw == 30 && colour_calls::volumeCamera(m).pitch == 10; },
         "yaw and pitch"},
        {{"--camera", "30"}, {}, [](auto& m) { return colour_calls::volumeCamera(m) == VolumeCamera{}; }, "one number: nothing"},
        {{"--volume", "top"}, {}, [](auto& m) { return colour_calls::volumeCamera(m).mode == VolumeMode::top; }, "volume mode"},
        {{"--guide", "golden"}, {}, [](auto& m) { return core_calls::cropGuide(m) == CropGuide::golden; }, "crop guide"},
        {{"--compare-mode", "withoutColour"}, {}, [](auto& m) { return core_calls::compareMode(m) == CompareMode::withoutColour; },
         "compare mode"},
        {{"--hide-strip", "--no-sidebar", "--grid"}, {},
         [](auto& m) { return !core_calls::showStrip(m) && !core_calls::showSidebar(m) && library_model_calls::gridMode(m); }, "flags"},
        {{"--cull"}, {}, [](auto& m) { return library_model_calls::culling(m); }, "culling starts"},
        {{"--demo-labels", "Red,,Green"},
         [](ModelState& m) {
             // The second photo's label is cleared by its empty piece.
             std::string key = LibraryStore::key(core_calls::photos(m)[1].url);
             // The label is written to the catalogue under the photo's own key beforehand. Without
             // it the second photo would have no label anyway, and the empty piece of "Red,,Green"
             // would prove nothing. The fourth photo has no piece at all, and the names are stored
             // in lower case.
             core_calls::catalogueModel(m).catalogue().commit([&](CatalogueEdit& e) {
                 PhotoMeta meta;
                 meta.label = "blue";
                 e.setMeta(key, meta);
             });
         },
         [](auto& m) { return labelOf(m, 0) == "red" && labelOf(m, 1) == "" && labelOf(m, 2) == "green" && labelOf(m, 3) == ""; },
         "labels by position, empty pieces clear"},
        {{"--rate", "4"}, {}, [](auto& m) { return core_calls::catalogueModel(m).meta(core_calls::photos(m)[0].url).rating == 4; }, "rates the open photo"},
        {{"--rate", "four"}, {}, [](auto& m) { return core_calls::catalogueModel(m).meta(core_calls::photos(m)[0].url).rating == 0; }, "not a number"},
        {{"--sheet", "stress"}, {}, [](auto& m) { return sheets_calls::flag(m, "showingStressTest"); }, "a sheet flag"},
        {{"--sheet", "copy"}, {}, [](auto& m) { return core_calls::groupSheet(m) == GroupSheetMode::copy; }, "the copy sheet"},
        {{"--sheet", "export"}, {}, [](auto& m) { return export_calls::exportRequest(m) && export_calls::exportRequest(m)->urls.size() == 1; },
         "the export sheet of the open photo"},
        {{"--sheet", "nothing"}, {}, [](auto& m) { return !sheets_calls::flag(m, "showingPalette"); }, "not a sheet name"},
        {{"--shortcuts"}, {}, [](auto& m) { return sheets_calls::flag(m, "showingShortcuts"); }, "the shortcuts sheet"},
        {{"--workspace", "library"}, {},
         [](auto& m) { return library_model_calls::gridMode(m) && core_calls::panelMode(m) == Workspace::edit; }, "the library is the grid over Edit"},
        {{"--workspace", "output"}, {}, [](auto& m) { return workspaceOf(m) == Workspace::output; }, "a workspace"},
        {{"--workspace", "Output"}, {}, [](auto& m) { return workspaceOf(m) == Workspace::edit; }, "workspace names are exact"},
        {{"--whatsnew"}, {}, [](auto& m) { return sheets_calls::flag(m, "showingWhatsNew"); }, "What's New"},
        {{"--demo-rules"}, {},
         [](auto& m) {
             // The first rule asks for ISO 3200 and up and sets noise reduction, with no camera
             // named. The second asks for a camera and sets a keyword and a rating, with the ISO
             // and noise reduction left unset. Their ids must differ so that the two can be told
             // apart.
             const auto& r = import_calls::importRules(m);
             return r.size() == 2 && r[0].isoMin == 3200 && r[0].noiseReduction == 40.0 && r[0].camera.empty() &&
                    r[1].camera == "ILCE" && r[1].keywords == std::vector<std::string>{"Sony"} && r[1].rating == 1 &&
                    r[1].isoMin == 0 && !r[1].noiseReduction && r[0].id != r[1].id;
         },
         "two example import rules"},
        {{"--demo-rules"},
         [](ModelState& m) {
             // One rule is enough to keep the examples out: the list still holds this single rule
             // afterwards, not three.
             ImportRule mine;
             mine.lens = "50mm";
             import_calls::setImportRules(m, {mine});
         },
         [](auto& m) { return import_calls::importRules(m).size() == 1 && import_calls::importRules(m)[0].lens == "50mm"; },
         "the user's own rules stay"},
        {{"--portrait", "40"}, {},
         [](auto& m) {
             // The option has to bring its slider into view as well as set it: the Edit tab, the
             // portrait section and then the value 40.
             return core_calls::tab(m) == PanelTab::edit && core_calls::editSections(m).count("portrait") && core_calls::settings(m).portrait.smoothing == 40;
         },
         "portrait section and smoothing"},
        {{"--tab-masks-row", "--mask-overlay"},
         [](ModelState& m) {
             // The settings are copied, changed and put back whole. The first layer has a part and
             // the second has none, so the check can tell that the first layer and its part were
             // picked.
             EditSettings s = core_calls::settings(m);
             MaskLayer layer;
             layer.parts.push_back(MaskPart(MaskPart::Kind::sky));
             s.masks = {layer, MaskLayer{}};
             core_calls::setSettings(m, s);
             // The tab is set before the options run, because the choice of a layer is made for
             // the Masks tab.
             core_calls::setTab(m, PanelTab::masks);
         },
         [](auto& m) {
             const MaskLayer& first = core_calls::settings(m).masks.front();
             return masks_calls::selectedMaskID(m) == first.id && masks_calls::selectedPartID(m) == first.parts.front().id && masks_calls::showMaskOverlay(m);
         },
         "on the Masks tab the first layer and its first part are chosen"},
        {{"--retouch", "--dust", "--spot", "0.4,0.5", "--spot", "0.4", "--spot", "0.4,abc,0.6", "--spot", "1,2,3"},
         [](ModelState& m) {
             // Spots are placed on an open photo, so this row gives the model a size, the photo
             // flag and a small grey proxy first.
             SourceInfo info;
             info.pixelSize = {600, 400};
             core_calls::setInfo(m, info);
             core_calls::setHasPhoto(m, true);
             core_calls::setProxy(m, std::make_shared<const Image>(Image::constant({60, 40}, 0.5f, 0.5f, 0.5f)));
         },
         [](auto& m) {
             // Of the four --spot values two remain. "0.4" has one number and "1,2,3" has three,
             // so both are dropped. In "0.4,abc,0.6" the piece that is no number is skipped, which
             // leaves the pair 0.4 and 0.6.
             const auto& spots = core_calls::settings(m).spots;
             return masks_calls::retouchMode(m) && core_calls::showDust(m) && spots.size() == 2 && spots[0].x == 0.4 && spots[0].y == 0.5 &&
                    spots[1].y == 0.6;
         },
         "the tool, the dust view and the spots of exactly two numbers"},
        {{"--dust"}, {}, [](auto& m) { return !core_calls::showDust(m) && !masks_calls::retouchMode(m); }, "the dust view needs the tool"},
        {{"--find"}, [](ModelState& m) { core_calls::setTab(m, PanelTab::colour); },
         [](auto& m) { return core_calls::tab(m) == PanelTab::edit && core_calls::showingFindControl(m); }, "find a control"},
        // Ghostscript's press profile (libgs-common).
        {{"--proof", "--proof-profile", "/usr/share/color/icc/ghostscript/default_cmyk.icc", "--gamut", "print"},
         [](ModelState& m) { core_calls::setHasPhoto(m, true); },
         [](auto& m) {
             // --proof turns proofing on, and the profile and the warning are stored with it. The
             // row after this one gives the same profile without --proof and expects no path to be
             // kept.
             return studio_calls::proofing(m) && studio_calls::proof(m).gamutWarning &&
                    studio_calls::proof(m).profilePath == std::optional<std::string>("/usr/share/color/icc/ghostscript/default_cmyk.icc");
         },
         "soft proofing with the profile and the gamut warning"},
        {{"--proof-profile", "/usr/share/color/icc/ghostscript/default_cmyk.icc"}, [](ModelState& m) { core_calls::setHasPhoto(m, true); },
         [](auto& m) { return !studio_calls::proofing(m) && !studio_calls::proof(m).profilePath; }, "the profile alone turns nothing on"},
    };
    for (const Row& r : rows) {
        auto m = freshModel();
        // Calling an empty std::function throws, so rows without a preparation are skipped here.
        if (r.before) r.before(*m);
        applyDemonstration(*m, withExe(r.args));
        // Runs what the options left on Qt's event queue before the model is checked.
        QCoreApplication::processEvents();
        EXPECT_TRUE(r.holds(*m)) << r.what;
    }
}

// The arguments are not applied to the model here, so --grid and --cull have to be recognised in
// the list itself, while the tab is read from the model.
TEST_F(Demonstration, TheLastStageWaitsForMasksOnTheMasksTabOrWithTheGrid) {
    struct Row {
        PanelTab tab;
        Args args;
        bool waits;
    };
    // The Masks tab waits whatever the options are. On the Edit tab it takes the grid or culling,
    // and on the Colour tab the grid doesn't cause a wait.
    const Row rows[] = {
        {PanelTab::masks, {}, true},
        {PanelTab::edit, {"--grid"}, true},
        {PanelTab::edit, {"--cull"}, true},
        {PanelTab::colour, {"--grid"}, false},  // the Colour tab has a stage of its own
        {PanelTab::edit, {}, false},
    };
    // One model serves all rows, because each row sets the tab it needs.
    auto m = freshModel();
    for (const Row& r : rows) {
        core_calls::setTab(*m, r.tab);
        EXPECT_EQ(demonstrationWaitsForMasks(*m, withExe(r.args)), r.waits) << int(r.tab);
    }
    // Without a wait the step follows at once.
    core_calls::setTab(*m, PanelTab::edit);
    // Nothing drives the scheduler after the call, so the flag is set only if the step ran before
    // afterDemonstration returned.
    bool ran = false;
    afterDemonstration(*m, withExe({}), [&ran] { ran = true; });
    EXPECT_TRUE(ran);
}

TEST_F(Demonstration, ALookNameThatIsNoLookIsSaidInALine) {
    ensureApplication();
    struct Row {
        const char* look;
        bool said;
    };
    // The second name is a look that exists and must stay silent. Without it, a message printed
    // for every name would pass.
    for (const Row& r : {Row{"no-such-look", true}, Row{"teal-orange", false}}) {
        auto m = freshModel();
        ::testing::internal::CaptureStderr();
        // The model is built before the capture starts, so what is read back was written from the
        // capture on, while the options ran.
        applyDemonstration(*m, withExe({"--look", r.look}));
        const std::string err = ::testing::internal::GetCapturedStderr();
        // Searched for within the output rather than compared with it, so other lines on stderr
        // don't disturb the result. The quotes round the name are the curly ones and have to
        // match.
        EXPECT_EQ(err.find(std::string("--look \u201c") + r.look + "\u201d matches no look") != std::string::npos, r.said)
            << r.look << ": " << err;
    }
}

TEST(DemonstrationPins, AMoveIsThreeFiniteNumbersPutOnThePinWithinItsBounds) {
    // A move needs exactly three numbers. "nan" and "inf" can be read as floating-point values, so
    // being finite is a check of its own.
    struct Case {
        const char* text;
        bool taken;
    } cases[] = {{"10,0.05,-0.1", true}, {"10,0.05", false}, {"10,0.05,0.1,2", false},
                 {"nan,0,0", false},     {"0,inf,0", false},  {"a,b,c", false}};
    for (const Case& c : cases) EXPECT_EQ(pinMove(c.text).has_value(), c.taken) << c.text;
    ColorPin pin;
    // The bounds of dC depend on the pin's own chroma: 0.1 + 0.5 would pass 0.37, which leaves
    // 0.27, and 0.1 - 1 would fall below zero, which leaves -0.1. The other two have set bounds,
    // 180 either way for dH and 0.6 either way for dL.
    pin.c = 0.1;
    movePin(pin, *pinMove("400,0.5,-2"));
    EXPECT_EQ(pin.dH, 180);
    EXPECT_DOUBLE_EQ(pin.dC, 0.27) << "the pin's chroma stays at most 0.37";
    EXPECT_EQ(pin.dL, -0.6);
    movePin(pin, *pinMove("-400,-1,2"));
    EXPECT_EQ(pin.dH, -180);
    EXPECT_DOUBLE_EQ(pin.dC, -0.1) << "and at least nothing";
    EXPECT_EQ(pin.dL, 0.6);
}

TEST(DemonstrationSheets, EveryNameOfTheTableOnce) {
    std::set<std::string> names;
    // insert reports false for a name that is already in the set, so a repeated sheet fails with
    // its name.
    for (const DemoSheet& s : demonstrationSheets()) EXPECT_TRUE(names.insert(s.name).second) << s.name;
    // A sheet added to the table or taken from it needs this number changed.
    EXPECT_EQ(names.size(), 33u);
}

TEST(DemonstrationSheets, LabScenesByTheNameAfterTheFlag) {
    EXPECT_EQ(labDemonstrationScenes().size(), 13u);
    // The scene is the argument right after the flag, and what follows it is left alone.
    const LabScene* proof = labSceneFor({"k58", "--demo-builder", "proof", "--wait", "0"});
    ASSERT_NE(proof, nullptr);
    EXPECT_STREQ(proof->name, "proof");
    // An option right after the flag is read as a name and matches nothing.
    EXPECT_EQ(labSceneFor({"k58", "--demo-builder", "--wait", "0"}), nullptr);
    EXPECT_EQ(labSceneFor({"k58", "--demo-builder"}), nullptr);
    // A scene's name without the flag in front of it selects nothing.
    EXPECT_EQ(labSceneFor({"k58", "proof"}), nullptr);
}

// --demo-builder's base look and each scene, staged through the Lab's model on a photo
// without an edit, with a picture already in the Lab for the scenes that wait for one.
TEST_F(Demonstration, LabScenesStageTheLabAsTheUserWould) {
    ensureApplication();
    // `holds` gets the builder after the base look and the scene have both been staged.
    struct Row {
        const char* scene;
        std::function<bool(const LookBuilder&)> holds;
    };
    // The name of the latest undo step, or an empty string when there is none, so a comparison
    // simply fails on an empty history.
    auto lastStep = [](const LookBuilder& lab) { return lab.undoStack().empty() ? std::string() : lab.undoStack().back().name; };
    // The base look has three layers, so four means that the scene added exactly one, and it has
    // to be the last in the list. The count is tested first, so back() isn't reached on an empty
    // stack.
    auto topIs = [](const LookBuilder& lab, LayerKind kind, const char* name) {
        return lab.stack().layers.size() == 4 && lab.stack().layers.back().kind == kind && lab.stack().layers.back().name == name;
    };
    const std::vector<Row> rows{
        {"proof", [](auto& lab) { return lab.mode() == LookBuilder::Mode::proof && lab.showClipping(); }},
        {"top", [](auto& lab) { return lab.mode() == LookBuilder::Mode::arrows && lab.arrowsFromAbove(); }},
        {"arrows", [](auto& lab) { return lab.mode() == LookBuilder::Mode::arrows && !lab.arrowsFromAbove(); }},
        {"variations", [](auto& lab) { return lab.mode() == LookBuilder::Mode::variations && lab.variations().size() == 8; }},
        {"pick",
         [&](auto& lab) {
             // The shift has to arrive as an undo step called "Colour shift", as an edit by hand
             // would, and not only as a changed layer.
             const LookLayer& top = lab.stack().layers.back();
             return top.kind == LayerKind::shift && top.shift == ColourShift{35, 15, -8} && lastStep(lab) == "Colour shift";
         }},
        // The fixture's photo can't be read at full size, so the zoom asked for at this point
        // closes again.
        {"zoom", [](auto& lab) { return !lab.zoomed() && lab.zoomCenter() == QPointF(0.45, 0.3); }},
        {"basics",
         [&](auto& lab) {
             const BasicAdjust& b = lab.stack().layers.back().basic;
             // Contrast is expected at 0 to show that a value the scene doesn't name stays
             // untouched.
             return topIs(lab, LayerKind::adjust, "Adjustments") && b.exposure == 0.3 && b.highlights == -45 &&
                    b.shadows == 35 && b.whites == 10 && b.blacks == -15 && b.contrast == 0;
         }},
        {"mono",
         [&](auto& lab) {
             // The kind and name are tested first, so `mono` is read only on a layer of the black
             // and white kind.
             return topIs(lab, LayerKind::mono, "Black & White") &&
                    lab.stack().layers.back().mono->mix == std::vector<double>{45, 35, 10, -25, -40, -60, -30, 15};
         }},
        {"curves",
         [&](auto& lab) {
             const ColourCurves& c = *lab.stack().layers.back().curves;
             // The points beside the moved ones, hueHue[0] and hueSat[6], are expected at 0: a
             // change must stay on its own points.
             return topIs(lab, LayerKind::curves, "Colour Curves") && c.hueHue[1] == 12 && c.hueHue[2] == 8 &&
                    c.hueHue[0] == 0 && c.hueSat[4] == -45 && c.hueSat[5] == -30 && c.hueSat[8] == 25 &&
                    c.hueSat[9] == 35 && c.hueSat[6] == 0;
         }},
        {"extras",
         [&](auto& lab) {
             // Extras belong to the stack as a whole and not to a layer, so this row looks at the
             // pane and the last step instead of the top layer.
             const LookExtras& e = lab.stack().extras;
             return e.grain == 35 && e.halation == 25 && e.vignette == 35 && lastStep(lab) == "Extras" &&
                    lab.sidePane() == LookBuilder::SidePane::extras;
         }},
        {"sidebyside",
         [](auto& lab) {
             // The first variant is open and still has the three base layers. The other two differ
             // from it in length, with five layers and one, so a mix-up of the variants would
             // show.
             const auto& v = lab.variants();
             return v.size() == 3 && lab.variant() == 0 && lab.sideBySide() && lab.stack().layers.size() == 3 &&
                    v[1].layers.size() == 5 && v[2].layers.size() == 1;
         }},
        {"pad",
         [](auto& lab) {
             // Blending two variants makes a third, holding only the pad.
             if (lab.variants().size() != 3 || lab.variant() != 2 || !lab.selection()) return false;
             // Looks for the pad's layer by its kind. It must also be the selected layer, and its
             // point must stand at 0.3, 0.25.
             for (const LookLayer& l : lab.stack().layers)
                 if (l.kind == LayerKind::mix)
                     return l.id == *lab.selection() && l.mix && l.mix->x == 0.3 && l.mix->y == 0.25;
             return false;
         }},
        {"history",
         [&](auto& lab) {
             // The scene ends with one step taken back: "Dial Saturation" waits in the redo list,
             // and "Dial Warmth" is again the latest step.
             return lab.sidePane() == LookBuilder::SidePane::history && lastStep(lab) == "Dial Warmth" &&
                    lab.redoStack().size() == 1 && lab.redoStack().back().name == "Dial Saturation";
         }},
    };
    // A scene added without a row here stops the test, and a row whose name matches no scene stops
    // it in the loop below.
    ASSERT_EQ(rows.size(), labDemonstrationScenes().size());
    for (const Row& row : rows) {
        auto m = freshModel();
        // The photo flag comes first, then the base look, and each scene is staged on top of that
        // look.
        core_calls::setHasPhoto(*m, true);
        buildLabDemonstration(*m);
        // The builder belongs to this round's model, so the reference is good until the end of the
        // round.
        LookBuilder& lab = core_calls::labModel(*m).builder();
        // The base look: three ingredient layers, the last two in one group, and the dial.
        ASSERT_EQ(lab.stack().layers.size(), 3u) << row.scene;
        EXPECT_EQ(lab.stack().name, "Coastal Evening") << row.scene;
        const auto& layers = lab.stack().layers;
        EXPECT_EQ(layers[0].name, "Matte Blacks");
        EXPECT_FALSE(layers[0].group);
        // Two layers without a group would also compare equal, so the second layer's group is
        // checked to exist first.
        EXPECT_TRUE(layers[1].group && layers[1].group == layers[2].group) << row.scene;
        ASSERT_EQ(lab.stack().customDials.size(), 1u) << row.scene;
        EXPECT_EQ(lab.stack().customDials[0].name, "Coastal");
        EXPECT_EQ(lab.stack().customDials[0].value, 70);
        // Naming the dial ends the base look. A scene that adds steps of its own starts its
        // history from here.
        EXPECT_EQ(lastStep(lab), "Name dial");

        // A small plain picture handed in as the Lab's base, so scenes that wait for one can be
        // staged without reading a photo.
        QImage picture(64, 48, QImage::Format_RGB32);
        picture.fill(QColor(40, 90, 160));
        lab.setRawBases(picture, {});
        // Found through the same argument list the program would get, so the lookup is exercised
        // together with the scene.
        const LabScene* scene = labSceneFor({"k58", "--demo-builder", row.scene});
        ASSERT_NE(scene, nullptr) << row.scene;
        scene->stage(*m);
        EXPECT_TRUE(row.holds(lab)) << row.scene;
    }
}

}  // namespace
}  // namespace demo_options_test
}  // namespace k58::test
