// Opening and selecting photos of a folder made by our own writers: every format the
// library shows, edits that survive switching away and back, stale decodes that never reach
// the photo shown, and the strip's click and step rules.
#include "model_fixture.h"
#include "model/edit_model.h"
#include "model/model_state.h"
#include "model/photos_model.h"
#include "model/masks_model.h"
#include "model/snapshots_model.h"
#include "model/library_model_calls.h"

#include "edit/edit_store.h"
#include "platform/codec.h"
#include "platform/files.h"
#include "platform/video_writer.h"
#include "support/clip_writer.h"
#include "support/dng_writer.h"

#include <filesystem>

#include <sys/stat.h>

using namespace k58;
using namespace k58::test;
using namespace std::chrono_literals;

namespace fs = std::filesystem;

namespace {

class PhotosTest : public ModelTest {
protected:
    // A folder of five photos in five formats, each 96 × 64 (the DNG its own size).
    void makeFolder() {
        std::vector<float> px;
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 96; ++x) px.insert(px.end(), {x / 96.0f, y / 64.0f, 0.3f, 1});
        Image image = Image::fromPixels({96, 64}, px);
        const std::vector<std::pair<std::string, ImageFormat>> files{
            {"a.jpg", ImageFormat::jpeg}, {"b.png", ImageFormat::png}, {"c.tif", ImageFormat::tiff},
            {"d.heic", ImageFormat::heic}};
        for (const auto& [name, format] : files) {
            WriteOptions options;
            options.format = format;
            writeImage(image, dir / name, options);
        }
        writeDng(dir / "e.dng");
        std::vector<PhotoItem> items;
        for (const char* name : {"a.jpg", "b.png", "c.tif", "d.heic", "e.dng"}) items.push_back({photoURL(name)});
        model->setPhotos(items);
    }
    // Opens a photo and lets its decode finish.
    void open(int i) {
        model->photosModel().select(i);
        scheduler.settle();
    }
    QUrl url(int i) const { return model->photos()[std::size_t(i)].url; }
};

}  // namespace

TEST_F(PhotosTest, EveryFormatOpensAndItsEditComesBackAfterSwitchingAway) {
    makeModel();
    makeFolder();
    for (int i = 0; i < 5; ++i) {
        open(i);
        ASSERT_TRUE(model->info()) << i;
        ASSERT_TRUE(model->proxy()) << i;
        EXPECT_FALSE(model->isLoading());
        EXPECT_FALSE(model->errorMessage()) << *model->errorMessage();
        EXPECT_EQ(model->info()->isRAW, i == 4);
        EXPECT_EQ(model->selection(), UrlSet{url(i)});
        EXPECT_EQ(model->proxyDecoded().has_value(), i == 4) << "only a raw proxy reports its decode";
        model->editModel().apply([i](EditSettings& s) { s.exposure = (i + 1) / 10.0; });
        model->editModel().apply([](EditSettings& s) { s.contrast = 5; });
    }
    for (int i = 0; i < 5; ++i) {
        EXPECT_TRUE(fs::exists(EditStore::file(url(i)))) << i;
        EXPECT_TRUE(fs::exists(EditStore::lastGoodFile(url(i)))) << i;
        EXPECT_TRUE(model->editedURLs().count(url(i)));
    }
    for (int i = 0; i < 5; ++i) {
        open(i);
        EXPECT_EQ(model->settings().exposure, (i + 1) / 10.0) << i;
        EXPECT_EQ(model->settings().contrast, 5) << i;
        EXPECT_EQ(model->committed(), model->settings()) << "opening is not an edit";
        EXPECT_FALSE(model->canRedo());
    }
}

TEST_F(PhotosTest, APendingEditIsSavedWhenThePhotoIsLeft) {
    makeModel();
    makeFolder();
    open(0);
    EditSettings s = model->settings();
    s.exposure = 0.8;
    model->setSettings(s);  // a slider, not yet committed
    open(1);
    EXPECT_EQ(PhotosModel::storedEdit(url(0)).exposure, 0.8);
    open(0);
    EXPECT_EQ(model->settings().exposure, 0.8);
    scheduler.advance(1s);
    EXPECT_EQ(model->settings().exposure, 0.8);
    // The photo's history came back with it.
    ASSERT_EQ(model->undoStack().size(), 1u);
    EXPECT_TRUE(model->canUndo());
    model->editModel().undo();
    EXPECT_EQ(model->settings().exposure, 0);
}

