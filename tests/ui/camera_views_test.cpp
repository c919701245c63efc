// The views of cameras on a cable and studio shooting: the camera sheet's cards, the Sets
// sheet, the Shoot panel's cards, the shoot overlay's drawing and its commands.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QStackedWidget>

#include "camera/camera_browser.h"
#include "camera/shoot_overlay.h"
#include "camera/simulated_camera.h"
#include "camera/studio_set.h"
#include "library/photo_item.h"
#include "model/camera_model.h"
#include "model_fixture.h"
#include "model/import_calls.h"
#include "model/core_calls_open_photo_set.h"
#include "model/core_calls_photo_list_set.h"
#include "model/model_row_type.h"
#include "ui/commands/commands.h"
#include "ui/controls/glass_button.h"
#include "ui/sheets/camera_sheet.h"
#include "ui/sheets/sets_sheet.h"
#include "ui/photo/overlays/shoot_overlay_view.h"
#include "ui/studio/shoot_panel.h"
#include "ui/commands/window_menus.h"
#include "ui_fixture.h"

using namespace k58;
using namespace k58::test;

namespace {

namespace fs = std::filesystem;

// Tests the camera and studio views by changing the model or calling a view's methods, then
// reading the texts, buttons and pixels that result. Two helpers collect button and label texts
// from a widget tree. Cameras are simulated and work on the test's scheduler, which has to settle
// after one is plugged in before its card can be read. Sets and overlays are also read back from
// where they are stored, so a change that reached only the screen or the model would fail.
QStringList buttonTitles(QWidget* w) {
    QStringList out;
    for (QPushButton* b : w->findChildren<QPushButton*>())
        if (!b->isHidden()) out << b->text();
    return out;
}

// Unlike the button helper, this keeps hidden labels and drops only empty ones, so a text found
// here is not proof that it can be seen.
QStringList labelTexts(QWidget* w) {
    QStringList out;
    for (QLabel* l : w->findChildren<QLabel*>())
        if (!l->text().isEmpty()) out << l->text();
    return out;
}

}  // namespace

TEST(CameraSheet, EachCardShowsTheButtonsItsCameraAllows) {
    struct Case {
        const char* what;
        CameraCardFacts facts;
        // Flags a row does not name keep their defaults, and the whole struct is compared, so a
        // button that appears without being listed fails the row too.
        CameraCardButtons want;
    } cases[] = {
        {"an ordinary camera, read", {.ready = true, .canShoot = true},
         {.importNew = true, .importEnabled = true, .shootTethered = true}},
        {"still being read", {.canShoot = true}, {.importNew = true, .shootTethered = true}},
        {"while any download runs", {.downloading = true, .ready = true}, {.importNew = true}},
        {"while an import copies", {.copying = true, .ready = true}, {.importNew = true}},
        {"a Sony in PC Remote", {.sonyRemote = true, .hasStatus = true, .ready = true, .canShoot = true},
         {.liveView = true, .shootTethered = true}},
        {"a Sony connection under way", {.hasStatus = true}, {.reconnect = true}},
        {"other programs may hold it", {.otherApps = true, .ready = true}, {.reconnect = true, .importNew = true, .importEnabled = true}},
        {"the tethering camera", {.sonyRemote = true, .canShoot = true, .tethering = true},
         {.liveView = true, .takePicture = true}},
    };
    for (const Case& c : cases) EXPECT_EQ(cameraCardButtons(c.facts), c.want) << c.what;

    // A message wins over the photo count of 3. The flag beside it follows the second argument:
    // false gives a line still in progress, true a finished one.
    EXPECT_EQ(cameraStatusLine("Connecting\u2026", false, true, 3), (CameraStatusLine{"Connecting\u2026", true}));
    EXPECT_EQ(cameraStatusLine("Connected.", true, true, 3), (CameraStatusLine{"Connected.", false}));
    // Without a message the third argument decides: true shows the count, even a count of 0, and
    // false says the camera is still being read.
    EXPECT_EQ(cameraStatusLine(std::nullopt, false, true, 12), (CameraStatusLine{"12 photos on the camera", false}));
    EXPECT_EQ(cameraStatusLine(std::nullopt, false, false, 0), (CameraStatusLine{"Reading the camera\u2026", false}));
    EXPECT_EQ(downloadingText(3, 10), "Downloading 3 of 10");
    // A Qt progress bar whose range is 0 to 0 shows a busy animation, so a total of 0 has to
    // become 1.
    EXPECT_EQ(downloadBarTotal(0), 1) << "a total of 0 shows an empty bar";
}

