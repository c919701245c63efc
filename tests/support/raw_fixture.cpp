#include "support/raw_fixture.h"

#include <stdexcept>
#include <vector>

#include <tiffio.h>

namespace k58::test {

void writeTinyTiff(const std::filesystem::path& path, const std::string& xmpPacket) {
    TIFF* tif = TIFFOpen(path.c_str(), "w");
    if (!tif) throw std::runtime_error("couldn't create " + path.string());
    const int side = 8;
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, side);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, side);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 3);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, side);
    TIFFSetField(tif, TIFFTAG_MAKE, "K-58 Test");
    if (!xmpPacket.empty())
        TIFFSetField(tif, TIFFTAG_XMLPACKET, uint32_t(xmpPacket.size()), xmpPacket.data());
    std::vector<unsigned char> row(side * 3, 128);
    for (int y = 0; y < side; ++y) TIFFWriteScanline(tif, row.data(), uint32_t(y), 0);
    TIFFClose(tif);
}

}  // namespace k58::test
