#include "edit/edit_keys.h"
#include "edit/photo_url.h"
#include "engine/decode.h"
#include "engine/engine.h"
#include "engine/geometry.h"
#include "engine/source_info.h"
#include "engine/render_ops.h"
#include "platform/codec.h"
#include "platform/error.h"
#include "platform/file_url.h"
#include "platform/filters.h"
#include "platform/video.h"

#include <algorithm>

#include <QByteArray>
#include <QColorSpace>
#include <cmath>

namespace k58 {

bool Decoding::isRAW(const QUrl& url) { return isRawFileName(pathOfUrl(url)); }

std::optional<QColorSpace> Decoding::colorSpace(const QUrl& url) {
    const std::filesystem::path path = pathOfUrl(url);
    const std::optional<ImageFileInfo> info = readImageInfo(path);
    if (!info) return std::nullopt;
    if (info->icc.empty())  // as the decoder reads it: integer samples are sRGB, float ones linear
        return QColorSpace(info->isFloat ? QColorSpace::SRgbLinear : QColorSpace::SRgb);
    const QColorSpace embedded = QColorSpace::fromIccProfile(
        QByteArray(reinterpret_cast<const char*>(info->icc.data()), qsizetype(info->icc.size())));
    if (embedded.isValid()) return embedded;
    return QColorSpace(QColorSpace::SRgb);  // a profile that cannot be read counts as sRGB
}

Image Decoding::decode(const QUrl& url, std::optional<int> maxLongEdge, const DecodeKey& options, double time) {
    const QUrl file = fileOnly(url);
    const std::filesystem::path path = pathOfUrl(file);
    if (Video::isVideo(path)) return Video::frame(path, time, maxLongEdge);
    const std::string name = path.filename().string();
    Image img;
    if (isRawFileName(path)) {
        // The development asks the lens database itself, once it has developed the photo.
        if (auto raw = readRawInfo(path, false)) {
            RawDecodeOptions o;
            if (maxLongEdge && *maxLongEdge < raw->nativeSize.longEdge()) o.maxLongEdge = *maxLongEdge;
            o.lensCorrection = options.lensCorrection;
            if (options.noiseReduction > 0) {
                o.luminanceNoiseReduction = std::min(options.noiseReduction / 100, 1.0);
                o.colourNoiseReduction = std::min(options.noiseReduction / 160 + 0.4, 1.0);
            }
            if (options.temp != 0)
                o.neutralTemperature = std::clamp(raw->neutralTemperature * std::exp2(options.temp / 100), 2000.0, 50000.0);
            if (options.tint != 0) o.neutralTint = std::clamp(raw->neutralTint + options.tint, -150.0, 150.0);
            o.exposure = options.exposure;
            o.boost = !options.flat;
            // Only a file the raw decoder cannot open is tried as an ordinary image: one
            // it opens but cannot develop is damaged, and its preview is not the photo.
            img = readRaw(path, o);
        }
    }
    // A large photo is read smaller rather than whole and then scaled.
    if (img.empty()) img = readImage(path, maxLongEdge);  // throws "K-58 can't open “NAME”."
    if (img.empty()) throw QuillfernError("K-58 can't open \u201C" + name + "\u201D.");
    return img;
}

Image Decoding::scaled(const Image& image, double longEdge) {
    if (!(longEdge < image.extent().longEdge())) return image;
    return resampleLanczos(image, fitLongEdge(image.extent(), longEdge));
}

Image Decoding::scaledOpaque(const Image& image, double longEdge) {
    Image out = scaled(image, longEdge);
    if (out.sharesPixelsWith(image)) return out;
    // A few ulps of 1 (the filter's rounding, some 5e-7 at most); a real partial alpha so
    // near 1 shows no differently either way.
    constexpr float kNear = 1e-5f;
    return out.applied([](float* px, std::size_t n) {
        for (std::size_t i = 0; i < n; ++i, px += 4)
            if (std::abs(px[3] - 1) < kNear) px[3] = 1;
    });
}

double Decoding::decodeLongEdge(const SourceInfo& info, const CropSettings& crop, double outputLongEdge) {
    Size size = info.pixelSize;
    if (crop.quarterTurns % 2 != 0) std::swap(size.width, size.height);
    const Rect frame = Geometry::perspectiveFrame(size, crop.vertical, crop.horizontal);
    const Rect kept = Geometry::straightenedFrame(frame.size, crop.angle);
    const double cropped =
        std::max({kept.size.width * crop.rect.size.width, kept.size.height * crop.rect.size.height, 1.0});
    return std::max(info.pixelSize.width, info.pixelSize.height) * std::min(outputLongEdge / cropped, 1.0);
}

Image Decoding::makeProxy(const QUrl& url, int longEdge, const DecodeKey& options, double time) {
    return Offscreen::bake(scaled(decode(url, longEdge, options, time), longEdge));
}

}  // namespace k58
