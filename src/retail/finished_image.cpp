#include "retail/finished_image.h"

#include <algorithm>
#include <cerrno>

#include <fcntl.h>
#include <unistd.h>

#include <QUrl>

#include "platform/codec.h"
#include "platform/error.h"
#include "platform/metadata.h"
#include "platform/uuid.h"

namespace k58 {

namespace fs = std::filesystem;

std::string cutUtf8(const std::string& text, std::size_t bytes) {
    if (text.size() <= bytes) return text;
    std::size_t cut = bytes;
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
    return text.substr(0, cut);
}

fs::path uniqueFinishedPath(const fs::path& wanted) {
    std::error_code ec;
    fs::path p = wanted;
    const std::string stem = wanted.stem().string(), ext = wanted.extension().string();
    for (long k = 2; fs::exists(fs::symlink_status(p, ec)); ++k) p = wanted.parent_path() / (stem + "-" + std::to_string(k) + ext);
    return p;
}

namespace {

// The capture facts a finished picture shares with its photo: the camera and the time taken
// (with its zone and fraction of a second), in EXIF and in the XMP that some files keep them in.
constexpr const char* captureKeys[] = {
    "Exif.Image.Make",           "Exif.Image.Model",           "Exif.Photo.DateTimeOriginal",
    "Exif.Photo.DateTimeDigitized", "Exif.Photo.OffsetTimeOriginal", "Exif.Photo.OffsetTimeDigitized",
    "Exif.Photo.SubSecTimeOriginal", "Exif.Photo.SubSecTimeDigitized", "Xmp.tiff.Make",
    "Xmp.tiff.Model",            "Xmp.exif.DateTimeOriginal",  "Xmp.photoshop.DateCreated",
    "Xmp.xmp.CreateDate"};

void carryCapture(const fs::path& source, Metadata& to) {
    if (source.empty()) return;
    const Metadata from = readMetadata(source);
    for (const char* key : captureKeys)
        if (const auto value = from.text(key); value && !value->empty()) to.setText(key, *value);
}

}  // namespace

fs::path writeFinished(const Image& image, const fs::path& to, const std::string& caption,
                       const std::vector<std::string>& keywords, const fs::path& source) {
    std::string ext = to.extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    const bool tiff = ext == ".tif" || ext == ".tiff";
    if (image.empty()) throw QuillfernError("Rendering failed.");
    WriteOptions options;
    options.format = tiff ? ImageFormat::tiff : ImageFormat::jpeg;
    options.colourSpace = ColourSpace::sRGB;
    options.quality = 0.93;
    const std::string text = cutUtf8(caption, 2000);
    options.metadata.setText("Iptc.Application2.Caption", text);
    for (const auto& k : keywords) options.metadata.appendText("Iptc.Application2.Keywords", cutUtf8(k, 64));
    options.metadata.setText("Exif.Image.ImageDescription", text);
    options.metadata.setText("Exif.Image.Software", "K-58");
    options.metadata.setText("Exif.Image.Orientation", "1");
    carryCapture(source, options.metadata);
    // Written under a hidden name of the kind the file layer clears away when left behind.
    const fs::path aside = to.parent_path() / ("." + Uuid::random().text() + (tiff ? ".tiff" : ".jpg"));
    try {
        writeImage(image, aside, options);
    } catch (const QuillfernError& e) {
        const std::string what = e.what();
        if (what.rfind("Can't write", 0) == 0) throw QuillfernError("Can't write " + to.filename().string() + ".");
        throw QuillfernError("Saving " + to.filename().string() + " failed.");
    }
    fs::path target = to;
    for (int tries = 0; ::link(aside.c_str(), target.c_str()) != 0; ++tries) {
        if (errno != EEXIST || tries > 1000) {
            ::unlink(aside.c_str());
            throw QuillfernError("Saving " + to.filename().string() + " failed.");
        }
        target = uniqueFinishedPath(to);
    }
    ::unlink(aside.c_str());
    return target;
}

std::size_t finishedInsertIndex(const std::vector<QUrl>& photos, const QUrl& source) {
    const auto it = std::find(photos.begin(), photos.end(), source);
    return it == photos.end() ? photos.size() : std::size_t(it - photos.begin()) + 1;
}

}  // namespace k58
