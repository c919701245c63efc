// What a photographer meets in the first hour with the window, each in their words: a
// private support folder, the offscreen platform and photos made by our own code.
#include "support/hand_animations.h"
#include "library/cull_actions.h"
#include "library/catalogue_store.h"
#include "library/culler.h"
#include "library/library_filter.h"
#include "menu_host_fixture.h"
#include "engine/source_info.h"
#include "export/export_job.h"
#include "model/core_calls_edit_settings.h"
#include "model/core_calls_messages.h"
#include "model/core_calls_toast.h"
#include "model/core_calls_has_photo.h"
#include "model/core_calls_photo_info.h"
#include "model/core_calls_open_photo.h"
#include "model/core_calls_photo_list.h"
#include "model/core_calls_photo_list_set.h"
#include "model/core_calls_selection_set.h"
#include "model/core_calls_current_index.h"
#include "model/catalogue_model.h"
#include "model/core_calls_window_shown.h"
#include "model/photos_model.h"
#include "model_fixture.h"
#include "model/library_model_calls.h"
#include "model/export_calls.h"
#include "model/import_calls.h"
#include "platform/files.h"
#include "support/photo_writer.h"
#include "import/importer.h"
#include "import/import_settings.h"
#include "ui/controls/glass_button.h"
#include "ui/crop/crop_bar.h"
#include "ui/library/grid_cell.h"
#include "ui/library/grid_toolbar.h"
#include "ui/library/sidebar_model.h"
#include "ui/library/library_grid_model.h"
#include "ui/window/main_window.h"
#include "ui/commands/menu_bar.h"
#include "ui/window/centre_area.h"
#include "ui/window/header.h"
#include "ui/window/output_panel.h"
#include "ui/window/overlays.h"
#include "ui/strip/photo_strip.h"
#include "ui_fixture.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QCoreApplication>
#include <QImage>
#include <QLabel>
#include <QListView>
#include <QMainWindow>
#include <QMenuBar>

#include <fstream>
#include <sstream>

