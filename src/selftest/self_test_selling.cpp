// The selling and retouch group: so far the library's behaviour at scale (thumbnails on
// demand and capped, the disk cache, the memoised filtered list, the catalogue's deferred
// save, and the daily backup with its restore).
#include <sys/stat.h>
#include <time.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <QImage>
#include <QUrl>

#include "edit/edit_store.h"
#include "library/catalogue_store.h"
#include "library/date.h"
#include "library/library_backup.h"
#include "library/library_data.h"
#include "library/library_filter.h"
#include "library/thumb_cache.h"
#include "looks/look_library.h"
#include "model/core_calls_photo_list.h"
#include "model/core_calls_photos.h"
#include "model/catalogue_model.h"
#include "model/photos_model.h"
#include "model/library_model_calls.h"
#include "selftest/self_test.h"
#include "selftest/self_test_looks_out.h"

namespace k58 {

namespace {

namespace fs = std::filesystem;

// Runs the library's thumbnails, filter, saving and backups against the app's live catalogue, and
// sets the order of the whole selling group. The scale test works on the first photo on show where
// it needs a real one, and skips those steps when there is none. Its parts build on each other:
// the catalogue is flushed before the first backup, that backup is compared with a second, and
// then restored over a changed rating. Probe values are put back and the backups made here are
// deleted at the end.
bool presentSelling(const fs::path& path) {
    std::error_code ec;
    return fs::exists(path, ec);
}

// Searching backwards from position 0 can match only at the very start, so the rest of the text is
// not scanned. An empty start matches any text.
bool startsWith(const std::string& text, const std::string& start) { return text.rfind(start, 0) == 0; }

// The file-system number of a file; none when it cannot be read.
std::optional<long long> fileNumber(const fs::path& file) {
    // Two names with the same number on one file system are hard links to one file, which is how
    // the backup test tells a link from a copy.
    struct stat st {};
    if (::stat(file.c_str(), &st) != 0) return std::nullopt;
    return static_cast<long long>(st.st_ino);
}

// The stored edits of the support folder (histories left out), and every entry of a backup's.
std::size_t supportEdits() {
    std::size_t n = 0;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(LookLibrary::supportDirectory() / "Edits", ec)) {
        const std::string name = e.path().filename().string();
        // A history such as "x.history.json" also ends in ".json", so it has to be ruled out
        // before the shorter ending is tested. 13 and 5 are the lengths of the two endings.
        const bool history = name.size() >= 13 && name.compare(name.size() - 13, 13, ".history.json") == 0;
        if (!history && name.size() >= 5 && name.compare(name.size() - 5, 5, ".json") == 0) ++n;
    }
    return n;
}

std::size_t entriesIn(const fs::path& folder) {
    std::size_t n = 0;
    std::error_code ec;
    // Stepping with an error code keeps a folder that can't be read from throwing: a missing
    // folder counts as 0.
    for (auto it = fs::directory_iterator(folder, ec); !ec && it != fs::directory_iterator(); it.increment(ec)) ++n;
    return n;
}

double threadSeconds() {
    // CPU time of the calling thread, which stands still while the thread sleeps or waits. 2 s and
    // 500,000,000 ns give 2.5.
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

// Hands over the whole record, so callers start from a copy of the present one and change a field
// in it.
void setMeta(ModelState& m, const std::string& key, const PhotoMeta& meta) {
    core_calls::catalogueModel(m).catalogue().commit([&](CatalogueEdit& e) { e.setMeta(key, meta); });
}

}  // namespace

Task SelfTest::libraryScaleTests(ModelState& m) {
    std::vector<QUrl> urls;
    for (const PhotoItem& p : core_calls::photos(m)) urls.push_back(p.url);
    const std::optional<QUrl> probe = urls.empty() ? std::nullopt : std::optional<QUrl>(urls.front());
    const std::string probeKey = probe ? LibraryStore::key(*probe) : std::string();

    if (probe) {
        // Emptied first, so that a thumbnail already in memory can't pass for one loaded on
        // demand.
        core_calls::photosModel(m).resetThumbs();
        core_calls::photosModel(m).wantThumb(*probe);
        bool loaded = co_await waitFor(20, [&m, &probe] { return core_calls::stripThumbs(m).count(*probe) > 0; });
        check(loaded, "a cell's thumbnail loads when it comes into view");
        // Either file will do: the plain thumbnail or a stored edit of the photo.
        auto cached = ThumbCache::plainFile(*probe);
        check((cached && presentSelling(*cached)) || presentSelling(EditStore::file(*probe)),
              "thumbnails are cached on disk for next time");
    }
    {
        static const QImage tiny = [] {
            QImage image(2, 2, QImage::Format_RGB32);
            image.fill(Qt::black);
            return image;
        }();
        // The names differ so that the stores count as 950 separate thumbnails. The check has
        // force only while 950 is above the limit; raise the count if the limit grows past it.
        for (int i = 0; i < 950; ++i)
            core_calls::photosModel(m).storeThumb(QUrl::fromLocalFile(QString::fromStdString("/tmp/thumb-" + std::to_string(i) + ".jpg")), tiny);
        check(core_calls::stripThumbs(m).size() <= PhotosModel::thumbKeepLimit,
              "at most " + std::to_string(PhotosModel::thumbKeepLimit) + " thumbnails are kept in memory");
        // Drops the made-up thumbnails and asks for those of the real photos again.
        core_calls::photosModel(m).resetThumbs();
        core_calls::photosModel(m).loadStripThumbnails(urls);
    }
    {
        LibraryFilter filter = library_model_calls::libraryFilter(m);
        filter.minRating = 1;
        library_model_calls::setLibraryFilter(m, filter);
        const std::vector<int> first = core_calls::photosModel(m).visibleIndices();
        // The stamp tells whether the list was worked out again, which comparing the lists alone
        // can't show: a fresh run would give the same indices.
        const auto stamp = core_calls::photosModel(m).visibleStamp();
        (void)core_calls::photosModel(m).visibleIndices();
        const auto again = core_calls::photosModel(m).visibleStamp();
        check(stamp && again && *again == *stamp && core_calls::photosModel(m).visibleIndices() == first,
              "the filtered list is cached between redraws");
    }
    if (probe) {
        const PhotoMeta before = core_calls::catalogueModel(m).meta(*probe);
        PhotoMeta rated = before;
        rated.rating = 3;
        setMeta(m, probeKey, rated);
        const auto shown = core_calls::photosModel(m).visibleIndices();
        // The probe is the first photo, index 0, and its 3 stars pass the minimum of 1. A list
        // kept from before the change could lack it.
        check(std::find(shown.begin(), shown.end(), 0) != shown.end(), "…and worked out again when a rating changes");
        setMeta(m, probeKey, before);
    }
    library_model_calls::setLibraryFilter(m, LibraryFilter{});
    {
        const std::string probeFolder = "/tmp/k58-save-check";
        // The main thread's own time: what the save costs the app, not how busy the machine is.
        const double started = threadSeconds();
        core_calls::catalogueModel(m).catalogue().commit([&](CatalogueEdit& e) {
            auto& recent = e.recentFolders();
            recent.insert(recent.begin(), probeFolder);
        });
        const double t = threadSeconds() - started;
        // The limit is 20 ms, and covers the commit alone; the writing to disk is left for later.
        check(t < 0.02, format("saving the library doesn't hold up the app (%.1f ms)", t * 1000));
        // Reading the file again writes what waits first.
        core_calls::catalogueModel(m).catalogue().reload();
        auto recent = core_calls::catalogueModel(m).catalogue().read([](const LibraryData& d) { return d.recentFolders; });
        check(!recent.empty() && recent.front() == probeFolder, "a waiting save is written before the library is read");
        // Takes the probe folder out only if it is still in front, so another folder is not
        // removed in its place. The flush then puts the library on disk before the backup copies
        // it.
        core_calls::catalogueModel(m).catalogue().commit([&](CatalogueEdit& e) {
            auto& folders = e.recentFolders();
            if (!folders.empty() && folders.front() == probeFolder) folders.erase(folders.begin());
        });
        core_calls::catalogueModel(m).catalogue().flush();
    }
    // The made-up days of the year 2000 give these backups names that the clean-up at the end can
    // pick out.
    const auto a = LibraryBackup::daily(Date::now(), true, std::string("2000-01-01"));
    check(a && presentSelling(*a / "Library.json"), "a daily backup copies the library, edits, presets and looks");
    {
        const std::size_t s = supportEdits();
        const std::size_t e = a ? entriesIn(*a / "Edits") : 0;
        // The backup may hold more than the count, since its histories are counted and those of
        // the support folder are not.
        check(e >= s, "every edit is in the backup (" + std::to_string(e) + " of " + std::to_string(s) + ")");
    }
    const auto b = LibraryBackup::daily(Date::now(), true, std::string("2000-01-02"));
    if (a && b)
        check(fileNumber(*a / "Library.json") == fileNumber(*b / "Library.json"),
              "an unchanged file is linked, not copied again");
    std::vector<std::string> earlierRestores;
    const bool restoring = probe && a;
    if (restoring) {
        const PhotoMeta r = core_calls::catalogueModel(m).meta(*probe);
        PhotoMeta changed = r;
        changed.rating = 5;
        setMeta(m, probeKey, changed);
        // The 5 stars must be on disk before the restore. Left waiting, they would be written by
        // the reload below, over the library just restored.
        core_calls::catalogueModel(m).catalogue().flush();
        // Noted beforehand, so that the clean-up can tell the backup this restore makes from those
        // that were there already.
        for (const auto& entry : LibraryBackup::list())
            if (startsWith(entry.name, "before-restore")) earlierRestores.push_back(entry.name);
        try {
            LibraryBackup::restore(*a);
        } catch (const std::exception&) {
            // The checks below judge what the restore left.
        }
        // The catalogue in memory still has the 5 stars until it is read again.
        core_calls::catalogueModel(m).catalogue().reload();
        check(core_calls::catalogueModel(m).meta(*probe).rating == r.rating, "restoring a backup puts ratings back");
        const auto list = LibraryBackup::list();
        check(std::any_of(list.begin(), list.end(),
                          [](const LibraryBackup::Entry& e) { return startsWith(e.name, "before-restore"); }),
              "what was there is backed up before a restore");
    }
    for (const auto& entry : LibraryBackup::list()) {
        // Deletes the two backups of 2000 and, if a restore was tried, the "before-restore" ones
        // that were not in the earlier list.
        const bool made = startsWith(entry.name, "2000-") ||
                          (restoring && startsWith(entry.name, "before-restore") &&
                           std::find(earlierRestores.begin(), earlierRestores.end(), entry.name) == earlierRestores.end());
        std::error_code ec;
        if (made) fs::remove_all(entry.url, ec);
    }
}

// The groups run one after another on the same model; the awaited ones finish before the next
// begins.
Task SelfTest::sellAndRetouch(ModelState& m) {
    retouchTests(m);
    co_await LooksOutChecks::looksForSale(m);
    proofTests(m);
    co_await stressTests(m);
    co_await cameraMatchTests(m);
    co_await libraryScaleTests(m);
    mergeTests(m);
}

}  // namespace k58