// An empty card in a camera that is no Sony, and the model's browser of simulated cameras.
struct EmptyCard {
    SimulatedCameraSpec spec;
    // Not owned. The model owns the browser, so this pointer is good only as long as the model
    // keeps that same browser.
    SimulatedCameraBrowser* usb = nullptr;
    explicit EmptyCard(TestModel& t) {
        spec.sonyRemote = false;
        spec.name = std::string("EOS R5");
        spec.folder = t.dir / "card";
        // The folder exists but holds nothing, which is where the count of 0 photos on the card
        // comes from.
        fs::create_directories(spec.folder);
        auto platform = std::make_unique<SimulatedCameraBrowser>(t.scheduler);
        // The raw pointer must be taken before the move, which leaves the unique_ptr empty.
        usb = platform.get();
        core_calls::cameraModel(t.model).setDeviceBrowser(std::move(platform));
    }
};

TEST(CameraSheet, ShowsTheCamerasAndStopsLookingWhenClosedUnlessTethering) {
    ensureApplication();
    TestModel t;
    ModelState& m = t.model;
    EmptyCard card(t);
    SimulatedCameraSpec& spec = card.spec;
    SimulatedCameraBrowser* usb = card.usb;
    {
        CameraSheet sheet(m);
        // The sheet is never shown here; constructing it is enough to start browsing.
        EXPECT_TRUE(core_calls::cameraModel(m).browser().isBrowsing()) << "showing the sheet starts browsing";
        EXPECT_TRUE(labelTexts(sheet.cameraArea()).join(" ").contains("No camera connected"));
        usb->plugIn(std::make_shared<SimulatedCamera>(t.scheduler, spec));
        // Runs the work the simulated camera has queued. Before this the card need not have its
        // name or count yet.
        t.scheduler.settle();
        const QStringList texts = labelTexts(sheet.cameraArea());
        EXPECT_TRUE(texts.contains("EOS R5")) << texts.join(" | ").toStdString();
        EXPECT_TRUE(texts.contains("0 photos on the camera")) << texts.join(" | ").toStdString();
        const QStringList buttons = buttonTitles(sheet.cameraArea());
        EXPECT_TRUE(buttons.contains("Import New Photos"));
        EXPECT_TRUE(buttons.contains("Shoot Tethered"));
        // The simulated camera has sonyRemote off, so its card offers no live view.
        EXPECT_FALSE(buttons.contains("Live View"));
        sheet.setOtherApps({"gvfs-gphoto2-volume-monitor"});
        // The warning is looked for in the whole sheet, the Reconnect button in the camera area.
        // The button comes from the same rule as the "other programs may hold it" row above.
        const QStringList warned = labelTexts(&sheet);
        EXPECT_TRUE(warned.join(" ").contains("gvfs-gphoto2-volume-monitor is open and can take over a camera"));
        EXPECT_TRUE(buttonTitles(sheet.cameraArea()).contains("Reconnect"));
    }
    // The sheet was destroyed at the end of the block, and no tethering was running that would
    // need the browser.
    EXPECT_FALSE(core_calls::cameraModel(m).browser().isBrowsing()) << "closing the sheet stops browsing";
}

TEST(CameraSheet, ImportNewPhotosCannotBePressedWhileAnImportCopies) {
    ensureApplication();
    TestModel t;
    ModelState& m = t.model;
    EmptyCard card(t);
    CameraSheet sheet(m);
    card.usb->plugIn(std::make_shared<SimulatedCamera>(t.scheduler, card.spec));
    t.scheduler.settle();
    // Looks the button up afresh each time, because a change of progress can replace the cards.
    // Replaced ones wait for deferred deletion and would still be found by findChildren, so they
    // are deleted first. A pointer from an earlier call must not be used after this.
    auto importButton = [&]() -> QPushButton* {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);  // the cards made before
        for (QPushButton* b : sheet.cameraArea()->findChildren<QPushButton*>())
            if (b->text() == "Import New Photos") return b;
        return nullptr;
    };
    ASSERT_TRUE(importButton());
    EXPECT_TRUE(importButton()->isEnabled());
    // A card import started elsewhere (File › Import) copies; then one more file is copied; then it ends.
    struct Step {
        // No value means that no import is running, which is how the last step ends it.
        std::optional<Progress> progress;
        bool enabled;
    } steps[] = {{Progress{0, 3}, false}, {Progress{1, 3}, false}, {std::nullopt, true}};
    for (const Step& s : steps) {
        import_calls::setImportProgress(m, s.progress);
        QPushButton* b = importButton();
        ASSERT_TRUE(b);
        // A failure prints the number of files done, or -1 for the step in which the import has
        // ended.
        EXPECT_EQ(b->isEnabled(), s.enabled) << (s.progress ? s.progress->done : -1);
    }
}