namespace k58::test {
namespace first_hour_test {
namespace {

namespace fs = std::filesystem;

QUrl urlOf(const fs::path& p) { return QUrl::fromLocalFile(QString::fromStdString(p.string())); }

// Read in binary, so two reads compare byte for byte with no line ending changed. A file that
// can't be opened gives an empty string rather than an error.
std::string bytesOf(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// `n` photos by name only ("/photos/p0.jpg" …), for what needs no pixels.
std::vector<PhotoItem> somePhotos(int n) {
    std::vector<PhotoItem> items;
    for (int i = 0; i < n; ++i) items.push_back(PhotoItem{QUrl::fromLocalFile(QString("/photos/p%1.jpg").arg(i))});
    return items;
}

// GoogleTest builds this fixture anew for every test, so each one starts with its own TestModel
// and nothing a test puts into the model reaches the next.
class FirstHour : public ::testing::Test {
protected:
    // The members are built before this body runs, so the TestModel exists before
    // ensureApplication is called. Widgets need the application, which is why the tests make
    // theirs in their own bodies.
    FirstHour() { ensureApplication(); }
    // Runs the scheduler and the Qt event queue in turn, so that what one leaves for the other
    // gets its chance. The rounds are fixed at three: it doesn't wait for idleness, and a longer
    // chain of follow-up work needs another call.
    void settle() {
        for (int i = 0; i < 3; ++i) {
            t.scheduler.settle();
            QCoreApplication::processEvents();
        }
    }
    TestModel t;
    // A shorthand for the model inside `t`. It has to be declared after `t`, since members are
    // initialised in the order they are declared.
    ModelState& model = t.model;
};

TEST_F(FirstHour, AnExportNeverTakesTheCameraJpegsName) {
    // The camera wrote coffee.jpg beside its raw; both are in the library.
    const fs::path shoot = t.dir / "shoot";
    writeDatedJPEG(shoot / "coffee.jpg");
    writeDatedJPEG(shoot / "coffee.png");
    // Taken before any export, as the reference for both later comparisons: the single-file
    // attempt and the folder export must each leave exactly these bytes.
    const std::string camera = bytesOf(shoot / "coffee.jpg");
    core_calls::setPhotos(model, {PhotoItem{urlOf(shoot / "coffee.png")}, PhotoItem{urlOf(shoot / "coffee.jpg")}});

    ExportOutput jpeg;
    jpeg.options.format = ExportFormat::jpeg;
    std::optional<ExportDestinationRequest> asked;
    // Starts without a value, so the first question gets no destination, as when the user cancels.
    // The chooser below holds this variable by reference, so assigning to it later changes the
    // next answer without installing the chooser again.
    std::optional<fs::path> answer;
    export_calls::chooseExportDestination(model) = [&](const ExportDestinationRequest& r) {
        asked = r;
        return answer;
    };
    // The last argument carries no folder, so the chooser is asked. It returns nothing and the
    // call reports false, yet `asked` now holds the request, which the next checks read.
    EXPECT_FALSE(export_calls::enqueueExport(model, {urlOf(shoot / "coffee.png")}, {jpeg}, "coffee.png", std::nullopt));
    ASSERT_TRUE(asked);
    ASSERT_TRUE(asked->singleFile);
    EXPECT_EQ(asked->startFolder, shoot);
    // The PNG exported as JPEG would be coffee.jpg, a name already taken in that folder, so the
    // proposal moves on to the number 2.
    EXPECT_EQ(asked->proposedName, "coffee 2.jpg") << "the proposed name is free";

    // Choosing the camera's JPEG anyway writes nothing over it, and says why.
    answer = shoot / "coffee.jpg";
    // Now the chooser does return a path and the call must still report false. The checks after
    // settle make sure that no job was queued either, not merely that the job failed later.
    EXPECT_FALSE(export_calls::enqueueExport(model, {urlOf(shoot / "coffee.png")}, {jpeg}, "coffee.png", std::nullopt));
    settle();
    EXPECT_TRUE(export_calls::exportJobs(model).empty());
    EXPECT_EQ(bytesOf(shoot / "coffee.jpg"), camera);
    EXPECT_NE(core_calls::toast(model).value_or("").find("coffee.jpg is a photo in your library"), std::string::npos)
        << core_calls::toast(model).value_or("");

    // A folder export into the shoot's own folder takes a free name too.
    ExportOutput web = jpeg;
    web.options.longEdge = 16;
    // The folder is passed in the call this time. Both sources would become coffee.jpg, which is
    // taken, so the two exports must avoid the existing file and each other: coffee 2.jpg and
    // coffee 3.jpg.
    ASSERT_TRUE(export_calls::enqueueExport(model, {urlOf(shoot / "coffee.png"), urlOf(shoot / "coffee.jpg")}, {web}, "2 photos",
                                    shoot));
    settle();
    EXPECT_EQ(bytesOf(shoot / "coffee.jpg"), camera);
    EXPECT_TRUE(fs::exists(shoot / "coffee 2.jpg"));
    EXPECT_TRUE(fs::exists(shoot / "coffee 3.jpg"));
}

TEST_F(FirstHour, ADamagedPhotoSaysWhyAndTheKeysStillMoveOn) {
    const fs::path shoot = t.dir / "shoot";
    writeDatedJPEG(shoot / "a.jpg");
    writeFileAtomically(shoot / "empty.jpg", "");
    writeDatedJPEG(shoot / "b.jpg");
    {  // a JPEG cut off half-way
        std::string whole = bytesOf(shoot / "a.jpg");
        // Half the bytes of a sound JPEG keep a proper beginning, so this file fails as cut short
        // and not as something that was never a photo. It is derived from a.jpg, which must be
        // written first.
        writeFileAtomically(shoot / "cut.jpg", whole.substr(0, whole.size() / 2));
    }
    writeFileAtomically(shoot / "notes.dng", "not a raw file at all");
    const std::vector<std::string> names{"a.jpg", "empty.jpg", "b.jpg", "cut.jpg", "notes.dng"};
    std::vector<PhotoItem> items;
    for (const auto& n : names) items.push_back(PhotoItem{urlOf(shoot / n)});
    core_calls::setPhotos(model, items);

    // Each tile of a damaged file gets its badge and says why on hover.
    for (const auto& n : names) core_calls::photosModel(model).wantThumb(urlOf(shoot / n));
    settle();
    LibraryGridModel grid(model);
    PhotoStripModel strip(model);
    strip.reload();
    struct {
        const char* name;
        const char* reason;  // empty: a sound photo
    } cases[] = {{"a.jpg", ""}, {"empty.jpg", "empty"}, {"cut.jpg", "cut short"}, {"notes.dng", "isn't a raw file"}};
    for (auto c : cases) {
        SCOPED_TRACE(c.name);
        const QUrl url = urlOf(shoot / c.name);
        const int row = *grid.rowOf(url);
        const QString tip = grid.data(grid.index(row), Qt::ToolTipRole).toString();
        // An empty reason marks the sound photo, which must have neither a mark in the model nor a
        // tooltip. `continue` then skips the checks meant for damaged files.
        if (!*c.reason) {
            EXPECT_FALSE(core_calls::unreadable(model).count(url));
            EXPECT_TRUE(tip.isEmpty());
            continue;
        }
        ASSERT_TRUE(core_calls::unreadable(model).count(url));
        EXPECT_TRUE(tip.contains("can't be read")) << tip.toStdString();
        EXPECT_TRUE(tip.contains(c.reason)) << tip.toStdString();
        EXPECT_TRUE(strip.data(strip.index(strip.rowOf(row)), Qt::ToolTipRole).toString().contains(c.reason));
    }

    // Opening one shows the reason where the photo would be, and Left, Right and G still work.
    QMainWindow window;
    FakeHost host;
    MenuBarBinder menus(model, host, window.menuBar());
    // Index 1 is empty.jpg. It lies between two sound photos, so Previous and Next both have
    // somewhere to go and their menu entries can be expected to be enabled.
    core_calls::photosModel(model).select(1);
    settle();
    EXPECT_FALSE(core_calls::hasPhoto(model));
    ASSERT_TRUE(core_calls::errorMessage(model));
    EXPECT_NE(core_calls::errorMessage(model)->find("empty"), std::string::npos) << *core_calls::errorMessage(model);
    for (const char* path : {"Photo \u203a Next Photo", "Photo \u203a Previous Photo", "Photo \u203a Show Grid"}) {
        QAction* a = menus.action(path);
        ASSERT_NE(a, nullptr) << path;
        EXPECT_TRUE(a->isEnabled()) << path;
    }
    // From index 1 this reaches b.jpg at index 2. The error message has to go as the sound photo
    // opens, or the old reason would stand over a good picture.
    menus.action("Photo \u203a Next Photo")->trigger();
    settle();
    EXPECT_EQ(core_calls::currentIndex(model), 2);
    EXPECT_TRUE(core_calls::hasPhoto(model));
    EXPECT_FALSE(core_calls::errorMessage(model));
}

TEST_F(FirstHour, OpeningADamagedPhotoFromTheCommandLineStillShowsTheWindow) {
    writeFileAtomically(t.dir / "empty.jpg", "");
    const std::string png = (t.dir / "window.png").string();
    // Goes through the command line instead of the fixture's model. A zero status alone would also
    // fit a run that quit without drawing, so the snapshot file is checked as well.
    auto r = runK58({"--open", (t.dir / "empty.jpg").string(), "--snapshot", png, "--quit", "--wait", "0.2"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(fs::exists(png)) << r.out;
}

TEST_F(FirstHour, ASearchWithOneHitSaysOneIsShown) {
    std::vector<PhotoItem> items;
    for (const char* n : {"beach.jpg", "coffee.jpg", "dog.jpg", "harbour.jpg"})
        items.push_back(PhotoItem{QUrl::fromLocalFile(QString("/photos/") + n)});
    core_calls::setPhotos(model, items);
    // Opens coffee.jpg, the one photo the search will match. The strip therefore counts it as 1 of
    // 1 during the search and as 2 of 4 once the search is cleared.
    core_calls::photosModel(model).select(1);
    GridToolbar toolbar(model);
    PhotoStrip strip(model);
    EXPECT_EQ(toolbar.title()->text(), "4 of 4");
    // There is no settle between this call and the checks, so the toolbar and the strip must
    // update their text before the call returns.
    library_model_calls::setSearchText(model, "coffee");
    EXPECT_EQ(toolbar.title()->text(), "1 of 4");
    EXPECT_EQ(strip.counter()->text(), "1 of 1 shown");
    library_model_calls::setSearchText(model, "");
    EXPECT_EQ(toolbar.title()->text(), "4 of 4");
    EXPECT_EQ(strip.counter()->text(), "2 of 4");
}

TEST_F(FirstHour, AnImportedFolderAppearsUnderFolders) {
    const fs::path card = t.dir / "card";
    // The two photos are taken on different days, either side of a month's end, so one card must
    // give two dated folders, listed with the earlier day first.
    writeDatedJPEG(card / "DCIM/100CAM/IMG_0001.JPG", "2026:11:30 10:00:00");
    writeDatedJPEG(card / "DCIM/100CAM/IMG_0002.JPG", "2026:12:01 10:05:00");
    ImportSettings s;
    s.destination = (t.dir / "lib").string();
    s.naming = ImportNaming::dateSequence;
    ASSERT_TRUE(import_calls::runImport(model, Importer::scan(card), s));
    settle();
    const auto folders = core_calls::catalogueModel(model).catalogue().read([](const LibraryData& d) { return d.recentFolders; });
    EXPECT_EQ(folders, (std::vector<std::string>{(t.dir / "lib/2026-11-30").string(), (t.dir / "lib/2026-12-01").string()}));
}

TEST_F(FirstHour, TheFilmstripShowsAsManyPhotosAsFit) {
    const std::vector<PhotoItem> items = somePhotos(40);
    MainWindow window(model);
    window.resize(1920, 1080);
    window.show();
    core_calls::setPhotos(model, items);
    core_calls::setShowStrip(model, true);
    // The window is already shown when the photos arrive, so the layout has to catch up before any
    // width is measured.
    settle();
    auto* centre = window.findChild<CentreArea*>();
    auto* strip = window.findChild<PhotoStrip*>();
    ASSERT_TRUE(centre && strip);
    auto* list = strip->findChild<QListView*>();
    ASSERT_NE(list, nullptr);
    EXPECT_GE(strip->width(), centre->width() - 40) << "the strip spans the centre column";
    // The division is between integers, so the list must be at least 760 wide: 760 / 76 is 10,
    // while 759 / 76 is 9 and fails.
    EXPECT_GE(list->width() / 76, 10) << "a wide window shows many photos, not three";
}

TEST_F(FirstHour, AToastCoversNeitherTheTitleNorTheFilterBar) {
    HandAnimations animations(t.scheduler);
    const std::vector<PhotoItem> items = somePhotos(6);
    MainWindow window(model);
    window.resize(1500, 940);
    window.show();
    core_calls::setPhotos(model, items);
    library_model_calls::setGridMode(model, true);
    settle();
    auto* overlays = window.findChild<Overlays*>();
    auto* header = window.findChild<Header*>();
    auto* filters = window.findChild<GridToolbar*>();
    ASSERT_TRUE(overlays && header && filters);
    ASSERT_TRUE(filters->isVisible());
    core_calls::showToast(model, "Exported coffee.jpg");
    // Slid into place: the slide takes 0.3 s, the toast stays 3.5 s.
    animations.run(Millis(1000));
    ASSERT_FALSE(overlays->toastRect().isEmpty());
    const QRectF toast = overlays->toastRect();
    // Gives a widget's lower edge in the overlays' own coordinates, going through global ones
    // because the widgets needn't share a parent. The point at y = height lies just below the last
    // row, so a toast that starts exactly there touches the widget without covering it, and the
    // comparisons allow equality.
    auto bottomOf = [&](QWidget* w) { return overlays->mapFromGlobal(w->mapToGlobal(QPoint(0, w->height()))).y(); };
    EXPECT_GE(toast.top(), bottomOf(header)) << "below the header and its title";
    EXPECT_GE(toast.top(), bottomOf(filters)) << "below the grid's filter bar";
}

TEST_F(FirstHour, CullingHasAVisibleWayOut) {
    const std::vector<PhotoItem> items = somePhotos(3);
    core_calls::setPhotos(model, items);
    GridToolbar toolbar(model);
    // A child of a window that was never shown reports isVisible() as false, so without this the
    // visibility checks below would fail whatever the toolbar did.
    toolbar.show();
    CullMap results;
    results[items[0].url] = CullResult{.best = true};
    results[items[1].url] = CullResult{.blurry = true};
    library_model_calls::setCull(model, results);
    // The current filter is copied, changed in one field and written back, so its other settings
    // stay as they were. Both the results and this filter are set so that the button can be seen
    // to clear both.
    LibraryFilter f = library_model_calls::libraryFilter(model);
    f.hideBlurry = true;
    library_model_calls::setLibraryFilter(model, f);
    ASSERT_TRUE(toolbar.cullFilters()->isVisible());
    ASSERT_TRUE(toolbar.doneCulling()->isVisible()) << "a way out is on screen while culling";
    toolbar.doneCulling()->click();
    EXPECT_TRUE(library_model_calls::cull(model).empty());
    EXPECT_FALSE(library_model_calls::libraryFilter(model).hideBlurry);
    EXPECT_FALSE(toolbar.cullFilters()->isVisible());
    EXPECT_EQ(toolbar.cullButton()->text(), "Cull");
}

TEST_F(FirstHour, TheCropSizeShownIsTheSizeExported) {
    const fs::path shoot = t.dir / "shoot";
    // The odd size makes the crop's edges fall between pixels: 0.1037 of 641 is 66.47. The label
    // and the export must then round the same way, which a size that divides evenly wouldn't show.
    writeDatedJPEG(shoot / "harbour.jpg", std::nullopt, 641, 427);
    core_calls::setPhotos(model, {PhotoItem{urlOf(shoot / "harbour.jpg")}});
    core_calls::photosModel(model).select(0);
    settle();
    ASSERT_TRUE(core_calls::info(model));
    // Made once, before any crop is set, so its line has to follow each later change of the
    // settings.
    CropBar bar(model);
    struct {
        double angle;
        Rect rect;
    } cases[] = {{0, {{0.1037, 0.2013}, {0.5946, 0.5951}}}, {3.7, {{0.0511, 0.1}, {0.7333, 0.6667}}}, {-12, {{0, 0}, {1, 1}}}};
    int n = 0;
    for (auto c : cases) {
        EditSettings e = core_calls::settings(model);
        e.crop.angle = c.angle;
        e.crop.rect = c.rect;
        core_calls::setSettings(model, e);
        ExportOptions full;
        full.format = ExportFormat::png;
        // Each case writes to its own folder, out0, out1 and out2. In a shared folder harbour.png
        // would already exist after the first case, and the image read back could be an earlier
        // one.
        const fs::path out = t.dir / ("out" + std::to_string(n++));
        export_calls::exportPhotos(model, {urlOf(shoot / "harbour.jpg")}, full, out);
        settle();
        const QImage written(QString::fromStdString((out / "harbour.png").string()));
        ASSERT_FALSE(written.isNull()) << core_calls::toast(model).value_or("");
        const QString shown = bar.sizeLine()->text();
        // Compared by its start, so the line may go on after the size. The expected numbers come
        // from the written file and not from a second calculation in the test.
        EXPECT_TRUE(shown.startsWith(QString("%1 \u00D7 %2 px").arg(written.width()).arg(written.height())))
            << shown.toStdString() << " for an export of " << written.width() << " x " << written.height();
    }
}

TEST_F(FirstHour, AMaximisedWindowComesBackMaximised) {
    {
        MainWindow window(model);
        window.showMaximized();
        settle();
        ASSERT_TRUE(window.isMaximized());
        // The window is closed first and destroyed at the end of this block, so the next one can't
        // learn its state from a window still alive.
        window.close();  // as the user closes it
    }
    MainWindow again(model);
    again.showAsLastTime();
    settle();
    EXPECT_TRUE(again.isMaximized());
    // Un-maximised and closed, the next window opens at its normal size.
    again.showNormal();
    settle();
    again.close();
    // `again` is closed here but not yet destroyed, so the normal state must already have been
    // stored by then; leaving it to the destructor would be too late for this window.
    MainWindow third(model);
    third.showAsLastTime();
    settle();
    EXPECT_FALSE(third.isMaximized());
}

TEST_F(FirstHour, TheSamePhotosInAnotherOrderAreShownAndOpenedInThatOrder) {
    // A folder lists A to Z; all photos, newest first, may list the same photos Z to A.
    std::vector<PhotoItem> folder, all;
    for (const char* n : {"a.jpg", "b.jpg", "c.jpg"}) folder.push_back(PhotoItem{QUrl::fromLocalFile(QString("/photos/") + n)});
    all.assign(folder.rbegin(), folder.rend());
    core_calls::setPhotos(model, folder);
    LibraryGridModel grid(model);
    int repaints = 0;
    // Connected after the first list was set, so the count starts at zero and covers just the two
    // later calls.
    QObject::connect(&grid, &QAbstractItemModel::modelReset, [&] { ++repaints; });
    core_calls::setPhotos(model, all);
    EXPECT_EQ(repaints, 1) << "the grid redraws its cells for the new order";
    for (int row = 0; row < 3; ++row) {
        const QUrl shown = grid.data(grid.index(row), LibraryGridModel::urlRole).toUrl();
        EXPECT_EQ(shown, all[std::size_t(row)].url);
        EXPECT_EQ(grid.rowOf(shown), row) << "a click on a cell reaches the photo it shows";
        EXPECT_EQ(grid.photoIndex(row), row);
    }
    // An equal list must not reset the grid. A reset makes attached views drop their selection and
    // current item, so one for no change would cost the user their place.
    core_calls::setPhotos(model, all);
    EXPECT_EQ(repaints, 1) << "the same list again changes nothing";
}

TEST_F(FirstHour, OutputRunExportsTheSelectionAndNamesWhatFailed) {
    const fs::path shoot = t.dir / "shoot";
    writeDatedJPEG(shoot / "a.jpg");
    writeFileAtomically(shoot / "broken.jpg", "");
    writeDatedJPEG(shoot / "c.jpg");
    writeDatedJPEG(shoot / "d.jpg");
    std::vector<PhotoItem> items;
    for (const char* n : {"a.jpg", "broken.jpg", "c.jpg", "d.jpg"}) items.push_back(PhotoItem{urlOf(shoot / n)});
    core_calls::setPhotos(model, items);
    core_calls::photosModel(model).select(0);
    settle();
    ExportPreset web;
    web.name = "Web";
    web.outputs.push_back(ExportOutput{});
    web.outputs[0].options.longEdge = 16;
    export_calls::setExportPresets(model, {web});
    export_calls::chooseExportDestination(model) = [&](const ExportDestinationRequest&) { return std::optional<fs::path>(t.dir / "out"); };
    // The panel is made before the selection is set, so the click below must use the selection as
    // it stands at that moment and not one remembered from here.
    OutputPanel panel(model, [&] { return MenuContext{model, nullptr, {}}; });
    core_calls::setSelection(model, {items[0].url, items[1].url});
    ASSERT_EQ(panel.runButtons().size(), 1u);
    panel.runButtons()[0]->click();
    settle();
    ASSERT_EQ(export_calls::exportJobs(model).size(), 1u);
    // The total counts broken.jpg too: a photo that fails is still part of the job.
    EXPECT_EQ(export_calls::exportJobs(model)[0].total, 2) << "the two selected photos, not the whole strip";
    EXPECT_TRUE(fs::exists(t.dir / "out/a.jpg"));
    EXPECT_FALSE(fs::exists(t.dir / "out/c.jpg"));
    const std::string said = core_calls::toast(model).value_or("");
    // Searching backwards from position 0 tries that one place, so this tests that the message
    // begins with the text. The open bracket leads into the reason, which the next check looks
    // for.
    EXPECT_EQ(said.rfind("Web: 1 failed: broken.jpg (", 0), 0u) << said;
    EXPECT_NE(said.find("empty"), std::string::npos) << "and why: " << said;
}

TEST_F(FirstHour, CullingGivesADamagedPhotoNoBlurryBadgeAndNoGroup) {
    // Two frames of a burst with a damaged one between them, all taken the same second.
    CullProbe sharp{.sharpness = 0.02, .taken = Date{100}};
    // Its sharpness is left unset, so the unreadable mark must decide before any score does, or
    // the frame could be judged blurry. Its time equals that of the others, so time alone would
    // put it in their group.
    CullProbe damaged{.unreadable = true};
    damaged.taken = Date{100};
    const auto r = Culler::organise({sharp, damaged, sharp});
    ASSERT_EQ(r.size(), 3u);
    EXPECT_TRUE(r[1].unreadable);
    EXPECT_FALSE(r[1].blurry);
    EXPECT_FALSE(r[1].best);
    EXPECT_EQ(r[1].stackSize, 1);
    EXPECT_NE(r[1].stack, r[0].stack);
    EXPECT_NE(r[1].stack, r[2].stack);
    EXPECT_TRUE(cullBadges(r[1]).empty());
    // The damaged frame is counted under its own heading and adds nothing to the blurry count.
    EXPECT_EQ(cullSummary(r), "2 groups \u00b7 0 blurry \u00b7 0 with eyes closed \u00b7 1 can't be read");
}

}  // namespace
}  // namespace first_hour_test
}  // namespace k58::test

namespace k58::test {
namespace first_hour_test {
namespace {

TEST_F(FirstHour, TheOpenPhotoStaysInViewInANarrowerStrip) {
    const std::vector<PhotoItem> items = somePhotos(12);
    MainWindow window(model);
    window.resize(1920, 1080);
    window.show();
    core_calls::setPhotos(model, items);
    core_calls::setShowStrip(model, true);
    // Index 11 is the last of the twelve photos, at the far end of the strip, where a narrower
    // view would cut it off first.
    core_calls::setCurrentIndex(model, 11);
    settle();
    auto* list = window.findChild<PhotoStrip*>()->list();
    // Two steps narrower, then back to the full width, so the photo must stay in view when the
    // strip grows again too.
    for (int width : {1500, 1300, 1920}) {
        window.resize(width, 1080);
        settle();
        // visualRect answers in the viewport's coordinates, so it is compared with the viewport's
        // rectangle and not the list's. The whole cell must lie inside, and a null rectangle, as
        // for an item with no place in the view, counts as not contained.
        const QRect cell = list->visualRect(list->model()->index(11, 0));
        EXPECT_TRUE(list->viewport()->rect().contains(cell)) << width << ": the open photo is cut at the strip's edge";
    }
}

}  // namespace
}  // namespace first_hour_test
}  // namespace k58::test
