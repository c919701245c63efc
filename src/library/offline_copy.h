#pragma once
// Making and reading offline copies: a reduced picture of the decoded photo (halved, so
// values up to two stops over white survive the file's range), its facts and an unedited
// thumbnail, in "Offline copies" under the photo's offline id. A photo on a drive that is not
// connected opens, renders and lists from these.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <QUrl>

#include "engine/source_info.h"
#include "platform/image.h"

namespace k58 {

class Engine;

struct OfflineCopy {
    static constexpr double longEdge = 2560;
    static constexpr int thumbnailEdge = 480;

    // The original's facts kept with the copy; every key is required when read.
    struct Info {
        double width = 0, height = 0;
        bool isRAW = false;
        double asShotKelvin = 0, asShotTint = 0;
        std::string camera;
        bool isHDR = false;
        friend bool operator==(const Info&, const Info&) = default;
    };
    static std::string encode(const Info& info);
    static std::optional<Info> decode(std::string_view json);

    static std::filesystem::path proxyFile(const QUrl& photo);  // id + ".heic"
    static std::filesystem::path infoFile(const QUrl& photo);   // id + ".json"

    // Makes (or makes again) the copy of one photo from its original; a clip makes nothing.
    // Throws what decoding or writing throws.
    static void make(const QUrl& photo, const Engine& engine);
    // The proxy file itself: the picture halved into a Display P3 HEIF, and read back doubled.
    static void writeProxyFile(const Image& picture, const std::filesystem::path& file);
    static Image readProxyFile(const std::filesystem::path& file);
    // The copy's picture as a decoded photo would be, its extent from (0, 0); throws
    // "The offline copy of “name” can't be read.".
    static Image proxy(const QUrl& photo);
    // The original's facts from the copy; none when its facts file is missing or damaged.
    static std::optional<SourceInfo> sourceInfo(const QUrl& photo);
    // Deletes the three files; one that cannot be deleted is skipped.
    static void remove(const QUrl& photo);
    // The bytes of everything in the folder.
    static std::int64_t totalSize();

    // The photos a "keep offline copies" run takes: the given list, else the selection when
    // it holds two or more (in list order), else every photo; clips, virtual copies and
    // photos whose file is gone left out.
    static std::vector<QUrl> candidates(const std::optional<std::vector<QUrl>>& given, const std::vector<QUrl>& selection,
                                        const std::vector<QUrl>& photos);
    // Makes the copies one after another, reporting (i + 1) / n after each; the number made.
    static int makeAll(const std::vector<QUrl>& photos, const Engine& engine, const std::function<void(double)>& progress);
    // "Kept offline copies of 3 photos (12.4 MB in all)"; "Removed the offline copies of 1 photo".
    static std::string keptMessage(int made, std::int64_t folderBytes);
    static std::string removedMessage(std::size_t count);
};

}  // namespace k58
