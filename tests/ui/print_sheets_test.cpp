// The print sheet, the client-proof sheet and the proof bar: their texts, what they enable,
// and keys and clicks through the window's own event handling.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDesktopServices>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSlider>
#include <QTextBrowser>
#include <QToolButton>

#include <cstdlib>
#include <sys/stat.h>
#include <fstream>

#include "export/export_job.h"
#include "model/core_calls_messages.h"
#include "model/core_calls_open_photo_set.h"
#include "model/core_calls_photo_list.h"
#include "model/core_calls_photos.h"
#include "model/core_calls_photo_list_set.h"
#include "model/core_calls_selection_set.h"
#include "model/print_model.h"
#include "model/sheets_calls.h"
#include "model/studio_calls.h"
#include "platform/codec.h"
#include "model_fixture.h"
#include "model/export_calls.h"
#include "support/icc_fixtures.h"
#include "print/print_layout.h"
#include "ui/controls/glass_button.h"
#include "ui/controls/reveal.h"
#include "ui/sheets/print_sheet.h"
#include "ui/sheets/proof_sheet.h"
#include "ui/window/proof_bar.h"
#include "ui/window/sheet_presenter.h"
#include "ui/window/sheets.h"
#include "ui_fixture.h"

namespace k58::test {
namespace print_sheets_test {
namespace {

namespace fs = std::filesystem;

// Returns an empty path where the profile is not installed. Callers must test for that: one test
// skips itself, another leaves out only its CMYK part.
fs::path pressProfile() {
    const fs::path p = "/usr/share/color/icc/ghostscript/default_cmyk.icc";
    return fs::exists(p) ? p : fs::path();
}

// Sends the events straight to the target, so the widget needs neither the focus nor an active
// window. sendEvent() delivers at once and does not take ownership, which is why the events can
// live on the stack. The final processEvents() runs what the key queued.
void key(QWidget* target, int k) {
    QKeyEvent press(QEvent::KeyPress, k, Qt::NoModifier);
    QApplication::sendEvent(target, &press);
    QKeyEvent release(QEvent::KeyRelease, k, Qt::NoModifier);
    QApplication::sendEvent(target, &release);
    QCoreApplication::processEvents();
}

class PrintSheets : public ::testing::Test {
protected:
    PrintSheets() {
        ensureApplication();
        fs::create_directories(t.dir / "data");
        // Lookups that go by these variables now land in the test's own folder and not in the
        // user's. The proof bar test depends on this when it expects a menu without any profile.
        setenv("XDG_DATA_HOME", (t.dir / "data").c_str(), 1);
        setenv("XDG_DATA_DIRS", (t.dir / "data").c_str(), 1);
        setenv("HOME", t.dir.path().c_str(), 1);
    }
    // Fills the list with p0.jpg, p1.jpg and so on, which are addresses only: no such files are
    // written. Tests that need a picture to decode use still() instead.
    void photos(int n) {
        std::vector<PhotoItem> items;
        for (int i = 0; i < n; ++i)
            items.push_back({QUrl::fromLocalFile(QString::fromStdString((t.dir / ("p" + std::to_string(i) + ".jpg")).string()))});
        core_calls::setPhotos(model, items);
        // With no photos the current index and the flag keep their earlier values, so photos(0)
        // does not undo an earlier photos(1).
        if (n > 0) {
            core_calls::setCurrentIndex(model, 0);
            core_calls::setHasPhoto(model, true);
        }
    }
    TestModel t;
    ModelState& model = t.model;
};

TEST_F(PrintSheets, TextsOfThePrintSheet) {
    // The fraction is cut off, not rounded: 12.7 gives 12, not 13. Converting a NaN to an integer
    // is undefined in C++, so the label has to deal with it first and shows 0.
    EXPECT_EQ(millimetreLabel(12.7), "12 mm");
    EXPECT_EQ(millimetreLabel(std::nan("")), "0 mm");
    EXPECT_EQ(proofColourTitle(std::string("Baryta Gloss")), "Colour from your soft-proof profile (Baryta Gloss)");
    EXPECT_EQ(proofColourTitle(std::nullopt),
              "Colour from your soft-proof profile (choose an RGB paper profile in Soft Proof)");
    struct Case {
        int photos;
        const char* title;
        bool enabled;
    };
    // The sheet is built anew for each case, after the list is filled. The empty case comes first,
    // while no photo has yet been made current.
    for (const Case& c : {Case{0, "Print 0 photos", false}, Case{1, "Print 1 photo", true}}) {
        photos(c.photos);
        PrintSheet sheet(model);
        EXPECT_EQ(sheet.title()->text().toStdString(), c.title);
        EXPECT_EQ(sheet.printButton()->isEnabled(), c.enabled);
        EXPECT_EQ(sheet.pagePreview()->preview().boxes.size(), 1u) << "one grey box even with nothing to print";
    }
}

TEST_F(PrintSheets, APressProfileCannotColourThePrint) {
    const fs::path press = pressProfile();
    if (press.empty()) GTEST_SKIP() << "ghostscript's press profile is not installed";
    photos(1);
    // The choice is saved before the sheet exists, so that the sheet opens with its box already
    // ticked. Without it the later check of a ticked but disabled box would have nothing to show.
    PrintLayout stored;
    stored.useProofProfile = true;
    stored.save(t.defaults);
    ProofSettings s;
    s.profilePath = press.string();
    studio_calls::setProof(model, s);
    PrintSheet sheet(model);
    // The box is off during any reading, so this check says nothing about CMYK yet. Only the one
    // after settle() judges the profile itself.
    EXPECT_FALSE(sheet.proofBox()->isEnabled()) << "while the profile is read";
    t.scheduler.settle();
    EXPECT_FALSE(sheet.proofBox()->isEnabled());
    EXPECT_TRUE(sheet.proofBox()->isChecked()) << "a choice already on stays shown";
    // A press profile ends with the same words as no profile at all, the std::nullopt case of
    // proofColourTitle().
    EXPECT_EQ(sheet.proofLabel()->text().toStdString(),
              "Colour from your soft-proof profile (choose an RGB paper profile in Soft Proof)");
}

// The chosen profile is read off the window's thread, only from a regular file, and one that
// cannot be used is named in the sheet.
TEST_F(PrintSheets, AProfileThatCannotBeReadIsNamedAndNeverHoldsTheWindow) {
    photos(1);
    // A folder may carry the .icc ending too, so the name alone cannot decide whether there is a
    // file to read.
    fs::create_directories(t.dir / "Papers.icc");
    // Opening a pipe for reading normally waits for a writer, and none ever comes here. A reader
    // that did not look at the kind of file first would hang.
    ASSERT_EQ(::mkfifo((t.dir / "pipe.icc").c_str(), 0600), 0);
    std::ofstream(t.dir / "notes.icc") << "not a profile";
    // One byte is written and the file is then stretched to 300 x 1,048,576 = 314,572,800 bytes,
    // far over the 64 MB limit. No loop has to write them, and the size alone must be enough to
    // refuse the file.
    std::ofstream(t.dir / "huge.icc").put('x');
    fs::resize_file(t.dir / "huge.icc", 300ull << 20);
    writeRgbPrinterProfile(t.dir / "lustre.icc", "Lustre");
    struct Case {
        fs::path file;
        const char* title;
        bool usable;
    };
    // The cases fail at different steps. The folder, the pipe and the endless /dev/zero are
    // refused for their kind, huge.icc for its size, and notes.icc only for its content. gone.icc
    // is never created. lustre.icc is the one that passes, which shows that the checks do not
    // refuse everything.
    const std::vector<Case> cases = {
        {t.dir / "Papers.icc", "(\u201cPapers.icc\u201d can't be read: it is a folder; choose another in Soft Proof)", false},
        {t.dir / "pipe.icc", "(\u201cpipe.icc\u201d can't be read: it is not a regular file; choose another in Soft Proof)", false},
        {"/dev/zero", "(\u201czero\u201d can't be read: it is not a regular file; choose another in Soft Proof)", false},
        {t.dir / "huge.icc",
         "(\u201chuge.icc\u201d can't be read: it is larger than the 64 MB such a file may have; choose another in Soft Proof)",
         false},
        {t.dir / "notes.icc", "(\u201cnotes.icc\u201d isn't an ICC profile; choose another in Soft Proof)", false},
        {t.dir / "gone.icc", "(\u201cgone.icc\u201d is no longer there; choose another in Soft Proof)", false},
        {t.dir / "lustre.icc", "(Lustre)", true},
    };
    for (const Case& c : cases) {
        ProofSettings s;
        s.profilePath = c.file.string();
        studio_calls::setProof(model, s);
        PrintSheet sheet(model);
        // Read before the scheduler runs, so the label can hold only the file's name. A sheet that
        // read the profile in its constructor would already show the outcome here.
        EXPECT_EQ(sheet.proofLabel()->text().toStdString(),
                  "Colour from your soft-proof profile (reading \u201c" + c.file.filename().string() + "\u201d\u2026)")
            << "the window reads nothing itself";
        // Runs the reading that was put off; the label and the box are then expected in their
        // final state.
        t.scheduler.settle();
        EXPECT_EQ(sheet.proofLabel()->text().toStdString(), std::string("Colour from your soft-proof profile ") + c.title);
        EXPECT_EQ(sheet.proofBox()->isEnabled(), c.usable) << c.file;
    }
}

// Escape closes the sheet through the presenter, lowers its flag and keeps the stored layout.
TEST_F(PrintSheets, EscapeForgetsTheSheetsChanges) {
    photos(3);
    QWidget window;
    SheetPresenter presenter(model, &window);
    // The sheets must be registered before the flag is raised, because the presenter is asked for
    // its current sheet straight after that, with no turn of the event loop between.
    registerSheets(presenter, model);
    sheets_calls::setFlag(model, "showingPrint", true);
    // The cast gives null both when no sheet is up and when a different one is, so the assertion
    // below covers the two cases.
    auto* sheet = qobject_cast<PrintSheet*>(presenter.current());
    ASSERT_NE(sheet, nullptr);
    // The margin and the grid are moved away from their defaults first. Otherwise the last check,
    // that the stored layout equals a default one, would hold even if Escape had saved the
    // changes.
    sheet->marginSlider()->setValue(30);
    sheet->gridPicker()->setCurrentIndex(4);
    EXPECT_EQ(sheet->marginLabel()->text(), "30 mm");
    EXPECT_EQ(sheet->layout().margin, 30);
    key(sheet, Qt::Key_Escape);
    EXPECT_FALSE(sheets_calls::flag(model, "showingPrint"));
    // Nothing was saved before this test, so loading gives the default layout unless the sheet
    // wrote its own.
    EXPECT_TRUE(PrintLayout::load(t.defaults) == PrintLayout());
}

TEST_F(PrintSheets, TheGallerySheetAsksOnlyForATitleAndAWatermark) {
    photos(0);
    QWidget window;
    SheetPresenter presenter(model, &window);
    registerSheets(presenter, model);
    int asked = 0;
    bool sheetWasUp = false;
    // Stands in for the file panel. It notes whether a sheet was still up, by the presenter or by
    // the model, at the moment it was asked, and returns no path, which is how a cancelled panel
    // looks to the caller. The name comes without an ending here, while a contact sheet is offered
    // with .pdf.
    core_calls::printModel(model).chooseProofDestination = [&](ProofKind, const std::string& name) {
        ++asked;
        sheetWasUp = presenter.current() != nullptr || studio_calls::proofSheet(model).has_value();
        EXPECT_EQ(name, "Smith wedding");
        return std::optional<fs::path>();
    };
    studio_calls::setProofSheet(model, ProofKind::webGallery);
    auto* sheet = qobject_cast<ProofSheet*>(presenter.current());
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->windowTitle(), "Web gallery for a client");
    // A null pointer is how the sheet says that an option does not exist for this kind of proof.
    // Code that uses these pickers for either kind has to test them first.
    EXPECT_EQ(sheet->columnsPicker(), nullptr);
    EXPECT_EQ(sheet->namesBox(), nullptr);
    EXPECT_EQ(sheet->watermarkField()->placeholderText(), "None (e.g. PROOF)");
    EXPECT_EQ(sheet->titleField()->text(), "Contact sheet") << "no library source: the default title";
    EXPECT_EQ(sheet->countLine()->text(), "0 photos (everything shown)");
    // Return with nothing to proof does nothing: the sheet stays and nothing is asked.
    key(sheet->titleField(), Qt::Key_Return);
    // The same sheet object must still be up, and the model must still name it: the two are
    // separate records of an open sheet and have to agree.
    EXPECT_EQ(presenter.current(), sheet);
    EXPECT_TRUE(studio_calls::proofSheet(model));

