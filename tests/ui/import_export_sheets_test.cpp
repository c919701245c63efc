// The import, import-rules, export, export-queue, delivery and automation sheets read and
// write the model.
#include "ui_fixture.h"

#include "export/export_queue.h"
#include "import/importer.h"
#include "model/core_calls_edit.h"
#include "model/core_calls_messages.h"
#include "model/core_calls_selection_set.h"
#include "model_fixture.h"
#include "model/export_model.h"
#include "model/photos_model.h"
#include "model/looks_calls.h"
#include "model/export_calls.h"
#include "model/import_calls.h"
#include "platform/defaults_store.h"
#include "platform/files.h"
#include "support/photo_writer.h"
#include "support/temp_dir.h"
#include "ui/sheets/automation_sheet.h"
#include "ui/sheets/deliver_sheet.h"
#include "ui/sheets/export_queue_view.h"
#include "ui/sheets/export_sheet.h"
#include "ui/sheets/import_rules_sheet.h"
#include "ui/sheets/import_sheet.h"
#include "ui/sheets/metadata_template_editor.h"
#include "ui/sheets/sheet_parts.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QKeyEvent>
#include <QToolButton>

namespace k58::test {
namespace import_export_sheets_test {
namespace {

namespace fs = std::filesystem;

// Types the text into the field as key presses, as a person would.
void type(QWidget* field, const QString& text) {
    // Each character is sent as a press of its own, with key code 0 because the line edit takes
    // the text and not the code. Unlike setText, this makes the field emit textEdited. sendEvent
    // returns after the field has handled the press, so no waiting is needed.
    for (QChar c : text) {
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
        QCoreApplication::sendEvent(field, &press);
    }
}

// Cleans the path first, so that two spellings such as in//a.jpg and in/a.jpg give equal URLs.
QUrl urlOf(const fs::path& p) {
    return QUrl::fromLocalFile(QDir::cleanPath(QString::fromStdString(p.string())));
}

// Gives each test its own folder, defaults file, scheduler and model, and puts a scripted answer
// in place of the folder panel. Work handed to the scheduler waits until settle(), so a test can
// look at a sheet both before and after its workers have run.
class Sheets : public ::testing::Test {
protected:
    // Members are built in the order they are declared, not in the order written here: the
    // defaults file needs the folder, and the model needs the scheduler and the defaults.
    Sheets() : defaults(dir / "defaults.json"), modelOwner(makeModel(&scheduler, &defaults)) {
        ensureApplication();
        saved = folderPanel();
        // The panel is a hook shared by the whole program. This one records the question and
        // returns the scripted answer instead of opening a dialog.
        folderPanel() = [this](QWidget*, const QString& message, const QString&) -> std::optional<fs::path> {
            asked.push_back(message);
            return answer;
        };
    }
    // The replacement holds a pointer to this fixture, so the former hook must be put back before
    // the fixture goes away.
    ~Sheets() override { folderPanel() = saved; }
    // Runs what the sheet left for the next turn of the event loop, then the workers.
    void settle() {
        // The first pass lets the sheet start its work, the scheduler then runs it, and the last
        // pass delivers what the workers posted back to the event loop.
        QCoreApplication::processEvents();
        scheduler.settle();
        QCoreApplication::processEvents();
    }