TEST(SetsSheet, ListsEditsAndDeletesSetsWritingEachChange) {
    ensureApplication();
    TestModel t;
    ModelState& m = t.model;
    {
        SetsSheet empty(m);
        // With no set stored there is nothing to select, and the right side stays on page 0.
        EXPECT_FALSE(empty.selected());
        auto* right = empty.findChild<QStackedWidget*>();
        ASSERT_TRUE(right);
        EXPECT_EQ(right->currentIndex(), 0) << "the placeholder";
    }
    const QUrl photo = QUrl::fromLocalFile(QString::fromStdString((t.dir / "Shoot 12" / "a.jpg").string()));
    core_calls::setPhotos(m, {PhotoItem{photo}});
    core_calls::setCurrentIndex(m, 0);
    core_calls::setHasPhoto(m, true);
    SetsSheet sheet(m);
    // The fields are told apart by position only: the first is the name and the second the client.
    // A new field placed before them in the sheet would shift these indexes.
    auto fields = sheet.findChildren<QLineEdit*>();
    ASSERT_GE(fields.size(), 2);
    fields[0]->setText("Studio A");
    fields[1]->setText("Acme");
    sheet.saveFromCurrent();
    // Reading through the store and not the sheet shows that saving wrote the set at once.
    ASSERT_EQ(SetStore::load().size(), 1u);
    EXPECT_EQ(SetStore::load()[0].name, "Studio A");
    // The set just saved becomes the selected one, which the rename and the delete further down
    // rely on.
    EXPECT_EQ(sheet.selected(), SetStore::load()[0].id);
    EXPECT_TRUE(fields[0]->text().isEmpty() && fields[1]->text().isEmpty()) << "the typed name and client are emptied";
    auto* list = sheet.findChild<QListWidget*>();
    ASSERT_EQ(list->count(), 1);
    // A row has the name on its first line, then the client and the date. The date varies, so only
    // the start of the text is compared.
    EXPECT_TRUE(list->item(0)->text().startsWith("Studio A\nAcme \u00B7 "));
    EXPECT_TRUE(labelTexts(&sheet).contains("No camera settings"));

    sheet.rename("Studio B");
    EXPECT_EQ(SetStore::load()[0].name, "Studio B") << "a rename is written at once";
    EXPECT_TRUE(list->item(0)->text().startsWith("Studio B"));
    // Deleting clears the store, the selection and the row together; the selection must not keep
    // the id of a set that is gone.
    sheet.deleteSelected();
    EXPECT_TRUE(SetStore::load().empty());
    EXPECT_FALSE(sheet.selected());
    EXPECT_EQ(list->count(), 0);
}

TEST(SetsSheet, RowsAndReferences) {
    StudioSet s;
    s.client.clear();
    // The dot separates client and date, so its absence shows that an empty client leaves no stray
    // separator.
    EXPECT_EQ(setRowSubtitle(s).find("\u00B7"), std::string::npos) << "only the date without a client";
    s.client = "Acme";
    // With a start position of 0, rfind can match only at the beginning, which makes this a test
    // for a prefix.
    EXPECT_EQ(setRowSubtitle(s).rfind("Acme \u00B7 ", 0), 0u);
    EXPECT_EQ(setCameraLine(s), "No camera settings");
    s.camera = "ILCE-7M4 · 1/125 s";
    EXPECT_EQ(setCameraLine(s), s.camera);
    EXPECT_FALSE(setHasReference(s));
    // A path alone is not enough: no file exists here, so the answer stays the same as for an
    // empty reference.
    s.reference = "/no/such/frame.ARW";
    EXPECT_FALSE(setHasReference(s)) << "a moved reference frame is not offered";
}

TEST(ShootPanel, FeaturesInUseGetCardsAndTheRestWaitInSetUp) {
    ensureApplication();
    TestModel t;
    ModelState& m = t.model;
    core_calls::cameraModel(m).setDeviceBrowser(std::make_unique<SimulatedCameraBrowser>(t.scheduler));
    ShootPanel panel(m, [&m] { return MenuContext{m, nullptr, [](ModelRow) { return true; }}; });
    panel.show();
    // With no overlay and no watched folder, only the camera card and the one for features not yet
    // in use are there.
    EXPECT_EQ(panel.cardTitles(), (QStringList{"Camera", "Set up"}));
    ShootOverlay o;
    o.kind = OverlayKind::cover;
    // The panel follows the model within this call; no events are processed before the titles are
    // read again.
    core_calls::cameraModel(m).setOverlay(o);
    EXPECT_EQ(panel.cardTitles(), (QStringList{"Camera", "Overlay", "Set up"}));
    // The new card goes in front of the others, so the order of the titles is checked and not just
    // their presence.
    import_calls::setWatchedFolder(m, QUrl::fromLocalFile(QString::fromStdString(t.dir.path().string())));
    EXPECT_EQ(panel.cardTitles(), (QStringList{"This frame and the set", "Camera", "Overlay", "Set up"}));
    // The button names only the last part of the folder's path, between curly quotes.
    EXPECT_TRUE(panel.button(QStringLiteral("Stop Watching \u201C") +
                             QString::fromStdString(t.dir.path().filename().string()) + QStringLiteral("\u201D")));
    EXPECT_TRUE(panel.button("Camera Window\u2026") && panel.button("Camera Window\u2026")->isEnabled());
}

