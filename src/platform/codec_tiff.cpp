#include <algorithm>
#include <mutex>

#include <tiffio.h>

#include "platform/codec_internal.h"

namespace k58::detail {
namespace {

void quietTiff() {
    // libtiff reports through process-wide handlers; damaged files become our error.
    static std::once_flag once;
    std::call_once(once, [] {
        TIFFSetErrorHandler(nullptr);
        TIFFSetWarningHandler(nullptr);
    });
}

struct TiffCloser {
    void operator()(TIFF* t) const {
        if (t) TIFFClose(t);
    }
};
using Tiff = std::unique_ptr<TIFF, TiffCloser>;

template <typename T>
void spreadToRGBA(const T* src, T* dst, std::size_t count, int spp, bool greyscale, T opaque) {
    for (std::size_t i = 0; i < count; ++i) {
        const T* s = src + i * spp;
        T* d = dst + i * 4;
        if (greyscale) {
            d[0] = d[1] = d[2] = s[0];
            d[3] = spp >= 2 ? s[1] : opaque;
        } else {
            d[0] = s[0];
            d[1] = s[1];
            d[2] = s[2];
            d[3] = spp >= 4 ? s[3] : opaque;
        }
    }
}

template <typename T>
void unpremultiply(T* px, std::size_t count, T opaque) {
    for (std::size_t i = 0; i < count; ++i) {
        T* p = px + i * 4;
        if (p[3] == 0 || p[3] == opaque) continue;
        for (int c = 0; c < 3; ++c)
            p[c] = T(std::min<unsigned long>(opaque, (unsigned long)p[c] * opaque / p[3]));
    }
}

// Reads contiguous 8- or 16-bit samples (strips or tiles) into interleaved samples.
template <typename T>
bool readContiguous(TIFF* tif, int w, int h, int spp, std::vector<T>& samples) {
    samples.resize(std::size_t(w) * h * spp);
    if (TIFFIsTiled(tif)) {
        uint32_t tw = 0, th = 0;
        TIFFGetField(tif, TIFFTAG_TILEWIDTH, &tw);
        TIFFGetField(tif, TIFFTAG_TILELENGTH, &th);
        if (tw == 0 || th == 0) return false;
        std::vector<T> tile(std::size_t(tw) * th * spp);
        if (TIFFTileSize(tif) != tmsize_t(tile.size() * sizeof(T))) return false;
        for (uint32_t ty = 0; ty < uint32_t(h); ty += th)
            for (uint32_t tx = 0; tx < uint32_t(w); tx += tw) {
                if (TIFFReadTile(tif, tile.data(), tx, ty, 0, 0) < 0) return false;
                const uint32_t cw = std::min<uint32_t>(tw, w - tx), ch = std::min<uint32_t>(th, h - ty);
                for (uint32_t y = 0; y < ch; ++y)
                    std::copy_n(tile.data() + std::size_t(y) * tw * spp, std::size_t(cw) * spp,
                                samples.data() + (std::size_t(ty + y) * w + tx) * spp);
            }
        return true;
    }
    if (TIFFScanlineSize(tif) != tmsize_t(std::size_t(w) * spp * sizeof(T))) return false;
    for (int y = 0; y < h; ++y)
        if (TIFFReadScanline(tif, samples.data() + std::size_t(y) * w * spp, uint32_t(y), 0) < 0) return false;
    return true;
}

}  // namespace

FilePixels decodeTiff(const std::filesystem::path& path) {
    quietTiff();
    Tiff tif(TIFFOpen(path.c_str(), "r"));
    if (!tif) throwCannotOpen(path);
    uint32_t w = 0, h = 0;
    uint16_t bps = 8, spp = 1, photometric = PHOTOMETRIC_MINISBLACK, planar = PLANARCONFIG_CONTIG,
             format = SAMPLEFORMAT_UINT, orientation = ORIENTATION_TOPLEFT;
    TIFFGetField(tif.get(), TIFFTAG_IMAGEWIDTH, &w);
    TIFFGetField(tif.get(), TIFFTAG_IMAGELENGTH, &h);
    TIFFGetFieldDefaulted(tif.get(), TIFFTAG_BITSPERSAMPLE, &bps);
    TIFFGetFieldDefaulted(tif.get(), TIFFTAG_SAMPLESPERPIXEL, &spp);
    TIFFGetFieldDefaulted(tif.get(), TIFFTAG_PLANARCONFIG, &planar);
    TIFFGetFieldDefaulted(tif.get(), TIFFTAG_SAMPLEFORMAT, &format);
    TIFFGetFieldDefaulted(tif.get(), TIFFTAG_ORIENTATION, &orientation);
    if (!TIFFGetField(tif.get(), TIFFTAG_PHOTOMETRIC, &photometric)) throwCannotOpen(path);
    checkDecodeSize(path, w, h);

    FilePixels out;
    out.size = {int(w), int(h)};
    out.orientation = orientation >= 1 && orientation <= 8 ? orientation : 1;
    uint32_t iccSize = 0;
    void* icc = nullptr;
    if (TIFFGetField(tif.get(), TIFFTAG_ICCPROFILE, &iccSize, &icc) && icc)
        out.icc.assign(static_cast<std::uint8_t*>(icc), static_cast<std::uint8_t*>(icc) + iccSize);
    bool associated = false;
    uint16_t extraCount = 0;
    uint16_t* extraTypes = nullptr;
    if (TIFFGetField(tif.get(), TIFFTAG_EXTRASAMPLES, &extraCount, &extraTypes) && extraCount > 0)
        associated = extraTypes[0] == EXTRASAMPLE_ASSOCALPHA;

    const bool grey = photometric == PHOTOMETRIC_MINISBLACK && (spp == 1 || spp == 2);
    const bool rgb = photometric == PHOTOMETRIC_RGB && (spp == 3 || spp == 4);
    const std::size_t count = out.size.pixelCount();
    if ((grey || rgb) && planar == PLANARCONFIG_CONTIG && format == SAMPLEFORMAT_UINT && (bps == 8 || bps == 16)) {
        if (bps == 8) {
            std::vector<std::uint8_t> samples;
            if (!readContiguous(tif.get(), int(w), int(h), spp, samples)) throwCannotOpen(path);
            out.eight.resize(count * 4);
            spreadToRGBA<std::uint8_t>(samples.data(), out.eight.data(), count, spp, grey, 0xFF);
            if (associated) unpremultiply<std::uint8_t>(out.eight.data(), count, 0xFF);
        } else {
            std::vector<std::uint16_t> samples;
            if (!readContiguous(tif.get(), int(w), int(h), spp, samples)) throwCannotOpen(path);
            out.depth = SampleDepth::sixteen;
            out.sixteen.resize(count * 4);
            spreadToRGBA<std::uint16_t>(samples.data(), out.sixteen.data(), count, spp, grey, 0xFFFF);
            if (associated) unpremultiply<std::uint16_t>(out.sixteen.data(), count, 0xFFFF);
        }
        return out;
    }
    if ((grey || rgb) && planar == PLANARCONFIG_CONTIG && format == SAMPLEFORMAT_IEEEFP && bps == 32) {
        std::vector<float> samples;
        if (!readContiguous(tif.get(), int(w), int(h), spp, samples)) throwCannotOpen(path);
        out.depth = SampleDepth::floating;
        out.floats.resize(count * 4);
        spreadToRGBA<float>(samples.data(), out.floats.data(), count, spp, grey, 1.0f);
        if (associated)
            for (std::size_t i = 0; i < count; ++i) {
                float* p = &out.floats[i * 4];
                if (p[3] > 0)
                    for (int c = 0; c < 3; ++c) p[c] /= p[3];
            }
        return out;
    }
    // Any other layout libtiff can turn into 8-bit RGBA (palette, YCbCr, planes, CMYK).
    if (photometric == PHOTOMETRIC_SEPARATED) out.icc.clear();
    std::vector<uint32_t> raster(count);
    if (!TIFFReadRGBAImageOriented(tif.get(), w, h, raster.data(), ORIENTATION_TOPLEFT, 0)) throwCannotOpen(path);
    out.eight.resize(count * 4);
    for (std::size_t i = 0; i < count; ++i) {
        out.eight[i * 4 + 0] = std::uint8_t(TIFFGetR(raster[i]));
        out.eight[i * 4 + 1] = std::uint8_t(TIFFGetG(raster[i]));
        out.eight[i * 4 + 2] = std::uint8_t(TIFFGetB(raster[i]));
        out.eight[i * 4 + 3] = std::uint8_t(TIFFGetA(raster[i]));
    }
    // libtiff has already turned the raster to the top-left origin.
    out.orientation = 1;
    return out;
}

std::optional<ImageFileInfo> tiffInfo(const std::filesystem::path& path) {
    quietTiff();
    Tiff tif(TIFFOpen(path.c_str(), "r"));
    if (!tif) return std::nullopt;
    uint32_t w = 0, h = 0;
    uint16_t orientation = 1, format = SAMPLEFORMAT_UINT;
    TIFFGetField(tif.get(), TIFFTAG_IMAGEWIDTH, &w);
    TIFFGetField(tif.get(), TIFFTAG_IMAGELENGTH, &h);
    TIFFGetFieldDefaulted(tif.get(), TIFFTAG_ORIENTATION, &orientation);
    TIFFGetFieldDefaulted(tif.get(), TIFFTAG_SAMPLEFORMAT, &format);
    ImageFileInfo info{ImageFormat::tiff, {int(w), int(h)}, orientation >= 1 && orientation <= 8 ? orientation : 1,
                       format == SAMPLEFORMAT_IEEEFP, {}};
    uint32_t iccSize = 0;
    void* icc = nullptr;
    if (TIFFGetField(tif.get(), TIFFTAG_ICCPROFILE, &iccSize, &icc) && icc)
        info.icc.assign(static_cast<std::uint8_t*>(icc), static_cast<std::uint8_t*>(icc) + iccSize);
    return info;
}

bool encodeTiff(const OutputPixels& pixels, const std::filesystem::path& path) {
    quietTiff();
    Tiff tif(TIFFOpen(path.c_str(), "w"));
    if (!tif) return false;
    const int w = pixels.size.width, h = pixels.size.height;
    const int spp = pixels.hasAlpha ? 4 : 3;
    TIFFSetField(tif.get(), TIFFTAG_IMAGEWIDTH, uint32_t(w));
    TIFFSetField(tif.get(), TIFFTAG_IMAGELENGTH, uint32_t(h));
    TIFFSetField(tif.get(), TIFFTAG_BITSPERSAMPLE, uint16_t(16));
    TIFFSetField(tif.get(), TIFFTAG_SAMPLESPERPIXEL, uint16_t(spp));
    TIFFSetField(tif.get(), TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    TIFFSetField(tif.get(), TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tif.get(), TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT);
    TIFFSetField(tif.get(), TIFFTAG_COMPRESSION, COMPRESSION_ADOBE_DEFLATE);
    TIFFSetField(tif.get(), TIFFTAG_PREDICTOR, PREDICTOR_HORIZONTAL);
    TIFFSetField(tif.get(), TIFFTAG_ROWSPERSTRIP, TIFFDefaultStripSize(tif.get(), 0));
    if (pixels.hasAlpha) {
        const uint16_t extra[1] = {EXTRASAMPLE_UNASSALPHA};
        TIFFSetField(tif.get(), TIFFTAG_EXTRASAMPLES, uint16_t(1), extra);
    }
    if (pixels.icc && !pixels.icc->empty())
        TIFFSetField(tif.get(), TIFFTAG_ICCPROFILE, uint32_t(pixels.icc->size()), pixels.icc->data());
    std::vector<std::uint16_t> row(std::size_t(w) * spp);
    for (int y = 0; y < h; ++y) {
        const std::uint16_t* src = pixels.sixteen.data() + std::size_t(y) * w * 4;
        for (int x = 0; x < w; ++x)
            for (int c = 0; c < spp; ++c) row[std::size_t(x) * spp + c] = src[x * 4 + c];
        if (TIFFWriteScanline(tif.get(), row.data(), uint32_t(y), 0) < 0) return false;
    }
    if (!TIFFFlush(tif.get())) return false;
    tif.reset();
    return true;
}

}  // namespace k58::detail
