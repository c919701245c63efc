/*
 * Finds the photos of a folder, puts names in natural order and renders thumbnails. Listing
 * decides by file name first and by file type second, without decoding anything. The edited
 * thumbnails share one path: decode, scale to a working size, add masks, run the engine, then
 * toQImage, which reduces the result and codes it to bytes in parallel bands. The quick thumbnail
 * goes from the decoder straight to toQImage. Failures in making a thumbnail come back as no
 * picture, not as an exception.
 */
#include "library/photo_library.h"

#include "edit/edit_keys.h"
#include "edit/edit_settings.h"
#include "edit/photo_url.h"
#include "engine/decode.h"
#include "engine/engine.h"
#include "engine/render_ops.h"
#include "engine/vision_masks.h"
#include "platform/codec.h"
#include "platform/byte_codes_lanes.h"
#include "platform/file_url.h"
#include "platform/filters.h"
#include "platform/parallel.h"
#include "platform/video.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <string_view>

#include <QColorSpace>
#include <QImage>

namespace fs = std::filesystem;

namespace k58 {
namespace {

// Still images the codecs read, by lower-case extension.
constexpr std::array<std::string_view, 10> kImageExtensions{"jpg", "jpeg", "jpe", "jfif", "png",
                                                            "tif", "tiff", "heic", "heif", "hif"};

bool isImageFileName(const fs::path& file) {
    std::string ext = file.extension().string();
    // No extension, or a lone dot. A file named just ".jpg" also lands here, since a leading dot
    // starts a name and not an extension.
    if (ext.size() < 2) return false;
    ext.erase(0, 1);
    // The cast to unsigned char is needed because tolower is undefined for negative values, which
    // bytes beyond ASCII can be.
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return std::find(kImageExtensions.begin(), kImageExtensions.end(), ext) != kImageExtensions.end();
}

bool isDigit(char32_t c) { return c >= U'0' && c <= U'9'; }

// The file manager's order of two case-folded names: runs of digits compare by their value,
// everything else character by character.
int compareNames(const std::u32string& a, const std::u32string& b) {
    // For "img2" and "img10" the letters match, then the runs "2" and "10" are compared as
    // numbers, so "img2" comes first.
    std::size_t i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        if (isDigit(a[i]) && isDigit(b[j])) {
            std::size_t ie = i, je = j;
            while (ie < a.size() && isDigit(a[ie])) ++ie;
            while (je < b.size() && isDigit(b[je])) ++je;
            // At least one digit is kept, so "000" compares as "0".
            std::size_t is = i, js = j;  // leading zeros do not count
            while (is + 1 < ie && a[is] == U'0') ++is;
            while (js + 1 < je && b[js] == U'0') ++js;
            // Without leading zeros the longer run is the larger number, and at equal length the
            // first differing digit decides. Nothing is converted to an integer, so a run of any
            // length cannot overflow. "img007" and "img7" come out equal.
            if (ie - is != je - js) return ie - is < je - js ? -1 : 1;
            for (; is < ie; ++is, ++js)
                if (a[is] != b[js]) return a[is] < b[js] ? -1 : 1;
            i = ie;
            j = je;
            continue;
        }
        if (a[i] != b[j]) return a[i] < b[j] ? -1 : 1;
        ++i;
        ++j;
    }
    // One name is used up: the one with characters left sorts after it, so "a" comes before "a1".
    if (i < a.size()) return 1;
    if (j < b.size()) return -1;
    return 0;
}

// One row's display values as 0–255 codes, a vector at a time where `lanes` runs.
void codeRow(const float* src, uchar* row, int count, detail::ByteCodesLanes lanes) {
    // The vector routine returns how many values it coded, and the plain loop finishes the rest,
    // or does them all when there is no such routine.
    std::size_t i = lanes ? lanes(src, row, std::size_t(count)) : 0;
    for (; i < std::size_t(count); ++i) row[i] = detail::byteCodeOf(src[i]);
}

// Offscreen::pixels in Display P3, coded: sized as it sizes the picture, and its colour
// kernel run over bands of rows that are coded while they are in the core's cache, so the
// picture's floats are not written out whole and copied again.
std::optional<QImage> toQImage(const Image& image, double maxPixel) {
    if (image.empty()) return std::nullopt;
    const Extent size = image.extent();
    // Only a factor below 1 leads to scaling, so a small picture is never enlarged. A 4096 by 3072
    // picture at 512 gives 0.125 and becomes 512 by 384.
    const double s = maxPixel / std::max(size.longEdge(), 1);
    Image scaled = image;
    if (s < 1) {
        const Extent target{int(std::floor(s * size.width)), int(std::floor(s * size.height))};
        // Rounding down can leave a very thin picture without a side: 4096 by 5 at 512 would be 0
        // pixels high.
        if (target.empty()) return std::nullopt;
        scaled = resampleLanczos(image, target);
    }
    const Extent e = scaled.extent();
    // Dividing the limit checks width times height times 16 without the check itself overflowing.
    if (e.empty() || std::size_t(e.width) > std::numeric_limits<std::size_t>::max() / 16 / std::size_t(e.height))
        return std::nullopt;
    QImage out(e.width, e.height, QImage::Format_RGBA8888_Premultiplied);
    if (out.isNull()) return std::nullopt;
    const Image display = Offscreen::inSpace(scaled, PixelSpace::displayP3);
    const detail::ByteCodesLanes lanes = detail::byteCodesLanes();
    constexpr int kBand = 16;
    // Taken once on the calling thread: the non-const bits() may detach the image's data, which
    // must not happen inside the parallel tasks.
    uchar* const bits = out.bits();
    const std::size_t stride = std::size_t(out.bytesPerLine());
    // A height of 100 gives 7 bands, the last holding rows 96 to 99. Each task writes only its own
    // rows, so no lock is needed.
    parallelFor(std::size_t((e.height + kBand - 1) / kBand), [&](std::size_t b) {
        const int y0 = int(b) * kBand, y1 = std::min(e.height, y0 + kBand);
        // One buffer per thread, kept between bands to avoid allocating for each.
        thread_local std::vector<float> band;
        band.resize(std::size_t(kBand) * std::size_t(e.width) * 4);
        display.flattenRows(y0, y1, band.data());
        for (int y = y0; y < y1; ++y)
            codeRow(band.data() + std::size_t(y - y0) * std::size_t(e.width) * 4, bits + std::size_t(y) * stride, e.width * 4, lanes);
    });
    // The bytes are Display P3 codes; without this tag a viewer could not tell and would show them
    // in another space.
    out.setColorSpace(QColorSpace(QColorSpace::DisplayP3));
    return out;
}

}  // namespace

