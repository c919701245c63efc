#include "library/known_photo.h"

#include "edit/photo_url.h"
#include "engine/decode.h"
#include "engine/engine.h"
#include "library/catalogue_file.h"
#include "library/json_writer.h"
#include "platform/exif_facts.h"
#include "platform/file_url.h"
#include "platform/json_read.h"
#include "platform/metadata.h"
#include "platform/video.h"

#include <cmath>
#include <fcntl.h>
#include <sys/stat.h>

#include <nlohmann/json.hpp>

#include <QUrl>

namespace k58 {
namespace {

std::string trimmed(std::string s) {
    const auto first = s.find_first_not_of(" \t");
    if (first == std::string::npos) return {};
    const auto last = s.find_last_not_of(" \t");
    return s.substr(first, last - first + 1);
}

// Two digits, four digits: the fixed fields of the EXIF date form.
std::optional<int> digits(std::string_view text, std::size_t at, std::size_t count) {
    if (at + count > text.size()) return std::nullopt;
    int value = 0;
    for (std::size_t i = at; i < at + count; ++i) {
        if (text[i] < '0' || text[i] > '9') return std::nullopt;
        value = value * 10 + (text[i] - '0');
    }
    return value;
}

}  // namespace

std::optional<Date> parseExifDate(std::string_view text, std::string_view subSeconds) {
    // "yyyy:MM:dd HH:mm:ss": exactly 19 characters.
    if (text.size() != 19 || text[4] != ':' || text[7] != ':' || text[10] != ' ' || text[13] != ':' || text[16] != ':')
        return std::nullopt;
    auto y = digits(text, 0, 4), mo = digits(text, 5, 2), d = digits(text, 8, 2);
    auto h = digits(text, 11, 2), mi = digits(text, 14, 2), s = digits(text, 17, 2);
    if (!y || !mo || !d || !h || !mi || !s) return std::nullopt;
    auto date = Date::fromLocal(*y, *mo, *d, *h, *mi, *s);
    // The digits of the fraction, padded with spaces as some cameras write them; anything
    // else is no fraction.
    const auto first = subSeconds.find_first_not_of(' ');
    if (date && first != std::string_view::npos) {
        const std::string_view fractionDigits = subSeconds.substr(first, subSeconds.find_last_not_of(' ') - first + 1);
        if (fractionDigits.size() <= 9 && fractionDigits.find_first_not_of("0123456789") == std::string_view::npos) {
            double fraction = 0, scale = 1;
            for (const char c : fractionDigits) fraction += (c - '0') * (scale /= 10);
            date->sinceReference += fraction;
        }
    }
    return date;
}

KnownPhoto KnownPhoto::read(const QUrl& photo) {
    KnownPhoto facts;
    const std::filesystem::path file = pathOfUrl(photo);
    facts.video = Video::isVideo(file);
    facts.raw = Decoding::isRAW(photo);

    std::optional<Date> created;
    struct statx sx {};
    if (!file.empty() && ::statx(AT_FDCWD, file.c_str(), AT_STATX_SYNC_AS_STAT, STATX_SIZE | STATX_BTIME, &sx) == 0) {
        if (sx.stx_mask & STATX_SIZE) facts.size = std::int64_t(sx.stx_size);
        // Not every file system records when a file was made; then there is no creation date.
        if (sx.stx_mask & STATX_BTIME)
            created = Date::fromUnixTime(double(sx.stx_btime.tv_sec) + sx.stx_btime.tv_nsec * 1e-9);
    }

    // A clip carries no image properties to read.
    if (!facts.video && !file.empty()) {
        // JPEG and TIFF-based files through the reader that runs alongside others; the rest
        // (HEIF, CR3, RAF, PNG) through Exiv2.
        std::optional<ExifFacts> exif = readExifFacts(file);
        if (!exif) {
            const Metadata meta = readMetadata(file);
            if (!meta.empty()) {
                exif.emplace();
                exif->make = meta.text("Exif.Image.Make");
                exif->model = meta.text("Exif.Image.Model");
                exif->lens = meta.text("Exif.Photo.LensModel");
                for (long v : meta.integers("Exif.Photo.ISOSpeedRatings")) exif->iso.push_back(v);
                if (exif->iso.empty())
                    for (long v : meta.integers("Exif.Image.ISOSpeedRatings")) exif->iso.push_back(v);
                exif->taken = meta.text("Exif.Photo.DateTimeOriginal");
                if (exif->taken) exif->takenSubSeconds = meta.text("Exif.Photo.SubSecTimeOriginal");
                else exif->taken = meta.text("Exif.Image.DateTimeOriginal");
            }
        }
        if (exif) {
            std::string camera;
            for (const auto& part : {exif->make, exif->model})
                if (part) camera += (camera.empty() ? "" : " ") + *part;
            facts.camera = trimmed(camera);
            facts.lens = exif->lens.value_or("");
            if (!exif->iso.empty()) facts.iso = exif->iso.front();
            if (exif->taken) facts.taken = parseExifDate(*exif->taken, exif->takenSubSeconds.value_or(""));
        }
    }
    if (!facts.taken) facts.taken = created;
    return facts;
}

// The catalogue's own record form; the reader there is tolerant member by member.
nlohmann::json toJson(const KnownPhoto& p) {
    JsonWriter out(false);
    writeJson(out, p);
    return nlohmann::json::parse(out.take());
}

KnownPhoto fromJson(const nlohmann::json& j, KnownPhoto*) {
    if (!j.is_object()) throw jsonread::JsonDecodeError("a photo's facts are not an object");
    nlohmann::json copy = j;
    bool lossy = false;
    return knownPhotoFromJson(copy, Date::now(), lossy);
}

}  // namespace k58
