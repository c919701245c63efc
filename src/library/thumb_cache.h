#pragma once
// Finished thumbnails kept as small JPEG files in "Thumbnails" of the cache folder, so the
// strip and the grid show them at once in the next run. A plain thumbnail is named by the
// file's identity (key, size, modification time), an edited one by the key and the full text
// of its edit, so a changed file or edit never finds a stale picture. Existence of the file
// is the lookup; the folder is trimmed to a byte budget by prune(). No state in memory: any
// thread may call any of these at once.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>

#include <QImage>

#include "edit/edit_settings.h"

class QUrl;

namespace k58 {


struct ThumbCache {
    static constexpr int maxPixel = 240;
    static constexpr int editedQuality = 85;
    static constexpr int plainQuality = 80;
    // The launch's trim: above the limit, down to the target.
    static constexpr std::int64_t pruneLimit = 800'000'000;
    static constexpr std::int64_t pruneTarget = 600'000'000;

    // "Thumbnails" in the cache folder (cacheDirectory()), created when missing (a failure
    // is ignored).
    static std::filesystem::path directory();
    // The edited thumbnail's file: 28 hex digits of SHA-256(key + the edit's thumbnail key).
    static std::filesystem::path file(const QUrl& photo, const EditSettings& settings);
    // The plain thumbnail's file: "p" + 28 hex digits of SHA-256("key|size|mtime"); none
    // when the photo's file cannot be looked at (missing, drive gone).
    static std::optional<std::filesystem::path> plainFile(const QUrl& photo);
    // The text hashed for a plain name, from the file's key, size and modification time in
    // seconds since 1970 (shortest text that reads back the same double).
    static std::string plainText(const std::string& fileKey, std::uint64_t size, double modified);

    // Writes an edited thumbnail (JPEG 85) to file(photo, settings).
    static void store(const QImage& image, const QUrl& photo, const EditSettings& settings);
    // Writes an image as JPEG 80, whole or not at all. Failures are silent.
    static void write(const QImage& image, const std::filesystem::path& file, int quality = plainQuality);
    // A cached file's picture; none when it is missing or does not decode.
    static std::optional<QImage> read(const std::filesystem::path& file);

    // When the folder's files add up to more than `limit` bytes, removes the least recently
    // used (access time, else modification time) until at most `target` remain.
    static void prune(std::int64_t limit, std::int64_t target);
};

struct ThumbLoader {
    // The quickest thumbnail at hand and the stored edit still to be rendered: the cached
    // render of the photo's non-default edit, else the plain thumbnail with that edit pending.
    struct First {
        std::optional<QImage> image;
        std::optional<EditSettings> pending;
    };
    static First first(const QUrl& photo);
    // The unedited thumbnail: the offline copy's when the file is missing, else the cached
    // plain file, else a quick thumbnail made now and cached.
    static std::optional<QImage> plain(const QUrl& photo);
};

}  // namespace k58