// Judged by the name, so a folder called "x.jpg" passes here and has to be dropped by the caller.
bool PhotoLibrary::isPhoto(const fs::path& file) {
    return isImageFileName(file) || isRawFileName(file) || Video::isVideo(file);
}

bool PhotoLibrary::isPhoto(const QUrl& photo) { return isPhoto(pathOfUrl(photo)); }

namespace {
// True for things such as pipes, sockets and devices, which could block a reader. A path that does
// not exist is not special.
bool special(const fs::file_status& status) {
    return fs::exists(status) && !fs::is_regular_file(status) && !fs::is_directory(status);
}
}  // namespace

bool PhotoLibrary::isSpecialFile(const fs::path& file) {
    std::error_code ec;
    // Follows links, so a link to a pipe counts as the pipe.
    const fs::file_status status = fs::status(file, ec);
    return !ec && special(status);
}

std::vector<PhotoItem> PhotoLibrary::photos(const fs::path& folder) {
    struct Entry {
        fs::path path;
        std::u32string order;
    };
    std::vector<Entry> entries;
    std::error_code ec;
    // Uses the error code forms, so a folder that cannot be opened gives an empty list and an
    // error part-way keeps the entries found so far.
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const fs::path& path = it->path();
        const std::string name = path.filename().string();
        if (name.empty() || name[0] == '.' || !isPhoto(path)) continue;
        std::error_code typeError;
        const fs::file_status status = it->status(typeError);
        // An entry whose status cannot be read is neither a directory nor special, so it stays in
        // the list.
        if (fs::is_directory(status) || special(status)) continue;
        // The folded name is made once per entry, not again at each comparison.
        entries.push_back({path, QString::fromStdString(name).toCaseFolded().toStdU32String()});
    }
    std::stable_sort(entries.begin(), entries.end(),
                     [](const Entry& a, const Entry& b) { return compareNames(a.order, b.order) < 0; });
    std::vector<PhotoItem> out;
    out.reserve(entries.size());
    for (const auto& e : entries) out.push_back({urlOfPath(e.path)});
    return out;
}

