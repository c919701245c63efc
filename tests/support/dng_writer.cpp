/*
 * Writes an uncompressed 16-bit Bayer mosaic with DNG tags through libtiff, running the
 * development backwards: each developed colour is multiplied by the as-shot neutral and scaled
 * into the sensor's range. The tags go in before the first scanline, because libtiff fixes the
 * layout once pixels are written. The filter pattern, black and white levels and neutral in the
 * tags must agree with the pixel loop, or the file would develop to other colours than the spec
 * names.
 */
#include "dng_writer.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <vector>

#include <tiffio.h>

namespace k58::test {

void writeDng(const std::filesystem::path& path, const DngSpec& spec) {
    // The mode sets the file's byte order; libtiff swaps the samples itself, so the rows below
    // stay in the machine's own order.
    TIFF* tif = TIFFOpen(path.c_str(), spec.bigEndian ? "wb" : "wl");
    if (!tif) throw std::runtime_error("cannot create " + path.string());
    const uint32_t w = uint32_t(spec.width), h = uint32_t(spec.height);
    TIFFSetField(tif, TIFFTAG_SUBFILETYPE, uint32_t(0));
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, w);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, h);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, uint16_t(16));
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, uint16_t(1));
    TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_NONE);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, uint16_t(32803));  // colour filter array
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tif, TIFFTAG_ORIENTATION, uint16_t(spec.orientation));
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, h);
    TIFFSetField(tif, TIFFTAG_MAKE, spec.make.c_str());
    TIFFSetField(tif, TIFFTAG_MODEL, spec.model.c_str());
    TIFFSetField(tif, TIFFTAG_SOFTWARE, "K-58 tests");

    const uint8_t version[4] = {1, 4, 0, 0};
    const uint8_t backward[4] = {1, 1, 0, 0};
    TIFFSetField(tif, TIFFTAG_DNGVERSION, version);
    TIFFSetField(tif, TIFFTAG_DNGBACKWARDVERSION, backward);
    TIFFSetField(tif, TIFFTAG_UNIQUECAMERAMODEL, "K58 Synthetic");
    const uint16_t repeat[2] = {2, 2};
    TIFFSetField(tif, TIFFTAG_CFAREPEATPATTERNDIM, repeat);
    const uint8_t pattern[4] = {0, 1, 1, 2};  // R G / G B
    TIFFSetField(tif, TIFFTAG_CFAPATTERN, 4, pattern);
    // XYZ (D65) to camera: the camera sees linear sRGB.
    const float xyzToCamera[9] = {3.2404542f, -1.5371385f, -0.4985314f, -0.9692660f, 1.8760108f,
                                  0.0415560f, 0.0556434f,  -0.2040259f, 1.0572252f};
    TIFFSetField(tif, TIFFTAG_COLORMATRIX1, 9, xyzToCamera);
    TIFFSetField(tif, TIFFTAG_CALIBRATIONILLUMINANT1, uint16_t(21));  // D65
    const float neutral[3] = {float(spec.asShotNeutral[0]), float(spec.asShotNeutral[1]),
                              float(spec.asShotNeutral[2])};
    TIFFSetField(tif, TIFFTAG_ASSHOTNEUTRAL, 3, neutral);
    const float black[1] = {float(spec.blackLevel)};
    TIFFSetField(tif, TIFFTAG_BLACKLEVEL, 1, black);
    const uint32_t white[1] = {uint32_t(spec.whiteLevel)};
    TIFFSetField(tif, TIFFTAG_WHITELEVEL, 1, white);

    // A neutral surface of developed value v records v · neutral in the camera, so a
    // developed colour c records c · neutral per channel.
    std::vector<uint16_t> row(w);
    const double range = spec.whiteLevel - spec.blackLevel;
    for (uint32_t y = 0; y < h; ++y) {
        for (uint32_t x = 0; x < w; ++x) {
            // 0 to 3 in the order of `quadrants`: in a 64 × 48 picture the pixel (40, 30) is in 3,
            // bottom right.
            const int quadrant = (y >= h / 2 ? 2 : 0) + (x >= w / 2 ? 1 : 0);
            // Must match the pattern tag: even rows alternate red and green, odd rows green and
            // blue.
            const int channel = (y % 2 == 0) ? (x % 2 == 0 ? 0 : 1) : (x % 2 == 0 ? 1 : 2);
            const double c = spec.scene ? spec.scene(double(x) / w, double(y) / h)[size_t(channel)]
                                        : spec.quadrants[quadrant][channel];
            const double v = c * spec.asShotNeutral[channel];
            // With the defaults, red 0.6 in the first quadrant gives 0.6 · 0.5 = 0.3, stored as
            // 256 + 0.3 · 3839 ≈ 1408. The clamp acts on the camera value, so green clips above 1
            // but red only above 2.
            row[x] = uint16_t(std::lround(spec.blackLevel + std::clamp(v, 0.0, 1.0) * range));
        }
        if (TIFFWriteScanline(tif, row.data(), y, 0) < 0) {
            // Closed before the throw, as nothing else releases the handle.
            TIFFClose(tif);
            throw std::runtime_error("cannot write " + path.string());
        }
    }
    TIFFClose(tif);
}

}  // namespace k58::test
