// The retail sheets against a window model: the export sheet and its preset editor, the
// consistency and lint sheets, the ghost mannequin and colourway sheets.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QTableWidget>

#include <fstream>

#include "library/photo_item.h"
#include "model/core_calls_photo_list_set.h"
#include "model/core_calls_selection_set.h"
#include "model/retail_model.h"
#include "model/studio_calls.h"
#include "model_fixture.h"
#include "retail/colourway.h"
#include "retail/retail_store.h"
#include "ui/sheets/colourway_sheet.h"
#include "ui/sheets/consistency_sheet.h"
#include "ui/sheets/ghost_sheet.h"
#include "ui/sheets/lint_sheet.h"
#include "ui/sheets/retail_sheet.h"
#include "ui/sheets/retailer_spec_editor.h"
#include "ui/sheets/sheet_parts.h"
#include "ui_fixture.h"

using namespace k58;
using namespace k58::test;
namespace fs = std::filesystem;

namespace retail_sheets_test {
namespace {

// Builds each retail sheet directly over a TestModel and checks its labels, buttons and the specs
// or swatches it hands on. The photos are files holding a single byte, enough for a name and a
// place in the strip, so a test that needs pixels installs its own renderer. Running work is
// imitated by setting progress or search flags through studio_calls, and the open sheet must
// follow them. Retailer specs and colourways are written to store files outside the test's
// temporary folder variable, so the tests that write them also delete them.
QUrl fileIn(const TempDir& dir, const std::string& name) {
    std::ofstream(dir / name) << "x";
    return QUrl::fromLocalFile(QString::fromStdString((dir / name).string()));
}

// Replaces the whole photo list, in the order given. Export targets and ghost candidates are
// expected in that same order.
void strip(ModelState& m, const std::vector<QUrl>& urls) {
    std::vector<PhotoItem> items;
    for (const QUrl& u : urls) items.push_back({u});
    core_calls::setPhotos(m, items);
}

}  // namespace

TEST(RetailSheet, OpensWithTheFirstSpecTickedAndCountsTheTargets) {
    ensureApplication();
    TestModel t;
    ModelState& m = t.model;
    const QUrl a = fileIn(t.dir, "a.jpg"), b = fileIn(t.dir, "b.jpg"), c = fileIn(t.dir, "c.jpg");
    RetailSheet empty(m);
    EXPECT_EQ(empty.countLabel()->text(), "0 photos");
    EXPECT_FALSE(empty.exportButton()->isEnabled());

    strip(m, {a, b, c});
    RetailSheet sheet(m);
    // With nothing selected every photo in the strip is a target, and the first spec is ticked
    // without any action.
    EXPECT_EQ(sheet.chosen(), std::set<Uuid>{retailModel(m).specList().front().id});
    EXPECT_EQ(sheet.countLabel()->text(), "3 photos");
    EXPECT_TRUE(sheet.exportButton()->isEnabled());
    // Selected as c then a, yet the targets come back as a then c, the order of the strip.
    core_calls::setSelection(m, {c, a});
    EXPECT_EQ(sheet.targets(), (std::vector<QUrl>{a, c}));
    EXPECT_EQ(sheet.countLabel()->text(), "2 photos");
    // Photos alone are not enough: with no spec ticked there is nothing to export to.
    sheet.setTicked(retailModel(m).specList().front().id, false);
    EXPECT_FALSE(sheet.exportButton()->isEnabled());
    // While an export runs, it can't be started again.
    sheet.setTicked(retailModel(m).specList().front().id, true);
    // A progress value means an export is running and nullopt means none is. The sheet is already
    // open, so its button has to follow both changes.
    studio_calls::setRetailProgress(m, 0.5);
    EXPECT_FALSE(sheet.exportButton()->isEnabled());
    studio_calls::setRetailProgress(m, std::nullopt);
    EXPECT_TRUE(sheet.exportButton()->isEnabled());
}

TEST(RetailSheet, ACopySavedJoinsTheListTickedAndADeletedSpecGoes) {
    ensureApplication();
    TestModel t;
    ModelState& m = t.model;
    RetailSheet sheet(m);
    // A copy of the list, so its size stays the baseline while the model's own list grows and
    // shrinks.
    const auto builtIns = retailModel(m).specList();
    const RetailerSpec first = builtIns.front();
    // The editor opens without blocking, so the test can go on and cancel it from the next lines.
    sheet.editSpec(copyOfSpec(first));
    ASSERT_TRUE(sheet.editor());
    sheet.editor()->reject();  // Cancel: nothing joins
    EXPECT_EQ(retailModel(m).specList().size(), builtIns.size());

    const RetailerSpec copy = copyOfSpec(first);
    // Called directly in place of the editor's Save. An id the list does not know yet is added at
    // the end and ticked, and the list is written to disk at once.
    sheet.saved(copy);
    ASSERT_EQ(retailModel(m).specList().size(), builtIns.size() + 1);
    EXPECT_EQ(retailModel(m).specList().back().name, first.name + " copy");
    EXPECT_FALSE(retailModel(m).specList().back().builtIn);
    EXPECT_EQ(retailModel(m).specList().front(), first);
    EXPECT_TRUE(sheet.chosen().count(copy.id));
    EXPECT_TRUE(fs::exists(RetailStore::file()));

    // The edited spec keeps the copy's id, which is how saving and deleting find the entry. One
    // delete afterwards brings the list back to its first size.
    RetailerSpec edited = copy;
    edited.name = "Renamed";
    sheet.saved(edited);
    EXPECT_EQ(retailModel(m).specList().back().name, "Renamed");
    sheet.deleted(edited);
    EXPECT_EQ(retailModel(m).specList().size(), builtIns.size());
    fs::remove(RetailStore::file());
}

TEST(RetailerSpecEditor, SaveNeedsSixtyFourPixelsAndTransparentTurnsThePngOn) {
    ensureApplication();
    // Declared before the editor because its callbacks write to them by reference, so they must
    // outlive it.
    std::optional<RetailerSpec> savedSpec, deletedSpec;
    RetailerSpec start = newRetailerSpec();
    RetailerSpecEditor editor(start, [&](const RetailerSpec& s) { savedSpec = s; }, [&](const RetailerSpec& s) { deletedSpec = s; });
    // Both sides need at least 64 pixels, so 63 on either one blocks saving and 64 × 64 is the
    // smallest size allowed. The last row must stay valid and last: the checks below rely on the
    // 2000 × 1500 it leaves in the spec.
    struct Case {
        const char* width;
        const char* height;
        bool can;
    } cases[] = {{"63", "2000", false}, {"2000", "63", false}, {"64", "64", true}, {"-5", "64", false}, {"0", "100", false},
                 {"2000", "1500", true}};
    for (const Case& c : cases) {
        editor.widthField()->setText(c.width);
        editor.heightField()->setText(c.height);
        EXPECT_EQ(editor.saveButton()->isEnabled(), c.can) << c.width << " × " << c.height;
    }
    // Text that is not a whole number leaves the size as it was.
    editor.widthField()->setText("wide");
    EXPECT_EQ(editor.spec().width, 2000);
    EXPECT_EQ(editor.fillText()->text(), "85%");

    // The flag has three states. A new spec leaves it unset, and ticking and unticking the box
    // ends at false, not back at unset.
    EXPECT_FALSE(editor.spec().transparent.has_value());
    editor.transparentBox()->click();
    // Transparency needs a format with an alpha channel, so ticking the box switches to PNG.
    // Unticking it does not switch the format back.
    EXPECT_EQ(editor.spec().format, ExportFormat::png);
    EXPECT_EQ(editor.formatPicker()->currentText(), "PNG");
    // Transparent overrides the white background, so that box is locked but keeps its tick for
    // when transparent is turned off.
    EXPECT_FALSE(editor.whiteBox()->isEnabled());
    EXPECT_TRUE(editor.whiteBox()->isChecked());
    EXPECT_TRUE(editor.shadowBox()->isEnabled());
    editor.transparentBox()->click();
    EXPECT_EQ(editor.spec().transparent, std::optional<bool>(false));
    EXPECT_EQ(editor.spec().format, ExportFormat::png);
    // Now neither a transparent nor a white background is chosen, so the shadow box is locked,
    // again without losing its tick.
    editor.whiteBox()->click();
    EXPECT_FALSE(editor.shadowBox()->isEnabled());
    EXPECT_TRUE(editor.shadowBox()->isChecked());

    // click does nothing on a disabled button, so a saved spec also shows that the word still in
    // the width field did not block saving.
    editor.saveButton()->click();
    ASSERT_TRUE(savedSpec);
    EXPECT_EQ(savedSpec->id, start.id);
    EXPECT_EQ(savedSpec->height, 1500);
    EXPECT_FALSE(deletedSpec);
}

TEST(ConsistencySheet, ShowsTheResultsTheirFlagsAndWhatCanBeDone) {
    ensureApplication();
    TestModel t;
    ModelState& m = t.model;
    ConsistencySheet sheet(m);
    // Before any check there are no results, so nothing can be matched, but a check can be
    // started.
    EXPECT_EQ(sheet.countLabel()->text(), "0 of 0 flagged");
    EXPECT_FALSE(sheet.matchButton()->isEnabled());
    EXPECT_TRUE(sheet.checkButton()->isEnabled());
    studio_calls::setConsistencyRunning(m, 0.5);
    EXPECT_FALSE(sheet.checkButton()->isEnabled());
    studio_calls::setConsistencyRunning(m, std::nullopt);
}

TEST(LintSheet, LooksThenShowsNothingFound) {
    ensureApplication();
    TestModel t;
    ModelState& m = t.model;
    // Set before the sheet is built, so it opens on page 0 while looking. Clearing the flag with
    // no findings must move the open sheet to page 2.
    studio_calls::setLintSearching(m, true);
    LintSheet sheet(m);
    EXPECT_EQ(sheet.page(), 0);
    EXPECT_EQ(sheet.healButton()->text(), "Heal 0");
    EXPECT_FALSE(sheet.healButton()->isEnabled());
    studio_calls::setLintSearching(m, false);
    EXPECT_EQ(sheet.page(), 2);
    EXPECT_FALSE(sheet.healButton()->isEnabled());
}

// The grid takes as many 96-point cells as fit, 8 apart: six need 616 points, more than the
// sheet's 596 less its scroll bar.
TEST(LintSheet, GridColumnsFitTheWidth) {
    // n columns take 96n + 8(n - 1) points, or 104n - 8. Five need 512, so 511 gives four, and 615
    // is one point short of six. A width below one cell still gives one column, never zero.
    const struct {
        int width, columns;
    } cases[] = {{0, 1}, {95, 1}, {200, 2}, {511, 4}, {512, 5}, {581, 5}, {615, 5}, {616, 6}};
    for (const auto& c : cases) EXPECT_EQ(lintGridColumns(c.width), c.columns) << c.width;
}

TEST(RetailSheet, ASummaryWrapsBeforeItsTemplateNotInsideIt) {
    const QString shown = summaryForDisplay("2000 \u00D7 1500 \u00B7 product 80% \u00B7 JPEG \u00B7 {sku}_{angle}");
    EXPECT_TRUE(shown.startsWith(QString::fromUtf8("2000 \u00D7 1500 \u00B7 product 80% \u00B7 JPEG \u00B7 {")));
    QString plain = shown;
    // U+2060 is the word joiner, an invisible character that forbids a line break. Taking the
    // joiners out must give back the summary unchanged.
    plain.remove(QChar(0x2060));
    EXPECT_EQ(plain, QString::fromUtf8("2000 \u00D7 1500 \u00B7 product 80% \u00B7 JPEG \u00B7 {sku}_{angle}"));
    // {sku}_{angle} has 5 + 1 + 7 = 13 characters, which leaves 12 gaps.
    EXPECT_EQ(shown.count(QChar(0x2060)), 12) << "a joiner between each two characters of the template";
    EXPECT_EQ(summaryForDisplay("no pieces"), "no pieces");
}

TEST(GhostSheet, TheFirstChoiceFollowsTheSelectionAndOnePhotoCantBeBoth) {
    ensureApplication();
    TestModel t;
    ModelState& m = t.model;
    const QUrl a = fileIn(t.dir, "a.jpg"), clip = fileIn(t.dir, "clip.mov"), b = fileIn(t.dir, "b.jpg");
    strip(m, {a, clip, b});
    // The movie between the two photos is left out, since only stills can be front or inside.
    EXPECT_EQ(ghostCandidates(m), (std::vector<QUrl>{a, b}));
    core_calls::setSelection(m, {b});
    GhostSheet sheet(m);
    // The selected photo becomes the front, and the inside falls to the first other candidate,
    // although it comes earlier in the strip.
    EXPECT_EQ(sheet.front(), std::optional<QUrl>(b));
    EXPECT_EQ(sheet.inside(), std::optional<QUrl>(a));
    EXPECT_TRUE(sheet.prepareButton()->isEnabled());
    // Making needs a prepared result, so this button stays off while preparing is already
    // possible.
    EXPECT_FALSE(sheet.makeButton()->isEnabled());
    sheet.choose(a, a);
    EXPECT_FALSE(sheet.prepareButton()->isEnabled());
}

TEST(GhostSheet, AShotWithoutAGarmentSaysSo) {
    ensureApplication();
    TestModel t;
    ModelState& m = t.model;
    const QUrl a = fileIn(t.dir, "front.jpg"), b = fileIn(t.dir, "inside.jpg");
    strip(m, {a, b});
    core_calls::setSelection(m, {a, b});
    // The files hold no picture, so this renderer returns an even white 300 × 300 image. With
    // background everywhere there is no garment to find.
    retailModel(m).setPhotoRender([](const QUrl&, const EditSettings&, const Look*, double, std::stop_token) {
        return std::optional<Image>(Image::constant({300, 300}, 1, 1, 1));
    });
    GhostSheet sheet(m);
    sheet.prepare();
    // Preparing runs through the scheduler. Until it settles the sheet is busy and a second start
    // is blocked.
    EXPECT_TRUE(sheet.working());
    EXPECT_FALSE(sheet.prepareButton()->isEnabled());
    t.scheduler.settle();
    EXPECT_FALSE(sheet.working());
    EXPECT_EQ(sheet.error(), "K-58 couldn't find the garment in the front shot.");
    EXPECT_FALSE(sheet.makeButton()->isEnabled());
}

TEST(ColourwaySheet, TheListIsSavedOnEveryChangeAndCountsTheValidSwatches) {
    ensureApplication();
    TestModel t;
    ModelState& m = t.model;
    // A file left by an earlier run would replace the three swatches the sheet starts with.
    fs::remove(ColourwayStore::file());
    ColourwaySheet sheet(m);
    ASSERT_EQ(sheet.colourways().size(), 3u);
    EXPECT_EQ(sheet.colourways()[0].name, "Navy");
    // Opening the sheet must not write the file. Only a change does.
    EXPECT_FALSE(fs::exists(ColourwayStore::file()));
    EXPECT_EQ(sheet.makeButton()->text(), "Make 3 Variants");
    EXPECT_FALSE(sheet.makeButton()->isEnabled());  // no photo open: nothing to recolour
    sheet.addColourway();
    EXPECT_TRUE(fs::exists(ColourwayStore::file()));
    ASSERT_EQ(ColourwayStore::load().size(), 4u);
    EXPECT_EQ(ColourwayStore::load().back().hex, "#808080");
    auto list = sheet.colourways();
    // Five digits are not a valid colour. The list now has four swatches with one invalid, so the
    // button says 3 again, for another reason than at the start.
    list[0].hex = "#12345";
    sheet.setColourways(list);
    EXPECT_EQ(sheet.makeButton()->text(), "Make 3 Variants");
    fs::remove(ColourwayStore::file());
}
}  // namespace retail_sheets_test