TEST_F(PhotosTest, ADecodeFinishedForAPhotoNoLongerShownTouchesNothing) {
    makeModel();
    makeFolder();
    open(1);
    model->editModel().apply([](EditSettings& s) { s.exposure = 1; });
    model->photosModel().select(0);
    ASSERT_TRUE(scheduler.runNextWorker());  // A's decode finishes; its result waits for the main thread
    model->photosModel().select(1);                        // meanwhile the user goes back to B
    EditSettings b = model->settings();
    scheduler.runPosted();                   // A's result arrives late
    EXPECT_FALSE(model->info()) << "nothing of A is shown";
    EXPECT_TRUE(model->isLoading()) << "B is still loading";
    EXPECT_EQ(model->settings(), b);
    EXPECT_EQ(model->settings().exposure, 1);
    scheduler.settle();
    ASSERT_TRUE(model->info());
    EXPECT_EQ(model->info()->url, url(1));
    EXPECT_EQ(model->settings(), b);
}

TEST_F(PhotosTest, SteppingQuicklyDecodesOnlyThePhotoLandedOn) {
    makeModel();
    makeFolder();
    for (int i = 0; i < 5; ++i) model->photosModel().select(i);
    EXPECT_EQ(scheduler.pendingWorkers(), 5u) << "the decodes queue on the bounded pool";
    scheduler.settle();
    ASSERT_TRUE(model->info());
    EXPECT_EQ(model->info()->url, url(4));
    EXPECT_EQ(model->proxyCache().size(), 1u) << "the four skipped photos were never decoded";
}

TEST_F(PhotosTest, AReopenedPhotoReusesItsProxyWhileTheDecodeKeyHolds) {
    makeModel();
    makeFolder();
    open(4);
    ImageRef first = model->proxy();
    open(0);
    open(4);
    EXPECT_EQ(model->proxy(), first) << "from the proxy cache";
    model->editModel().apply([](EditSettings& s) { s.temp = 20; });  // a raw decode setting
    open(0);
    open(4);
    EXPECT_NE(model->proxy(), first) << "a changed decode key decodes again";
    open(0);
    for (int i = 1; i < 5; ++i) open(i);
    EXPECT_EQ(model->proxyCache().size(), PhotosModel::proxyCacheSize);
}

TEST_F(PhotosTest, ADamagedEditFileOpensItsLastGoodCopy) {
    makeModel();
    makeFolder();
    open(0);
    model->editModel().apply([](EditSettings& s) { s.exposure = 0.6; });
    open(1);
    writeFileAtomically(EditStore::file(url(0)), "{ this is not an edit");
    open(0);
    EXPECT_EQ(model->settings().exposure, 0.6) << "the user's edit, not the defaults";
}

TEST_F(PhotosTest, APhotoThatDoesNotDecodeSaysSo) {
    makeModel();
    writeFileAtomically(dir / "broken.jpg", "not a jpeg at all");
    model->setPhotos({{photoURL("broken.jpg")}});
    model->setDisplay(std::make_shared<const Image>(greyImage({4, 4}, 0.5f)));
    open(0);
    EXPECT_FALSE(model->isLoading());
    EXPECT_FALSE(model->display());
    ASSERT_TRUE(model->errorMessage());
    EXPECT_EQ(model->errorMessage(), model->toast());
    EXPECT_NE(model->errorMessage()->find("broken.jpg"), std::string::npos) << *model->errorMessage();
}

// The decoder's sentence is the one line shown; a guess at damage follows only one that
// names the file without saying why.
TEST_F(PhotosTest, AGuessAtDamageFollowsOnlyADecoderThatGivesNoReason) {
    makeModel();
    writeFileAtomically(dir / "broken.jpg", "not a jpeg at all");
    {
        VideoWriterOptions options;
        options.size = {64, 48};
        VideoWriter writer(dir / "huge.mov", options);  // ProRes, whose decoder takes each frame's stated size
        const std::vector<std::uint8_t> grey(64 * 48 * 3, 128);
        writer.write(writer.prepare(grey.data(), 64 * 3, RgbLayout::rgb8), 0);
        writer.finish();
    }
    // More pixels a frame than any still may have: refused whatever memory the machine has.
    declareFrameSize(dir / "huge.mov", 30000, 30000);
    const struct {
        const char* name;
        std::string said;
        std::string tile;  // why its tile says it can't be read
    } cases[] = {
        {"broken.jpg",
         "K-58 can't open \u201cbroken.jpg\u201d. It isn't a photo K-58 can read: the file may be damaged or of another kind.",
         "It isn't a photo K-58 can read: the file may be damaged or of another kind."},
        {"huge.mov", "K-58 can't open \u201chuge.mov\u201d: it is too large for the memory available.",
         "It is too large for the memory available."},
    };
    model->setPhotos({{photoURL("broken.jpg")}, {photoURL("huge.mov")}});
    for (int i = 0; i < 2; ++i) {
        const auto& c = cases[i];
        SCOPED_TRACE(c.name);
        open(i);
        EXPECT_EQ(model->errorMessage(), c.said);
        EXPECT_EQ(model->toast(), c.said);
        EXPECT_EQ(model->unreadable().at(photoURL(c.name)), c.tile);
    }
    // The tiles' own decodes say the same.
    model->setUnreadable({});
    for (const auto& c : cases) model->photosModel().wantThumb(photoURL(c.name));
    scheduler.settle();
    for (const auto& c : cases) EXPECT_EQ(model->unreadable().at(photoURL(c.name)), c.tile) << c.name;
}

