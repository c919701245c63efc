/*
 * Keeps finished thumbnails on disk under names hashed from what each picture depends on, and
 * finds the quickest picture for a photo. Nothing is ever marked stale: a changed file or edit
 * hashes to another name, and the old file lies unused until prune() takes it.
 * ThumbLoader::first() looks for the edited picture and falls back to plain(), which writes the
 * plain file it misses, while edited pictures come in through store() alone. A failed write costs
 * only the work of making the picture again.
 */
#include "library/thumb_cache.h"

#include "edit/edit_store.h"
#include "edit/photo_url.h"
#include "library/offline_store.h"
#include "library/photo_library.h"
#include "platform/cache_folder.h"
#include "platform/file_url.h"
#include "platform/files.h"

#include <sys/stat.h>

#include <algorithm>
#include <mutex>
#include <charconv>
#include <vector>

#include <QBuffer>
#include <QCryptographicHash>
#include <QImageReader>
#include <QImageWriter>
#include <QUrl>

namespace fs = std::filesystem;

namespace k58 {
namespace {

// Keeps the first 14 of the digest's 32 bytes, which print as 28 hex digits.
std::string hex28(QByteArrayView bytes) {
    QByteArray digest = QCryptographicHash::hash(bytes, QCryptographicHash::Sha256);
    return digest.left(14).toHex().toStdString();
}

std::string pathOfThumbCache(const QUrl& url) { return pathOfUrl(url); }

double seconds(const struct timespec& t) { return double(t.tv_sec) + double(t.tv_nsec) / 1e9; }

}  // namespace

fs::path ThumbCache::directory() {
    fs::path dir = cacheDirectory() / "Thumbnails";
    std::error_code ec;
    fs::create_directories(dir, ec);
    // Earlier versions kept them in the support folder, which users back up.
    static std::once_flag moved;
    // Once per process, though every name built passes through here. symlink_status does not
    // follow links, so an old folder that is a symbolic link is left alone, with whatever it
    // points to.
    std::call_once(moved, [] {
        std::error_code e;
        const fs::path old = supportDirectory() / "Thumbnails";
        if (fs::is_directory(fs::symlink_status(old, e))) fs::remove_all(old, e);
    });
    return dir;
}

// Hashes the key of the URL as given, whereas plainFile() strips it to the file first: each
// virtual copy has its own edited thumbnail, and all copies of a file share the plain one.
fs::path ThumbCache::file(const QUrl& photo, const EditSettings& settings) {
    std::string bytes = LibraryStore::key(photo) + settings.thumbnailKey();
    return directory() / (hex28(QByteArrayView(bytes.data(), qsizetype(bytes.size()))) + ".jpg");
}

// Any change to this text renames every plain thumbnail, so the ones on disk would no longer be
// found.
std::string ThumbCache::plainText(const std::string& fileKey, std::uint64_t size, double modified) {
    // The shortest decimal that reads back as the same double, always with a fraction part.
    char buffer[64];
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, modified);
    std::string time = ec == std::errc() ? std::string(buffer, end) : "0.0";
    // A time of 5 prints as "5" and becomes "5.0"; 1700000000 prints as "1.7e+09", which already
    // has a point and stays.
    if (time.find_first_of(".eE") == std::string::npos && time != "inf" && time != "nan") time += ".0";
    return fileKey + "|" + std::to_string(size) + "|" + time;
}

std::optional<fs::path> ThumbCache::plainFile(const QUrl& photo) {
    const QUrl file = fileOnly(photo);
    struct stat st {};
    if (::stat(pathOfThumbCache(file).c_str(), &st) != 0) return std::nullopt;
    // Sub-second precision, or the name would change from one run to the next.
    std::string text = plainText(LibraryStore::key(file), std::uint64_t(st.st_size), seconds(st.st_mtim));
    // The "p" keeps plain names apart from edited ones in the same folder.
    return directory() / ("p" + hex28(QByteArrayView(text.data(), qsizetype(text.size()))) + ".jpg");
}

