#pragma once
// The library's view of files on disk: which files are photos, the photos of a folder in the
// order the library shows them, and thumbnails. No state; safe from any thread. Listing and
// thumbnails touch the disk and belong on a worker, not the window's thread.
#include <filesystem>
#include <optional>
#include <stop_token>
#include <vector>

#include "library/photo_item.h"

class QImage;

namespace k58 {

struct EditSettings;
struct Look;
class Engine;
class Image;

struct PhotoLibrary {
    // Whether the library shows this file, by its extension alone (any case): a still image
    // our codecs read (JPEG, PNG, TIFF, HEIC and HEIF), a camera raw file or a video clip.
    static bool isPhoto(const std::filesystem::path& file);
    static bool isPhoto(const QUrl& photo);
    // A FIFO, socket or device under a photo's name: reading one may wait for ever, so the
    // library neither lists nor opens it. A missing file (a link to an unplugged disk) is not.
    static bool isSpecialFile(const std::filesystem::path& file);

    // The photos directly inside a folder (hidden files and sub-folders left out), sorted by
    // name as a file manager sorts them: without regard to case, runs of digits as numbers
    // (IMG_2 before IMG_10); names that compare equal keep the listing's order. Empty when
    // the folder cannot be listed.
    static std::vector<PhotoItem> photos(const std::filesystem::path& folder);
    // Sorts photos by file name in that same order, stably.
    static void sortByName(std::vector<QUrl>& photos);
    // Sorts files by their whole path in that same order, stably.
    static void sortByPath(std::vector<std::filesystem::path>& files);

    // A quick picture of the file, its edit ignored: upright, long edge at most `maxPixel`,
    // 8-bit premultiplied RGBA in Display P3; a clip gives its first frame. None when the
    // file cannot be read.
    static std::optional<QImage> quickThumbnail(const QUrl& photo, int maxPixel);

    // A rendered picture brought down to at most `maxPixel` as such a thumbnail.
    static std::optional<QImage> thumbnailOf(const Image& image, double maxPixel);

    // The photo rendered with an edit and look through the engine: decoded at twice the
    // long edge, worked on at 1.5 times it without noise reduction and sharpening, then
    // brought down to at most `maxPixel`; 8-bit premultiplied RGBA in Display P3. None when
    // the photo cannot be decoded, or once `stop` is set.
    static std::optional<QImage> editedThumbnail(const QUrl& photo, const EditSettings& settings, const Look* look,
                                                 const Engine& engine, double maxPixel, std::stop_token stop = {});
    // The same from a decode already made with the edit's decode key (a proxy), so the file
    // is not read again.
    static std::optional<QImage> editedThumbnailOf(const Image& decoded, const QUrl& photo, const EditSettings& settings,
                                                   const Look* look, const Engine& engine, double maxPixel);
};

}  // namespace k58
