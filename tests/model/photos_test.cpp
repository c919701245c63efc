// Opening and selecting photos of a folder made by our own writers: every format the
// library shows, edits that survive switching away and back, stale decodes that never reach
// the photo shown, and the strip's click and step rules.
#include "model_fixture.h"
#include "model/edit_model.h"
#include "model/core_calls_history.h"
#include "model/core_calls_edit.h"
#include "model/core_calls_edit_settings.h"
#include "model/core_calls_internal.h"
#include "model/core_calls_messages.h"
#include "model/core_calls_flags.h"
#include "model/core_calls_has_photo.h"
#include "model/core_calls_photo_info.h"
#include "model/core_calls_open_photo.h"
#include "model/core_calls_photo_list.h"
#include "model/core_calls_photos.h"
#include "model/core_calls_photo_list_set.h"
#include "model/core_calls_selection_set.h"
#include "model/core_calls_photo_marks_set.h"
#include "model/core_calls_photo_source.h"
#include "model/core_calls_view_mode.h"
#include "model/core_calls_zoom.h"
#include "model/core_calls_display.h"
#include "model/core_calls_requests.h"
#include "model/core_calls_current_index.h"
#include "model/core_calls_selection.h"
#include "model/photos_model.h"
#include "model/masks_model.h"
#include "colour/camera_match.h"
#include "model/snapshots_calls.h"
#include "model/library_model_calls.h"

#include "edit/edit_store.h"
#include "platform/codec.h"
#include "platform/files.h"
#include "platform/video_writer.h"
#include "support/clip_writer.h"
#include "support/dng_writer.h"
#include "engine/source_info.h"
#include "library/library_source.h"
#include "model/model_requests.h"

#include <filesystem>

#include <sys/stat.h>

using namespace k58;
using namespace k58::test;
using namespace std::chrono_literals;

namespace fs = std::filesystem;

namespace {

// Tests that use the folder call makeModel() before makeFolder(), which hands its list straight to
// the model. The indexes in the tests are positions in that list, from 0 (a.jpg) to 4 (e.dng).
class PhotosTest : public ModelTest {
protected:
    // A folder of five photos in five formats, each 96 × 64 (the DNG its own size).
    void makeFolder() {
        // Four floats a pixel, row by row: red rises with x, green with y, blue stays 0.3 and
        // alpha 1. Pixel (48, 32) is (0.5, 0.5, 0.3, 1).
        std::vector<float> px;
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 96; ++x) px.insert(px.end(), {x / 96.0f, y / 64.0f, 0.3f, 1});
        Image image = Image::fromPixels({96, 64}, px);
        const std::vector<std::pair<std::string, ImageFormat>> files{
            {"a.jpg", ImageFormat::jpeg}, {"b.png", ImageFormat::png}, {"c.tif", ImageFormat::tiff},
            {"d.heic", ImageFormat::heic}};
        // All four files hold the same picture, so a difference between them in a test comes from
        // the format, not from the content.
        for (const auto& [name, format] : files) {
            WriteOptions options;
            options.format = format;
            writeImage(image, dir / name, options);
        }
        writeDng(dir / "e.dng");
        std::vector<PhotoItem> items;
        // The order matters: tests take index 4 to be the raw file and check isRAW with i == 4.
        for (const char* name : {"a.jpg", "b.png", "c.tif", "d.heic", "e.dng"}) items.push_back({photoURL(name)});
        core_calls::setPhotos(*model, items);
    }
    // Opens a photo and lets its decode finish.
    void open(int i) {
        // select() alone leaves the decode queued on the hand-driven scheduler; settle() runs it
        // and delivers its result. Tests that need the state in between call select() themselves.
        core_calls::photosModel(*model).select(i);
        scheduler.settle();
    }
    // Reads the model's list at the time of the call and checks no bounds. Once a test replaces
    // the list, the same index names another photo.
    QUrl url(int i) const { return core_calls::photos(*model)[std::size_t(i)].url; }
};

}  // namespace

