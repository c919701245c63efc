/*
 * Checks the rules that decide what the main window shows, and the widgets that carry them out,
 * against a model whose timed work waits on a scheduler run by hand. The rules are functions that
 * read the model, so a test sets some state and compares the answer. The header, overlays, sheets
 * and centre area are built on the same kind of model and must follow its changes, and clicks on
 * them must write back to it. Tests of movement create their hand-driven animations first, then
 * make the change and step the time on.
 */
#include "support/hand_animations.h"
#include "engine/source_info.h"
#include "model/core_calls_edit.h"
#include "model/core_calls_messages.h"
#include "model/core_calls_flags.h"
#include "model/core_calls_open_photo_set.h"
#include "model/core_calls_photo_list_set.h"
#include "model/core_calls_selection_set.h"
#include "model/core_calls_view_mode.h"
#include "model/core_calls_zoom.h"
#include "model/core_calls_compare.h"
#include "model/core_calls_window_shown.h"
#include "model/core_calls_window.h"
#include "model/core_calls_tab.h"
#include "model/core_calls_workspace.h"
#include "model_fixture.h"
#include "model/colour_calls.h"
#include "model/core_ids_edit.h"
#include "model/looks_calls.h"
#include "model/sheets_calls.h"
#include "model/studio_calls.h"
#include "model/export_calls.h"
#include "model/library_model_calls.h"
#include "model/import_calls.h"
#include "platform/defaults_store.h"
#include "support/temp_dir.h"
#include "ui/controls/glass_button.h"
#include "ui/controls/glass_segmented.h"
#include "ui/controls/vocabularies.h"
#include "ui/window/main_window.h"
#include "ui/window/centre_area.h"
#include "ui/controls/pane_motion.h"
#include "ui/window/look_column.h"
#include "ui/window/snapshots_section.h"
#include "ui/window/file_info.h"
#include "ui/window/header.h"
#include "ui/window/overlays.h"
#include "ui/window/sheet_presenter.h"
#include "ui/controls/spinner.h"
#include "ui/window/window_reactions.h"
#include "ui/controls/window_rules.h"
#include "ui_fixture.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDialog>
#include <QMimeData>
#include <QMouseEvent>

#include <functional>
#include <memory>

