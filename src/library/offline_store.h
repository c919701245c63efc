#pragma once
// Where the offline copies of photos live, so a photo on a drive that is not connected can
// still be listed and shown: "Offline copies" in the support folder, one picture per photo
// file named by its offline id. Making and reading the copies is the offline store's own
// work; the library only asks whether a copy is there.
#include <filesystem>
#include <optional>
#include <string>

class QImage;
class QUrl;

namespace k58 {

struct OfflineStore {
    // "Offline copies" in the support folder, created when missing (a failure is ignored).
    static std::filesystem::path directory();
    // The photo's offline id: the first 12 bytes of the SHA-256 of the catalogue key of its
    // file (the copy fragment removed, so a photo and its virtual copies share one copy), as
    // 24 lower-case hexadecimal digits.
    static std::string id(const QUrl& photo);
    // The copy's picture, id + ".heic"; the copy is there when this file is.
    static std::filesystem::path picture(const QUrl& photo);
    static bool has(const QUrl& photo);
    // The copy's unedited thumbnail, id + ".jpg", and its picture; none when missing or
    // unreadable.
    static std::filesystem::path thumbnailFile(const QUrl& photo);
    static std::optional<QImage> thumbnail(const QUrl& photo);
    // Whether the photo must be shown from its copy: its file is missing and a copy exists.
    static bool isOffline(const QUrl& photo);
};

}  // namespace k58