TEST_F(PhotosTest, EveryFormatOpensAndItsEditComesBackAfterSwitchingAway) {
    makeModel();
    makeFolder();
    for (int i = 0; i < 5; ++i) {
        open(i);
        ASSERT_TRUE(core_calls::info(*model)) << i;
        ASSERT_TRUE(core_calls::proxy(*model)) << i;
        EXPECT_FALSE(core_calls::isLoading(*model));
        EXPECT_FALSE(core_calls::errorMessage(*model)) << *core_calls::errorMessage(*model);
        EXPECT_EQ(core_calls::info(*model)->isRAW, i == 4);
        EXPECT_EQ(core_calls::selection(*model), UrlSet{url(i)});
        EXPECT_EQ(core_calls::proxyDecoded(*model).has_value(), i == 4) << "only a raw proxy reports its decode";
        // A different exposure for each photo, 0.1 for a.jpg up to 0.5 for e.dng, so an edit that
        // came back to the wrong photo would show.
        core_calls::editModel(*model).apply([i](EditSettings& s) { s.exposure = (i + 1) / 10.0; });
        core_calls::editModel(*model).apply([](EditSettings& s) { s.contrast = 5; });
    }
    // Photo 4 is still open here and has not been left since its edit, so its files exist because
    // apply() saved them, not because of a switch.
    for (int i = 0; i < 5; ++i) {
        EXPECT_TRUE(fs::exists(EditStore::file(url(i)))) << i;
        EXPECT_TRUE(fs::exists(EditStore::lastGoodFile(url(i)))) << i;
        EXPECT_TRUE(core_calls::editedURLs(*model).count(url(i)));
    }
    // The second round starts while photo 4 is open, so each open(i) is a real switch. Selecting
    // the photo already open would do nothing and prove nothing.
    for (int i = 0; i < 5; ++i) {
        open(i);
        // Both sides come from the same expression, so the exact comparison holds only if the
        // exposure comes back without any rounding.
        EXPECT_EQ(core_calls::settings(*model).exposure, (i + 1) / 10.0) << i;
        EXPECT_EQ(core_calls::settings(*model).contrast, 5) << i;
        EXPECT_EQ(core_calls::committed(*model), core_calls::settings(*model)) << "opening is not an edit";
        EXPECT_FALSE(core_calls::canRedo(*model));
    }
}

TEST_F(PhotosTest, APendingEditIsSavedWhenThePhotoIsLeft) {
    makeModel();
    makeFolder();
    open(0);
    // Works on a copy: the settings are changed here and then put back whole, without the apply()
    // that would commit them.
    EditSettings s = core_calls::settings(*model);
    s.exposure = 0.8;
    core_calls::setSettings(*model, s);  // a slider, not yet committed
    open(1);
    // Photo 1 is the open one by now, so this looks at what was kept for photo 0 and not at the
    // live settings.
    EXPECT_EQ(PhotosModel::storedEdit(url(0)).exposure, 0.8);
    open(0);
    EXPECT_EQ(core_calls::settings(*model).exposure, 0.8);
    // Lets a second of delayed work run: whatever was still waiting when the photo was left must
    // not disturb the value that came back.
    scheduler.advance(1s);
    EXPECT_EQ(core_calls::settings(*model).exposure, 0.8);
    // The photo's history came back with it.
    ASSERT_EQ(core_calls::undoStack(*model).size(), 1u);
    EXPECT_TRUE(core_calls::canUndo(*model));
    // The single undo entry covers the whole uncommitted change, so one undo goes from 0.8
    // straight to 0.
    core_calls::editModel(*model).undo();
    EXPECT_EQ(core_calls::settings(*model).exposure, 0);
}

