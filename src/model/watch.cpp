// A watched folder: the photos a tethering program saves into it come into the strip as they
// land, with the open photo's edit when wanted, the import rules, thumbnails and a toast. A
// file is taken only once it has been closed after writing (or moved in whole), never while
// it is still being written. A photo written again after it was taken (a writer that closes
// between chunks) is read again: its facts, thumbnail and preview, in its one place.
#include "model/projects_model.h"
#include "model/model_handle.h"
#include "model/core_calls_edit_settings.h"
#include "model/core_calls_toast.h"
#include "model/core_calls_photo_list.h"
#include "model/core_calls_photos.h"
#include "model/core_calls_photo_list_set.h"
#include "model/core_calls_photo_marks_set.h"
#include "model/core_services.h"
#include "model/catalogue_model.h"
#include "model/photos_model.h"
#include "model/search_model.h"
#include "model/import_model.h"

#include "edit/edit_store.h"
#include "library/photo_library.h"
#include "platform/file_url.h"

#include <QDir>
#include <QSocketNotifier>

#include <map>
#include <set>

#include <fcntl.h>
#include <sys/inotify.h>
#include <unistd.h>

namespace k58 {

namespace fs = std::filesystem;

namespace {

// What tells a file written again from the one taken.
struct FileStamp {
    std::uintmax_t size = 0;
    fs::file_time_type modified{};
    friend bool operator==(const FileStamp&, const FileStamp&) = default;
};

std::optional<FileStamp> stampOf(const fs::path& file) {
    std::error_code ec;
    FileStamp s;
    s.size = fs::file_size(file, ec);
    if (ec) return std::nullopt;
    s.modified = fs::last_write_time(file, ec);
    if (ec) return std::nullopt;
    return s;
}

// The folder's inotify events, read on the main thread: the names still open for writing,
// and a call for each file that was closed after writing, moved in or linked in whole.
class FolderEvents : public QObject {
public:
    FolderEvents(const fs::path& folder, std::function<void()> landed) : folder_(folder), landed_(std::move(landed)) {
        fd_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        if (fd_ < 0) return;
        if (::inotify_add_watch(fd_, folder.c_str(), IN_CREATE | IN_MODIFY | IN_CLOSE_WRITE | IN_MOVED_TO | IN_ONLYDIR) < 0) {
            ::close(fd_);
            fd_ = -1;
            return;
        }
        notifier_ = new QSocketNotifier(fd_, QSocketNotifier::Read, this);
        connect(notifier_, &QSocketNotifier::activated, this, [this] { read(); });
    }
    ~FolderEvents() override {
        if (fd_ >= 0) ::close(fd_);
    }
    bool ok() const { return fd_ >= 0; }
    const std::set<std::string>& writing() const { return writing_; }
    // The folder's photos as they were when last taken (or found there), by name.
    std::map<std::string, FileStamp> taken;

private:
    void read() {
        alignas(inotify_event) char buffer[16384];
        bool any = false;
        for (;;) {
            const ssize_t n = ::read(fd_, buffer, sizeof buffer);
            if (n <= 0) break;
            for (ssize_t at = 0; at < n;) {
                const auto* e = reinterpret_cast<const inotify_event*>(buffer + at);
                const std::string name = e->len ? std::string(e->name) : std::string();
                if (e->mask & IN_MODIFY) writing_.insert(name);
                if (e->mask & IN_CREATE) {
                    // A file linked in whole (as careful writers name a finished file) holds
                    // its bytes already; an empty one is still to be written.
                    std::error_code ec;
                    if (fs::file_size(folder_ / name, ec) > 0 && !ec) any = true;
                    else writing_.insert(name);
                }
                if (e->mask & (IN_CLOSE_WRITE | IN_MOVED_TO)) {
                    writing_.erase(name);
                    any = true;
                }
                at += ssize_t(sizeof(inotify_event) + e->len);
            }
        }
        if (any && landed_) landed_();
    }
    fs::path folder_;
    int fd_ = -1;
    QSocketNotifier* notifier_ = nullptr;
    std::set<std::string> writing_;
    std::function<void()> landed_;
};

}  // namespace

void ImportModel::stopWatching() { startWatching(std::nullopt); }

void ImportModel::watchFolder() {
    if (!watchFolderPanel) return;
    const std::optional<QUrl> folder = watchFolderPanel();
    if (!folder) return;
    // The folder's photos first: presenting them ends any watch, so the new one starts after.
    core_calls::photosModel(m_).open({*folder});
    startWatching(folder);
}

void ImportModel::startWatching(const std::optional<QUrl>& folder) {
    watcher_.reset();
    core_calls::importModel(m_).setWatchedFolder(folder);
    if (!folder) return;
    ModelHandle self(m_);
    auto events = std::make_unique<FolderEvents>(pathOfUrl(*folder), [self] {
        if (!self) return;
        core_calls::scheduler(*self).after(watchDelay, [self] {
            if (self) core_calls::importModel(*self).checkWatchedFolder();
        });
    });
    if (!events->ok()) {
        core_calls::showToast(m_, "Can't watch that folder.");
        core_calls::importModel(m_).setWatchedFolder(std::nullopt);
        return;
    }
    // What is there already counts as taken: written again, it is read again.
    for (const PhotoItem& item : PhotoLibrary::photos(pathOfUrl(*folder))) {
        const fs::path file = pathOfUrl(item.url);
        if (auto stamp = stampOf(file)) events->taken[file.filename().string()] = *stamp;
    }
    watcher_ = std::move(events);
    // Found again under Folders after a restart, with whatever arrived in it.
    core_calls::catalogueModel(m_).rememberFolder(QDir::cleanPath(folder->toLocalFile()).toStdString());
    core_calls::showToast(m_, "Watching \u201C" + folder->adjusted(QUrl::StripTrailingSlash).fileName().toStdString() +
              "\u201D: new photos appear as they arrive.");
}

void ImportModel::checkWatchedFolder() {
    if (!core_calls::importModel(m_).watchedFolder()) return;
    std::set<std::string> shown;
    for (const PhotoItem& p : core_calls::photos(m_)) shown.insert(LibraryStore::key(p.url));
    auto* events = dynamic_cast<FolderEvents*>(watcher_.get());
    std::vector<PhotoItem> arrivals;
    std::vector<QUrl> rewritten;
    for (PhotoItem& item : PhotoLibrary::photos(pathOfUrl(*core_calls::importModel(m_).watchedFolder()))) {
        // Still being written: it comes in with the check after it is closed. The folder's
        // events name the file by its bytes, whatever its name's encoding.
        const std::string name = pathOfUrl(item.url).filename().string();
        if (events && events->writing().count(name)) continue;
        if (!shown.count(LibraryStore::key(item.url))) {
            arrivals.push_back(std::move(item));
            continue;
        }
        if (!events) continue;
        const auto stamp = stampOf(pathOfUrl(item.url));
        if (!stamp) continue;
        auto [at, first] = events->taken.try_emplace(name, *stamp);
        if (first || at->second == *stamp) continue;
        at->second = *stamp;
        rewritten.push_back(item.url);
    }
    if (!rewritten.empty()) {
        core_calls::photosModel(m_).filesRewritten(rewritten);
        core_calls::searchModel(m_).reindexPhotos(rewritten);
    }
    if (arrivals.empty()) return;
    if (core_calls::projectsModel(m_).shotList()) {
        // Filed to the shot list first: the strip then shows them under their new names, so
        // the next check knows them.
        std::vector<fs::path> paths;
        for (const PhotoItem& a : arrivals) paths.push_back(pathOfUrl(a.url));
        const auto filed = core_calls::projectsModel(m_).fileToShotList(paths);
        if (filed.size() == paths.size()) {
            arrivals.clear();
            for (const fs::path& f : filed) {
                PhotoItem item;
                item.url = urlOfPath(f);
                arrivals.push_back(std::move(item));
            }
        }
    }
    const EditSettings current = core_calls::settings(m_);
    std::vector<PhotoItem> list = core_calls::photos(m_);
    std::vector<QUrl> urls;
    UrlSet edited = core_calls::editedURLs(m_);
    for (const PhotoItem& a : arrivals) {
        if (events)
            if (auto stamp = stampOf(pathOfUrl(a.url))) events->taken[pathOfUrl(a.url).filename().string()] = *stamp;
        std::error_code ec;
        if (core_calls::importModel(m_).watchApplyEdit() && !fs::exists(EditStore::file(a.url), ec)) {
            EditSettings given = current;
            given.crop = EditSettings().crop;  // the frame differs from shot to shot
            EditStore::save(given, a.url);
            edited.insert(a.url);
        }
        list.push_back(a);
        urls.push_back(a.url);
    }
    core_calls::setEditedURLs(m_, std::move(edited));
    core_calls::setPhotos(m_, std::move(list));
    applyImportRules(urls);
    core_calls::photosModel(m_).loadStripThumbnails(urls);
    core_calls::searchModel(m_).indexPhotos(urls);
    if (core_calls::importModel(m_).watchFollow())
        for (std::size_t i = 0; i < core_calls::photos(m_).size(); ++i)
            if (core_calls::photos(m_)[i].url == urls.back()) core_calls::photosModel(m_).select(int(i));
    core_calls::showToast(m_, arrivals.size() == 1 ? "New: " + arrivals.front().name()
                                   : std::to_string(arrivals.size()) + " new photos");
}

}  // namespace k58