void PhotoLibrary::sortByName(std::vector<QUrl>& photos) {
    std::vector<std::pair<std::u32string, QUrl>> entries;
    entries.reserve(photos.size());
    // std::move is only a cast here, so the name is read from the URL before the pair takes it
    // over.
    for (QUrl& url : photos) entries.emplace_back(fileOnly(url).fileName().toCaseFolded().toStdU32String(), std::move(url));
    // A photo and its virtual copies have equal names; the stable sort leaves them in the order
    // given.
    std::stable_sort(entries.begin(), entries.end(),
                     [](const auto& a, const auto& b) { return compareNames(a.first, b.first) < 0; });
    for (std::size_t i = 0; i < entries.size(); ++i) photos[i] = std::move(entries[i].second);
}

// Compares the whole path, so numbers in folder names count by value too: "trip 2/a.jpg" comes
// before "trip 10/a.jpg".
void PhotoLibrary::sortByPath(std::vector<std::filesystem::path>& files) {
    std::vector<std::pair<std::u32string, std::filesystem::path>> entries;
    entries.reserve(files.size());
    for (auto& f : files)
        entries.emplace_back(QString::fromStdString(f.string()).toCaseFolded().toStdU32String(), std::move(f));
    std::stable_sort(entries.begin(), entries.end(),
                     [](const auto& a, const auto& b) { return compareNames(a.first, b.first) < 0; });
    for (std::size_t i = 0; i < entries.size(); ++i) files[i] = std::move(entries[i].second);
}

namespace {

std::optional<QImage> renderedThumbnail(const Image& decoded, const QUrl& photo, const SourceInfo& info,
                                        const EditSettings& settings, const Look* look, const Engine& engine,
                                        double maxPixel, std::stop_token stop = {}) {
    // The engine works on a picture half as large again as the result, 720 for a thumbnail of 480,
    // and toQImage reduces it at the end.
    const Image working = Decoding::scaled(decoded, 1.5 * maxPixel);
    ProcessOptions options;
    options.stage.raw = RenderStage::crop | RenderStage::effects;
    // The found masks the edit needs, found on the thumbnail's own picture: a layer, a light or
    // an aimed look on the subject or the sky shows in the thumbnail as in the window.
    if (!info.isVideo) {
        giveTo(masksFor(settings, working, photo), options);
        // Checked again after the masks are found, before the render starts.
        if (stop.stop_requested()) return std::nullopt;
    }
    const auto rendered = engine.process(working, settings, engine.cubes(settings, look, nullptr), info,
                                         info.isRAW ? std::optional(settings.decodeKey(true)) : std::nullopt, options,
                                         std::move(stop));
    if (!rendered) return std::nullopt;
    return toQImage(*rendered, maxPixel);
}

}  // namespace

std::optional<QImage> PhotoLibrary::quickThumbnail(const QUrl& photo, int maxPixel) {
    if (maxPixel < 1) return std::nullopt;
    try {
        // Decoded with a default key and no edit applied, straight to the size asked for.
        return toQImage(Decoding::decode(photo, maxPixel, DecodeKey{}, 0), maxPixel);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

std::optional<QImage> PhotoLibrary::thumbnailOf(const Image& image, double maxPixel) { return toQImage(image, maxPixel); }

std::optional<QImage> PhotoLibrary::editedThumbnail(const QUrl& photo, const EditSettings& settings, const Look* look,
                                                    const Engine& engine, double maxPixel, std::stop_token stop) {
    // Written as a negation so that NaN is refused along with sizes below 1.
    if (!(maxPixel >= 1)) return std::nullopt;
    try {
        const SourceInfo info = SourceInfo::read(photo);
        const DecodeKey key = settings.decodeKey(info.isRAW);
        // Decoded at twice the size asked for, 960 for 480, which leaves room for the working size
        // of 1.5 times. The key comes from the edit, so its decode choices show in the thumbnail.
        Image decoded = Decoding::decode(photo, int(std::ceil(2 * maxPixel)), key, 0);
        if (stop.stop_requested()) return std::nullopt;
        return renderedThumbnail(decoded, photo, info, settings, look, engine, maxPixel, std::move(stop));
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// For a caller that already holds the decoded picture: only the facts are read from the photo
// again. It takes no stop token, so a started render is not cancelled from here.
std::optional<QImage> PhotoLibrary::editedThumbnailOf(const Image& decoded, const QUrl& photo, const EditSettings& settings,
                                                      const Look* look, const Engine& engine, double maxPixel) {
    if (!(maxPixel >= 1) || decoded.empty()) return std::nullopt;
    try {
        return renderedThumbnail(decoded, photo, SourceInfo::read(photo), settings, look, engine, maxPixel);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

}  // namespace k58
