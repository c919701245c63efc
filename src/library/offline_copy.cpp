/*
 * Builds a photo's offline copy from its original and later stands in for that original. make
 * decodes once and draws both the stored picture and the thumbnail from that one reduced image,
 * then writes the facts last. proxy and sourceInfo are the reading side: one gives the pixels, the
 * other the facts a render needs beside them. File names come from OfflineStore, so writing,
 * reading and removing agree on them. candidates, makeAll and the two message functions serve a
 * run over many photos.
 */
#include "library/offline_copy.h"

#include "edit/edit_settings.h"
#include "edit/photo_url.h"
#include "engine/decode.h"
#include "engine/engine.h"
#include "engine/render_ops.h"
#include "library/offline_store.h"
#include "library/photo_library.h"
#include "library/thumb_cache.h"
#include "platform/codec.h"
#include "platform/error.h"
#include "platform/file_url.h"
#include "platform/files.h"
#include "platform/video.h"
#include "platform/json_text.h"

#include <nlohmann/json.hpp>

#include <QLocale>

#include <algorithm>

namespace fs = std::filesystem;

namespace k58 {
namespace {

std::string pathOf(const QUrl& url) { return pathOfUrl(url).string(); }

// Every channel times `factor`, alpha kept.
Image scaledValues(const Image& image, float factor) {
    // The image's own longer side is the size limit, so the pixels come out unreduced. They are
    // taken in linear light, where a factor of 0.5 is undone exactly by a factor of 2.
    auto px = Offscreen::pixels(image, std::max(image.width(), image.height()), PixelSpace::linear);
    if (!px) throw QuillfernError("Couldn't prepare a preview of this photo.");
    std::vector<float> v = std::move(px->rgba);
    // Four floats make one pixel; the fourth, alpha, is skipped because doubling or halving it
    // would change the coverage.
    for (std::size_t i = 0; i < v.size(); i += 4) v[i] *= factor, v[i + 1] *= factor, v[i + 2] *= factor;
    return Image::fromPixels({px->width, px->height}, std::move(v));
}

}  // namespace

// The keys here must match those decode looks for, since a single missing one makes it refuse the
// whole text. A number that is not finite is dumped as null, which decode refuses as well.
std::string OfflineCopy::encode(const Info& i) {
    nlohmann::json j = {{"width", i.width},   {"height", i.height},   {"isRAW", i.isRAW},
                        {"asShotKelvin", i.asShotKelvin}, {"asShotTint", i.asShotTint}, {"camera", i.camera},
                        {"isHDR", i.isHDR}};
    return j.dump();
}

// Gives all the facts or none: text that does not parse, a missing key or a value of the wrong
// type yields nothing instead of a default. Unknown keys are ignored.
std::optional<OfflineCopy::Info> OfflineCopy::decode(std::string_view text) {
    auto j = parseJsonTextOrDiscarded(text);
    if (!j.is_object()) return std::nullopt;
    auto number = [&](const char* k) -> std::optional<double> {
        auto it = j.find(k);
        // is_number takes integers and fractions alike, so 6000 and 6000.0 both pass, but the
        // string "6000" does not.
        if (it == j.end() || !it->is_number()) return std::nullopt;
        return it->get<double>();
    };
    auto boolean = [&](const char* k) -> std::optional<bool> {
        auto it = j.find(k);
        if (it == j.end() || !it->is_boolean()) return std::nullopt;
        return it->get<bool>();
    };
    auto w = number("width"), h = number("height"), kelvin = number("asShotKelvin"), tint = number("asShotTint");
    auto raw = boolean("isRAW"), hdr = boolean("isHDR");
    auto camera = j.find("camera");
    if (!w || !h || !kelvin || !tint || !raw || !hdr || camera == j.end() || !camera->is_string()) return std::nullopt;
    return Info{*w, *h, *raw, *kelvin, *tint, camera->get<std::string>(), *hdr};
}

fs::path OfflineCopy::proxyFile(const QUrl& photo) { return OfflineStore::picture(photo); }
fs::path OfflineCopy::infoFile(const QUrl& photo) { return OfflineStore::directory() / (OfflineStore::id(photo) + ".json"); }

// The order matters on failure: if decoding or writing the picture throws, neither the thumbnail
// nor the facts file has been touched.
void OfflineCopy::make(const QUrl& photo, const Engine& engine) {
    // The copy fragment is dropped for reading, just as OfflineStore::id drops it for naming, so a
    // virtual copy makes the copy of its file.
    const QUrl file = fileOnly(photo);
    if (Video::isVideo(fs::path(pathOf(file)))) return;
    const SourceInfo info = SourceInfo::read(file);
    const DecodeKey neutral{};  // no noise reduction, lens correction on, nothing else
    const Image decoded = Decoding::decode(file, int(longEdge), neutral, 0);
    const Image baked = Offscreen::bake(Decoding::scaled(decoded, longEdge));

    writeProxyFile(baked, proxyFile(photo));

    // The thumbnail from the same picture, rendered with the default edit.
    const EditSettings& plain = EditSettings::defaults();
    ProcessOptions options;
    // The thumbnail is optional: when the render or the conversion gives nothing, no file is
    // written for it and the facts still follow. The decode key is handed over only for a raw
    // photo.
    auto rendered = engine.process(Decoding::scaled(baked, thumbnailEdge), plain, engine.cubes(plain, nullptr, nullptr), info,
                                   info.isRAW ? std::optional(neutral) : std::nullopt, options);
    if (rendered)
        if (auto thumb = PhotoLibrary::thumbnailOf(*rendered, thumbnailEdge))
            ThumbCache::write(*thumb, OfflineStore::thumbnailFile(photo), ThumbCache::plainQuality);

    // The size kept is the original's, not that of the reduced picture.
    Info facts{info.pixelSize.width, info.pixelSize.height, info.isRAW, info.asShotKelvin, info.asShotTint, info.camera,
               info.isHDR};
    writeFileAtomically(infoFile(photo), encode(facts));
}

// Must stay the inverse of readProxyFile: a linear value of 1.6 is stored as 0.8 and doubled back
// to 1.6. Changing one factor alone would alter the brightness of every copy already on disk.
void OfflineCopy::writeProxyFile(const Image& picture, const fs::path& file) {
    WriteOptions o;
    o.format = ImageFormat::heic;
    o.colourSpace = ColourSpace::displayP3;
    o.quality = 0.9;
    o.bitDepth = 10;  // halved values keep their steps in the deeper samples
    writeImage(scaledValues(picture, 0.5f), file, o);
}

// Throws on an empty picture, so a caller never gets one to double.
Image OfflineCopy::readProxyFile(const fs::path& file) {
    Image stored = readImage(file);
    if (stored.empty()) throw QuillfernError("empty");
    return Offscreen::bake(scaledValues(stored, 2.0f));
}

Image OfflineCopy::proxy(const QUrl& photo) {
    // The name is taken before the try because the handler needs it for its message; the text of
    // the first error is dropped.
    const std::string name = fileOnly(photo).fileName().toStdString();
    try {
        return readProxyFile(proxyFile(photo));
    } catch (const std::exception&) {
        throw QuillfernError("The offline copy of \u201c" + name + "\u201d can't be read.");
    }
}

std::optional<SourceInfo> OfflineCopy::sourceInfo(const QUrl& photo) {
    auto bytes = readFile(infoFile(photo), readLimit::recipe);
    if (!bytes) return std::nullopt;
    auto info = decode(*bytes);
    if (!info) return std::nullopt;
    // Members not set below keep the defaults of SourceInfo.
    SourceInfo s;
    // The URL stays that of the original file, although the pixels come from the copy.
    s.url = fileOnly(photo);
    s.isRAW = info->isRAW;
    s.asShotKelvin = info->asShotKelvin;
    s.asShotTint = info->asShotTint;
    s.camera = info->camera;
    s.isHDR = info->isHDR;
    s.pixelSize = {info->width, info->height};
    // The seed the original's facts would give, so grain falls the same on the copy.
    s.seed = SourceInfo::seedOf(s.url.fileName().toStdString());
    return s;
}

// A photo and its virtual copies share one id, so removing the copy for one removes it for them
// all. The error code is overwritten at each file and not read.
void OfflineCopy::remove(const QUrl& photo) {
    std::error_code ec;
    for (const fs::path& p : {proxyFile(photo), OfflineStore::thumbnailFile(photo), infoFile(photo)}) fs::remove(p, ec);
}

std::int64_t OfflineCopy::totalSize() {
    std::int64_t total = 0;
    std::error_code ec;
    // An error while walking the folder ends the loop, and the sum so far is returned.
    for (fs::directory_iterator it(OfflineStore::directory(), ec), end; !ec && it != end; it.increment(ec)) {
        // A separate error code, so that an entry without a readable size is skipped without
        // ending the walk.
        std::error_code sizeError;
        auto size = it->file_size(sizeError);
        if (!sizeError) total += std::int64_t(size);
    }
    return total;
}

std::vector<QUrl> OfflineCopy::candidates(const std::optional<std::vector<QUrl>>& given, const std::vector<QUrl>& selection,
                                          const std::vector<QUrl>& photos) {
    // A given list wins even when it is empty, and then nothing is taken. A selection of one photo
    // counts as no selection, so the run covers all of the photos.
    std::vector<QUrl> list = given ? *given : selection.size() >= 2 ? selection : photos;
    std::vector<QUrl> out;
    for (const QUrl& url : list) {
        std::error_code ec;
        // An error from the existence check also reads as a missing file and leaves the photo out.
        if (Video::isVideo(fs::path(pathOf(url))) || copyNumber(url) >= 1 || !fs::exists(pathOf(url), ec)) continue;
        out.push_back(url);
    }
    return out;
}

// A clip returns from make without throwing and would count as made, so the list should come
// through candidates first. Progress is called outside the try: it also moves on after a failed
// photo, and an exception from it ends the run.
int OfflineCopy::makeAll(const std::vector<QUrl>& photos, const Engine& engine, const std::function<void(double)>& progress) {
    int made = 0;
    for (std::size_t i = 0; i < photos.size(); ++i) {
        try {
            make(photos[i], engine);
            ++made;
        } catch (const std::exception&) {
            // The photo is left out of the count; the run goes on.
        }
        if (progress) progress(double(i + 1) / double(photos.size()));
    }
    return made;
}

std::string OfflineCopy::keptMessage(int made, std::int64_t folderBytes) {
    // The English locale is fixed to match the English sentence, and SI units count in thousands:
    // 12,400,000 bytes read as 12.4 MB.
    const QString size = QLocale(QLocale::English).formattedDataSize(folderBytes, 1, QLocale::DataSizeSIFormat);
    return "Kept offline copies of " + std::to_string(made) + " photo" + (made == 1 ? "" : "s") + " (" + size.toStdString() +
           " in all)";
}

std::string OfflineCopy::removedMessage(std::size_t count) {
    return "Removed the offline copies of " + std::to_string(count) + " photo" + (count == 1 ? "" : "s");
}

}  // namespace k58
