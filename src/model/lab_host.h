#pragma once
// The Lab's helpers on photos: their files and addresses, the pictures it shows and their memo.
// The host the Lab asks of the window's model is lab_model_host.h's.
#include <algorithm>
#include <cstdint>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include <QColorSpace>

#include "colour/camera_match.h"
#include "colour/color_pipeline.h"
#include "colour/colour_sources.h"
#include "colour/lens_profile.h"
#include "edit/edit_store.h"
#include "engine/engine.h"
#include "engine/film_grain.h"
#include "engine/film_light.h"
#include "engine/lens_correction.h"
#include "engine/source_info.h"
#include "engine/render_ops.h"
#include "platform/file_url.h"
#include "platform/filters.h"
#include "library/photo_library.h"
#include "looks/look_builder.h"
#include "packs/video_lut.h"

namespace k58 {

namespace labhost {

inline std::filesystem::path pathOf(const QUrl& url) { return pathOfUrl(url.adjusted(QUrl::RemoveFragment)); }

inline QUrl urlOf(const std::filesystem::path& path) { return urlOfPath(path); }

inline bool plainShaping(const EditSettings& s) {
    if (!s.curve.isNeutral()) return false;
    for (const GradeWheel* w : {&s.gradeShadows, &s.gradeMidtones, &s.gradeHighlights})
        if (w->sat != 0) return false;
    for (const MixerBand& b : s.mixer)
        if (b.hue != 0 || b.sat != 0 || b.lum != 0) return false;
    return true;
}

// An 8-bit sRGB picture in the working space (linear, sRGB primaries), and back.
inline Image linearOf(const QImage& picture) {
    const QImage in = picture.convertToFormat(QImage::Format_RGBA8888);
    std::array<float, 256> linear{};
    for (int v = 0; v < 256; ++v) linear[std::size_t(v)] = float(CS::toLinear(v / 255.0));
    std::vector<float> px(std::size_t(in.width()) * std::size_t(in.height()) * 4);
    for (int y = 0; y < in.height(); ++y) {
        const std::uint8_t* row = in.constScanLine(y);
        float* out = &px[std::size_t(y) * std::size_t(in.width()) * 4];
        for (int x = 0; x < in.width() * 4; x += 4) {
            out[x] = linear[row[x]], out[x + 1] = linear[row[x + 1]], out[x + 2] = linear[row[x + 2]];
            out[x + 3] = 1;
        }
    }
    return Image::fromPixels({in.width(), in.height()}, std::move(px));
}

// The same as sRGB-encoded floats, values outside 0…1 kept for colours beyond sRGB.
inline QImage floatSrgbOf(const Image& image) {
    const auto px = Offscreen::pixels(image, image.extent().longEdge(), PixelSpace::sRGB);
    if (!px) return {};
    QImage out(px->width, px->height, QImage::Format_RGBA32FPx4);
    out.setColorSpace(QColorSpace(QColorSpace::SRgb));
    for (int y = 0; y < px->height; ++y) {
        float* row = reinterpret_cast<float*>(out.scanLine(y));
        const float* in = &px->rgba[std::size_t(y) * std::size_t(px->width) * 4];
        for (int x = 0; x < px->width * 4; x += 4) {
            for (int k = 0; k < 3; ++k) row[x + k] = in[x + k];
            row[x + 3] = 1;
        }
    }
    return out;
}

inline QImage srgbOf(const Image& image) {
    const auto px = Offscreen::pixels(image, image.extent().longEdge(), PixelSpace::sRGB);
    if (!px) return {};
    QImage out(px->width, px->height, QImage::Format_RGBA8888);
    out.setColorSpace(QColorSpace(QColorSpace::SRgb));
    for (int y = 0; y < px->height; ++y) {
        std::uint8_t* row = out.scanLine(y);
        const float* in = &px->rgba[std::size_t(y) * std::size_t(px->width) * 4];
        for (int x = 0; x < px->width * 4; x += 4) {
            for (int k = 0; k < 3; ++k) row[x + k] = std::uint8_t(std::clamp(in[x + k], 0.0f, 1.0f) * 255.0f + 0.5f);
            row[x + 3] = 255;
        }
    }
    return out;
}

// The Lab's pictures of photos as last made. A new stack, a proof set chosen or its chart
// left out loads the same pictures again, each a render of its photo at one and a half times
// the size asked for; a picture is made again whenever anything it is made from differs:
// the file (its size and when it was written), the edit, and the camera match and lens
// profile the edit takes from the stores. An edit with look layers (whose looks can be saved
// over under the same id) is always made again.
class LabPictureMemo {
public:
    struct Key {
        std::string path;
        int maxPixel = 0;
        EditSettings edit;
        std::uintmax_t size = 0;
        std::filesystem::file_time_type written{};
        std::optional<CameraMatch> match;
        std::optional<LensProfile> lens;
        bool operator==(const Key&) const = default;
    };
    static constexpr std::size_t capacity = 8;

    // None where the picture must be made every time, or the file cannot be read.
    static std::optional<Key> keyOf(const std::filesystem::path& photo, int maxPixel, const EditSettings& edit,
                                    const Engine& engine) {
        if (!edit.colour.layers.empty()) return std::nullopt;
        Key k;
        k.path = photo.string();
        k.maxPixel = maxPixel;
        k.edit = edit;
        std::error_code ec;
        k.size = std::filesystem::file_size(photo, ec);
        if (ec) return std::nullopt;
        k.written = std::filesystem::last_write_time(photo, ec);
        if (ec) return std::nullopt;
        if (edit.cameraMatch && engine.sources().cameraMatches)
            for (const CameraMatch& m : engine.sources().cameraMatches())
                if (m.camera == *edit.cameraMatch) {
                    k.match = m;
                    break;
                }
        try {
            k.lens = renderLensProfile(edit, SourceInfo::read(urlOf(photo)), LensProfileStore::shared());
        } catch (const std::exception&) {
            return std::nullopt;
        }
        return k;
    }
    std::optional<QImage> find(const Key& key) const {
        const std::lock_guard hold(lock_);
        for (const auto& [k, picture] : kept_)
            if (k == key) return picture;
        return std::nullopt;
    }
    void store(Key key, QImage picture) {
        const std::lock_guard hold(lock_);
        std::erase_if(kept_, [&](const auto& e) { return e.first == key; });
        kept_.emplace_back(std::move(key), std::move(picture));
        if (kept_.size() > capacity) kept_.erase(kept_.begin());
    }

private:
    mutable std::mutex lock_;
    std::vector<std::pair<Key, QImage>> kept_;
};

// The film extras on a Lab picture, as the engine draws them at that size; grain with a
// fixed seed, so it stays the same from one render to the next.
inline QImage withExtras(const QImage& picture, const LookExtras& e, double longEdge) {
    if (picture.isNull()) return picture;
    Image image = linearOf(picture);
    const double unit = longEdge / Engine::referenceLongEdge;
    if (e.halation > 0)
        image = halation(image, nullptr, e.halation / 100, e.halationSize / 100, 0.3, 0.5, 0.5, false, 1, unit, nullptr);
    if (e.bloom > 0) image = bloom(std::move(image), e.bloom / 100, unit);
    if (e.vignette > 0) image = filmVignette(image, e.vignette / 100);
    if (e.grain > 0) {
        EditSettings grainy;
        if (auto film = LookBuilder::film(e)) film->apply(grainy);
        image = grain(std::move(image), grainy, unit, 7, false, nullptr);
    }
    return srgbOf(image);
}

}  // namespace labhost

}  // namespace k58