namespace k58::test {
namespace {

// Each test gets a fresh model with its own defaults file, and no photos until it asks for them.
class WindowParts : public ::testing::Test {
protected:
    WindowParts() : defaults(dir / "defaults.json"), modelOwner(makeModel(&scheduler, &defaults)) {
        ensureApplication();
    }
    // Replaces the whole list with n photos named p0.jpg, p1.jpg and so on. The list holds nothing
    // but addresses, so the files need not exist, and later lines can rebuild the same address to
    // select a photo.
    void photos(int n) {
        std::vector<PhotoItem> list;
        for (int i = 0; i < n; ++i)
            list.push_back(PhotoItem{QUrl::fromLocalFile(QString("/photos/p%1.jpg").arg(i))});
        core_calls::setPhotos(model, list);
    }
    // Scheduled work can post Qt events, and handling those can schedule more work, so both are
    // run in turn. Three rounds are a fixed limit, which keeps a task that keeps rescheduling
    // itself from holding up the test here.
    void settle() {
        for (int i = 0; i < 3; ++i) {
            scheduler.settle();
            QCoreApplication::processEvents();
        }
    }
    // Declared in the order of need: the defaults file lives in dir, and the model holds on to the
    // scheduler and the defaults, so it is built after them and destroyed before them.
    TempDir dir;
    ManualScheduler scheduler;
    DefaultsStore defaults;
    OwnedModel modelOwner;
    ModelState& model = *modelOwner;
};

TEST_F(WindowParts, PanesByLayoutWorkspaceAndPhotos) {
    struct Case {
        const char* name;
        WindowLayout layout;
        Workspace workspace;
        bool grid;
        int photos;
        bool showUI;
        LeftPane left;
        RightPane right;
        // The width of the right pane and the range it can be dragged in. The spread layout puts
        // two panels side by side, so its numbers are twice the usual ones: 660 for 330, and 600
        // to 1040 for 300 to 520. Its output workspace has one panel and goes back to the single
        // numbers.
        double rightWidth, lo, hi;
        bool lab;
    };
    const Case cases[] = {
        {"no photos", WindowLayout::standard, Workspace::edit, false, 0, true, LeftPane::none, RightPane::none, 0, 0, 0, false},
        {"standard", WindowLayout::standard, Workspace::edit, false, 3, true, LeftPane::looks, RightPane::inspector, 330, 300, 520, false},
        {"spread", WindowLayout::spread, Workspace::edit, false, 3, true, LeftPane::looks, RightPane::inspector, 660, 600, 1040, false},
        {"spread output", WindowLayout::spread, Workspace::output, false, 3, true, LeftPane::looks, RightPane::output, 330, 300, 520, false},
        {"compact edit", WindowLayout::compact, Workspace::edit, false, 3, true, LeftPane::compact, RightPane::none, 0, 0, 0, false},
        {"compact shoot", WindowLayout::compact, Workspace::shoot, false, 3, true, LeftPane::compact, RightPane::shoot, 330, 300, 520, false},
        {"shoot in the grid is the library", WindowLayout::standard, Workspace::shoot, true, 3, true, LeftPane::looks, RightPane::inspector, 330, 300, 520, false},
        {"looks workspace", WindowLayout::standard, Workspace::looks, false, 3, true, LeftPane::none, RightPane::none, 0, 0, 0, true},
        {"looks with the grid", WindowLayout::standard, Workspace::looks, true, 3, true, LeftPane::looks, RightPane::inspector, 330, 300, 520, false},
        {"interface hidden", WindowLayout::standard, Workspace::looks, false, 3, false, LeftPane::none, RightPane::none, 0, 0, 0, false},
    };
    // The rows share one model, so every row sets all five inputs. Leaving one out would let the
    // row before it decide the result.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        photos(c.photos);
        core_calls::setLayout(model, c.layout);
        core_calls::setPanelMode(model, c.workspace);
        library_model_calls::setGridMode(model, c.grid);
        core_calls::setShowUI(model, c.showUI);
        PaneLayout p = paneLayout(model);
        EXPECT_EQ(p.left, c.left);
        EXPECT_EQ(p.right, c.right);
        EXPECT_EQ(p.rightWidth, c.rightWidth);
        EXPECT_EQ(p.rightLo, c.lo);
        EXPECT_EQ(p.rightHi, c.hi);
        EXPECT_EQ(p.lab, c.lab);
        EXPECT_EQ(p.header, c.showUI);
        // The Lab takes the whole width, so it hides the library's sidebar although the interface
        // is shown. The header stays.
        EXPECT_EQ(p.sidebar, c.showUI && !c.lab);
    }
    // A stored width outside the drag range is used as it is.
    photos(2);
    core_calls::setShowUI(model, true), library_model_calls::setGridMode(model, false), core_calls::setPanelMode(model, Workspace::edit);
    core_calls::setLayout(model, WindowLayout::standard);
    core_calls::setLookWidth(model, 500);
    EXPECT_EQ(paneLayout(model).leftWidth, 500);
    // One stored width serves both panels of the spread layout, so a drag to 700 stores 350 there
    // and 700 elsewhere.
    EXPECT_EQ(panelWidthFromRight(700, true), 350);
    EXPECT_EQ(panelWidthFromRight(700, false), 700);
    core_calls::setHasPhoto(model, false);
    // There are photos in the list but none is open, so there is nothing for the inspector to
    // edit.
    EXPECT_FALSE(paneLayout(model).inspectorEnabled);
}

TEST_F(WindowParts, WindowReactionRules) {
    // The three inputs are joined into one text, so two states share an identity just when all
    // three agree.
    EXPECT_EQ(rowIdentity(false, Surround::dark, true), "false-dark-true");
    EXPECT_EQ(rowIdentity(true, Surround::grey, false), "true-grey-false");
    struct Count {
        std::size_t from, to;
        bool up;
    };
    // The strip comes up when the count passes from at most one photo to at least two. Going from
    // 2 to 3 leaves it alone, since the user may have hidden it, and a single photo needs no
    // strip.
    for (Count c : {Count{1, 2, true}, Count{0, 5, true}, Count{2, 3, false}, Count{3, 1, false}, Count{0, 1, false}})
        EXPECT_EQ(stripComesUp(c.from, c.to), c.up) << c.from << " -> " << c.to;
    // The ending is compared without regard to case, and both halves keep the order of the drop.
    DropSplit d = splitDrop({QUrl::fromLocalFile("/d/A.CUBE"), QUrl::fromLocalFile("/d/b.jpg"),
                             QUrl::fromLocalFile("/d/c.cube"), QUrl::fromLocalFile("/d/cube")});
    ASSERT_EQ(d.cubes.size(), 2u);
    EXPECT_EQ(d.cubes[0].fileName(), "A.CUBE");
    EXPECT_EQ(d.cubes[1].fileName(), "c.cube");
    ASSERT_EQ(d.others.size(), 2u);  // a file named "cube" has no extension
    EXPECT_EQ(d.others[0].fileName(), "b.jpg");
}

// The states below are piled up without clearing the earlier ones, so each check shows that the
// newest state outranks those still set beneath it. The later part takes them away again one at a
// time.
TEST_F(WindowParts, CentreContentAndBarsByPrecedence) {
    EXPECT_EQ(mainContent(model), MainContent::welcome);
    EXPECT_FALSE(barRowShown(model));
    photos(5);
    core_calls::setHasPhoto(model, true);
    EXPECT_EQ(mainContent(model), MainContent::photo);
    core_calls::setTab(model, PanelTab::colour);
    // The large volume is tried with the Colour tab open; the flag is set after the tab, so both
    // conditions hold at the check.
    colour_calls::setVolumeExpanded(model, true);
    EXPECT_EQ(mainContent(model), MainContent::photoAndVolume);
    core_calls::setReferencePhoto(model, QUrl::fromLocalFile("/ref.jpg"));
    EXPECT_EQ(mainContent(model), MainContent::referenceAndPhoto);  // the reference beats the volume
    core_calls::setCropMode(model, true);
    EXPECT_EQ(mainContent(model), MainContent::photo);  // cropping drops both
    core_calls::setSurveyURLs(model, {QUrl::fromLocalFile("/a.jpg")});
    EXPECT_EQ(mainContent(model), MainContent::survey);
    library_model_calls::setGridMode(model, true);
    EXPECT_EQ(mainContent(model), MainContent::grid);  // even while cropping
    EXPECT_FALSE(barRowShown(model));
    EXPECT_FALSE(dialBankShown(model));

    library_model_calls::setGridMode(model, false), core_calls::setSurveyURLs(model, {});
    // The crop is still on here, and so is the reference photo. The crop bar takes the lead place,
    // and the strip, the timeline and the Photos button all make room for it.
    CentreBars b = centreBars(model);
    EXPECT_EQ(b.lead, CentreBars::Lead::crop);
    EXPECT_FALSE(b.strip || b.timeline || b.photosButton);
    core_calls::setCropMode(model, false);
    studio_calls::setProofing(model, true);
    EXPECT_EQ(centreBars(model).lead, CentreBars::Lead::proof);
    studio_calls::setProofing(model, false);
    SourceInfo video;
    video.isVideo = true;
    core_calls::setInfo(model, video);
    // One selected photo is the normal state of a strip, so it brings up no bar for acting on a
    // selection.
    core_calls::setSelection(model, {QUrl::fromLocalFile("/photos/p0.jpg")});
    b = centreBars(model);
    EXPECT_TRUE(b.timeline && b.strip);
    EXPECT_FALSE(b.selectionBar);
    core_calls::setSelection(model, {QUrl::fromLocalFile("/photos/p0.jpg"), QUrl::fromLocalFile("/photos/p1.jpg")});
    core_calls::setShowStrip(model, false);
    b = centreBars(model);
    // Two photos are selected now, yet with the strip hidden there is still no selection bar. The
    // Photos button appears instead, as the way to bring the strip back.
    EXPECT_FALSE(b.selectionBar || b.strip);
    EXPECT_TRUE(b.photosButton);

    // The dial bank: dials layout, a photo, the edit workspace, the interface shown.
    core_calls::setLayout(model, WindowLayout::dials);
    // From here on each condition is broken by itself and then restored, so every false result has
    // a single cause.
    EXPECT_TRUE(dialBankShown(model));
    core_calls::setPanelMode(model, Workspace::shoot);
    EXPECT_FALSE(dialBankShown(model));
    core_calls::setPanelMode(model, Workspace::edit);
    core_calls::setShowUI(model, false);
    EXPECT_FALSE(dialBankShown(model));
    core_calls::setShowUI(model, true);
    core_calls::setHasPhoto(model, false);
    EXPECT_FALSE(dialBankShown(model));

    // The ground: the window's in the grid, the surround with photos.
    core_calls::setSurround(model, Surround::grey);
    // Compared as 8-bit colours, because 0.463 × 255 = 118.07 has to be rounded to 118 and the
    // exact fractions may differ.
    EXPECT_EQ(centreGround(model).rgb(), QColor::fromRgbF(0.463f, 0.463f, 0.463f).rgb());
    library_model_calls::setGridMode(model, true);
    // The grid wins over the surround, which is still grey at this point: thumbnails lie on the
    // window's own background.
    EXPECT_EQ(centreGround(model), Theme::bg());
}

TEST_F(WindowParts, HeaderAndFileLineTexts) {
    struct Zoom {
        ZoomMode mode;
        double scale;
        bool lab;
        const char* label;
    };
    // The scale counts at actual size only, rounded with halves going up: 1.125 is 112.5 and reads
    // 113%. When the photo is fitted, or in the Lab, the segment reads 100% whatever the scale,
    // since it then names what a click would give.
    for (Zoom z : {Zoom{ZoomMode::actual, 1.0, false, "100%"}, Zoom{ZoomMode::actual, 2.345, false, "235%"},
                   Zoom{ZoomMode::actual, 1.125, false, "113%"}, Zoom{ZoomMode::actual, 1.5, false, "150%"},
                   Zoom{ZoomMode::fit, 2.0, false, "100%"}, Zoom{ZoomMode::actual, 2.0, true, "100%"}})
        EXPECT_EQ(zoomSegmentLabel(z.mode, z.scale, z.lab), z.label) << z.scale;
    EXPECT_EQ(exportLabel(0), "Export");
    // One photo is the plain case, so the number appears from two upwards.
    EXPECT_EQ(exportLabel(1), "Export");
    EXPECT_EQ(exportLabel(12), "Export 12");
    EXPECT_EQ(exportsHelp(std::nullopt), "Exports");
    // The progress is cut, not rounded: 42.7 reads 42%, so the text cannot claim 100% before the
    // video is done.
    EXPECT_EQ(exportsHelp(0.427), "Exporting video 42%");

    SourceInfo info;
    info.camera = "X100V \u00b7 23 mm \u00b7 \u0192/2 \u00b7 1/250 s \u00b7 ISO 200";
    // The crop is given in fractions of the picture, so this rectangle leaves the size unchanged.
    // Half the width of 6000 below gives 3000, and a quarter of the height of 3000 gives 750.
    Rect whole{{0, 0}, {1, 1}};
    EXPECT_EQ(fileDetails(info, {6000, 4000}, whole), info.camera + " \u00b7 6000 \u00d7 4000");
    EXPECT_EQ(fileDetails(info, {6000, 4000}, Rect{{0, 0}, {0.5, 1}}), info.camera + " \u00b7 3000 \u00d7 4000");
    EXPECT_EQ(fileDetails(SourceInfo{}, {4000, 3000}, Rect{{0, 0}, {0.5, 0.25}}), "2000 \u00d7 750");
    EXPECT_EQ(fileDetails(SourceInfo{}, {4000, 3000}, Rect{{0, 0}, {0.00001, 1}}), "");  // w rounds to 0
    // No file information and a size of zero give an empty line, not a lone separator or "0 × 0".
    EXPECT_EQ(fileDetails(std::nullopt, {0, 0}, whole), "");
    SourceInfo clip;
    clip.isVideo = true;
    // A clip's description already contains its size, so the size is added only when a crop makes
    // it a different one: half of 1920 gives 960 × 1080.
    clip.camera = "H.264 \u00b7 1920\u00d71080 \u00b7 24 fps \u00b7 0:10";
    EXPECT_EQ(fileDetails(clip, {1920, 1080}, whole), clip.camera) << "the clip's size is said once";
    EXPECT_EQ(fileDetails(clip, {1920, 1080}, Rect{{0, 0}, {0.5, 1}}), clip.camera + " \u00b7 960 \u00d7 1080");
    SourceInfo scan;
    // The name of a scanner in the camera field is what turns the line into a film scan; no
    // separate flag is set here.
    scan.camera = "Nikon SUPER COOLSCAN 5000 ED";
    EXPECT_EQ(fileDetails(scan, {100, 50}, whole), "Film scan \u00b7 " + scan.camera + " \u00b7 100 \u00d7 50");
    EXPECT_EQ(fileTitle(QUrl::fromLocalFile("/a/b/My photo.NEF")), "My photo.NEF");
    EXPECT_EQ(fileTitle(std::nullopt), "");

    EXPECT_EQ(importText({10, 40}), "Importing 10 of 40");
    EXPECT_EQ(importFraction({10, 40}), 0.25);
    // An import that has not counted its files yet has a total of zero and must read as no
    // progress.
    EXPECT_EQ(importFraction({0, 0}), 0);  // no division by zero
    EXPECT_EQ(importText({0, 0}), "Importing 0 of 0");
}

TEST_F(WindowParts, HeaderReadsAndDrivesTheModel) {
    // Built before there are any photos, so everything below has to reach it through the model's
    // change notices. No event loop is run, so the header must update at once.
    Header header(model);
    EXPECT_FALSE(header.toolsShown());
    // The header itself is not shown in this test, so isVisible would be false for all its
    // buttons. isHidden asks just whether the button was hidden by itself.
    EXPECT_TRUE(header.undoButton()->isHidden());
    photos(3);
    EXPECT_TRUE(header.toolsShown());
    EXPECT_FALSE(header.undoButton()->isHidden());
    EXPECT_FALSE(header.undoButton()->isEnabled());
    core_calls::setCanUndo(model, true);
    EXPECT_TRUE(header.undoButton()->isEnabled());

    header.libraryToggle()->click();
    EXPECT_FALSE(core_calls::showSidebar(model));
    header.historyButton()->click();
    EXPECT_TRUE(sheets_calls::flag(model, "showingHistory"));

    // Compare: off while cropping or at 100 %.
    EXPECT_TRUE(header.compareButton()->isEnabled());
    header.compareButton()->click();
    EXPECT_TRUE(core_calls::compare(model));
    core_calls::setZoom(model, ZoomMode::actual);
    // The second segment shows the live scale while at actual size: 2.345 reads 235%.
    core_calls::setZoomScale(model, 2.345);
    EXPECT_FALSE(header.compareButton()->isEnabled());
    EXPECT_EQ(header.zoomControl()->items()[1], "235%");
    EXPECT_EQ(header.zoomControl()->selected(), 1);
    // Back to fit before cropping starts, so that the crop alone is what turns the compare button
    // off.
    core_calls::setZoom(model, ZoomMode::fit);
    core_calls::setCropMode(model, true);
    EXPECT_FALSE(header.compareButton()->isEnabled());
    // The crop button has to stay usable while cropping, as it is also the way out.
    EXPECT_TRUE(header.cropButton()->isEnabled());

    // Export: its label follows the selection; it waits for a photo and an export sheet.
    core_calls::setSelection(model, {QUrl::fromLocalFile("/photos/p0.jpg"), QUrl::fromLocalFile("/photos/p2.jpg")});
    EXPECT_EQ(header.exportButton()->text(), "Export 2");
    core_calls::setHasPhoto(model, true);
    // An open photo is not enough. The button also waits until the export sheet is known to be
    // there, or a click would make a request that nothing answers.
    EXPECT_FALSE(header.exportButton()->isEnabled());
    header.setExportAvailable(true);
    EXPECT_TRUE(header.exportButton()->isEnabled());
    // The open photo is p1, which is not part of the selection. The export must hold p0 and p2 and
    // leave p1 out, so a selection outranks the open photo.
    core_calls::setCurrentIndex(model, 1);
    header.exportButton()->click();
    ASSERT_TRUE(export_calls::exportRequest(model).has_value());
    std::vector<QUrl> want{QUrl::fromLocalFile("/photos/p0.jpg"), QUrl::fromLocalFile("/photos/p2.jpg")};
    EXPECT_EQ(export_calls::exportRequest(model)->urls, want);  // in strip order
    core_calls::setSelection(model, {});
    // With nothing selected the export falls back to the open photo, p1.
    requestExport(model, true);
    EXPECT_EQ(export_calls::exportRequest(model)->urls, std::vector<QUrl>{QUrl::fromLocalFile("/photos/p1.jpg")});

    // The file information shows only with an open photo's file; badges follow the model.
    FileInfo* info = header.fileInfo();
    // Visible by now because a photo was opened and made the current one further up.
    EXPECT_FALSE(info->isHidden());
    EXPECT_EQ(info->name()->text(), "p1.jpg");
    EXPECT_TRUE(info->offlineBadge()->isHidden());
    core_calls::setIsOfflineCopy(model, true);
    SourceInfo raw;
    raw.isRAW = true;
    core_calls::setInfo(model, raw);
    EXPECT_FALSE(info->offlineBadge()->isHidden());
    EXPECT_FALSE(info->rawBadge()->isHidden());
    core_calls::setIsLoading(model, true);
    // With a photo open the small spinner shows the loading; it gives way as soon as the photo is
    // gone, even though loading is still on.
    EXPECT_FALSE(info->spinner()->isHidden());
    core_calls::setHasPhoto(model, false);
    EXPECT_TRUE(info->spinner()->isHidden());  // the window's loading card stands for it
    core_calls::setCurrentIndex(model, std::nullopt);
    EXPECT_TRUE(info->isHidden());
}

TEST_F(WindowParts, ZoomControlOnlyToggles) {
    photos(1);
    core_calls::setCurrentIndex(model, 0);
    core_calls::setHasPhoto(model, true);
    SourceInfo info;
    info.pixelSize = {4000, 3000};
    core_calls::setInfo(model, info);
    Header header(model);
    header.resize(1400, 52);
    GlassSegmented* zoom = header.zoomControl();
    // Two segments share a width of 112, so each is 56 wide: x = 20 falls in the first and x = 90
    // in the second.
    zoom->resize(112, 28);
    // Sends a full press and release, so the test holds whether the control acts on the one or the
    // other.
    auto tap = [&](int segment) {
        QPointF at(segment == 0 ? 20 : 90, 14);
        QMouseEvent press(QEvent::MouseButtonPress, at, zoom->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                          Qt::NoModifier);
        QCoreApplication::sendEvent(zoom, &press);
        QMouseEvent release(QEvent::MouseButtonRelease, at, zoom->mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                            Qt::NoModifier);
        QCoreApplication::sendEvent(zoom, &release);
    };
    tap(0);  // the chosen segment: nothing
    EXPECT_EQ(core_calls::zoom(model), ZoomMode::fit);
    tap(1);
    // Lets any work the zoom change has scheduled finish before the model is read.
    settle();
    EXPECT_EQ(core_calls::zoom(model), ZoomMode::actual);
    // The control has no point under the pointer to zoom in on, so the view goes to the middle of
    // the photo.
    EXPECT_EQ(core_calls::zoomCenter(model), (Point{0.5, 0.5}));
    tap(1);
    // Tapping the chosen segment again must not flip back to fit, so the control sets a state and
    // does not toggle it.
    EXPECT_EQ(core_calls::zoom(model), ZoomMode::actual);
    tap(0);
    EXPECT_EQ(core_calls::zoom(model), ZoomMode::fit);
}

TEST_F(WindowParts, OverlaysFollowTheModelAndLetClicksThrough) {
    // Created before the overlays, so their movement is stepped by the test and does not depend on
    // real time.
    HandAnimations animations(scheduler);
    QWidget window;
    window.resize(1200, 800);
    window.show();
    Overlays overlays(model, &window);
    EXPECT_EQ(overlays.geometry(), window.rect());
    EXPECT_TRUE(overlays.isVisible());
    // The layer covers the whole window, so without this attribute it would swallow every click
    // meant for the photo and the panels.
    EXPECT_TRUE(overlays.testAttribute(Qt::WA_TransparentForMouseEvents));
    core_calls::setIsLoading(model, true);
    EXPECT_FALSE(overlays.loadingCardShown());  // no photos: no card
    photos(2);
    EXPECT_TRUE(overlays.loadingCardShown());
    QRectF card = overlays.cardRect();
    // The middle of a window of 1200 by 800.
    EXPECT_NEAR(card.center().x(), 600, 1);
    EXPECT_NEAR(card.center().y(), 400, 1);
    core_calls::setHasPhoto(model, true);
    EXPECT_FALSE(overlays.loadingCardShown());  // the header's small spinner stands for it

    // The text holds markup on purpose: a look may be named like this, and its name must be kept
    // letter for letter.
    core_calls::setToast(model, std::string("Saved <b>look</b>"));
    EXPECT_EQ(overlays.toastText(), "Saved <b>look</b>");
    import_calls::setImportProgress(model, Progress{10, 40});
    // Once the toast has slid in, the import row sits 10 points under it.
    EXPECT_TRUE(animations.runUntil([&] { return overlays.toastRect().top() >= 59.99; }));
    // Both rectangles are read at the same moment, so the import row is compared with where the
    // toast is and not with where it is heading.
    QRectF toast = overlays.toastRect(), import = overlays.importRect();
    EXPECT_NEAR(toast.top(), 60, 0.01);
    EXPECT_NEAR(import.top(), toast.bottom() + 10, 0.01);
    // The toast slides out first and its text goes with it. The import row then moves up from
    // under it to the same 60 points from the top.
    core_calls::setToast(model, std::nullopt);
    EXPECT_TRUE(animations.runUntil([&] { return overlays.toastRect().isEmpty(); }));
    EXPECT_TRUE(overlays.toastText().isEmpty());
    EXPECT_NEAR(overlays.importRect().top(), 60, 0.01);
    window.resize(900, 500);
    // The layer has to follow its parent's size by itself, as no layout places it.
    EXPECT_EQ(overlays.geometry(), window.rect());
}

TEST_F(WindowParts, SheetPresenterShowsOneAtATimeAndResetsOnClose) {
    QWidget window;
    SheetPresenter presenter(model, &window);
    std::vector<std::string> made;
    // Builds a sheet maker that notes its name each time it runs. The list therefore counts how
    // often a dialog was really built, which tells a replaced sheet from one that was reused.
    auto sheet = [&made](const char* name) {
        return [&made, name](QWidget* parent) {
            made.push_back(name);
            return new QDialog(parent);
        };
    };
    // Three of the 40 properties that can present a sheet get one here. The rest stay without,
    // which the end of the test relies on.
    presenter.registerSheet(sheets_calls::row("showingShortcuts"), sheet("shortcuts"));
    presenter.registerSheet(export_calls::exportRequestRow(), sheet("export"));
    presenter.registerSheet(core::groupSheet, sheet("groups"));
    EXPECT_EQ(SheetPresenter::presentingProps().size(), 40u);

    sheets_calls::setFlag(model, "showingShortcuts", true);
    ASSERT_NE(presenter.current(), nullptr);
    presenter.current()->reject();
    // Closing the dialog writes the flag back. Left set, it would bring the sheet up again, and
    // setting it once more would be no change and open nothing.
    EXPECT_FALSE(sheets_calls::flag(model, "showingShortcuts"));
    EXPECT_EQ(presenter.current(), nullptr);

    // A new request while the export sheet is up replaces it; closing leaves nil.
    export_calls::setExportRequest(model, ExportRequest{Uuid::random(), {QUrl::fromLocalFile("/a.jpg")}});
    // A QPointer turns null if the dialog is destroyed, so the comparison after the replacement
    // does not depend on a dangling address.
    QPointer<QDialog> first = presenter.current();
    export_calls::setExportRequest(model, ExportRequest{Uuid::random(), {QUrl::fromLocalFile("/b.jpg")}});
    QCoreApplication::processEvents();
    EXPECT_NE(presenter.current(), first.data());
    EXPECT_EQ(made, (std::vector<std::string>{"shortcuts", "export", "export"}));
    EXPECT_TRUE(export_calls::exportRequest(model).has_value());  // replacing does not clear
    presenter.current()->accept();
    // Accepting clears the request just as rejecting clears a flag: the way of closing makes no
    // difference.
    EXPECT_FALSE(export_calls::exportRequest(model).has_value());

    // Copy then sync while shown: the sheet is replaced by the sync one.
    core_calls::setGroupSheet(model, GroupSheetMode::copy);
    core_calls::setGroupSheet(model, GroupSheetMode::sync);
    // Three sheets were made before, and copy and sync each add one. Reusing the first dialog
    // would leave it showing the wrong mode.
    EXPECT_EQ(made.size(), 5u);
    // Two at once: the second waits for the first to close.
    sheets_calls::setFlag(model, "showingShortcuts", true);
    EXPECT_EQ(presenter.currentProp(), core::groupSheet);
    presenter.current()->reject();
    EXPECT_FALSE(core_calls::groupSheet(model).has_value());
    // The waiting flag was kept while the other sheet was up, and its sheet opens as soon as that
    // one closes, without a further change in the model.
    EXPECT_EQ(presenter.currentProp(), sheets_calls::row("showingShortcuts"));
    // Code setting the flag back closes the sheet.
    sheets_calls::setFlag(model, "showingShortcuts", false);
    EXPECT_EQ(presenter.current(), nullptr);
    // A flag without a sheet in this build stays as it was set.
    sheets_calls::setFlag(model, "showingPrint", true);
    EXPECT_EQ(presenter.current(), nullptr);
    EXPECT_TRUE(sheets_calls::flag(model, "showingPrint"));
}

TEST_F(WindowParts, CentreAreaShowsRowsAndThePhotosButton) {
    auto* photo = new QWidget;
    auto* dials = new QWidget;
    CentreArea centre(model, photo, dials);
    centre.resize(800, 600);
    centre.show();
    EXPECT_EQ(centre.content(), MainContent::welcome);
    // The dial bank needs its layout and an open photo, and this model has neither yet.
    EXPECT_TRUE(dials->isHidden());
    photos(3);
    core_calls::setHasPhoto(model, true);
    core_calls::setLayout(model, WindowLayout::dials);
    EXPECT_FALSE(dials->isHidden());
    core_calls::setShowStrip(model, false);
    ASSERT_TRUE(centre.photosButton()->isVisibleTo(&centre));
    // The click writes to the model, and the button then hides because the model says that the
    // strip is shown.
    centre.photosButton()->click();
    EXPECT_TRUE(core_calls::showStrip(model));
    EXPECT_FALSE(centre.photosButton()->isVisibleTo(&centre));
    // The crop bar replaces the strip while cropping.
    auto* cropBar = new QWidget;
    auto* strip = new QWidget;
    // The slots are filled after the area is on screen, so a widget put in late has to take on the
    // right visibility at once and not at the next change.
    centre.setSlot(CentreArea::Slot::cropBar, cropBar);
    centre.setSlot(CentreArea::Slot::strip, strip);
    EXPECT_TRUE(cropBar->isHidden());
    EXPECT_FALSE(strip->isHidden());
    core_calls::setCropMode(model, true);
    EXPECT_FALSE(cropBar->isHidden());
    EXPECT_TRUE(strip->isHidden());
    // The dials layout is still chosen; cropping hides the bank for as long as it lasts.
    EXPECT_TRUE(dials->isHidden());
    // The photo is inset 16 points while the interface is shown.
    core_calls::setCropMode(model, false);
    // Positions are settled by the layout in the event loop, so they are read after it has run,
    // unlike the visibility above.
    QCoreApplication::processEvents();
    EXPECT_EQ(photo->mapTo(&centre, QPoint(0, 0)), QPoint(16, 16));
    core_calls::setShowUI(model, false);
    QCoreApplication::processEvents();
    EXPECT_EQ(photo->mapTo(&centre, QPoint(0, 0)), QPoint(0, 0));
}

TEST_F(WindowParts, WindowHasItsHeaderAndBringsTheStripUp) {
    MainWindow window(model);
    ASSERT_NE(window.header(), nullptr);
    EXPECT_FALSE(window.header()->isHidden());
    core_calls::setShowUI(model, false);
    EXPECT_TRUE(window.header()->isHidden());
    core_calls::setShowUI(model, true);
    // The strip comes up when the library grows to several photos, and a hidden one stays hidden.
    photos(1);
    // The strip is turned off while there is one photo, so the step to two shows the window
    // turning it on by itself.
    core_calls::setShowStrip(model, false);
    photos(2);
    EXPECT_TRUE(core_calls::showStrip(model));
    core_calls::setShowStrip(model, false);
    photos(3);
    EXPECT_FALSE(core_calls::showStrip(model));
    // Each new request for the Lab opens or raises its window.
    int labs = 0;
    // The request is a counter, not a flag, so asking twice in a row is two changes and calls the
    // function twice. A flag that was already set would lose the second request.
    window.reactions()->setOpenLab([&labs] { ++labs; });
    looks_calls::setBuilderRequest(model, looks_calls::builderRequest(model) + 1);
    looks_calls::setBuilderRequest(model, looks_calls::builderRequest(model) + 1);
    EXPECT_EQ(labs, 2);
    // The save-look sheet is one of the window's.
    EXPECT_TRUE(window.sheets()->hasSheet(looks_calls::savingLookRow()));
    looks_calls::setSavingLook(model, true);
    ASSERT_NE(window.sheets()->current(), nullptr);
    window.sheets()->current()->reject();
    // The window registers this sheet itself, and closing it clears the flag that opened it, so
    // the look can be saved again later.
    EXPECT_FALSE(looks_calls::savingLook(model));
}

}  // namespace
}  // namespace k58::test