TEST_F(PhotosTest, ALearntCameraMatchAppliesOnlyToAPhotoNeverEdited) {
    makeModel();
    makeFolder();
    CameraMatch match;
    match.camera = "Unknown camera";  // what a file without make and model is called
    model->snapshotsModel().setCameraMatchList({match});
    open(0);
    EXPECT_EQ(model->settings().cameraMatch, "Unknown camera");
    EXPECT_FALSE(model->canUndo()) << "part of opening, not an edit";
    EditStore::save([] {
        EditSettings s;
        s.exposure = 1;
        return s;
    }(), url(1));
    open(1);
    EXPECT_FALSE(model->settings().cameraMatch);
}

TEST_F(PhotosTest, OpeningResetsThePerPhotoState) {
    makeModel();
    makeFolder();
    open(0);
    model->setZoom(ZoomMode::actual);
    model->setCropMode(true);
    model->setCompare(true);
    model->setBypassed({"light"});
    model->masksModel().setBrushMode(true);
    model->masksModel().setSelectedMaskID(Uuid::random());
    model->editModel().apply([](EditSettings& s) { s.exposure = 1; });
    model->editModel().undo();
    EXPECT_TRUE(model->canRedo());
    open(1);
    EXPECT_EQ(model->zoom(), ZoomMode::fit);
    EXPECT_FALSE(model->cropMode());
    EXPECT_FALSE(model->compare());
    EXPECT_TRUE(model->bypassed().empty());
    EXPECT_FALSE(model->masksModel().brushMode());
    EXPECT_FALSE(model->masksModel().selectedMaskID());
    EXPECT_FALSE(model->canRedo());
    EXPECT_FALSE(model->afterAutoAction());
}

TEST_F(PhotosTest, ClickRules) {
    makeModel();
    makeFolder();
    model->photosModel().click(2, false, true);
    EXPECT_EQ(model->currentIndex(), 2) << "shift with no open photo opens the photo";
    scheduler.settle();
    model->photosModel().click(4, false, true);
    EXPECT_EQ(model->selection(), (UrlSet{url(2), url(3), url(4)}));
    EXPECT_EQ(model->currentIndex(), 2) << "a range keeps the open photo";
    model->photosModel().click(0, false, true);
    EXPECT_EQ(model->selection(), (UrlSet{url(0), url(1), url(2)}));
    model->photosModel().click(1, true, false);
    EXPECT_EQ(model->selection(), (UrlSet{url(0), url(2)}));
    model->photosModel().click(0, true, false);
    model->photosModel().click(2, true, false);
    EXPECT_EQ(model->selection(), UrlSet{url(2)}) << "the only selected photo stays selected";
    model->photosModel().click(4, true, false);
    EXPECT_EQ(model->selection(), (UrlSet{url(2), url(4)}));
    EXPECT_EQ(model->currentIndex(), 2) << "command clicks open nothing";
    int saves = model->requests().sessionSaves;
    model->photosModel().select(2);
    EXPECT_EQ(model->selection(), (UrlSet{url(2), url(4)})) << "the open photo again: nothing at all";
    EXPECT_EQ(model->requests().sessionSaves, saves);
    model->photosModel().select(9);
    EXPECT_EQ(model->currentIndex(), 2);
}

TEST_F(PhotosTest, SteppingThroughThePhotosStopsAtTheEnds) {
    makeModel();
    model->photosModel().stepPhoto(1);
    EXPECT_FALSE(model->currentIndex()) << "nothing to step through";
    makeFolder();
    model->photosModel().stepPhoto(-1);
    EXPECT_EQ(model->currentIndex(), 4) << "backwards from no photo: the last";
    EXPECT_EQ(model->lastStep(), -1);
    model->photosModel().stepPhoto(1);
    EXPECT_EQ(model->currentIndex(), 4) << "no wrap-around";
    EXPECT_EQ(model->lastStep(), 1);
    model->photosModel().stepPhoto(-2);
    EXPECT_EQ(model->currentIndex(), 2);
    model->setSelection({url(0), url(1), url(2)});
    model->photosModel().stepPhoto(-10);
    EXPECT_EQ(model->currentIndex(), 0);
    EXPECT_EQ(model->selection(), UrlSet{url(0)}) << "a step replaces a multiple selection";
    model->photosModel().stepPhoto(0);
    EXPECT_EQ(model->lastStep(), -1) << "a step of 0 leaves the direction";
    EXPECT_EQ(model->currentIndex(), 0);
}