TEST_F(PhotosTest, ADecodeFinishedForAPhotoNoLongerShownTouchesNothing) {
    makeModel();
    makeFolder();
    open(1);
    // An exposure of 1 marks B's settings. Photo 0 (A) was never edited, so if its settings landed
    // on B the 1 would be lost.
    core_calls::editModel(*model).apply([](EditSettings& s) { s.exposure = 1; });
    // No settle() here: A's decode has to stay queued so that the next steps can place its result
    // after the return to B.
    core_calls::photosModel(*model).select(0);
    ASSERT_TRUE(scheduler.runNextWorker());  // A's decode finishes; its result waits for the main thread
    core_calls::photosModel(*model).select(1);                        // meanwhile the user goes back to B
    // Taken before A's late result is delivered, so the comparisons below show that the delivery
    // changed nothing.
    EditSettings b = core_calls::settings(*model);
    scheduler.runPosted();                   // A's result arrives late
    // B was decoded once already, yet there is no info until its new load is delivered. Filled
    // info at this point could only have come from A.
    EXPECT_FALSE(core_calls::info(*model)) << "nothing of A is shown";
    EXPECT_TRUE(core_calls::isLoading(*model)) << "B is still loading";
    EXPECT_EQ(core_calls::settings(*model), b);
    EXPECT_EQ(core_calls::settings(*model).exposure, 1);
    // Now B's own load finishes; the info must carry B's address and the settings must still equal
    // the copy.
    scheduler.settle();
    ASSERT_TRUE(core_calls::info(*model));
    EXPECT_EQ(core_calls::info(*model)->url, url(1));
    EXPECT_EQ(core_calls::settings(*model), b);
}

TEST_F(PhotosTest, SteppingQuicklyDecodesOnlyThePhotoLandedOn) {
    makeModel();
    makeFolder();
    // Five selections without running the scheduler queue five workers. Whether a worker still has
    // to decode is settled only when it runs, and by then photo 4 is the current one.
    for (int i = 0; i < 5; ++i) core_calls::photosModel(*model).select(i);
    EXPECT_EQ(scheduler.pendingWorkers(), 5u) << "the decodes queue on the bounded pool";
    scheduler.settle();
    ASSERT_TRUE(core_calls::info(*model));
    EXPECT_EQ(core_calls::info(*model)->url, url(4));
    // The cache has room for more than one proxy, so a decode of a skipped photo would have raised
    // this count.
    EXPECT_EQ(core_calls::proxyCache(*model).size(), 1u) << "the four skipped photos were never decoded";
}

TEST_F(PhotosTest, AReopenedPhotoReusesItsProxyWhileTheDecodeKeyHolds) {
    makeModel();
    makeFolder();
    // Index 4 is used because it is the raw file: the setting changed below is part of a raw
    // photo's decode key.
    open(4);
    // The comparisons below are between image references, not pixels: equal means that the very
    // same decoded image is shown again.
    ImageRef first = core_calls::proxy(*model);
    open(0);
    open(4);
    EXPECT_EQ(core_calls::proxy(*model), first) << "from the proxy cache";
    // The photo has to be left and opened again after this edit, since the cached proxy is looked
    // up by its key on opening.
    core_calls::editModel(*model).apply([](EditSettings& s) { s.temp = 20; });  // a raw decode setting
    open(0);
    open(4);
    EXPECT_NE(core_calls::proxy(*model), first) << "a changed decode key decodes again";
    open(0);
    // Together with open(0) this visits all five photos, one more than the cache keeps, so the
    // size check shows that an old proxy is dropped.
    for (int i = 1; i < 5; ++i) open(i);
    EXPECT_EQ(core_calls::proxyCache(*model).size(), PhotosModel::proxyCacheSize);
}

TEST_F(PhotosTest, ADamagedEditFileOpensItsLastGoodCopy) {
    makeModel();
    makeFolder();
    open(0);
    core_calls::editModel(*model).apply([](EditSettings& s) { s.exposure = 0.6; });
    // The photo is left before its file is damaged, so that saving on leaving cannot write a good
    // edit over the damage.
    open(1);
    // Only the main edit file is spoilt. The last good copy still holds exposure 0.6, and defaults
    // would give 0.
    writeFileAtomically(EditStore::file(url(0)), "{ this is not an edit");
    open(0);
    EXPECT_EQ(core_calls::settings(*model).exposure, 0.6) << "the user's edit, not the defaults";
}

