// The stored state of a fresh model, the window choices it reads back from the user
// defaults, and the notification rules of its properties.
#include "change_log.h"
#include "model_fixture.h"

#include "edit/presets.h"
#include "model/core_calls.h"
#include "model/core_calls_open_photo_set.h"
#include "model/core_calls_view_mode.h"
#include "model/core_calls_window_shown.h"
#include "model/edit_model.h"
#include "model/model_handle.h"
#include "model/model_state.h"
#include "model/video_model.h"
#include "model/colour_model.h"
#include "model/masks_model.h"
#include "model/looks_model.h"
#include "model/sheets_model.h"
#include "model/snapshots_calls.h"
#include "model/studio_model.h"
#include "model/export_model.h"
#include "model/import_model.h"
#include "model/library_model.h"
#include "model/core_ids.h"
#include "model/model_row.h"
#include "platform/files.h"

#include <cmath>
#include <functional>
#include <map>
#include <stdexcept>
#include <string_view>
#include <utility>
#include <vector>

using namespace k58;
using namespace k58::test;
using P = ModelState::Prop;

namespace state_test {
namespace {

// Each test builds a model through the fixture's makeModel() and checks it through its getters,
// the defaults store it was given, its render request count and the change notices it sends. The
// model reads its choices from defaults while it is being made, so a test that needs other stored
// values puts them there first. Notices are gathered in a ChangeLog or a connected handler, and
// counts are read just before the write under test so that earlier writes don't blur the result.
// The UIScale flags belong to the whole process and not to one model, so tests that turn them on
// also turn them off.
class StateTest : public ModelTest {};

}  // namespace

TEST_F(StateTest, AFreshModelHasNoPhotoAndTheDocumentedFirstValues) {
    ModelState& m = makeModel();
    EXPECT_FALSE(m.currentIndex());
    EXPECT_FALSE(m.hasPhoto());
    EXPECT_TRUE(m.photos().empty());
    EXPECT_EQ(m.settings(), EditSettings());
    EXPECT_EQ(m.committed(), EditSettings());
    EXPECT_TRUE(m.undoStack().empty());
    EXPECT_TRUE(m.redoStack().empty());
    EXPECT_FALSE(m.canUndo());
    EXPECT_FALSE(m.canRedo());
    // Cropping belongs to one photo's framing, so the first clipboard choice holds the other
    // groups and a paste keeps the target's own crop.
    EXPECT_EQ(m.clipboardGroups(), everythingButCrop()) << "a paste without a choice leaves the crop alone";
    EXPECT_EQ(m.zoomCenter(), (Point{0.5, 0.5}));
    EXPECT_EQ(m.split(), 0.5);
    EXPECT_EQ(m.zoomScale(), 1);
    EXPECT_EQ(m.zoomViewport(), (Size{1600, 1000}));
    EXPECT_EQ(m.panelMode(), Workspace::edit);
    EXPECT_EQ(m.tab(), PanelTab::looks);
    EXPECT_EQ(m.zoom(), ZoomMode::fit);
    EXPECT_TRUE(m.showUI());
    EXPECT_TRUE(m.masksModel().retouchHeal());
    // The sections form a set, so the order of the names here doesn't matter, but one missing or
    // extra name fails.
    EXPECT_EQ(m.editSections(),
              (SectionSet{"light", "color", "pins", "palette", "snapshots", "quick", "grain", "glow"}));
    EXPECT_TRUE(m.colourModel().showBeforeCloud());
    EXPECT_TRUE(m.colourModel().showReference());
    EXPECT_TRUE(m.importModel().watchApplyEdit());
    EXPECT_TRUE(m.importModel().watchFollow());
    EXPECT_EQ(m.colourModel().volumeCamera(), (VolumeCamera{-0.65, 0.42, 1, VolumeMode::orbit, 58}));
    EXPECT_EQ(m.colourModel().volumeSize(), (Size{300, 300}));
    // Three histograms exist from the start and each is empty, so code may index 0 to 2 but must
    // not expect bins.
    EXPECT_EQ(m.colourModel().curveHistograms(), std::vector<std::vector<double>>(3));
    EXPECT_EQ(m.libraryModel().gridSize(), 170);
    EXPECT_EQ(m.libraryModel().gridColumns(), 4);
    EXPECT_EQ(m.menuFlags(), MenuFlags{});
    EXPECT_EQ(m.lookPick(), (LookPick{std::nullopt, 100, false}));
    EXPECT_TRUE(m.sheetsModel().state() == SheetsState{}) << "every sheet flag starts false";
    // ASSERT ends the test here on a mismatch, since the next line indexes the list. With no user
    // presets the count equals the built-in list alone.
    ASSERT_EQ(m.presets().size(), EditPreset::builtIns().size()) << "no presets of the user's yet";
    EXPECT_EQ(m.presets()[0].name, "Brighten the subject");
    ASSERT_EQ(m.looksModel().looks().size(), 2u);
    EXPECT_EQ(m.looksModel().looks()[0].id, "warm");
    EXPECT_FALSE(m.errorMessage());
    // Making a model also makes it the current one; no separate call is needed.
    EXPECT_EQ(ModelState::current(), &m);
}

TEST_F(StateTest, MissingBuiltInLooksLeaveNoLooksAndSayWhy) {
    // The variable must be set before makeModel(), because the looks are loaded while the model is
    // made. The last argument, 1, replaces a value that is already set.
    setenv("QUILLFERN_LOOKS", (dir / "no such folder").c_str(), 1);
    ModelState& m = makeModel();
    EXPECT_TRUE(m.looksModel().looks().empty());
    // ASSERT guards the dereference on the next line, which needs a message to be there.
    ASSERT_TRUE(m.errorMessage()) << "the look library's sentence is shown";
    EXPECT_FALSE(m.errorMessage()->empty());
}

// The window choices of the user defaults: each key with nothing stored, with a value of the
// wrong kind, and with usable values, and what the model starts with.
TEST_F(StateTest, WindowChoicesReadBackWithTheirFallbacks) {
    // One row of the table below: what is stored under a key and what a model made afterwards must
    // answer.
    struct Case {
        const char* key;
        // Empty means the key is never written, which is a different case from a stored value of
        // the wrong kind.
        std::optional<DefaultsValue> stored;
        std::function<bool(const ModelState&)> holds;
        // Shown when the case fails and also part of its file name, so key and text together must
        // differ from every other row.
        const char* what;
    };
    // The rows pin one fallback rule per kind. A switch takes only a real bool, so "true" and 1
    // are ignored. A width must be a number above zero, so 0, -20 and NaN give 330 for the panel.
    // Choices from a fixed list match their exact spelling, so "Grey" falls back to dark. The dial
    // bank is taken as it stands. Quick keys are split at commas and empty pieces dropped, but
    // blanks stay: " exposure,contrast," gives " exposure" and "contrast".
    const std::vector<Case> cases{
        {"showMaskOverlay", {}, [](auto& m) { return m.masksModel().showMaskOverlay(); }, "absent: true"},
        {"showMaskOverlay", DefaultsValue("false"), [](auto& m) { return m.masksModel().showMaskOverlay(); }, "a string: true"},
        {"showMaskOverlay", DefaultsValue(0), [](auto& m) { return m.masksModel().showMaskOverlay(); }, "a number: true"},
        {"showMaskOverlay", DefaultsValue(false), [](auto& m) { return !m.masksModel().showMaskOverlay(); }, "a bool is taken"},
        {"showSidebar", DefaultsValue("no"), [](auto& m) { return m.showSidebar(); }, "a string: true"},
        {"showStrip", DefaultsValue(false), [](auto& m) { return !m.showStrip(); }, "false is taken"},
        {"showLookColumn", {}, [](auto& m) { return m.showLookColumn(); }, "absent: true"},
        {"compactShowsLook", DefaultsValue(1), [](auto& m) { return m.compactShowsLook(); }, "a number: true"},
        {"snapshotsOpen", DefaultsValue(false), [](auto& m) { return !m.showSnapshots(); }, "under its own key"},
        {"largePanelText", {}, [](auto& m) { return !m.largeText(); }, "absent: false"},
        {"largePanelText", DefaultsValue("true"), [](auto& m) { return !m.largeText(); }, "a string: false"},
        {"largePanelText", DefaultsValue(true), [](auto& m) { return m.largeText() && UIScale::largeText; }, "on"},
        {"autoAdvance", DefaultsValue(true), [](auto& m) { return m.autoAdvance(); }, "on"},
        {"panelWidth", {}, [](auto& m) { return m.panelWidth() == 330; }, "absent"},
        {"panelWidth", DefaultsValue(0), [](auto& m) { return m.panelWidth() == 330; }, "zero"},
        {"panelWidth", DefaultsValue(-20), [](auto& m) { return m.panelWidth() == 330; }, "negative"},
        {"panelWidth", DefaultsValue("400"), [](auto& m) { return m.panelWidth() == 330; }, "a string"},
        {"panelWidth", DefaultsValue(412.5), [](auto& m) { return m.panelWidth() == 412.5; }, "taken"},
        {"panelWidth", DefaultsValue(std::nan("")), [](auto& m) { return m.panelWidth() == 330; }, "not a number"},
        {"lookWidth", DefaultsValue(-1), [](auto& m) { return m.lookWidth() == 268; }, "negative"},
        {"lookWidth", DefaultsValue(300), [](auto& m) { return m.lookWidth() == 300; }, "taken"},
        {"surround", DefaultsValue("Grey"), [](auto& m) { return m.surround() == Surround::dark; }, "capitalised"},
        {"surround", DefaultsValue("grey"),
         [](auto& m) { return m.surround() == Surround::grey && UIScale::greySurround; }, "grey"},
        {"surround", DefaultsValue(true), [](auto& m) { return m.surround() == Surround::dark; }, "a bool"},
        {"mat", DefaultsValue("white"), [](auto& m) { return m.mat() == PhotoMat::white; }, "white"},
        {"mat", DefaultsValue("cream"), [](auto& m) { return m.mat() == PhotoMat::none; }, "unknown"},
        {"compareLayout", DefaultsValue("sideBySide"),
         [](auto& m) { return m.compareLayout() == CompareLayout::sideBySide; }, "taken"},
        {"layout", DefaultsValue("grid"), [](auto& m) { return m.layout() == WindowLayout::standard; }, "unknown"},
        {"layout", DefaultsValue("compact"), [](auto& m) { return m.layout() == WindowLayout::compact; }, "taken"},
        {"appearance", DefaultsValue("Dark"), [](auto& m) { return m.appearance() == Appearance::system; }, "capital"},
        {"dialBank", {}, [](auto& m) { return m.dialBank() == "Light"; }, "absent"},
        {"dialBank", DefaultsValue("Anything at all"), [](auto& m) { return m.dialBank() == "Anything at all"; },
         "unchecked"},
        {"quickKeys", {}, [](auto& m) { return m.quickKeys().empty(); }, "absent"},
        {"quickKeys", DefaultsValue(",,,"), [](auto& m) { return m.quickKeys().empty(); }, "only commas"},
        {"quickKeys", DefaultsValue("exposure,,contrast"),
         [](auto& m) { return m.quickKeys() == std::vector<std::string>{"exposure", "contrast"}; }, "doubled comma"},
        {"quickKeys", DefaultsValue(" exposure,contrast,"),
         [](auto& m) { return m.quickKeys() == std::vector<std::string>{" exposure", "contrast"}; }, "kept blank"},
    };
    for (const auto& c : cases) {
        // A file of its own for each case keeps values stored by earlier rows out of this one. For
        // example, panelWidth with "zero" uses "panelWidthzero.json".
        defaults = std::make_unique<DefaultsStore>(dir / (std::string(c.key) + c.what + ".json"));
        // These flags outlive a model, so a true left by the previous case would make the checks
        // at the end of the loop fail for an unrelated key.
        UIScale::largeText = UIScale::greySurround = false;
        // The value has to be stored before makeModel(); a model that already exists is not what
        // these cases look at.
        if (c.stored) defaults->set(c.key, *c.stored);
        ModelState& m = makeModel();
        EXPECT_TRUE(c.holds(m)) << c.key << ": " << c.what;
        // Only its own key may switch the large text on. A row for any other key that raises this
        // flag means the choices have been crossed.
        if (std::string(c.key) != "largePanelText") {
            EXPECT_FALSE(UIScale::largeText) << c.key;
        }
        if (std::string(c.key) != "surround") {
            EXPECT_FALSE(UIScale::greySurround) << c.key;
        }
    }
}

TEST_F(StateTest, ADamagedDefaultsFileGivesTheFallbacksAndIsKept) {
    // The text stops after "layout": and so isn't valid JSON. The 500 before the break is not
    // rescued either, which is why the panel width below is 330.
    writeFileAtomically(dir / "damaged.json", "{\"panelWidth\": 500, \"layout\": ");
    defaults = std::make_unique<DefaultsStore>(dir / "damaged.json");
    ModelState& m = makeModel();
    EXPECT_EQ(m.panelWidth(), 330);
    EXPECT_EQ(m.layout(), WindowLayout::standard);
    EXPECT_TRUE(m.showSidebar());
    // The first write after the failed read moves the old file aside and then stores the new value
    // under the original name.
    m.setPanelWidth(360);
    EXPECT_TRUE(readFile(dir / "damaged.json (damaged)")) << "the unreadable file is set aside before a write";
    // A second store opened on the same path reads the file itself, so this shows that 360 reached
    // the disk and not just the first store's memory.
    EXPECT_EQ(DefaultsStore(dir / "damaged.json").number("panelWidth"), 360);
}

// Every persisted choice writes its key on each write, in its stored form; the overlay
// choice only when it changes.
TEST_F(StateTest, WindowChoicesAreWrittenUnderTheirKeys) {
    ModelState& m = makeModel();
    m.setSurround(Surround::grey);
    EXPECT_EQ(defaults->text("surround"), "grey");
    EXPECT_TRUE(UIScale::greySurround);
    // With the key removed, an equal write can be seen: if the setter skipped values that haven't
    // changed, the key would stay absent.
    defaults->remove("surround");
    m.setSurround(Surround::grey);
    EXPECT_EQ(defaults->text("surround"), "grey") << "an equal write still writes";
    // Choosing another surround has to lower the process-wide grey flag as well as change the
    // model's own value.
    m.setSurround(Surround::black);
    EXPECT_FALSE(UIScale::greySurround);
    m.setLargeText(true);
    EXPECT_EQ(defaults->boolean("largePanelText"), true);
    EXPECT_TRUE(UIScale::largeText);
    // Puts the process-wide flag back, so that large text doesn't stay on after this test.
    m.setLargeText(false);
    // The stored key differs from the property's name. Writing under showSnapshots instead would
    // lose the choice at the next start, because the model reads snapshotsOpen.
    m.setShowSnapshots(false);
    EXPECT_EQ(defaults->boolean("snapshotsOpen"), false);
    EXPECT_FALSE(defaults->object("showSnapshots"));
    m.setPanelWidth(412.5);
    EXPECT_EQ(defaults->number("panelWidth"), 412.5);
    m.setAppearance(Appearance::dark);
    EXPECT_EQ(defaults->text("appearance"), "dark");
    m.setCompareLayout(CompareLayout::splitHorizontal);
    EXPECT_EQ(defaults->text("compareLayout"), "splitHorizontal");
    m.setDialBank("Colour");
    EXPECT_EQ(defaults->text("dialBank"), "Colour");

    // Taken before the two overlay writes, so that the equal one can be shown to add no render and
    // the real change exactly one.
    int renders = m.requests().render;
    m.masksModel().setShowMaskOverlay(true);  // already on
    // The overlay was on by fallback, with nothing stored. The key's absence therefore shows that
    // the equal write was dropped before it reached the store.
    EXPECT_FALSE(defaults->object("showMaskOverlay"));
    EXPECT_EQ(m.requests().render, renders);
    m.masksModel().setShowMaskOverlay(false);
    EXPECT_EQ(defaults->boolean("showMaskOverlay"), false);
    EXPECT_EQ(m.requests().render, renders + 1);

    // What was written is what the next window starts with.
    ModelState& next = makeModel();
    // The new model was made from the same store, so these values can only have come from the
    // writes above; the fallbacks would be dark, 330 and system.
    EXPECT_EQ(next.surround(), Surround::black);
    EXPECT_EQ(next.panelWidth(), 412.5);
    EXPECT_EQ(next.appearance(), Appearance::dark);
    EXPECT_FALSE(next.showSnapshots());
    EXPECT_FALSE(next.masksModel().showMaskOverlay());
}

TEST_F(StateTest, QuickKeysToggleAndPersistAsOneJoinedString) {
    ModelState& m = makeModel();
    // A fresh model already has the quick section open. It is cleared here so that its return can
    // only be the work of toggleQuick.
    m.setEditSections({});
    m.editModel().toggleQuick("exposure");
    EXPECT_EQ(defaults->text("quickKeys"), "exposure");
    EXPECT_TRUE(m.editSections().count("quick")) << "the Quick section opens to show the new control";
    m.editModel().toggleQuick("contrast");
    EXPECT_EQ(defaults->text("quickKeys"), "exposure,contrast");
    // Cleared again, so that a removal which wrongly opened the section would show.
    m.setEditSections({});
    m.editModel().toggleQuick("exposure");
    EXPECT_EQ(defaults->text("quickKeys"), "contrast");
    EXPECT_TRUE(m.editSections().empty()) << "removing a key leaves the sections alone";
    // setQuickKeys keeps duplicates. Toggling "a" finds it present and removes one entry, the
    // first, so {"a", "b", "a"} becomes {"b", "a"} and a second toggle would be needed to clear
    // it.
    m.setQuickKeys({"a", "b", "a"});
    m.editModel().toggleQuick("a");
    EXPECT_EQ(m.quickKeys(), (std::vector<std::string>{"b", "a"})) << "only the first occurrence goes";
    m.setQuickKeys({});
    EXPECT_EQ(defaults->text("quickKeys"), "");
}

TEST_F(StateTest, ObservedWritesNotifyEvenWhenEqualAndPlainOnesNever) {
    ModelState& m = makeModel();
    ChangeLog log(m);
    m.setCompare(false);
    m.setCompare(false);
    // A fresh model's split is already 0.5, so this single notice comes from a write that changes
    // nothing.
    m.setSplit(0.5);
    EXPECT_EQ(log.count(core::compare), 2);
    EXPECT_EQ(log.count(core::split), 1);
    log.clear();
    // These four properties are plain: code that needs to know about a change in them can't wait
    // for a notice. The log is cleared first, so one stray row of any kind would fail the check.
    m.setLastStep(-1);
    m.setBaseGeneration(3);
    m.setCommitted(EditSettings());
    m.setProxyCache({});
    EXPECT_TRUE(log.props.empty());
    // Each row belongs to the group its table names.
    EXPECT_EQ(ModelState::groupOf(core::settings), ChangeGroup::edit);
    EXPECT_EQ(ModelState::groupOf(core::tab), ChangeGroup::window);
    // A row in the group none has no core signal to be heard through, and core_calls::onChanged
    // refuses that group.
    EXPECT_EQ(ModelState::groupOf(core::proxy), ChangeGroup::none);
    EXPECT_EQ(ModelState::nameOf(core::zoomViewport), "zoomViewport");
    // The handler reads the model back while the signal is being sent, so the setter must store
    // the value before it notifies.
    QObject::connect(&m, &ModelState::photoViewChanged, [&](P p) {
        EXPECT_EQ(p, core::zoomScale);
        EXPECT_EQ(m.zoomScale(), 2) << "a view reads the new value when notified";
    });
    m.setZoomScale(2);
}

// A feature that owns its state announces its rows with its own signal, as the core does:
// observed writes every time, equal or not, and nothing through the core's groups.
TEST_F(StateTest, AFeatureModelAnnouncesItsOwnRows) {
    ModelState& m = makeModel();
    VideoModel& video = m.videoModel();
    std::vector<VideoProp> heard;
    QObject::connect(&video, &VideoModel::changed, [&](VideoProp p) {
        heard.push_back(p);
        if (p == VideoProp::videoTime) {
            EXPECT_EQ(video.videoTime(), 1.5) << "a view reads the new value when notified";
        }
    });
    // The log hears feature rows as well as core rows, which lets one list show the order across
    // both.
    ChangeLog log(m);
    video.setVideoTime(1.5);
    video.setVideoTime(1.5);
    video.setIsPlaying(false);
    EXPECT_EQ(heard, (std::vector<VideoProp>{VideoProp::videoTime, VideoProp::videoTime, VideoProp::isPlaying}));
    EXPECT_EQ(log.props, (std::vector<ModelRow>{VideoProp::videoTime, VideoProp::videoTime, VideoProp::isPlaying}));
    // A row carries its table along with its index. Comparing the index alone could count a video
    // row as the core row with the same number.
    EXPECT_EQ(log.count(core::currentIndex), 0) << "a feature row is not taken for the core row of its number";
}

// A view that watches the core through its calls hears each group's rows and no other's.
TEST_F(StateTest, ACoreCallsNoticeIsItsGroupsSignal) {
    ModelState& m = makeModel();
    // One write for each group that has a signal. Each write must touch a single row, since the
    // check below allows exactly one notice.
    const struct {
        ChangeGroup group;
        P prop;
        std::function<void()> write;
    } cases[] = {
        {ChangeGroup::photos, core::hasPhoto, [&] { core_calls::setHasPhoto(m, false); }},
        {ChangeGroup::edit, core::autoSync, [&] { m.setAutoSync(true); }},
        {ChangeGroup::window, core::showUI, [&] { core_calls::setShowUI(m, false); }},
        {ChangeGroup::messages, core::filmIsOn, [&] { m.setFilmIsOn(false); }},
        {ChangeGroup::photoView, core::cropMode, [&] { core_calls::setCropMode(m, true); }},
        {ChangeGroup::rendering, core::renderCount, [&] { m.setRenderCount(3); }},
    };
    QObject context;
    std::vector<std::pair<ChangeGroup, P>> heard;
    // All the listeners are connected before the first write. A row announced in a second group
    // would then appear as an extra entry instead of going unheard.
    for (const auto& c : cases) {
        // The group is copied into the handler, so each notice is recorded with the group it was
        // heard through, not the one the property claims.
        core_calls::onChanged(m, c.group, &context, [&heard, group = c.group](P p) { heard.emplace_back(group, p); });
    }
    for (const auto& c : cases) {
        heard.clear();
        c.write();
        EXPECT_EQ(heard, (std::vector<std::pair<ChangeGroup, P>>{{c.group, c.prop}})) << ModelState::nameOf(c.prop);
    }
    EXPECT_FALSE(m.showUI()) << "a call's setter writes the table's row";
    EXPECT_TRUE(core_calls::cropMode(m)) << "a call's getter reads it";
    // Asking to watch a group without a signal throws at once, so the caller isn't left with a
    // handler that would never run.
    EXPECT_THROW(core_calls::onChanged(m, ChangeGroup::none, &context, [](P) {}), std::invalid_argument);
}

// Work that outlives the model asks its handle first.
TEST_F(StateTest, AModelHandleIsEmptyOnceTheModelIsGone) {
    ModelState& m = makeModel();
    ModelHandle handle(m);
    // The copy is made while the model lives and must still empty with it, so a handle can be
    // copied into later work without losing the check.
    const ModelHandle copy = handle;
    EXPECT_TRUE(handle);
    EXPECT_EQ(handle.get(), &m);
    EXPECT_EQ(&*copy, &m);
    // Destroys the model that the fixture owns. From here on the reference m must not be used;
    // only the handles may be asked.
    model.reset();
    EXPECT_FALSE(handle);
    EXPECT_FALSE(copy);
    EXPECT_EQ(handle.get(), nullptr);
}

// Rows of different tables may share an index; each is named from its own table.
TEST_F(StateTest, ARowOfAnyTableIsNamedFromItsOwnTable) {
    // The row type takes enumerators from every table and keeps the table with the index, which is
    // what lets nameOf choose the right list of names.
    const struct {
        ModelRow row;
        std::string_view name;
    } cases[] = {
        {core::photos, "photos"},
        {SheetsProp::showingShortcuts, "showingShortcuts"},
        {VideoProp::videoTime, "videoTime"},
        {ColourProp::pinTool, "pinTool"},
        {MasksProp::maskLoading, "maskLoading"},
        {LooksProp::looks, "looks"},
        {LooksProp::lookWork, "lookWork"},
        {snapshots_calls::matchSessionRow(), "matchSession"},
        {StudioProp::proof, "proof"},
        {StudioProp::ghostImage, "ghostImage"},
        {ExportProp::exportJobs, "exportJobs"},
        {ImportProp::importRules, "importRules"},
        {LibraryProp::librarySource, "librarySource"},
        {LibraryProp::libraryFilter, "libraryFilter"},
    };
    for (const auto& c : cases) EXPECT_EQ(ModelState::nameOf(c.row), c.name);
    // This holds only while both enumerators have the same position in their tables. If rows are
    // moved, choose another pair that shares an index, or the test no longer covers the clash.
    EXPECT_EQ(std::size_t(core::photos), std::size_t(LooksProp::looks)) << "the case above shares an index";
}

// A command finds its sheet's flag by name in the tables that hold sheet flags, in table order:
// a name two of them shared would reach only the first table's row.
TEST_F(StateTest, EachRowOfTheTablesThatHoldSheetFlagsHasANameOfItsOwn) {
    // The first row found under each name. The keys are views and not copies, so they rely on the
    // text from nameOf staying in place.
    std::map<std::string_view, ModelRow> seen;
    int tables = 0;
    // The tables are numbered from 0 and count marks the end, so a new table placed before it is
    // visited without a change here.
    for (std::size_t t = 0; t < std::size_t(ModelRow::Table::count); ++t) {
        const auto table = ModelRow::Table(t);
        ASSERT_GT(rowCount(table), 0) << "table " << t << " has no rows";
        if (!holdsSheetFlags(table)) continue;
        ++tables;
        for (std::uint16_t i = 0; i < rowCount(table); ++i) {
            const ModelRow row(table, i);
            const std::string_view name = ModelState::nameOf(row);
            EXPECT_FALSE(name.empty()) << "row " << i << " of table " << t;
            // emplace leaves an existing entry alone. For a repeated name, fresh is false and it
            // points to the earlier row, so the message can name both tables.
            auto [it, fresh] = seen.emplace(name, row);
            EXPECT_TRUE(fresh) << name << " names a row of table " << int(it->second.table) << " and of " << t;
        }
    }
    EXPECT_TRUE(holdsSheetFlags(ModelRow::Table::core));
    EXPECT_TRUE(holdsSheetFlags(ModelRow::Table::sheets));
    EXPECT_FALSE(holdsSheetFlags(ModelRow::Table::video));
    // Fixes how many tables take part in the search by name. Letting another table hold sheet
    // flags means changing this number on purpose.
    EXPECT_EQ(tables, 6);
}

// The rows that move the library's filter raise its revision inside the write: the revision is
// heard before the row that moved it, a core row's as a library row's.
TEST_F(StateTest, ARowThatMovesTheLibrarysFilterIsHeardAfterTheFilter) {
    ModelState& m = makeModel();
    LibraryModel& library = m.libraryModel();
    // The writes differ in kind: the first stores a new number, while the others store empty
    // values that need not be a change. Each must still raise the revision once.
    const struct {
        std::function<void()> write;
        ModelRow row;
    } cases[] = {
        {[&] { library.setCatalogueRevision(library.catalogueRevision() + 1); }, LibraryProp::catalogueRevision},
        {[&] { library.setCull({}); }, LibraryProp::cull},
        {[&] { m.setEditedURLs({}); }, core::editedURLs},
    };
    ChangeLog log(m);
    for (const auto& c : cases) {
        // Read again for each case, because the previous write has already raised it.
        const int before = library.filterRevision();
        log.clear();
        c.write();
        EXPECT_EQ(library.filterRevision(), before + 1) << ModelState::nameOf(c.row);
        // The whole list is compared, so the order counts. A listener told of the new row can
        // already compare revisions and see that its filtered list is out of date.
        EXPECT_EQ(log.props, (std::vector<ModelRow>{LibraryProp::filterRevision, c.row})) << ModelState::nameOf(c.row);
    }
}

// A feature row's handler runs inside the write, before anyone is told: a new colour target
// has let go of the old target's pins by the time its change is heard, and the pins' own
// notices come first.
TEST_F(StateTest, AFeatureRowsHandlerRunsBeforeItsNotice) {
    ModelState& m = makeModel();
    ColourModel& colour = m.colourModel();
    // Both pins need a value first, or there would be nothing for the new target to let go of.
    colour.setSelectedPinID(Uuid::random());
    colour.setSoloPinID(Uuid::random());
    bool clearedFirst = false;
    // The pins are looked at inside the notice. A check made after the setter returned couldn't
    // tell whether they were cleared before or after listeners were told.
    QObject::connect(&colour, &ColourModel::changed, [&](ColourProp p) {
        if (p == ColourProp::colourTarget) clearedFirst = !colour.selectedPinID() && !colour.soloPinID();
    });
    // Started after the pins were set, so the log holds only what the change of target causes.
    ChangeLog log(m);
    colour.setColourTarget(Uuid::random());
    EXPECT_TRUE(clearedFirst);
    EXPECT_EQ(log.props, (std::vector<ModelRow>{ColourProp::selectedPinID, ColourProp::soloPinID, ColourProp::colourTarget}));
}

TEST_F(StateTest, DisplayKeepsHasPhotoAndTheFourSourcesRaiseTheFilterRevision) {
    ModelState& m = makeModel();
    ChangeLog log(m);
    auto image = std::make_shared<const Image>(greyImage({4, 4}, 0.5f));
    // hasPhoto follows from whether the display image is null; no separate call sets it.
    m.setDisplay(image);
    EXPECT_TRUE(m.hasPhoto());
    m.setDisplay(image);
    EXPECT_EQ(log.count(core::hasPhoto), 1) << "hasPhoto is written only when it changes";
    m.setDisplay(nullptr);
    EXPECT_FALSE(m.hasPhoto());
    int revision = m.libraryModel().filterRevision();
    // Both lists are written back unchanged, and the revision still goes up by one for each. The
    // other two sources, catalogueRevision and cull, are written in the earlier test of the
    // filter's notices.
    m.setPhotos(m.photos());
    m.setEditedURLs(m.editedURLs());
    EXPECT_EQ(m.libraryModel().filterRevision(), revision + 2) << "every write counts, equal or not";
}

TEST_F(StateTest, ASecondModelBecomesCurrentAndEachModelHearsOnlyItsOwnDragsEnd) {
    ModelState& first = makeModel();
    // Made directly and not through the fixture, so both models live at once, sharing one
    // scheduler and one defaults store.
    auto second = ModelState::make(ModelEnvironment{&scheduler, defaults.get()});
    EXPECT_EQ(ModelState::current(), second.get());
    int firstRenders = first.requests().render;
    second->setTab(PanelTab::masks);
    // Counted after the tab change, so a render asked for by that change isn't taken for one from
    // the drag.
    int before = second->requests().render;
    second->setSliderHeld(true);
    EXPECT_TRUE(second->sliderHeld());
    EXPECT_FALSE(first.sliderHeld()) << "a drag is held in its own window";
    second->setSliderHeld(false);
    EXPECT_FALSE(second->sliderHeld());
    // Holding and letting go together add one render: the count was taken before the hold, and the
    // release brings the single request.
    EXPECT_EQ(second->requests().render, before + 1) << "Masks tab with the overlay on";
    EXPECT_EQ(first.requests().render, firstRenders);
    second->masksModel().setShowMaskOverlay(false);
    EXPECT_EQ(second->requests().render, before + 2) << "the overlay switch itself renders once";
    EditSettings noGrain = second->settings();
    // Grain can also call for a render at the end of a drag. It has to go as well as the overlay
    // before the release has no reason to ask for one.
    noGrain.grain = 0;
    second->setSettings(noGrain);
    // Counted again, because the overlay switch and the new settings may have asked for renders of
    // their own.
    before = second->requests().render;
    second->setSliderHeld(true);
    second->setSliderHeld(false);
    EXPECT_EQ(second->requests().render, before) << "overlay off and no particle grain: nothing";
    second.reset();
    // The first model is still alive but does not become current again, so callers of current()
    // must be ready for null.
    EXPECT_EQ(ModelState::current(), nullptr) << "a destroyed model is not current";
    // The first model read its overlay choice before the second one stored false in the shared
    // defaults, so its own overlay is still on and a release renders. It also does so while no
    // model is current.
    first.setTab(PanelTab::masks);
    firstRenders = first.requests().render;
    first.setSliderHeld(true);
    first.setSliderHeld(false);
    EXPECT_EQ(first.requests().render, firstRenders + 1) << "the first model still hears its own drag's end";
}

TEST_F(StateTest, EnumerationsKeepTheirCaseSensitiveRawValues) {
    // Raw values don't share one style: this tab's begins with a capital and the compare mode's
    // below does not. The wrong case gives an empty result, so a respelled value would no longer
    // match what was stored.
    EXPECT_EQ(fromRawValue<PanelTab>("Colour"), PanelTab::colour);
    EXPECT_FALSE(fromRawValue<PanelTab>("colour"));
    EXPECT_EQ(fromRawValue<CompareMode>("original"), CompareMode::original);
    EXPECT_FALSE(fromRawValue<CompareMode>("Original"));
    std::vector<std::string> titles, shorts;
    // Both lists are filled in the order of allCases, so moving a case changes the expected lists
    // as surely as rewording a title does.
    for (auto c : allCases<CompareMode>()) {
        titles.emplace_back(title(c));
        shorts.emplace_back(shortTitle(c));
    }
    EXPECT_EQ(titles, (std::vector<std::string>{"Original", "Without the Colour tab", "Without masks", "A snapshot"}));
    EXPECT_EQ(shorts, (std::vector<std::string>{"Before", "No Colour tab", "No masks", "Snapshot"}));
}
}  // namespace state_test