TEST_F(PhotosTest, OpeningAFolderOrAPhotoShowsItsFolder) {
    makeModel();
    makeFolder();
    model->photosModel().open({QUrl::fromLocalFile(QString::fromStdString(dir.path().string()))});
    scheduler.settle();
    ASSERT_EQ(model->photos().size(), 5u);
    ASSERT_TRUE(library_model_calls::librarySource(*model));
    EXPECT_EQ(library_model_calls::librarySource(*model)->kind, LibrarySource::Kind::folder);
    EXPECT_EQ(model->currentIndex(), 0) << "the first photo opens";
    EXPECT_TRUE(model->selection().count(url(0)));

    // One photo, written with a dot-dot segment: its folder, with that photo open.
    QUrl roundabout = QUrl::fromLocalFile(QString::fromStdString((dir.path() / "sub" / ".." / "c.tif").string()));
    model->photosModel().open({roundabout});
    EXPECT_EQ(model->photos().size(), 5u);
    EXPECT_EQ(model->currentIndex(), 2);
    EXPECT_EQ(library_model_calls::librarySource(*model)->kind, LibrarySource::Kind::folder);

    // A photo the listing leaves out (hidden) shows alone, as a list of files.
    writeFileAtomically(dir / ".hidden.jpg", *readFile(dir / "a.jpg"));
    model->photosModel().open({photoURL(".hidden.jpg")});
    ASSERT_EQ(model->photos().size(), 1u);
    EXPECT_EQ(library_model_calls::librarySource(*model)->kind, LibrarySource::Kind::files);
    scheduler.settle();
}

TEST_F(PhotosTest, OpeningSeveralThingsKeepsOnlyThePhotos) {
    makeModel();
    makeFolder();
    fs::create_directories(dir / "empty");
    writeFileAtomically(dir / "notes.txt", "hello");
    model->photosModel().open({QUrl::fromLocalFile(QString::fromStdString((dir / "empty").string()))});
    EXPECT_EQ(model->toast(), "No photos found there.");
    EXPECT_EQ(model->photos().size(), 5u) << "the list stays";
    model->photosModel().open({photoURL("notes.txt"), photoURL("a.jpg"), QUrl::fromLocalFile(QString::fromStdString(dir.path().string())),
                 photoURL("b.png")});
    ASSERT_EQ(model->photos().size(), 2u) << "the folder among several items is dropped";
    EXPECT_EQ(model->photos()[0].url, photoURL("a.jpg"));
    EXPECT_EQ(library_model_calls::librarySource(*model)->kind, LibrarySource::Kind::files);
    model->setToast(std::nullopt);
    model->photosModel().open({});
    EXPECT_EQ(model->toast(), "No photos found there.");
    scheduler.settle();
}

// Opening a FIFO waits for a writer for ever: given alone or among photos, it is left out.
TEST_F(PhotosTest, AFifoGivenToOpenIsLeftOut) {
    makeModel();
    makeFolder();
    ASSERT_EQ(::mkfifo((dir / "pipe.jpg").c_str(), 0600), 0);
    model->photosModel().open({photoURL("pipe.jpg")});
    EXPECT_EQ(model->toast(), "No photos found there.");
    model->photosModel().open({photoURL("pipe.jpg"), photoURL("a.jpg")});
    ASSERT_EQ(model->photos().size(), 1u);
    EXPECT_EQ(model->photos()[0].url, photoURL("a.jpg"));
    scheduler.settle();
}

TEST_F(PhotosTest, PresentingAnEmptyListChangesNothing) {
    makeModel();
    makeFolder();
    open(1);
    model->photosModel().present({}, std::nullopt, LibrarySource::all());
    EXPECT_EQ(model->toast(), "No photos in the library yet. Open a folder or import a card.");
    model->photosModel().present({}, std::nullopt, LibrarySource::collection("Trip"));
    EXPECT_EQ(model->toast(), "Nothing in \u201CTrip\u201D.");
    EXPECT_EQ(model->currentIndex(), 1);
    EXPECT_EQ(model->photos().size(), 5u);
    int saves = model->requests().sessionSaves;
    model->photosModel().present({{url(3)}, {url(4)}}, url(4), LibrarySource::collection("Trip"));
    EXPECT_EQ(library_model_calls::openCollectionName(*model), "Trip");
    EXPECT_EQ(model->currentIndex(), 1) << "the start photo of the new list";
    EXPECT_EQ(model->selection(), UrlSet{url(1)});
    EXPECT_GE(model->requests().sessionSaves, saves + 2) << "the source, then the open photo";
    scheduler.settle();
}