    // The photos change while the sheet is open and it is not rebuilt, so the new count can only
    // come from the sheet listening to the model.
    photos(2);
    EXPECT_EQ(sheet->countLine()->text(), "2 photos (everything shown)") << "the sheet follows the model";
    sheet->titleField()->setText("Smith wedding");
    key(sheet->titleField(), Qt::Key_Return);
    // Gives queued work another turn, since the destination is asked for only once the sheet has
    // closed.
    QCoreApplication::processEvents();
    EXPECT_FALSE(studio_calls::proofSheet(model));
    // One call in all, which also proves that the earlier Return on the empty list asked nothing.
    EXPECT_EQ(asked, 1) << "Make asks where the gallery goes";
    EXPECT_FALSE(sheetWasUp) << "after the sheet has gone";
    EXPECT_TRUE(export_calls::exportJobs(model).empty()) << "a cancelled panel makes no job";
}

TEST_F(PrintSheets, TheContactSheetOffersItsOptions) {
    photos(3);
    // The first and third of three photos are selected, so a count of 2 can only mean the
    // selection; everything shown would be 3.
    core_calls::setSelection(model, {core_calls::photos(model)[0].url, core_calls::photos(model)[2].url});
    ProofSheet sheet(model, ProofKind::contactSheet);
    // Stops the test here if the picker is null, as the next lines use it directly.
    ASSERT_NE(sheet.columnsPicker(), nullptr);
    EXPECT_EQ(sheet.columnsPicker()->count(), 5);
    EXPECT_EQ(sheet.columnsPicker()->currentText(), "4");
    EXPECT_EQ(sheet.paperPicker()->itemText(0), "A4");
    EXPECT_EQ(sheet.paperPicker()->itemText(1), "US Letter");
    EXPECT_EQ(sheet.countLine()->text(), "2 photos (the selection)");
    EXPECT_TRUE(sheet.namesBox()->isChecked());
    EXPECT_FALSE(sheet.ratingsBox()->isChecked());
}

TEST_F(PrintSheets, TheProofBarChoosesAndStores) {
    photos(1);
    ProofBar bar(model);
    bar.show();
    EXPECT_EQ(bar.profileLabel(), "Choose a profile");
    auto actions = bar.profileMenu()->actions();
    // Without profiles the menu holds just the separator and the entry that adds one. The exact
    // size matters because the entries are then read by index.
    ASSERT_EQ(actions.size(), 2);
    EXPECT_TRUE(actions[0]->isSeparator());
    EXPECT_EQ(actions[1]->text(), "Add a Profile\u2026");

    const fs::path press = pressProfile();
    if (!press.empty()) {
        // The new profile goes in front of the separator, so the menu grows from two entries to
        // three and the profile is at index 0. This part runs only where the press profile is
        // installed; the checks after it hold either way.
        core_calls::printModel(model).addProofProfile(press);
        // The list must be fetched again: actions() returns a list of its own, which does not
        // follow later changes to the menu.
        actions = bar.profileMenu()->actions();
        ASSERT_EQ(actions.size(), 3);
        EXPECT_TRUE(actions[0]->text().endsWith("  (CMYK)"));
        EXPECT_NE(bar.profileLabel(), "Choose a profile");
    }
    bar.gamutBox()->click();
    EXPECT_TRUE(studio_calls::proof(model).gamutWarning);
    // Loaded afresh from the defaults, not taken from the model, to show that the click alone
    // saved it and Done is not needed.
    EXPECT_TRUE(ProofSettings::load(t.defaults).gamutWarning) << "stored at once";
    // Proofing is switched on first, so that Done has something to switch off.
    studio_calls::setProofing(model, true);
    bar.doneButton()->click();
    EXPECT_FALSE(studio_calls::proofing(model));
    EXPECT_TRUE(studio_calls::proof(model).gamutWarning) << "Done keeps the settings";
}


// The window model's print jobs and contact sheets (they draw text and pages: a GUI application).
class PrintJobs : public PrintSheets {
protected:
    // Replaces the opening of a file manager with a record of the files it was given. The base
    // class has built the model by the time this runs.
    PrintJobs() { export_calls::revealFiles(model) = [this](const std::vector<fs::path>& files) { revealed = files; }; }
    QUrl url(const std::string& name) const { return QUrl::fromLocalFile(QString::fromStdString((t.dir / name).string())); }
    // Writes a real PNG of one flat grey, so that jobs have something to decode. Pixels are four
    // floats, red, green, blue and an alpha of 1: 96 x 64 = 6,144 pixels make 24,576 floats.
    QUrl still(const std::string& name, float value) {
        std::vector<float> px;
        for (int i = 0; i < 96 * 64; ++i) px.insert(px.end(), {value, value, value, 1});
        WriteOptions o;
        o.format = ImageFormat::png;
        writeImage(Image::fromPixels({96, 64}, px), t.dir / name, o);
        return url(name);
    }
    // Sets the list only. Unlike photos(), it makes no photo current, so a test that needs one
    // sets the index itself.
    void strip(const std::vector<QUrl>& urls) {
        std::vector<PhotoItem> items;
        for (const QUrl& u : urls) items.push_back({u});
        core_calls::setPhotos(model, items);
    }
    std::vector<fs::path> revealed;
};

TEST_F(PrintJobs, AContactSheetIsAJobOfTheQueueAndIsRevealed) {
    const QUrl a = still("a.png", 0.2f), b = still("b.png", 0.6f);
    strip({a, b});
    std::optional<std::string> proposed;
    core_calls::printModel(model).chooseProofDestination = [&](ProofKind kind, const std::string& name) {
        EXPECT_EQ(kind, ProofKind::contactSheet);
        proposed = name;
        return std::optional<fs::path>(t.dir / "Client.pdf");
    };
    ProofOptions o;
    o.title = "Client";
    core_calls::printModel(model).makeProof(ProofKind::contactSheet, o);
    // The name offered to the panel is the title with the ending added: Client becomes Client.pdf.
    EXPECT_EQ(proposed, std::optional<std::string>("Client.pdf"));
    ASSERT_EQ(export_calls::exportJobs(model).size(), 1u);
    EXPECT_EQ(export_calls::exportJobs(model).back().title, "Contact sheet");
    // The total of 2 is known as soon as the job is queued, before any photo is drawn. The
    // matching done count is checked after settle().
    EXPECT_EQ(export_calls::exportJobs(model).back().total, 2);
    t.scheduler.settle();
    // A finished job stays in the list until clearFinishedExports() takes it out, so the window
    // can still show its outcome.
    ASSERT_EQ(export_calls::exportJobs(model).size(), 1u);
    // The reference is taken after the queue has run and is not used again once the finished jobs
    // are cleared below.
    const ExportJob& job = export_calls::exportJobs(model).back();
    EXPECT_TRUE(job.finished);
    EXPECT_EQ(job.done, 2);
    EXPECT_TRUE(job.failed.empty());
    EXPECT_EQ(job.outputs, std::vector<fs::path>{t.dir / "Client.pdf"});
    EXPECT_EQ(core_calls::toast(model), std::optional<std::string>("Made the contact sheet"));
    EXPECT_EQ(revealed, std::vector<fs::path>{t.dir / "Client.pdf"});
    EXPECT_TRUE(fs::exists(t.dir / "Client.pdf"));
    export_calls::clearFinishedExports(model);
    EXPECT_TRUE(export_calls::exportJobs(model).empty());
}


TEST_F(PrintJobs, AProofInAPrivateRunOpensNoFileManager) {
    // The window's own reveal, with the desktop's opener of files replaced by a browser whose
    // source records what would have been opened.
    export_calls::revealFiles(model) = revealInFileManager;
    QTextBrowser opened;
    QDesktopServices::setUrlHandler("file", &opened, "setSource");
    // Takes the handler away on every way out, including an early return from a failed assertion.
    // It is declared after the browser and so destroyed before it, which keeps Qt from being left
    // with a handler that no longer exists.
    struct Unset {
        ~Unset() { QDesktopServices::unsetUrlHandler("file"); }
    } unset;
    const QUrl a = still("a.png", 0.2f), b = still("b.png", 0.6f);
    strip({a, b});
    core_calls::printModel(model).chooseProofDestination = [&](ProofKind kind, const std::string&) {
        return std::optional<fs::path>(t.dir / (kind == ProofKind::contactSheet ? "Client.pdf" : "Gallery"));
    };
    core_calls::printModel(model).makeProof(ProofKind::contactSheet, ProofOptions());
    t.scheduler.settle();
    core_calls::printModel(model).makeProof(ProofKind::webGallery, ProofOptions());
    t.scheduler.settle();
    // An opening that was only queued must get its chance to happen before the browser's source is
    // checked.
    QCoreApplication::processEvents();
    // Both proofs must exist on disk; otherwise an empty source could simply mean that the jobs
    // had failed and had nothing to reveal.
    EXPECT_TRUE(fs::exists(t.dir / "Client.pdf"));
    EXPECT_TRUE(fs::exists(t.dir / "Gallery" / "index.html"));
    EXPECT_TRUE(opened.source().isEmpty()) << opened.source().toString().toStdString();
}

// The sheet's page is the page as it prints: the photo (its strip picture, as edited) on the
// white paper, inside the layout's margins, where its cell puts it.
TEST_F(PrintJobs, TheSheetsPageShowsThePhotoWhereItPrints) {
    std::vector<float> px;
    // A strong red, so that the photo can be told from white paper and grey boxes by colour alone.
    // At 300 by 200 it has the 3:2 shape the later sums depend on.
    for (int i = 0; i < 300 * 200; ++i) px.insert(px.end(), {0.8f, 0.05f, 0.05f, 1});
    WriteOptions o;
    o.format = ImageFormat::png;
    writeImage(Image::fromPixels({300, 200}, px), t.dir / "red.png", o);
    strip({url("red.png")});
    core_calls::setCurrentIndex(model, 0);
    PrintSheet sheet(model);
    sheet.show();
    // The order matters: showing the sheet asks for the picture, settle() makes it, and the event
    // loop then lets the page take it up before it is grabbed.
    t.scheduler.settle();
    QCoreApplication::processEvents();
    ASSERT_EQ(core_calls::stripThumbs(model).count(url("red.png")), 1u) << "the sheet asked for the photo's picture";

    const PagePreview& page = sheet.pagePreview()->preview();
    ASSERT_EQ(page.boxes.size(), 1u);
    // Pixels of this image are compared directly with positions in the preview, which fits only
    // while one widget unit is one pixel, a device pixel ratio of 1.
    const QImage shot = sheet.pagePreview()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    // The bounds start inside out, the smallest at the far edge and the largest at -1, so the
    // first matching pixel sets all four. If none matches, maxX stays at -1 and the assertion
    // after the loop stops the test.
    int minX = shot.width(), minY = shot.height(), maxX = -1, maxY = -1;
    for (int y = 0; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x) {
            const QColor c = shot.pixelColor(x, y);
            // The limits are loose, since the colour may shift a little on its way to the screen.
            // White paper and greys still fail: their green and blue are as high as their red.
            if (c.red() > 150 && c.green() < 90 && c.blue() < 90)
                minX = std::min(minX, x), maxX = std::max(maxX, x), minY = std::min(minY, y), maxY = std::max(maxY, y);
        }
    ASSERT_GE(maxX, 0) << "the photo's colour is on the page";
    // Fitted by width in its cell (a 3:2 photo in a portrait cell), centred down it.
    const Rect& cell = page.boxes[0];
    EXPECT_NEAR(minX, cell.origin.x, 1.5);
    // maxX is the last red pixel, so the edge lies one further on: pixels 10 to 19 cover the span
    // from 10 to 20, which is 10 wide.
    EXPECT_NEAR(maxX + 1, cell.origin.x + cell.size.width, 1.5);
    EXPECT_NEAR((minY + maxY + 1) / 2.0, cell.origin.y + cell.size.height / 2, 1.5);
    // A 300 by 200 photo fitted by width is two thirds as high as its cell is wide; a cell 150
    // wide gives a height of 100. The tolerance is wider here because the top and bottom edges can
    // both be off by rounding.
    EXPECT_NEAR(maxY + 1 - minY, cell.size.width * 2 / 3, 2.5);
    // The margin between the paper's edge and the cell stays white paper.
    const QColor margin = shot.pixelColor(int(page.paper.origin.x + 2), int(cell.origin.y + cell.size.height / 2));
    EXPECT_GT(margin.red(), 245);
    EXPECT_GT(margin.green(), 245);
    EXPECT_GT(margin.blue(), 245);
    // Confirms that the point sampled above, 2 pixels in from the paper's edge, really lay in the
    // margin and not already in the cell.
    EXPECT_GT(cell.origin.x, page.paper.origin.x + 2) << "inside the layout's margin";
}

TEST_F(PrintJobs, PrintingToAPDFWritesThePagesAndNothingRenderedPrintsNothing) {
    const QUrl a = still("a.png", 0.2f), b = still("b.png", 0.6f);
    const QUrl broken = url("broken.png");
    std::ofstream(t.dir / "broken.png") << "not a picture";
    strip({a, broken, b});
    // The broken file stands between the two good ones in the list but is not selected, so this
    // first print must succeed without touching it.
    core_calls::setSelection(model, {a, b});
    PrintLayout layout;
    layout.grid = PrintLayout::Grid::two;
    core_calls::printModel(model).printPhotos(layout, t.dir / "two.pdf");
    // Read before settle(), while the job is only queued: an empty optional means no printing, and
    // 0.0 means printing that has not got anywhere yet.
    EXPECT_EQ(studio_calls::printing(model), std::optional<double>(0.0));
    // The layout is saved when the print is asked for, not when it ends, so it is already there
    // with nothing rendered.
    EXPECT_TRUE(PrintLayout::load(t.defaults) == layout) << "the layout is kept";
    // This second request comes while the first is still waiting. It is refused with a message and
    // not queued, which is why again.pdf must be absent even after everything has run.
    core_calls::printModel(model).printPhotos(layout, t.dir / "again.pdf");
    EXPECT_EQ(core_calls::toast(model), std::optional<std::string>("A print job is still being prepared."));
    t.scheduler.settle();
    EXPECT_FALSE(studio_calls::printing(model));
    EXPECT_FALSE(core_calls::printModel(model).printBusy());
    EXPECT_GT(fs::file_size(t.dir / "two.pdf"), 1000u);
    EXPECT_FALSE(fs::exists(t.dir / "again.pdf"));

    // Nothing that renders: no blank sheet, and a reason.
    core_calls::setSelection(model, {});
    // With the selection empty the targets fall back to the current photo, and index 1 is the
    // broken file. The assertion below makes sure of that before the print, so a missing blank.pdf
    // has the intended cause.
    core_calls::setCurrentIndex(model, 1);
    ASSERT_EQ(core_calls::printModel(model).printTargets(), std::vector<QUrl>{broken});
    core_calls::printModel(model).printPhotos(layout, t.dir / "blank.pdf");
    t.scheduler.settle();
    EXPECT_FALSE(fs::exists(t.dir / "blank.pdf"));
    EXPECT_EQ(core_calls::toast(model), std::optional<std::string>("Couldn't print: the photo couldn't be rendered."));
}


}  // namespace
}  // namespace print_sheets_test
}  // namespace k58::test