TEST_F(PhotosTest, APhotoThatDoesNotDecodeSaysSo) {
    makeModel();
    writeFileAtomically(dir / "broken.jpg", "not a jpeg at all");
    core_calls::setPhotos(*model, {{photoURL("broken.jpg")}});
    // Puts an old picture on the display first. Without it, the empty display expected below would
    // also be found if a failed opening cleared nothing.
    core_calls::setDisplay(*model, std::make_shared<const Image>(greyImage({4, 4}, 0.5f)));
    open(0);
    EXPECT_FALSE(core_calls::isLoading(*model));
    EXPECT_FALSE(core_calls::display(*model));
    ASSERT_TRUE(core_calls::errorMessage(*model));
    // The message appears in two places, in the view and as a toast, and both must hold the same
    // sentence, which names the file.
    EXPECT_EQ(core_calls::errorMessage(*model), core_calls::toast(*model));
    EXPECT_NE(core_calls::errorMessage(*model)->find("broken.jpg"), std::string::npos) << *core_calls::errorMessage(*model);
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
        // One mid-grey frame of 64 × 48 pixels at 3 bytes each, 9216 bytes with rows of 192. The
        // frame is a real one, so the size declared afterwards is all that is wrong with the clip.
        const std::vector<std::uint8_t> grey(64 * 48 * 3, 128);
        writer.write(writer.prepare(grey.data(), 64 * 3, RgbLayout::rgb8), 0);
        // The clip has to be finished, and the writer gone at the end of this block, before the
        // size in the file is changed.
        writer.finish();
    }
    // More pixels a frame than any still may have: refused whatever memory the machine has.
    declareFrameSize(dir / "huge.mov", 30000, 30000);
    // The tile leaves out the file's name and gives the reason as its own sentence. For huge.mov
    // the words after the colon in the full message therefore start with a capital on the tile.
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
    core_calls::setPhotos(*model, {{photoURL("broken.jpg")}, {photoURL("huge.mov")}});
    for (int i = 0; i < 2; ++i) {
        const auto& c = cases[i];
        SCOPED_TRACE(c.name);
        open(i);
        EXPECT_EQ(core_calls::errorMessage(*model), c.said);
        EXPECT_EQ(core_calls::toast(*model), c.said);
        // The map is keyed by address, and at() throws when there is no entry, so a photo that was
        // never recorded fails the test too.
        EXPECT_EQ(core_calls::unreadable(*model).at(photoURL(c.name)), c.tile);
    }
    // The tiles' own decodes say the same.
    core_calls::setUnreadable(*model, {});
    // The map was emptied just before, so the entries found after settle() come from these
    // thumbnail requests and not from opening the photos above.
    for (const auto& c : cases) core_calls::photosModel(*model).wantThumb(photoURL(c.name));
    scheduler.settle();
    for (const auto& c : cases) EXPECT_EQ(core_calls::unreadable(*model).at(photoURL(c.name)), c.tile) << c.name;
}

TEST_F(PhotosTest, ALearntCameraMatchAppliesOnlyToAPhotoNeverEdited) {
    makeModel();
    makeFolder();
    CameraMatch match;
    match.camera = "Unknown camera";  // what a file without make and model is called
    // The list has to be in place before photo 0 opens, because a match is applied while opening.
    // a.jpg has no stored edit at that point.
    snapshots_calls::setCameraMatchList(*model, {match});
    open(0);
    EXPECT_EQ(core_calls::settings(*model).cameraMatch, "Unknown camera");
    EXPECT_FALSE(core_calls::canUndo(*model)) << "part of opening, not an edit";
    // Stores an edit for photo 1 directly, so it counts as edited although it was never opened
    // here. The edit names no camera match, and opening must not add one.
    EditStore::save([] {
        EditSettings s;
        s.exposure = 1;
        return s;
    }(), url(1));
    open(1);
    EXPECT_FALSE(core_calls::settings(*model).cameraMatch);
}