namespace k58::test {
namespace {

// The large colour volume comes in from the trailing edge over the animation its own buttons
// give the change; the V key's change (no animation) takes effect at once.
TEST_F(WindowParts, TheLargeVolumeSlidesInUnderItsButtonsAndAtOnceOtherwise) {
    HandAnimations animations(scheduler);
    auto* photo = new QWidget;
    CentreArea centre(model, photo, nullptr);
    centre.resize(1200, 700);
    centre.show();
    auto* volume = new QWidget;
    // This minimum is the width the frame should reach, so the test can name the final value: 240.
    volume->setMinimumWidth(240);
    centre.setSlot(CentreArea::Slot::volume, volume);
    photos(2);
    core_calls::setHasPhoto(model, true);
    core_calls::setTab(model, PanelTab::colour);
    SlideFrame* frame = centre.volumeFrame();
    ASSERT_TRUE(frame);
    EXPECT_TRUE(frame->isHidden());
    // The duration applies to changes made inside this call, so the model is set within it. The
    // frame must be moving as soon as the call returns.
    withAnimation(250, [&] { colour_calls::setVolumeExpanded(model, true); });
    EXPECT_TRUE(frame->moving());
    // 120 of the 250 milliseconds have passed, so the width has to be strictly between nothing and
    // 240.
    animations.run(Millis(120));
    EXPECT_TRUE(frame->moving()) << "still on its way at half time";
    EXPECT_GT(frame->width(), 0);
    EXPECT_LT(frame->width(), 240);
    // 130 milliseconds are left, so the limit of 300 leaves room to finish and still fails on a
    // slide that does not end.
    EXPECT_TRUE(animations.runUntil([&] { return !frame->moving(); }, Millis(300)));
    EXPECT_EQ(frame->width(), 240);
    EXPECT_TRUE(volume->isVisible());
    // The same flag changed outside withAnimation: the frame must be gone at once, with no step of
    // the animation clock.
    colour_calls::setVolumeExpanded(model, false);
    EXPECT_FALSE(frame->moving());
    EXPECT_TRUE(frame->isHidden());
    EXPECT_EQ(animationMs(), 0) << "the animation ends with its change";
}

// Opening the snapshots list moves the look column's layout over 0.2 s: the section grows
// from the height it had to its new one.
TEST_F(WindowParts, TheSnapshotsSectionSlidesOpenOverAFifthOfASecond) {
    HandAnimations animations(scheduler);
    photos(1);
    core_calls::setHasPhoto(model, true);
    // Closed before the column is built, so that opening it later is a real change with a known
    // height to start from.
    core_calls::setShowSnapshots(model, false);
    LookColumn column(model);
    column.resize(300, 800);
    column.show();
    QCoreApplication::processEvents();
    auto* section = column.findChild<SnapshotsSection*>();
    ASSERT_TRUE(section);
    // Taken after the events were handled, since before that the layout has not given the section
    // its height.
    const int closed = section->height();
    core_calls::setShowSnapshots(model, true);
    animations.run(Millis(100));
    EXPECT_TRUE(column.sliding());
    // The slide works by raising the section's maximum height, so that limit shows the progress:
    // past the closed height, but short of what the contents ask for.
    EXPECT_GT(section->maximumHeight(), closed);
    EXPECT_LT(section->maximumHeight(), section->sizeHint().height());
    // 100 + 140 = 240 milliseconds in all, which is past the end of the slide at 200.
    animations.run(Millis(140));
    EXPECT_FALSE(column.sliding()) << "done after 0.2 s";
    // The limit has to be lifted to Qt's largest value at the end. A limit left at the final
    // height would cut off snapshots added later.
    EXPECT_EQ(section->maximumHeight(), QWIDGETSIZE_MAX);
    QCoreApplication::processEvents();
    // Now the real height is checked too, once the layout has used the lifted limit.
    EXPECT_GT(section->height(), closed);
}

}  // namespace
}  // namespace k58::test
