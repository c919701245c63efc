// Files whose names are not UTF-8 (Latin-1, as an old camera card or a Windows share leaves
// them) handed from the window to other programs, as a file manager hands them.
#include "ui_fixture.h"

#include "model/export_calls.h"
#include "model_fixture.h"
#include "camera/studio_set.h"
#include "export/export_queue.h"
#include "library/photo_item.h"
#include "model/camera_model.h"
#include "model/core_calls_photos.h"
#include "model/core_calls_photo_list_set.h"
#include "model/core_calls_selection_set.h"
#include "model/core_calls_current_url.h"
#include "model/retail_model.h"
#include "platform/file_url.h"
#include "support/file_url.h"
#include "support/photo_writer.h"
#include "support/product_scene.h"
#include "ui/sheets/colourway_sheet.h"
#include "ui/sheets/ghost_sheet.h"
#include "ui/sheets/sets_sheet.h"
#include "ui/sheets/export_queue_view.h"

#include <gtest/gtest.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QPushButton>
#include <QUrl>

namespace k58::test {
namespace latin1_names_ui_test {
namespace {

namespace fs = std::filesystem;

// The click's result is read back from the clipboard as raw bytes, so a name that went through a
// lossy text conversion on its way shows up as different percent codes.
TEST(Latin1NamesUi, SharedExportsGoOnTheClipboardAsAFileManagerCopiesThem) {
    ensureApplication();
    TestModel t;
    const fs::path& dir = t.dir.path();
    ExportQueueView view(t.model);
    // In the first path é and ô are the single bytes E9 and F4, which are not valid UTF-8. In the
    // second é is the pair C3 A9, and the space and '#' need escaping too: a bare '#' would begin
    // a URL's fragment.
    const fs::path latin1 = dir / "d\xE9p\xF4t" / "caf\xE9.jpg", utf8 = dir / "caf\xC3\xA9 #1.jpg";
    export_calls::setExportJobs(t.model, {ExportJob{Uuid::random(), "J", 2, 2, {}, true, false, {latin1, utf8}}});
    QPushButton* share = nullptr;
    // The button is found by its label. If no button has that label, the assertion below ends the
    // test before the null pointer is used.
    for (QPushButton* b : view.findChildren<QPushButton*>())
        if (b->text() == QStringLiteral("Share\u2026")) share = b;
    ASSERT_TRUE(share);
    share->click();
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    ASSERT_TRUE(data);
    // QUrl encodes the temporary folder alone. The names below it are spelled out by hand in the
    // expected text, so a mistake in encoding them can't cancel itself out.
    const QString folder = QUrl::fromLocalFile(QString::fromStdString(dir.string())).toEncoded();
    // Each entry ends in CR LF, the last one included, as text/uri-list asks. A raw E9 must stay
    // %E9; read as UTF-8 it would turn into the replacement character, %EF%BF%BD, and point at no
    // file.
    EXPECT_EQ(data->data(QStringLiteral("text/uri-list")).toStdString(),
              (folder + "/d%E9p%F4t/caf%E9.jpg\r\n" + folder + "/caf%C3%A9%20%231.jpg\r\n").toStdString());
}

// The product is a sw by sh rectangle at x, y on even paper, with no shadow and little noise,
// which leaves the sheets an easy subject to find.
Image shirt(int w, int h, double x, double y, double sw, double sh, std::array<float, 3> colour) {
    ProductScene s;
    s.width = w, s.height = h, s.x = x, s.y = y, s.w = sw, s.h = sh;
    s.paperTop = s.paperBottom = {0.93f, 0.93f, 0.93f};
    s.product = colour;
    s.shadowDepth = 0;
    s.noise = 0.005f;
    return productPhoto(s);
}

// The strip holds the file written, by the URL its name keeps.
bool inStrip(const ModelState& m, const fs::path& file) {
    // URLs are compared, not file names, so a file listed under a re-encoded name doesn't count as
    // found.
    for (const PhotoItem& p : core_calls::photos(m))
        if (p.url == urlOfPath(file)) return true;
    return false;
}

TEST(Latin1NamesUi, AGhostIsWrittenBesideItsFrontShot) {
    ensureApplication();
    // The body is a lambda called once for each place. A failed ASSERT returns from the lambda
    // alone, so the places after it are still tried, and the trace names the one that failed.
    for (const NamedPlace& c : namedPlaces) [&] {
        SCOPED_TRACE(std::string(c.folder) + "/" + c.name);
        TestModel t;
        ModelState& m = t.model;
        const fs::path folder = t.dir / c.folder, front = folder / (std::string(c.name) + ".jpg"), inside = folder / "inside.jpg";
        // The files need only exist: the render function set below supplies their pixels.
        touch(front);
        touch(inside);
        core_calls::setPhotos(m, {PhotoItem{urlOfPath(front)}, PhotoItem{urlOfPath(inside)}});
        core_calls::setSelection(m, {urlOfPath(front), urlOfPath(inside)});
        const QUrl frontUrl = urlOfPath(front);
        // The two shots are told apart by URL, so a front URL changed on its way into the sheet
        // would be given the inside shot's picture. The URL is captured by value because the model
        // keeps the function.
        retailModel(m).setPhotoRender([frontUrl](const QUrl& url, const EditSettings&, const Look*, double, std::stop_token) {
            return std::optional<Image>(url == frontUrl ? shirt(600, 700, 150, 100, 300, 500, {0.1f, 0.25f, 0.6f})
                                                        : shirt(400, 300, 100, 60, 200, 150, {0.6f, 0.2f, 0.1f}));
        });
        GhostSheet sheet(m);
        ASSERT_EQ(sheet.front(), std::optional<QUrl>(frontUrl));
        // Preparing and making are each queued on the scheduler and finish in settle(). Making
        // needs the prepared result, so the first settle() has to come before make().
        sheet.prepare();
        t.scheduler.settle();
        ASSERT_TRUE(sheet.prepared()) << sheet.error();
        sheet.make();
        t.scheduler.settle();
        const fs::path made = folder / (std::string(c.name) + "-ghost.tif");
        EXPECT_TRUE(fs::is_regular_file(made)) << sheet.error();
        EXPECT_TRUE(inStrip(m, made));
    }();
}

TEST(Latin1NamesUi, ColourwaysAreWrittenBesideTheirPhoto) {
    ensureApplication();
    for (const NamedPlace& c : namedPlaces) [&] {
        SCOPED_TRACE(std::string(c.folder) + "/" + c.name);
        TestModel t;
        ModelState& m = t.model;
        const fs::path folder = t.dir / c.folder, photo = folder / (std::string(c.name) + ".jpg");
        touch(photo);
        core_calls::setPhotos(m, {PhotoItem{urlOfPath(photo)}});
        core_calls::setCurrentIndex(m, 0);
        // The same picture is given for whichever URL is asked for; the names are checked by the
        // file written.
        retailModel(m).setPhotoRender([](const QUrl&, const EditSettings&, const Look*, double, std::stop_token) {
            return std::optional<Image>(shirt(400, 300, 100, 60, 200, 150, {0.6f, 0.2f, 0.1f}));
        });
        ColourwaySheet sheet(m);
        // This sheet begins its work when it is built, so there is no prepare() call, only a
        // settle() before ready() is asked.
        t.scheduler.settle();
        ASSERT_TRUE(sheet.ready()) << sheet.error();
        sheet.make();
        t.scheduler.settle();
        EXPECT_TRUE(sheet.error().empty()) << sheet.error();
        const fs::path made = folder / (std::string(c.name) + "_Navy_recolour.jpg");
        EXPECT_TRUE(fs::is_regular_file(made));
        EXPECT_TRUE(inStrip(m, made));
    }();
}

TEST(Latin1NamesUi, ASetsReferenceFrameIsOfferedAndOpens) {
    ensureApplication();
    for (const NamedPlace& c : namedPlaces) [&] {
        SCOPED_TRACE(std::string(c.folder) + "/" + c.name);
        TestModel t;
        ModelState& m = t.model;
        const fs::path photo = t.dir / c.folder / (std::string(c.name) + ".jpg");
        // A real JPEG of 40 by 30 is written here, where the other tests only touch their files:
        // no render function is set to stand in for its pixels.
        writeDatedJPEG(photo, std::nullopt, 40, 30);
        const StudioSet set = setFromPhoto("Set", "", "", photo, "", std::nullopt, EditSettings());
        EXPECT_TRUE(setHasReference(set));
        core_calls::cameraModel(m).setSets({set});
        SetsSheet sheet(m);
        sheet.select(set.id);
        QPushButton* open = nullptr;
        for (QPushButton* b : sheet.findChildren<QPushButton*>())
            if (b->text() == QStringLiteral("Open Reference Frame")) open = b;
        ASSERT_TRUE(open);
        EXPECT_TRUE(open->isEnabled());
        open->click();
        t.scheduler.settle();
        ASSERT_TRUE(core_calls::currentURL(m));
        // The opened URL is turned back into a path and compared with the one written, so each
        // byte of the name has to survive being stored in the set and opened from it.
        EXPECT_EQ(pathOfUrl(*core_calls::currentURL(m)), photo);
    }();
}

}  // namespace
}  // namespace latin1_names_ui_test
}  // namespace k58::test