TEST(ShootOverlayView, TheCoverShadesOutsideItAndTheGhostShowsDifferences) {
    ensureApplication();
    ShootOverlay o;
    o.kind = OverlayKind::cover;
    o.opacity = 0.65;
    QImage canvas(600, 1200, QImage::Format_ARGB32_Premultiplied);
    canvas.fill(Qt::white);
    {
        // The painter lives in its own block so that it has finished with the image before pixels
        // are read.
        QPainter p(&canvas);
        paintShootOverlay(p, QSizeF(600, 1200), o, {}, {});
    }
    // The cover is 600 × 776.47 at (0, 211.76): above it is shaded at 0.65, inside it is not.
    EXPECT_NEAR(qRed(canvas.pixel(300, 100)), 255 * 0.35, 2);
    // The cover reaches from 211.76 down to 988.23, so y = 600 is inside and must stay pure white.
    EXPECT_EQ(qRed(canvas.pixel(300, 600)), 255);

    ShootOverlay ghost;
    ghost.kind = OverlayKind::ghost;
    ghost.difference = true;
    // Difference mode must not blend at this opacity. Full strength takes equal colours to 0,
    // while a quarter strength would leave about 285 of the channel sum of 380, far above the
    // limit of 3.
    ghost.opacity = 0.25;
    QImage same(20, 20, QImage::Format_ARGB32_Premultiplied);
    same.fill(QColor(120, 60, 200));
    // The copy shares its pixels only until it is painted on, so the original stays unchanged as
    // the picture to compare with.
    QImage frame = same;
    {
        QPainter p(&frame);
        paintShootOverlay(p, QSizeF(20, 20), ghost, same, {});
    }
    EXPECT_LE(qRed(frame.pixel(10, 10)) + qGreen(frame.pixel(10, 10)) + qBlue(frame.pixel(10, 10)), 3)
        << "an unchanged frame goes black in difference";
    ShootOverlay none;
    QImage untouched = same;
    {
        QPainter p(&untouched);
        // A ghost picture is passed in, yet an overlay without a kind must leave every pixel as it
        // was.
        paintShootOverlay(p, QSizeF(20, 20), none, same, {});
    }
    EXPECT_EQ(untouched, same);
}

TEST(ShootOverlayView, TheOverlayCommandsSetTheKindAndKeepTheRest) {
    ensureApplication();
    TestModel t;
    ModelState& m = t.model;
    ShootOverlay o;
    // A random id and an opacity of 0.25 mark the fields that the commands must carry over when
    // they change the kind.
    o.retailer = Uuid::random();
    o.opacity = 0.25;
    core_calls::cameraModel(m).setOverlay(o);
    // Made once and used throughout: the checked state asked for after an action reflects the
    // change, so the commands read the model at the time of the call.
    const MenuState s{m, nullptr};
    command("studio.overlay.magazine").action(s);
    EXPECT_EQ(core_calls::cameraModel(m).overlay().kind, OverlayKind::cover);
    EXPECT_EQ(core_calls::cameraModel(m).overlay().retailer, o.retailer) << "the stored spec stays";
    EXPECT_TRUE(command("studio.overlay.magazine").checkedIn(s));
    command("studio.overlay.differences").action(s);
    EXPECT_TRUE(core_calls::cameraModel(m).overlay().difference);
    // Turning the overlay off changes its kind only. The values are loaded from the defaults and
    // not from the model, and the opacity of 0.25 is still there for the next time.
    command("studio.overlay.off").action(s);
    EXPECT_EQ(ShootOverlay::load(t.defaults).kind, OverlayKind::none) << "every choice is saved";
    EXPECT_EQ(ShootOverlay::load(t.defaults).opacity, 0.25);
    for (const char* id : {"file.camera", "studio.sets", "studio.overlay.off", "studio.overlay.magazine",
                           "studio.overlay.ghost", "studio.overlay.mine", "studio.overlay.differences"})
        EXPECT_TRUE(command(id).built) << id;
}