TEST_F(PhotosTest, OpeningResetsThePerPhotoState) {
    makeModel();
    makeFolder();
    open(0);
    // Everything reset below is first moved off its resting value; otherwise the checks after
    // open(1) would pass without any reset.
    core_calls::setZoom(*model, ZoomMode::actual);
    core_calls::setCropMode(*model, true);
    core_calls::setCompare(*model, true);
    core_calls::setBypassed(*model, {"light"});
    core_calls::masksModel(*model).setBrushMode(true);
    core_calls::masksModel(*model).setSelectedMaskID(Uuid::random());
    // An edit taken back leaves something to redo. That is checked before the switch, so its
    // absence afterwards shows that the redo entries did not follow to photo 1.
    core_calls::editModel(*model).apply([](EditSettings& s) { s.exposure = 1; });
    core_calls::editModel(*model).undo();
    EXPECT_TRUE(core_calls::canRedo(*model));
    open(1);
    EXPECT_EQ(core_calls::zoom(*model), ZoomMode::fit);
    EXPECT_FALSE(core_calls::cropMode(*model));
    EXPECT_FALSE(core_calls::compare(*model));
    EXPECT_TRUE(core_calls::bypassed(*model).empty());
    EXPECT_FALSE(core_calls::masksModel(*model).brushMode());
    EXPECT_FALSE(core_calls::masksModel(*model).selectedMaskID());
    EXPECT_FALSE(core_calls::canRedo(*model));
    EXPECT_FALSE(core_calls::afterAutoAction(*model));
}

TEST_F(PhotosTest, ClickRules) {
    makeModel();
    makeFolder();
    // The arguments are the index, then command, then shift. Nothing is open yet, so there is no
    // photo a range could start from.
    core_calls::photosModel(*model).click(2, false, true);
    EXPECT_EQ(core_calls::currentIndex(*model), 2) << "shift with no open photo opens the photo";
    scheduler.settle();
    // The range runs from the open photo to the clicked one, here 2 to 4 with both ends.
    core_calls::photosModel(*model).click(4, false, true);
    EXPECT_EQ(core_calls::selection(*model), (UrlSet{url(2), url(3), url(4)}));
    EXPECT_EQ(core_calls::currentIndex(*model), 2) << "a range keeps the open photo";
    // The range starts again from the open photo 2, not from the last click at 4, and replaces the
    // old one: 3 and 4 drop out.
    core_calls::photosModel(*model).click(0, false, true);
    EXPECT_EQ(core_calls::selection(*model), (UrlSet{url(0), url(1), url(2)}));
    // A command click on a selected photo takes it out and leaves the others as they were.
    core_calls::photosModel(*model).click(1, true, false);
    EXPECT_EQ(core_calls::selection(*model), (UrlSet{url(0), url(2)}));
    core_calls::photosModel(*model).click(0, true, false);
    // With 0 taken out only 2 is left, and taking it out as well would empty the selection, so
    // this click changes nothing.
    core_calls::photosModel(*model).click(2, true, false);
    EXPECT_EQ(core_calls::selection(*model), UrlSet{url(2)}) << "the only selected photo stays selected";
    // Builds a selection of two, which the next step needs: a normal selection of photo 2 would
    // cut it down to one.
    core_calls::photosModel(*model).click(4, true, false);
    EXPECT_EQ(core_calls::selection(*model), (UrlSet{url(2), url(4)}));
    EXPECT_EQ(core_calls::currentIndex(*model), 2) << "command clicks open nothing";
    // Counted beforehand, so an equal count afterwards shows that selecting the open photo again
    // asks for no session save.
    int saves = core_calls::requests(*model).sessionSaves;
    core_calls::photosModel(*model).select(2);
    EXPECT_EQ(core_calls::selection(*model), (UrlSet{url(2), url(4)})) << "the open photo again: nothing at all";
    EXPECT_EQ(core_calls::requests(*model).sessionSaves, saves);
    // 9 is past the last index, 4. Such an index is ignored, not brought back to the nearest photo
    // as a step is.
    core_calls::photosModel(*model).select(9);
    EXPECT_EQ(core_calls::currentIndex(*model), 2);
}