    // The order matters at the end as well: members go in reverse, so the model is destroyed
    // before the defaults, the scheduler and the folder.
    TempDir dir;
    ManualScheduler scheduler;
    DefaultsStore defaults;
    OwnedModel modelOwner;
    ModelState& model = *modelOwner;
    FolderPanel saved;
    // Empty means that the person cancelled the panel, which is how each test starts.
    std::optional<fs::path> answer;
    std::vector<QString> asked;
};

TEST_F(Sheets, ImportSheetScansTheCardCountsTheNewAndStartsTheImport) {
    const fs::path card = dir / "card";
    // The capture day written into the files comes back below as the name of the folder they are
    // imported to.
    writeDatedJPEG(card / "DCIM/100CAM/IMG_0001.JPG", "2026:11:30 10:00:00");
    writeDatedJPEG(card / "DCIM/100CAM/IMG_0002.JPG", "2026:11:30 10:01:00");
    ImportSettings stored;
    stored.destination = (dir / "lib").string();
    stored.backup = (dir / "old backup").string();
    // Stored before the sheet is built, since the sheet takes its destination and backup from the
    // defaults when it opens.
    stored.save(defaults);
    // Two rules, one switched off: the button must count the one that is on, hence "Rules (1)".
    ImportRule on, off;
    off.enabled = false;
    import_calls::setImportRules(model, {on, off});

    // The list of cards comes from a function, so the test does not depend on the drives of the
    // machine.
    ImportSheet sheet(model, nullptr, [&] { return std::vector<fs::path>{card}; });
    EXPECT_TRUE(sheet.useBackup()) << "a stored backup folder turns the backup on";
    EXPECT_EQ(sheet.backupLabel()->text(), "old backup");
    EXPECT_EQ(sheet.rulesButton()->text(), "Rules (1)\u2026");
    EXPECT_EQ(sheet.lookPicker()->currentText(), "None");
    EXPECT_TRUE(sheet.scanning()) << "the first card is scanned at once";
    settle();
    EXPECT_EQ(sheet.fromButton()->text(), "card");
    EXPECT_EQ(sheet.files().size(), 2u);
    EXPECT_EQ(sheet.foundLabel()->text(), "2 photos and clips, 2 new");
    EXPECT_EQ(sheet.importButton()->text(), "Import 2");
    EXPECT_TRUE(sheet.importButton()->isEnabled());

    // A scan of a source no longer chosen is dropped.
    writeDatedJPEG(dir / "other/a.jpg");
    // Both picks happen before the workers run, so the first result arrives when its source is no
    // longer chosen. That folder holds one file, so a count of 2 below shows that the card's scan
    // won.
    sheet.pick(dir / "other");
    sheet.pick(card);
    settle();
    EXPECT_EQ(sheet.files().size(), 2u);

    // The backup folder is still set in the sheet; just the switch is off. The import must then
    // save settings without a backup.
    sheet.setUseBackup(false);
    sheet.importNow();
    settle();
    EXPECT_EQ(core_calls::toast(model), "Imported 2 files");
    EXPECT_FALSE(ImportSettings::load(defaults).backup) << "a backup switched off is neither used nor saved";
    EXPECT_TRUE(fs::exists(dir / "lib/2026-11-30/IMG_0001.JPG"));

    // A second sheet on the same card finds both files again, but they are already imported, so
    // none counts as new and there is nothing to start.
    ImportSheet again(model, nullptr, [&] { return std::vector<fs::path>{card}; });
    settle();
    EXPECT_EQ(again.newCount(), 0);
    EXPECT_FALSE(again.importButton()->isEnabled());
    again.setSkipDuplicates(false);
    settle();
    EXPECT_EQ(again.newCount(), 2) << "without skipping, every file found counts";
    // The first import saved no backup folder, so this sheet has none to fall back on. The button
    // goes off although two files are counted.
    again.setUseBackup(true);
    EXPECT_FALSE(again.importButton()->isEnabled()) << "a backup without a folder";
}

TEST_F(Sheets, ImportRulesSheetEditsTheRulesInPlaceAndSavesWhenClosed) {
    // The digits are picked out and the rest is dropped, which is why "-5" reads as 5 and a
    // thousands comma does no harm. A number too large to hold gives 0, and 0 is written back as
    // an empty field.
    EXPECT_EQ(isoFromText("3,200"), 3200);
    EXPECT_EQ(isoFromText("ISO 100"), 100);
    EXPECT_EQ(isoFromText("-5"), 5);
    EXPECT_EQ(isoFromText("99999999999999999999999"), 0);
    EXPECT_EQ(isoText(0), "");
    // Each part is trimmed and empty parts are dropped, so doubled commas leave no blank keywords.
    EXPECT_EQ(keywordsFromText(" a ,, b ,  , c"), (std::vector<std::string>{"a", "b", "c"}));

    ImportRulesSheet sheet(model);
    // isHidden is asked rather than isVisible because the sheet is not shown: a child of an
    // unshown window is not visible, whatever its own state.
    EXPECT_FALSE(sheet.hint()->isHidden());
    sheet.addRule();
    ASSERT_EQ(sheet.editors().size(), 1u);
    EXPECT_TRUE(sheet.hint()->isHidden());
    RuleEditor* e = sheet.editors()[0];
    type(e->cameraField(), "Canon");
    type(e->isoFrom(), "3,200");
    type(e->keywordsField(), "studio, test");
    e->noiseBox()->click();
    e->stars()->setValue(2);
    // Read after the edits above have reached the model. The later checks fetch the rule anew,
    // because a reference into the list would not outlive a replaced list.
    const ImportRule& r = import_calls::importRules(model)[0];
    EXPECT_EQ(r.camera, "Canon");
    EXPECT_EQ(r.isoMin, 3200);
    EXPECT_EQ(e->isoFrom()->text(), "3,200") << "the field keeps what is typed";
    EXPECT_EQ(r.noiseReduction, 40);
    EXPECT_EQ(r.keywords, (std::vector<std::string>{"studio", "test"}));
    EXPECT_EQ(r.rating, 2);
    // The label must say what the rule itself says with the current looks and presets, so the two
    // cannot drift apart.
    EXPECT_EQ(e->summary()->text().toStdString(), r.summary(looks_calls::looks(model), core_calls::presets(model)));
    // Moves the strength away from its starting value, so that the 40 after switching off and on
    // is a real reset and not a value left over.
    e->noiseSlider()->setValue(12);
    EXPECT_EQ(import_calls::importRules(model)[0].noiseReduction, 12);
    e->noiseBox()->click();
    e->noiseBox()->click();
    EXPECT_EQ(import_calls::importRules(model)[0].noiseReduction, 40) << "switched off and on again: 40";
    EXPECT_FALSE(sheet.applyButton()->isEnabled()) << "no photo to apply to";

    sheet.accept();
    // Reads the stored rules and not the model's, so this shows that closing the sheet wrote them.
    ASSERT_EQ(ImportRuleStore::load().size(), 1u);
    EXPECT_EQ(ImportRuleStore::load()[0].isoMin, 3200);
    e->removeButton()->click();
    EXPECT_TRUE(import_calls::importRules(model).empty());
    // The rule leaves the model at once, but the sheet brings its own list up to date in a later
    // turn of the event loop, so the hint is checked after settling.
    settle();
    EXPECT_FALSE(sheet.hint()->isHidden());
}

TEST_F(Sheets, ExportSheetEditsItsOutputsAndQueuesOneJob) {
    writeDatedJPEG(dir / "in/a.jpg", std::nullopt, 48, 32);
    writeDatedJPEG(dir / "in/b.jpg", std::nullopt, 48, 32);
    ExportOptions remembered;
    remembered.format = ExportFormat::heic;
    remembered.colorSpace = ExportColorSpace::displayP3;
    // Saved before the sheet is built. HEIC and Display P3 are set on purpose, so the sheet has to
    // read them from the defaults.
    ExportModel::saveDefaultExportOptions(defaults, remembered);

    ExportSheet one(model, ExportRequest{Uuid::random(), {urlOf(dir / "in/a.jpg")}});
    EXPECT_EQ(one.windowTitle(), "Export");
    EXPECT_EQ(one.outputs().size(), 1u);
    EXPECT_EQ(one.outputs()[0].options, remembered) << "it opens with the last export's options";
    EXPECT_EQ(one.exportButton()->text(), "Export\u2026");
    EXPECT_EQ(one.presetPicker()->currentText(), "Custom");
    EXPECT_FALSE(one.rowShown("Video"));
    EXPECT_TRUE(one.rowShown("HDR (gain map)"));
    static_cast<QComboBox*>(one.control("Format"))->setCurrentIndex(2);
    // setCurrentIndex does not emit activated, which Qt keeps for a choice made by a person, so
    // the signal is sent by hand. Entry 2 of the list is TIFF.
    Q_EMIT static_cast<QComboBox*>(one.control("Format"))->activated(2);
    EXPECT_EQ(one.outputs()[0].options.format, ExportFormat::tiff);
    EXPECT_FALSE(one.rowShown("Quality"));
    EXPECT_FALSE(one.rowShown("HDR (gain map)"));
    EXPECT_FALSE(one.rowShown("Amount"));
    EXPECT_FALSE(one.rowShown("Text"));
    // The watermark's text row comes and goes with its switch: hidden above, shown after this
    // click.
    static_cast<QCheckBox*>(one.control("Watermark"))->click();
    EXPECT_TRUE(one.outputs()[0].watermark.enabled);
    EXPECT_TRUE(one.rowShown("Text"));
    type(static_cast<QLineEdit*>(one.control("Subfolder")), "Web");
    EXPECT_EQ(one.outputs()[0].subfolder, "Web");
    // There is still one photo and one output; the subfolder alone turns "Export" into "Choose
    // Folder".
    EXPECT_EQ(one.exportButton()->text(), "Choose Folder\u2026");

    // Outputs A, B, C: removing A with C selected keeps C selected.
    one.addOutput();
    one.addOutput();
    ASSERT_EQ(one.outputs().size(), 3u);
    EXPECT_NE(one.outputs()[2].id, one.outputs()[1].id) << "a copy with an id of its own";
    EXPECT_EQ(one.selected(), 2);
    const Uuid c = one.outputs()[2].id;
    // Removing index 0 moves C from 2 to 1, so the selected index has to move with it. The id is
    // compared because the index alone would not show which output it means.
    one.removeOutput(0);
    EXPECT_EQ(one.outputs()[std::size_t(one.selected())].id, c);

    // A preset replaces the list; Custom keeps it; a saved preset is listed after the others.
    const ExportPreset fullAndWeb = export_calls::exportPresets(model)[4];
    one.choosePreset(fullAndWeb.id);
    EXPECT_EQ(one.outputs(), fullAndWeb.outputs);
    // No id stands for Custom: the outputs stay as they are and are no longer tied to a preset.
    one.choosePreset(std::nullopt);
    EXPECT_EQ(one.outputs(), fullAndWeb.outputs);
    const std::size_t presets = export_calls::exportPresets(model).size();
    // A name of blanks alone saves nothing. The next one is trimmed to "Mine" before it is stored
    // and listed.
    one.savePreset("   ");
    EXPECT_EQ(export_calls::exportPresets(model).size(), presets);
    one.savePreset("  Mine ");
    ASSERT_EQ(export_calls::exportPresets(model).size(), presets + 1);
    EXPECT_EQ(export_calls::exportPresets(model).back().name, "Mine");
    EXPECT_EQ(one.presetPicker()->itemText(one.presetPicker()->count() - 1), "Mine");

    ExportSheet two(model, ExportRequest{Uuid::random(), {urlOf(dir / "in/a.jpg"), urlOf(dir / "in/b.jpg")}});
    EXPECT_EQ(two.windowTitle(), "Export 2 photos");
    EXPECT_EQ(two.exportButton()->text(), "Choose Folder\u2026");
    two.choosePreset(ExportPreset::builtIns()[1].id);
    // Replaces the question for a destination, so no dialog opens. The count handed over is the
    // number of photos, not of files to write.
    export_calls::chooseExportDestination(model) = [&](const ExportDestinationRequest& r) -> std::optional<fs::path> {
        EXPECT_EQ(r.photos, 2);
        return dir / "out";
    };
    two.exportNow();
    settle();
    // Two photos make one job, not two. Its files are there after settle(), which runs the queued
    // export.
    ASSERT_EQ(export_calls::exportJobs(model).size(), 1u);
    EXPECT_EQ(export_calls::exportJobs(model)[0].title, "2 photos");
    EXPECT_TRUE(fs::exists(dir / "out/a.jpg"));
    // The options of the first output are the ones remembered, in place of those saved at the top
    // of the test.
    EXPECT_EQ(ExportModel::loadDefaultExportOptions(defaults), ExportPreset::builtIns()[1].outputs[0].options)
        << "the next sheet opens with these options";
}

TEST_F(Sheets, ExportSheetShowsTheVideoPickerOnlyForClips) {
    // Goes by the file name alone, as none of these files exists. The capital .MOV counts as a
    // clip; an extension that is not known does not.
    EXPECT_EQ(videoCount({urlOf(dir / "a.MOV"), urlOf(dir / "b.jpg"), urlOf(dir / "c.xyz")}), 1);
    ExportSheet sheet(model, ExportRequest{Uuid::random(), {urlOf(dir / "a.MOV"), urlOf(dir / "b.jpg")}});
    EXPECT_TRUE(sheet.rowShown("Video"));
    EXPECT_TRUE(sheet.rowShown("Quality")) << "the still of a mixed request takes a quality";
    EXPECT_EQ(selectionAfterRemoving(2, 2), 1);
    EXPECT_EQ(selectionAfterRemoving(1, 2), 1);

    // A clip alone shows what a clip's export takes, and none of a still file's options.
    ExportSheet clip(model, ExportRequest{Uuid::random(), {urlOf(dir / "a.MOV")}});
    for (const char* row : {"Video", "Size", "File name", "Subfolder"}) EXPECT_TRUE(clip.rowShown(row)) << row;
    for (const char* row : {"Format", "Colour space", "Quality", "Sharpen for", "HDR (gain map)", "Watermark", "metadata"})
        EXPECT_FALSE(clip.rowShown(row)) << row << " is shown for a clip";
    std::vector<QString> said;
    // Collects each label that sums up an output and compares the whole list, so a missing or a
    // doubled summary fails as well.
    for (auto* l : clip.findChildren<QLabel*>())
        if (l->text().startsWith("Output 1: ")) said.push_back(l->text());
    EXPECT_EQ(said, std::vector<QString>{"Output 1: ProRes 422, full size"}) << "the clip's output is summed up as a still's";
}

TEST_F(Sheets, MetadataEditorStoresEveryChange) {
    MetadataTemplateEditor editor(defaults);
    editor.enabledBox()->click();
    type(editor.field(0), "Ada");
    // Read straight from the defaults without a save or close of the editor, so the box and the
    // typed name must each have been stored as they changed.
    const MetadataTemplate t = MetadataTemplate::load(defaults);
    EXPECT_TRUE(t.enabled);
    EXPECT_EQ(t.creator, "Ada");
}

TEST_F(Sheets, ExportQueueViewListsJobsNewestFirstWithTheirStatus) {
    ExportQueueView view(model);
    EXPECT_TRUE(view.shownTitles().isEmpty());
    EXPECT_TRUE(view.clearButton()->isHidden());
    // The two numbers are the counts behind "0 of 0". After them come the failed file names, the
    // finished flag and, at the end, the files written.
    ExportJob running{Uuid::random(), "J1", 0, 0, {}, false, false, {}};
    ExportJob failed{Uuid::random(), "J2", 3, 3, {"x.jpg", "y.jpg", "z.jpg"}, true, false, {}};
    ExportJob done{Uuid::random(), "J3", 2, 2, {}, true, false, {dir / "a.jpg", dir / "b.jpg"}};
    export_calls::setExportJobs(model, {running, failed, done});
    // The model appends the newest job last and the view turns the order round. It follows
    // setExportJobs by itself; the test asks for no refresh.
    EXPECT_EQ(view.shownTitles(), (QStringList{"J3", "J2", "J1"}));
    EXPECT_FALSE(view.clearButton()->isHidden());
    EXPECT_EQ(jobStatus(running), "0 of 0");
    // The number comes from the list of failed names, and a failure takes the place of "Done"
    // although the job is finished.
    EXPECT_EQ(jobStatus(failed), "3 failed");
    EXPECT_EQ(jobStatus(done), "Done");
    std::vector<fs::path> shown;
    // Takes the place of opening a file manager and keeps the paths it is given. The loop clicks
    // each such button, so one on another job would overwrite them.
    view.reveal = [&](const std::vector<fs::path>& files) { shown = files; };
    for (QPushButton* b : view.findChildren<QPushButton*>())
        if (b->text() == "Show in File Manager") b->click();
    EXPECT_EQ(shown, done.outputs) << "only the job that wrote files has the button";
}

TEST_F(Sheets, DeliverSheetSummarisesTheTargetsAndHandsTheFilledNoteOver) {
    // The flag tells selected photos from picks. Picks are named with their shoot, and a single
    // photo takes the singular.
    EXPECT_EQ(deliverySummary(8, false, "Wedding"), "8 photos (the picks in \u201CWedding\u201D): exported, zipped, with a delivery note.");
    EXPECT_EQ(deliverySummary(1, true, std::nullopt), "1 photo (selected): exported, zipped, with a delivery note.");
    writeDatedJPEG(dir / "Shoot/a.jpg", std::nullopt, 32, 24);
    writeDatedJPEG(dir / "Shoot/b.jpg", std::nullopt, 32, 24);
    core_calls::photosModel(model).open({urlOf(dir / "Shoot")});
    scheduler.settle();
    // The client name is stored from an earlier delivery, as far as the sheet can tell, and must
    // be set before the sheet reads it on opening.
    defaults.set("deliver.client", std::string("Ada"));

    DeliverSheet sheet(model);
    EXPECT_EQ(sheet.clientField()->text(), "Ada");
    EXPECT_TRUE(sheet.zipBox()->isChecked());
    // The default note is checked by its length, so a change of its wording needs a new number
    // here.
    EXPECT_EQ(sheet.noteEditor()->toPlainText().size(), 173);
    EXPECT_FALSE(sheet.deliverButton()->isEnabled()) << "nothing picked or selected";
    core_calls::setSelection(model, {urlOf(dir / "Shoot/a.jpg"), urlOf(dir / "Shoot/b.jpg")});
    // No settle() in between: the button and the summary follow the selection at once.
    EXPECT_TRUE(sheet.deliverButton()->isEnabled());
    EXPECT_EQ(sheet.summary()->text(), "2 photos (selected): exported, zipped, with a delivery note.");
    EXPECT_EQ(sheet.presetPicker()->currentText(), "Instagram") << "the first preset until one is chosen";

    // The scripted answer is still empty, so this run is a cancelled panel and must leave the job
    // list untouched.
    sheet.go();
    EXPECT_TRUE(export_calls::exportJobs(model).empty()) << "the folder panel cancelled: nothing happens";
    answer = dir / "out";
    sheet.noteEditor()->setPlainText("Hi {client}, {count} from {shoot}.");
    sheet.go();
    ASSERT_EQ(core_calls::exportModel(model).pendingDeliveries().size(), 1u);
    // The client and the shoot are filled in when the delivery starts. {count} is still open at
    // this point, as the export has not run yet.
    EXPECT_EQ(core_calls::exportModel(model).pendingDeliveries().begin()->second.note, "Hi Ada, {count} from Shoot.");
    // The stored text keeps its placeholders. If the filled note were stored, the next client
    // would be greeted as Ada.
    EXPECT_EQ(defaults.text("deliver.note"), "Hi {client}, {count} from {shoot}.") << "the note is kept unfilled";
    EXPECT_EQ(asked.back(), "Choose where the delivery folder goes");
}

TEST_F(Sheets, AutomationSheetOffersSnippetsAndSetsUpTheFolderAction) {
    // With no look and no preset chosen, the snippet falls back to example names, so it still
    // reads as a full command.
    EXPECT_NE(dbusSnippet("", "", "org.k58vela.Vela.s1").find("ApplyLook 'Golden Hour 400'"), std::string::npos);
    EXPECT_NE(dbusSnippet("", "", "org.k58vela.Vela.s1").find("ExportPhotos \"['/path/to/photo.ARW']\" 'Web'"), std::string::npos);
    // Names and the program path are put in single quotes for the shell, and "$@" passes the files
    // on as separate arguments. The export part appears when a preset is named.
    EXPECT_EQ(shellSnippet("/usr/bin/k58", "Soft", ""), "'/usr/bin/k58' --apply-look 'Soft' \"$@\"");
    EXPECT_EQ(shellSnippet("/usr/bin/k58", "Soft", "Web"), "'/usr/bin/k58' --apply-look 'Soft' --export 'Web' \"$@\"");

    std::vector<Look> looks(1);
    looks[0].id = "soft";
    looks[0].name = "Soft";
    looks_calls::setLooks(model, looks);
    AutomationSheet sheet(model);
    sheet.startNow = false;
    // Keeps the entry that setUp() writes inside the test's folder, away from the user's own
    // autostart folder. It has to be set before setUp() is called.
    sheet.autostartFolder = dir / "autostart";
    EXPECT_FALSE(sheet.setUpButton()->isEnabled()) << "no folder yet";
    EXPECT_TRUE(sheet.outButton()->isHidden()) << "Don't export";
    EXPECT_EQ(sheet.shell().toStdString().find("--export"), std::string::npos);
    sheet.setFolder(dir / "drop");
    EXPECT_TRUE(sheet.setUpButton()->isEnabled());
    EXPECT_EQ(sheet.folderButton()->text(), "Folder: drop");

    // Here the plain change of index is enough for the sheet to react, unlike the format box of
    // the export sheet.
    sheet.presetPicker()->setCurrentIndex(2);  // Web
    EXPECT_FALSE(sheet.outButton()->isHidden());
    EXPECT_NE(sheet.folderCaption()->text().indexOf(" and is exported"), -1);
    // An output folder below the watched one is refused, and the missing autostart folder shows
    // that nothing was written before the refusal.
    sheet.setOut(dir / "drop/exports");
    sheet.setUp();
    EXPECT_EQ(sheet.status()->text(), "Exports can't go inside the watched folder (they'd be picked up again).");
    EXPECT_FALSE(fs::exists(dir / "autostart"));
    // This name begins with the same letters as the watched folder but lies beside it. The check
    // must compare whole path parts; a comparison of plain text would refuse it too.
    sheet.setOut(dir / "drop-exports");
    sheet.setUp();
    EXPECT_TRUE(sheet.status()->text().startsWith("Set up: \u201Ck58-folder-action-")) << sheet.status()->text().toStdString();
    ASSERT_TRUE(fs::exists(dir / "autostart"));
    // Takes the first entry of the folder, which the line above makes sure exists.
    const auto entry = fs::directory_iterator(dir / "autostart")->path();
    // A file that cannot be read becomes an empty text, so the checks below fail in the normal
    // way.
    const std::string text = readFile(entry).value_or("");
    EXPECT_NE(text.find("--export"), std::string::npos);
    EXPECT_NE(text.find("drop-exports"), std::string::npos);
}

}  // namespace
}  // namespace import_export_sheets_test
}  // namespace k58::test