void ThumbCache::write(const QImage& image, const fs::path& file, int quality) {
    if (image.isNull()) return;
    // Encoded in memory first, so a picture that cannot be encoded leaves the file on disk as it
    // was.
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(quality);
    if (!writer.write(image)) return;
    try {
        writeFileAtomically(file, std::string_view(buffer.data().constData(), std::size_t(buffer.data().size())));
    } catch (const std::exception&) {
        // A cache: the next run makes it again.
    }
}

void ThumbCache::store(const QImage& image, const QUrl& photo, const EditSettings& settings) {
    write(image, file(photo, settings), editedQuality);
}

std::optional<QImage> ThumbCache::read(const fs::path& file) {
    QImageReader reader(QString::fromStdString(file.string()), "jpeg");
    QImage image = reader.read();
    if (image.isNull()) return std::nullopt;
    return image;
}

// With limit 800 and target 600, three files of 300 add up to 900: the oldest goes, 600 remain and
// the loop stops. A total of 800 would remove nothing.
void ThumbCache::prune(std::int64_t limit, std::int64_t target) {
    struct Item {
        fs::path path;
        std::int64_t size;
        double date;
    };
    std::vector<Item> items;
    std::int64_t total = 0;
    std::error_code ec;
    for (fs::directory_iterator it(directory(), ec), end; !ec && it != end; it.increment(ec)) {
        struct stat st {};
        // lstat measures a link itself, not its target; an entry that vanished since the listing
        // is passed over.
        if (::lstat(it->path().c_str(), &st) != 0) continue;
        // Access times are kept loosely (relatime); a file never read since it was written
        // has its write time there, which orders it well enough.
        double date = st.st_atim.tv_sec || st.st_atim.tv_nsec ? seconds(st.st_atim)
                      : st.st_mtim.tv_sec || st.st_mtim.tv_nsec ? seconds(st.st_mtim)
                                                                 : -1e300;
        items.push_back({it->path(), std::int64_t(st.st_size), date});
        total += std::int64_t(st.st_size);
    }
    // A listing that broke off gives only part of the total, so nothing is removed on the strength
    // of it.
    if (ec || total <= limit) return;
    std::stable_sort(items.begin(), items.end(), [](const Item& a, const Item& b) { return a.date < b.date; });
    for (const Item& item : items) {
        if (total <= target) break;
        std::error_code removeError;
        fs::remove(item.path, removeError);
        total -= item.size;
    }
}

// An edit is returned as pending only when its render is not cached; the plain picture then stands
// in until the caller has rendered it.
ThumbLoader::First ThumbLoader::first(const QUrl& photo) {
    std::optional<EditSettings> settings = EditStore::load(photo);
    if (!settings || *settings == EditSettings::defaults()) return {plain(photo), std::nullopt};
    if (auto cached = ThumbCache::read(ThumbCache::file(photo, *settings))) return {std::move(cached), std::nullopt};
    return {plain(photo), std::move(settings)};
}

std::optional<QImage> ThumbLoader::plain(const QUrl& photo) {
    const QUrl file = fileOnly(photo);
    std::error_code ec;
    if (!fs::exists(pathOfThumbCache(file), ec)) return OfflineStore::thumbnail(file);
    // The name is taken before the picture is made: if the file is rewritten meanwhile, the
    // picture is stored under the old size and time and is not found for the new ones. Without a
    // name the picture is still made, but not cached.
    auto name = ThumbCache::plainFile(file);
    if (name)
        if (auto cached = ThumbCache::read(*name)) return cached;
    auto made = PhotoLibrary::quickThumbnail(file, ThumbCache::maxPixel);
    if (made && name) ThumbCache::write(*made, *name, ThumbCache::plainQuality);
    return made;
}

}  // namespace k58
