#include "platform/gain_map_read.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <fstream>
#include <iterator>


#include "platform/codec.h"
#include "platform/codec_internal.h"
#include "platform/jpeg_memory.h"
#include "platform/filters.h"
#include "platform/log.h"
#include "platform/memory_budget.h"

namespace k58::HDRGain {

namespace {

using GainTable = std::array<float, 256>;

// Each pixel times the gain of the map's value there (bilinear between the map's pixel
// centres, held at its edges). The map is first stood upright by the EXIF orientation.
Image timesGain(const Image& sdr, const GainBytes& map, const GainTable& gain, float addBefore, float takeAfter,
                int orientation = 1) {
    if (sdr.empty() || map.width <= 0 || map.height <= 0 ||
        map.data.size() != std::size_t(map.width) * std::size_t(map.height))
        return sdr;
    auto m = std::make_shared<std::vector<float>>(map.data.size());
    for (std::size_t i = 0; i < map.data.size(); ++i) (*m)[i] = gain[map.data[i]];
    int mw = map.width, mh = map.height;
    if (orientation != 1) {
        std::vector<float> rgba(m->size() * 4, 1.0f);
        for (std::size_t i = 0; i < m->size(); ++i) rgba[i * 4] = (*m)[i];
        const Image upright = uprightFromExif(Image::fromPixels({mw, mh}, std::move(rgba)), orientation).flattened();
        mw = upright.width();
        mh = upright.height();
        m->resize(upright.extent().pixelCount());
        const float* p = upright.data();
        for (std::size_t i = 0; i < m->size(); ++i) (*m)[i] = p[i * 4];
    }
    const double sx = double(mw) / sdr.width(), sy = double(mh) / sdr.height();
    return sdr.applied(PlacedKernel([=](float* px, std::size_t count, SpanStart at) {
        const double v = std::clamp((at.y + 0.5) * sy - 0.5, 0.0, double(mh - 1));
        const int y0 = int(v), y1 = std::min(y0 + 1, mh - 1);
        const float fy = float(v - y0);
        const float* r0 = m->data() + std::size_t(y0) * std::size_t(mw);
        const float* r1 = m->data() + std::size_t(y1) * std::size_t(mw);
        for (std::size_t i = 0; i < count; ++i, px += 4) {
            const double u = std::clamp((double(at.x) + double(i) + 0.5) * sx - 0.5, 0.0, double(mw - 1));
            const int x0 = int(u), x1 = std::min(x0 + 1, mw - 1);
            const float fx = float(u - x0);
            const float top = r0[x0] + (r0[x1] - r0[x0]) * fx;
            const float bottom = r1[x0] + (r1[x1] - r1[x0]) * fx;
            const float g = top + (bottom - top) * fy;
            // Colour is premultiplied: the offsets scale with the pixel's coverage.
            const float a = px[3];
            for (int c = 0; c < 3; ++c) px[c] = (px[c] + addBefore * a) * g - takeAfter * a;
        }
    }));
}

std::vector<std::uint8_t> readAllGainMapRead(const std::filesystem::path& path) {
    std::error_code ec;
    const auto size = std::filesystem::file_size(path, ec);
    // A gain-mapped photo sits whole in memory while it is read; a file beyond what the
    // budget allows is not read at all.
    if (ec || size == 0 || !fitsMemoryBudget(size)) return {};
    std::ifstream in(path, std::ios::binary);
    std::vector<std::uint8_t> out(static_cast<std::size_t>(size));
    if (!in.read(reinterpret_cast<char*>(out.data()), std::streamsize(out.size()))) return {};
    return out;
}

// The JPEG at [data, data + size) decoded to one grey byte a pixel; none when it does not
// decode or is larger than `limit` either way.
std::optional<GainBytes> greyJpeg(const std::uint8_t* data, std::size_t size, Extent limit) {
    std::optional<GreyPixels> grey = greyJpegPixels(data, size, limit);
    if (!grey) return std::nullopt;
    return GainBytes{std::move(grey->data), grey->width, grey->height};
}

}  // namespace

Image expandedByAppleMap(const Image& sdr, const GainBytes& map, double headroom) {
    GainTable table;
    const float span = std::isfinite(headroom) ? float(std::max(headroom, 1.0) - 1) : 0.0f;
    for (int i = 0; i < 256; ++i) {
        const float e = float(i) / 255.0f;
        const float v = e <= 0.04045f ? e / 12.92f : std::pow((e + 0.055f) / 1.055f, 2.4f);
        table[std::size_t(i)] = 1 + span * v;
    }
    return timesGain(sdr, map, table, 0, 0);
}

Image expandedByISOMap(const Image& sdr, const GainBytes& map, const GainMapValues& values, int orientation) {
    GainTable table;
    const double gamma = values.gamma > 0 ? values.gamma : 1;
    for (int i = 0; i < 256; ++i) {
        const double r = std::pow(double(i) / 255.0, 1.0 / gamma);
        // Held to what a float carries, whatever the file's values say.
        const double boost = std::clamp(values.gainMapMin * (1 - r) + values.gainMapMax * r, -100.0, 100.0);
        table[std::size_t(i)] = float(std::exp2(boost));
    }
    return timesGain(sdr, map, table, float(values.offsetSDR), float(values.offsetHDR), orientation);
}

std::optional<Image> readExpandedHDR(const std::filesystem::path& path) {
    const auto info = readImageInfo(path);
    if (!info || (info->format != ImageFormat::jpeg && info->format != ImageFormat::heic)) return std::nullopt;
    const Extent stored = info->storedSize;
    const std::vector<std::uint8_t> file = readAllGainMapRead(path);
    if (file.empty()) return std::nullopt;
    if (info->format == ImageFormat::heic) {
        const auto apple = readAppleGainMap(file);
        const auto headroom = apple ? apple->headroom() : std::nullopt;
        if (!headroom) return std::nullopt;
        // libheif turns the map as it turns the primary, so both come out upright.
        return expandedByAppleMap(readImage(path), apple->map, *headroom);
    }
    const auto found = findUltraHDRGainMap(file);
    if (!found) return std::nullopt;
    const auto map = greyJpeg(file.data() + found->offset, found->size, stored);
    if (!map) return std::nullopt;
    // The map lies as the primary's pixels are stored; readImage stands the picture upright.
    return expandedByISOMap(readImage(path), *map, found->values, info->orientation);
}

}  // namespace k58::HDRGain
