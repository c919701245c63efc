/*
 * Fills a SourceInfo by kind of file: a clip takes its facts from Video and returns early, a raw
 * file takes size and white balance from the raw reader, and other photos take size and HDR from
 * the image header. The grain seed comes from the file name alone, so moving the file keeps its
 * grain. at() shifts that seed by frame and clipSeed() undoes the shift, so both must keep the
 * same multiplier and modulus.
 */
#include "engine/source_info.h"

#include "edit/photo_url.h"
#include "platform/codec.h"
#include "platform/file_url.h"
#include "platform/metadata.h"
#include "platform/video.h"

#include <cmath>
#include <cstdio>

namespace k58 {

namespace {

std::string trimmed(const std::string& s) {
    const char* ws = " \t\n\r\f\v";
    auto b = s.find_first_not_of(ws);
    if (b == std::string::npos) return "";
    auto e = s.find_last_not_of(ws);
    return s.substr(b, e - b + 1);
}

std::string formatG(const char* fmt, double v) {
    char buf[64];
    std::snprintf(buf, sizeof buf, fmt, v);
    return buf;
}

}  // namespace

double SourceInfo::seedOf(const std::string& name) {
    std::uint64_t h = 0xcbf29ce484222325ull;
    for (unsigned char c : name) {
        h ^= c;
        h *= 0x100000001b3ull;
    }
    // A double holds 0 to 8191 exactly, so at() and clipSeed() can turn the seed back into an
    // integer without loss.
    return double(h & 8191);
}

std::string SourceInfo::cameraLine(const Metadata& md) {
    std::string line;
    auto add = [&](const std::string& part) {
        if (!line.empty()) line += " · ";
        line += part;
    };
    if (auto model = md.text("Exif.Image.Model")) add(trimmed(*model));
    if (auto lens = md.text("Exif.Photo.LensModel"); lens && !lens->empty()) add(*lens);
    // The bound keeps llround within its integer range; a larger or non-finite focal length is
    // left out.
    if (auto focal = md.number("Exif.Photo.FocalLength"); focal && std::isfinite(*focal) && std::fabs(*focal) < 1e15)
        add(std::to_string(std::llround(*focal)) + " mm");
    if (auto f = md.number("Exif.Photo.FNumber"); f && std::isfinite(*f))
        add(formatG("ƒ/%g", std::round(*f * 10) / 10));
    if (auto t = md.number("Exif.Photo.ExposureTime"); t && std::isfinite(*t) && *t > 0) {
        // Shorter exposures are shown as a rounded reciprocal: 0.004 gives 1 / 0.004 = 250, so
        // "1/250 s".
        if (*t >= 1) {
            add(formatG("%g s", *t));
        } else if (double r = std::round(1 / *t); std::isfinite(r) && r < 9e18) {
            add("1/" + std::to_string(std::llround(r)) + " s");
        }
    }
    if (auto iso = md.integers("Exif.Photo.ISOSpeedRatings"); !iso.empty()) add("ISO " + std::to_string(iso.front()));
    return line;
}

SourceInfo SourceInfo::read(const QUrl& given) {
    SourceInfo info;
    info.url = fileOnly(given);
    const std::filesystem::path path = pathOfUrl(info.url);
    if (Video::isVideo(path)) {
        const ClipInfo clip = Video::info(path);
        info.pixelSize = Size{double(clip.pixelSize.width), double(clip.pixelSize.height)};
        info.camera = clip.summary;
        info.seed = seedOf(path.filename().string());
        info.isVideo = true;
        info.fps = clip.fps;
        // A movie without a picture track has no length to play or trim.
        info.duration = clip.summary.empty() ? 0 : clip.duration;
        return info;
    }
    info.isRAW = isRawFileName(path);
    if (info.isRAW) {
        if (auto raw = readRawInfo(path, false)) {
            bool swap = raw->orientation >= 5 && raw->orientation <= 8;
            info.pixelSize = swap ? Size{double(raw->nativeSize.height), double(raw->nativeSize.width)}
                                  : Size{double(raw->nativeSize.width), double(raw->nativeSize.height)};
            info.asShotKelvin = raw->neutralTemperature;
            info.asShotTint = raw->neutralTint;
        }
    }
    Metadata md = readMetadata(path);
    if (!md.empty()) {
        info.model = trimmed(md.text("Exif.Image.Model").value_or(""));
        info.lens = trimmed(md.text("Exif.Photo.LensModel").value_or(""));
        info.focal = md.number("Exif.Photo.FocalLength").value_or(0);
        info.camera = cameraLine(md);
    }
    if (!info.isRAW) {
        if (auto header = readImageInfo(path)) {
            const Extent s = header->storedSize;
            info.pixelSize = header->orientation > 4 ? Size{double(s.height), double(s.width)}
                                                     : Size{double(s.width), double(s.height)};
            info.isHDR = header->isFloat;
        }
    }
    info.seed = seedOf(path.filename().string());
    return info;
}

// Call it on facts still at frame 0, as read() gives them: the shift is added to the current seed,
// so a second call on a moved copy would add up and clipSeed() could no longer undo it. Seed 100
// at frame 10 becomes (24770 + 100) % 8192 = 294.
SourceInfo SourceInfo::at(double time) const {
    SourceInfo out = *this;
    if (isVideo) {
        out.frame = int(std::lround(fps * time));
        out.seed = double((std::int64_t(out.frame) * 2477 + std::int64_t(seed)) % 8192);
    }
    return out;
}

double SourceInfo::clipSeed() const {
    if (!isVideo) return seed;
    // The remainder takes the sign of the dividend: 294 - 24770 = -24476 leaves -8092, and adding
    // 8192 gives back 100.
    const std::int64_t s = (std::int64_t(seed) - std::int64_t(frame) * 2477) % 8192;
    return double(s < 0 ? s + 8192 : s);
}

}  // namespace k58