TEST_F(PhotosTest, SteppingThroughThePhotosStopsAtTheEnds) {
    makeModel();
    // Runs before makeFolder(), while the list is empty: stepping must cope with having no photos
    // at all.
    core_calls::photosModel(*model).stepPhoto(1);
    EXPECT_FALSE(core_calls::currentIndex(*model)) << "nothing to step through";
    makeFolder();
    core_calls::photosModel(*model).stepPhoto(-1);
    EXPECT_EQ(core_calls::currentIndex(*model), 4) << "backwards from no photo: the last";
    EXPECT_EQ(core_calls::lastStep(*model), -1);
    // The step cannot move past 4, but its direction is recorded all the same.
    core_calls::photosModel(*model).stepPhoto(1);
    EXPECT_EQ(core_calls::currentIndex(*model), 4) << "no wrap-around";
    EXPECT_EQ(core_calls::lastStep(*model), 1);
    // A step may be longer than one: 4 - 2 lands on 2.
    core_calls::photosModel(*model).stepPhoto(-2);
    EXPECT_EQ(core_calls::currentIndex(*model), 2);
    core_calls::setSelection(*model, {url(0), url(1), url(2)});
    // 2 - 10 would be -8 and is held at 0, the first photo.
    core_calls::photosModel(*model).stepPhoto(-10);
    EXPECT_EQ(core_calls::currentIndex(*model), 0);
    EXPECT_EQ(core_calls::selection(*model), UrlSet{url(0)}) << "a step replaces a multiple selection";
    core_calls::photosModel(*model).stepPhoto(0);
    EXPECT_EQ(core_calls::lastStep(*model), -1) << "a step of 0 leaves the direction";
    EXPECT_EQ(core_calls::currentIndex(*model), 0);
}

TEST_F(PhotosTest, OpeningAFolderOrAPhotoShowsItsFolder) {
    makeModel();
    makeFolder();
    // The address of the folder itself, so the list and its source now come from reading the
    // folder and replace what makeFolder() set.
    core_calls::photosModel(*model).open({QUrl::fromLocalFile(QString::fromStdString(dir.path().string()))});
    scheduler.settle();
    ASSERT_EQ(core_calls::photos(*model).size(), 5u);
    ASSERT_TRUE(library_model_calls::librarySource(*model));
    EXPECT_EQ(library_model_calls::librarySource(*model)->kind, LibrarySource::Kind::folder);
    EXPECT_EQ(core_calls::currentIndex(*model), 0) << "the first photo opens";
    EXPECT_TRUE(core_calls::selection(*model).count(url(0)));

    // One photo, written with a dot-dot segment: its folder, with that photo open.
    QUrl roundabout = QUrl::fromLocalFile(QString::fromStdString((dir.path() / "sub" / ".." / "c.tif").string()));
    // No folder "sub" is made here, so the path leads to c.tif only once the dot-dot is resolved
    // in the text of the path. Only then can it match the listed photo at index 2.
    core_calls::photosModel(*model).open({roundabout});
    EXPECT_EQ(core_calls::photos(*model).size(), 5u);
    EXPECT_EQ(core_calls::currentIndex(*model), 2);
    EXPECT_EQ(library_model_calls::librarySource(*model)->kind, LibrarySource::Kind::folder);

    // A photo the listing leaves out (hidden) shows alone, as a list of files.
    writeFileAtomically(dir / ".hidden.jpg", *readFile(dir / "a.jpg"));
    // The hidden file holds the bytes of a.jpg, so the listing leaves it out for its name, not for
    // bad content.
    core_calls::photosModel(*model).open({photoURL(".hidden.jpg")});
    ASSERT_EQ(core_calls::photos(*model).size(), 1u);
    EXPECT_EQ(library_model_calls::librarySource(*model)->kind, LibrarySource::Kind::files);
    scheduler.settle();
}

