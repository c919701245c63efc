// Client picks pasted into the library, deliveries through the export queue, and a watched
// folder bringing new photos into the strip.
#include "model_fixture.h"
#include "model/catalogue_model.h"
#include "model/export_model.h"
#include "model/import_model.h"
#include "model/core_calls_edit_settings.h"
#include "model/core_calls_messages.h"
#include "model/core_calls_toast.h"
#include "model/core_calls_photo_list.h"
#include "model/core_calls_photos.h"
#include "model/core_calls_selection_set.h"
#include "model/core_calls_photo_source.h"
#include "model/core_calls_current_url.h"
#include "model/core_calls_open_photo.h"
#include "model/photos_model.h"
#include "model/library_model_calls.h"
#include "model/export_calls.h"
#include "model/import_calls.h"

#include "edit/edit_store.h"
#include "export/client_delivery.h"
#include "library/catalogue_store.h"
#include "library/library_source.h"
#include "library/library_undo.h"
#include "library/thumb_cache.h"
#include "platform/files.h"
#include "platform/file_url.h"
#include "support/file_url.h"
#include "support/photo_writer.h"

#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QLocale>
#include <QUrl>

#include <zip.h>

#include <fcntl.h>
#include <unistd.h>

namespace k58::test {
namespace {

namespace fs = std::filesystem;

using k58::test::urlOf;

// A file that is missing or cannot be read gives an empty string, so the comparisons on its
// contents fail plainly instead of stopping on an empty result.
std::string read(const fs::path& p) {
    auto r = readFile(p);
    return r.value_or(std::string());
}

class DeliveryTest : public ModelTest {
protected:
    // A folder "Shoot" of small JPEGs, shown in the model.
    ModelState& shoot(const std::vector<std::string>& names) {
        // The files are written before the folder is opened, and settling lets the scheduled work
        // finish, so callers start from a strip that is already filled.
        ModelState& m = makeModel();
        for (const auto& n : names) writeDatedJPEG(dir / "Shoot" / n, std::nullopt, 32, 24);
        core_calls::photosModel(m).open({urlOf(dir / "Shoot")});
        scheduler.settle();
        return m;
    }
    // The folder's events are queued by the time a write returns: a few turns of the event
    // loop hand them over and the watch's check waits its delay on the hand-driven clock.
    void folderChanged() {
        // File events come through the real event loop, while the check waits on the test's clock.
        // A rise in the number of waiting delays is the sign that the event has crossed from one
        // to the other.
        const std::size_t waiting = scheduler.pendingDelays();
        // The limit of 100 turns makes an event that never comes a failed assertion rather than a
        // test that hangs.
        for (int turn = 0; turn < 100 && scheduler.pendingDelays() == waiting; ++turn) QCoreApplication::processEvents();
        ASSERT_GT(scheduler.pendingDelays(), waiting) << "the folder's change was heard";
        // Advancing by the model's own delay is enough to start the check; settling then runs the
        // work it hands out.
        scheduler.advance(ImportModel::watchDelay);
        scheduler.settle();
    }
    // Cleaning the path removes doubled slashes and dot parts, so the URL compares equal to the
    // model's. The name passes through QString as UTF-8, so this helper does not suit names in
    // another encoding.
    QUrl shot(const std::string& name) const { return urlOf(fs::path(QDir::cleanPath(QString::fromStdString((dir / "Shoot" / name).string())).toStdString())); }
};

TEST_F(DeliveryTest, PastedPicksFlagMatchedPhotosGatherThemAndShowThemAsOneStep) {
    ModelState& m = shoot({"IMG_0101.JPG", "IMG_0102.JPG", "IMG_0103.JPG"});
    ASSERT_EQ(core_calls::photos(m).size(), 3u);

    // Text made up of nothing but blanks and line ends counts as an empty clipboard and gets the
    // hint, not a report of names that were not found.
    core_calls::exportModel(m).pasteClientPicks(std::string(" \n\t"));
    EXPECT_EQ(core_calls::toast(m), "Copy the client's picks first (from the web gallery's \u201CCopy my picks\u201D)");
    core_calls::exportModel(m).pasteClientPicks(std::string("nobody.jpg"));
    EXPECT_EQ(core_calls::toast(m), "None of those names are in \u201CShoot\u201D");
    // Counted after the two pastes that matched nothing, so the one step expected later belongs to
    // the paste that did match.
    const std::size_t steps = core_calls::catalogueModel(m).libraryHistory().undoSteps().size();

    // Names match without regard to extension or case: IMG_0101.png finds IMG_0101.JPG, and
    // img_0103 finds IMG_0103.JPG. Both kinds of line end separate names, and the third name is
    // reported as not found.
    core_calls::exportModel(m).pasteClientPicks(std::string("IMG_0101.png\r\nimg_0103\nnot-here.jpg\n"));
    EXPECT_EQ(core_calls::toast(m), "Flagged 2 client picks; not found: not-here.jpg");
    EXPECT_EQ(core_calls::catalogueModel(m).meta(shot("IMG_0101.JPG")).flag, 1);
    EXPECT_EQ(core_calls::catalogueModel(m).meta(shot("IMG_0102.JPG")).flag, 0);
    EXPECT_EQ(core_calls::catalogueModel(m).meta(shot("IMG_0103.JPG")).flag, 1);
    const std::string name = "Client picks \u2013 Shoot";
    EXPECT_EQ(export_calls::lastClientPicks(m), name);
    // The list is returned by value, so it can still be used after the catalogue's read has ended.
    const auto members = core_calls::catalogueModel(m).catalogue().read([&](const LibraryData& d) { return d.collections.at(name); });
    EXPECT_EQ(members, (std::vector<std::string>{LibraryStore::key(shot("IMG_0101.JPG")), LibraryStore::key(shot("IMG_0103.JPG"))}));
    // Flags and collection are recorded together: two photos flagged and one collection made add a
    // single undo step.
    ASSERT_EQ(core_calls::catalogueModel(m).libraryHistory().undoSteps().size(), steps + 1);
    EXPECT_EQ(core_calls::catalogueModel(m).libraryHistory().undoSteps().back().name, "Client picks");
    ASSERT_TRUE(library_model_calls::librarySource(m));
    EXPECT_EQ(library_model_calls::librarySource(m)->kind, LibrarySource::Kind::collection);
    EXPECT_EQ(core_calls::photos(m).size(), 2u) << "the library shows the client's picks";

    // Pasted again over the same photos, nothing changes and no step is recorded.
    core_calls::photosModel(m).open({urlOf(dir / "Shoot")});
    scheduler.settle();
    core_calls::exportModel(m).pasteClientPicks(std::string("IMG_0101.JPG\nIMG_0103.JPG"));
    EXPECT_EQ(core_calls::catalogueModel(m).libraryHistory().undoSteps().size(), steps + 1);
}

TEST_F(DeliveryTest, ADeliveryExportsThePicksIntoTheClientsFolderWithItsNoteAndZip) {
    ModelState& m = shoot({"a.jpg", "b.jpg", "c.jpg"});
    EXPECT_TRUE(core_calls::exportModel(m).deliveryTargets().empty()) << "no picks, one photo selected";
    core_calls::exportModel(m).pasteClientPicks(std::string("a.jpg\nc.jpg"));
    // Back to the whole folder, because after the paste only the picks are shown and b.jpg could
    // not be told apart as a photo left out.
    core_calls::photosModel(m).open({urlOf(dir / "Shoot")});
    scheduler.settle();
    EXPECT_EQ(core_calls::exportModel(m).deliveryTargets(), (std::vector<QUrl>{shot("a.jpg"), shot("c.jpg")}));
    core_calls::setSelection(m, {shot("b.jpg"), shot("c.jpg")});
    EXPECT_EQ(core_calls::exportModel(m).deliveryTargets(), (std::vector<QUrl>{shot("b.jpg"), shot("c.jpg")})) << "a selection of two wins";
    // With the selection emptied, the targets fall back to the flagged photos, a and c, which is
    // what gets delivered below.
    core_calls::setSelection(m, {});

    ExportPreset preset = ExportPreset::builtIns()[1];
    // Smaller than the 32-pixel width of the sources, so the export has to scale them down.
    preset.outputs[0].options.longEdge = 16;
    // The slash and colon stay in the job's title as typed, but a slash in the folder's name would
    // split it into two folders; the check on the file name below guards that.
    const std::string client = "Harbour / Hill: Studio";
    core_calls::exportModel(m).deliver(core_calls::exportModel(m).deliveryTargets(), preset, client, "Here are {count} photos.", true, dir / "out");
    // Looked at before anything runs: two photos make one job and one delivery waiting for it. The
    // delivery leaves the list once its note and zip are done.
    ASSERT_EQ(core_calls::exportModel(m).pendingDeliveries().size(), 1u);
    ASSERT_EQ(export_calls::exportJobs(m).size(), 1u);
    EXPECT_EQ(export_calls::exportJobs(m)[0].title, "Delivery to Harbour / Hill: Studio");
    scheduler.settle();

    // The expected name is built with the model's own naming function, today's date and the
    // default locale, so the test holds on any day and in any language.
    const fs::path folder = dir / "out" / deliveryFolderName(client, QDate::currentDate(), QLocale());
    EXPECT_EQ(folder.filename().string().find('/'), std::string::npos);
    EXPECT_TRUE(fs::exists(folder / "a.jpg"));
    EXPECT_TRUE(fs::exists(folder / "c.jpg"));
    EXPECT_EQ(read(folder / "Delivery note.txt"), "Here are 2 photos.");
    EXPECT_EQ(core_calls::toast(m), "Delivered 2 photos.") << "no clipboard in a private support run, so it is not claimed";
    EXPECT_EQ(export_calls::lastDelivery(m), urlOf(folder));
    EXPECT_TRUE(core_calls::exportModel(m).pendingDeliveries().empty());
    int error = 0;
    zip_t* z = zip_open((folder.string() + ".zip").c_str(), ZIP_RDONLY, &error);
    ASSERT_NE(z, nullptr);
    // Entries sit under the delivery's folder name, so unpacking gives one folder. zip_name_locate
    // returns -1 for a name it cannot find, so 0 or more means that the entry is there.
    const std::string top = folder.filename().string() + "/";
    EXPECT_GE(zip_name_locate(z, (top + "Delivery note.txt").c_str(), 0), 0);
    EXPECT_GE(zip_name_locate(z, (top + "a.jpg").c_str(), 0), 0);
    zip_close(z);

    // Every export failing: the note and zip still follow, and the report says so.
    writeFileAtomically(dir / "Shoot" / "bad.jpg", "not a picture");
    // The name passes for a JPEG but the contents do not decode, so the failure comes during the
    // export. No zip is asked for this time, and the client's name is empty.
    core_calls::exportModel(m).deliver({urlOf(dir / "Shoot" / "bad.jpg")}, preset, "", "{count}", false, dir / "out2");
    scheduler.settle();
    const fs::path empty = dir / "out2" / deliveryFolderName("", QDate::currentDate(), QLocale());
    // {count} stands for the photos that were exported, not those asked for: one was asked for and
    // the note reads 0.
    EXPECT_EQ(read(empty / "Delivery note.txt"), "0");
    EXPECT_EQ(core_calls::toast(m), "Nothing was delivered: every export failed.");
    EXPECT_FALSE(fs::exists(empty.string() + ".zip"));
}

// The one Qt event loop the watch's file events need.
void ensureCoreApplication() {
    if (QCoreApplication::instance()) return;
    // Qt keeps references to argc and argv for as long as the application object lives, so they
    // must be static and not locals that end with this call.
    static int argc = 1;
    static char name[] = "test_model";
    static char* argv[] = {name, nullptr};
    new QCoreApplication(argc, argv);
}

TEST_F(DeliveryTest, AWatchedFolderBringsInEachFinishedPhotoOnceAndNeverAHalfWrittenOne) {
    ensureCoreApplication();
    ModelState& m = shoot({"first.jpg"});
    // New arrivals take on the edit of the photo that is open. The exposure should be carried over
    // and the crop should not, so both are set to values that differ from the defaults.
    core_calls::setSettings(m, [&] {
        EditSettings e = core_calls::settings(m);
        e.exposure = 0.7;
        e.crop.angle = 5;
        return e;
    }());
    core_calls::importModel(m).startWatching(urlOf(dir / "Shoot"));
    EXPECT_EQ(core_calls::toast(m), "Watching \u201CShoot\u201D: new photos appear as they arrive.");

    // A frame still being written, and one finished.
    writeDatedJPEG(dir / "frame.jpg", std::nullopt, 32, 24);
    const std::string frame = read(dir / "frame.jpg");
    // The descriptor is kept open on purpose: a file that has been written to but not closed is
    // what the watch must hold back. Its first 100 bytes are in place by the time the check runs.
    const int partial = ::open((dir / "Shoot/slow.jpg").c_str(), O_WRONLY | O_CREAT, 0644);
    ASSERT_GE(partial, 0);
    ASSERT_EQ(::write(partial, frame.data(), 100), 100);
    // Another, named in Latin-1 (a share or card that does not name files in UTF-8).
    const fs::path latin1 = dir / "Shoot" / "sl\xF6w.jpg";
    const int partialLatin1 = ::open(latin1.c_str(), O_WRONLY | O_CREAT, 0644);
    ASSERT_GE(partialLatin1, 0);
    ASSERT_EQ(::write(partialLatin1, frame.data(), 100), 100);
    writeDatedJPEG(dir / "Shoot/DSC01234.jpg", std::nullopt, 32, 24);
    folderChanged();
    // first.jpg and the finished frame make two. The two half-written files are in the folder as
    // well but must not be listed yet.
    ASSERT_EQ(core_calls::photos(m).size(), 2u);
    EXPECT_EQ(core_calls::photos(m).back().url, shot("DSC01234.jpg"));
    EXPECT_EQ(core_calls::toast(m), "New: DSC01234.jpg");
    EXPECT_EQ(core_calls::currentURL(m), shot("DSC01234.jpg")) << "the newest arrival is selected";
    // Should no edit have been stored, the defaults stand in and the exposure check fails.
    const EditSettings given = EditStore::load(shot("DSC01234.jpg")).value_or(EditSettings());
    EXPECT_DOUBLE_EQ(given.exposure, 0.7);
    EXPECT_EQ(given.crop, EditSettings().crop) << "the edit without its crop";

    // Closed after writing, the slow one comes in once; checks that find nothing say nothing.
    ASSERT_EQ(::write(partial, frame.data() + 100, frame.size() - 100), ssize_t(frame.size() - 100));
    ::close(partial);
    // The rest of the bytes and the close are what make the file count as finished; the next check
    // then finds it.
    folderChanged();
    ASSERT_EQ(core_calls::photos(m).size(), 3u);
    EXPECT_EQ(core_calls::toast(m), "New: slow.jpg");
    // A marker: a check that finds nothing new must leave this message standing. The Latin-1 file
    // is still open at this point, so it must not be announced either.
    core_calls::showToast(m, "quiet");
    core_calls::importModel(m).checkWatchedFolder();
    EXPECT_EQ(core_calls::photos(m).size(), 3u);
    EXPECT_EQ(core_calls::toast(m), "quiet");
    ASSERT_EQ(::write(partialLatin1, frame.data() + 100, frame.size() - 100), ssize_t(frame.size() - 100));
    ::close(partialLatin1);
    folderChanged();
    ASSERT_EQ(core_calls::photos(m).size(), 4u) << "the Latin-1 one once it is closed";
    // Compared as paths and not through shot(), because the byte F6 is not valid UTF-8 and would
    // be lost on the way through a QString.
    EXPECT_EQ(pathOfUrl(core_calls::photos(m).back().url), latin1);

    // Another folder shown ends the watch.
    writeDatedJPEG(dir / "Other/x.jpg", std::nullopt, 32, 24);
    core_calls::photosModel(m).open({urlOf(dir / "Other")});
    // The watch ends as soon as the other folder is opened, before any of the work that opening
    // started has been settled.
    EXPECT_FALSE(import_calls::watchedFolder(m));
    core_calls::importModel(m).startWatching(urlOf(dir / "no such folder"));
    EXPECT_EQ(core_calls::toast(m), "Can't watch that folder.");
    EXPECT_FALSE(import_calls::watchedFolder(m));
}

TEST_F(DeliveryTest, AWatchedPhotoWrittenInSeveralClosesIsReadAgainInItsOnePlace) {
    ensureCoreApplication();
    ModelState& m = shoot({"first.jpg"});
    core_calls::setSettings(m, [&] {
        EditSettings e = core_calls::settings(m);
        e.exposure = 0.7;  // an edited thumbnail, cached under the edit
        return e;
    }());
    core_calls::importModel(m).startWatching(urlOf(dir / "Shoot"));
    // Gives a copy of the catalogue's record, or an empty one for a photo it does not know, so a
    // missing record shows up as a wrong size.
    auto known = [&](const QUrl& url) {
        return core_calls::catalogueModel(m).catalogue().read([&](const LibraryData& d) {
            auto it = d.known.find(LibraryStore::key(url));
            return it == d.known.end() ? KnownPhoto() : it->second;
        });
    };
    writeDatedJPEG(dir / "frame.jpg", std::nullopt, 64, 48, "Sony", "ILCE-7M4");
    const std::string frame = read(dir / "frame.jpg");
    const QUrl url = shot("DSC00001.jpg");

    // A writer that closes between chunks, each close after the watch's delay.
    struct Case {
        std::size_t upTo;
        bool whole;
    };
    // The sizes are running totals: for a frame of 3,000 bytes they would be 1,000, 2,000 and
    // 3,000, and each pass writes the 1,000 bytes still lacking.
    const std::vector<Case> chunks{{frame.size() / 3, false}, {frame.size() * 2 / 3, false}, {frame.size(), true}};
    std::size_t written = 0;
    for (const Case& c : chunks) {
        SCOPED_TRACE(c.upTo);
        // Opened to append and without truncating, so each pass goes on where the last one closed.
        // Closing every time makes the watch take the file as finished although it is not.
        const int fd = ::open((dir / "Shoot/DSC00001.jpg").c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::write(fd, frame.data() + written, c.upTo - written), ssize_t(c.upTo - written));
        written = c.upTo;
        ::close(fd);
        // Set anew in every pass, so that a silent arrival can be told from one that put up a
        // message.
        core_calls::showToast(m, "quiet");
        folderChanged();
        ASSERT_EQ(core_calls::photos(m).size(), 2u) << "one entry, however often it is written";
        EXPECT_EQ(core_calls::photos(m).back().url, url);
        // A half file open says what is wrong with it; the whole one comes in without a word.
        if (c.whole) EXPECT_EQ(core_calls::toast(m), "quiet");
        EXPECT_EQ(core_calls::currentURL(m), url);
        EXPECT_EQ(known(url).size, std::int64_t(written)) << "the catalogue's facts are of the file as it is";
        // The thumbnail and the unreadable mark exclude each other. The first two passes leave the
        // mark set, and the last must both remove it and supply the picture.
        EXPECT_EQ(core_calls::stripThumbs(m).count(url), c.whole ? 1u : 0u);
        EXPECT_EQ(core_calls::unreadable(m).count(url), c.whole ? 0u : 1u) << "a half file shows as unreadable, not as a picture";
        // The open photo has to follow as well: no preview and an error while the file is cut
        // short, then a preview and no error once it is whole.
        EXPECT_EQ(core_calls::proxy(m) != nullptr, c.whole) << "the open photo's preview is of the whole file";
        EXPECT_EQ(core_calls::errorMessage(m).has_value(), !c.whole);
    }
    EXPECT_EQ(known(url).camera, "Sony ILCE-7M4");

    // A photo that was there before the watch, written again in whole, is read again too.
    const QUrl first = shot("first.jpg");
    const std::int64_t before = known(first).size;
    EditSettings warm;
    warm.exposure = 0.4;  // its thumbnail rendered with an edit, cached under the edit alone
    EditStore::save(warm, first);
    // Renders the thumbnail with the edit just saved and stores it in the cache, so that there is
    // an old picture which could wrongly be used again.
    core_calls::photosModel(m).refreshStripThumbs({first});
    scheduler.settle();
    // The cache file is found from the photo's URL and its edit. Neither changes when the photo is
    // rewritten, so the new contents must not be answered with this stored picture.
    ASSERT_TRUE(fs::exists(ThumbCache::file(first, warm)));
    ASSERT_EQ(core_calls::stripThumbs(m).count(first), 1u);
    const int width = core_calls::stripThumbs(m).at(first).width();
    // Larger than the 32 × 24 original, so both the file's size and the width of its thumbnail can
    // show which version was read.
    writeDatedJPEG(dir / "Shoot/first.jpg", std::nullopt, 96, 72);
    folderChanged();
    // Still two entries: a known photo that changes is refreshed in its place and not added as a
    // new arrival.
    EXPECT_EQ(core_calls::photos(m).size(), 2u);
    EXPECT_NE(known(first).size, before);
    EXPECT_EQ(known(first).size, std::int64_t(fs::file_size(dir / "Shoot/first.jpg")));
    ASSERT_EQ(core_calls::stripThumbs(m).count(first), 1u);
    EXPECT_NE(core_calls::stripThumbs(m).at(first).width(), width) << "its thumbnail is of the new file";
}

}  // namespace
}  // namespace k58::test