TEST_F(PhotosTest, OpeningSeveralThingsKeepsOnlyThePhotos) {
    makeModel();
    makeFolder();
    fs::create_directories(dir / "empty");
    writeFileAtomically(dir / "notes.txt", "hello");
    core_calls::photosModel(*model).open({QUrl::fromLocalFile(QString::fromStdString((dir / "empty").string()))});
    EXPECT_EQ(core_calls::toast(*model), "No photos found there.");
    EXPECT_EQ(core_calls::photos(*model).size(), 5u) << "the list stays";
    // Four items go in and two come out, in the order given: the text file is no photo, and a
    // folder is listed only when it is given alone.
    core_calls::photosModel(*model).open({photoURL("notes.txt"), photoURL("a.jpg"), QUrl::fromLocalFile(QString::fromStdString(dir.path().string())),
                 photoURL("b.png")});
    ASSERT_EQ(core_calls::photos(*model).size(), 2u) << "the folder among several items is dropped";
    EXPECT_EQ(core_calls::photos(*model)[0].url, photoURL("a.jpg"));
    EXPECT_EQ(library_model_calls::librarySource(*model)->kind, LibrarySource::Kind::files);
    // The same sentence was shown earlier in this test, so the toast is cleared to make sure the
    // next check sees a new one.
    core_calls::setToast(*model, std::nullopt);
    core_calls::photosModel(*model).open({});
    EXPECT_EQ(core_calls::toast(*model), "No photos found there.");
    scheduler.settle();
}

// Opening a FIFO waits for a writer for ever: given alone or among photos, it is left out.
TEST_F(PhotosTest, AFifoGivenToOpenIsLeftOut) {
    makeModel();
    makeFolder();
    // The name ends in .jpg, so the extension alone would let it through. Making the pipe must
    // succeed, because a missing file would be left out as well and the test would prove nothing.
    ASSERT_EQ(::mkfifo((dir / "pipe.jpg").c_str(), 0600), 0);
    core_calls::photosModel(*model).open({photoURL("pipe.jpg")});
    EXPECT_EQ(core_calls::toast(*model), "No photos found there.");
    core_calls::photosModel(*model).open({photoURL("pipe.jpg"), photoURL("a.jpg")});
    ASSERT_EQ(core_calls::photos(*model).size(), 1u);
    EXPECT_EQ(core_calls::photos(*model)[0].url, photoURL("a.jpg"));
    scheduler.settle();
}

TEST_F(PhotosTest, PresentingAnEmptyListChangesNothing) {
    makeModel();
    makeFolder();
    // Gives the model an open photo, so the checks below can show that the empty lists left both
    // it and the list alone.
    open(1);
    // The sentence depends on the source: the whole library suggests how to get photos, while a
    // collection is named.
    core_calls::photosModel(*model).present({}, std::nullopt, LibrarySource::all());
    EXPECT_EQ(core_calls::toast(*model), "No photos in the library yet. Open a folder or import a card.");
    core_calls::photosModel(*model).present({}, std::nullopt, LibrarySource::collection("Trip"));
    EXPECT_EQ(core_calls::toast(*model), "Nothing in \u201CTrip\u201D.");
    EXPECT_EQ(core_calls::currentIndex(*model), 1);
    EXPECT_EQ(core_calls::photos(*model).size(), 5u);
    int saves = core_calls::requests(*model).sessionSaves;
    // url(3) and url(4) are read from the old list before it is replaced: d.heic and e.dng.
    // Starting at e.dng gives index 1 in the new list of two.
    core_calls::photosModel(*model).present({{url(3)}, {url(4)}}, url(4), LibrarySource::collection("Trip"));
    EXPECT_EQ(library_model_calls::openCollectionName(*model), "Trip");
    EXPECT_EQ(core_calls::currentIndex(*model), 1) << "the start photo of the new list";
    // url() now reads the new list, so url(1) is e.dng here and no longer b.png. The index alone
    // would not show the change, since it was 1 before as well.
    EXPECT_EQ(core_calls::selection(*model), UrlSet{url(1)});
    EXPECT_GE(core_calls::requests(*model).sessionSaves, saves + 2) << "the source, then the open photo";
    scheduler.settle();
}
