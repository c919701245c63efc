#include "support/raw_fixture.h"

#include <stdexcept>
#include <vector>

#include <tiffio.h>

namespace k58::test {

namespace {

constexpr ttag_t ratingTag = 0x4746;  // EXIF's rating, which libtiff does not know

void writeTiff(const std::filesystem::path& path, const std::string& xmpPacket, int stars,
               const std::vector<std::string>& keywords) {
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
    if (stars > 0) {
        static const TIFFFieldInfo rating[] = {
            {ratingTag, 1, 1, TIFF_SHORT, FIELD_CUSTOM, true, false, const_cast<char*>("Rating")}};
        TIFFMergeFieldInfo(tif, rating, 1);
        TIFFSetField(tif, ratingTag, uint16_t(stars));
    }
    if (!keywords.empty()) {
        // IPTC records: 0x1C, record 2, dataset 25 (keywords), a 2-byte length, the text.
        std::vector<unsigned char> iptc;
        for (const std::string& k : keywords) {
            iptc.insert(iptc.end(), {0x1C, 0x02, 0x19, static_cast<unsigned char>(k.size() >> 8),
                                     static_cast<unsigned char>(k.size() & 0xFF)});
            iptc.insert(iptc.end(), k.begin(), k.end());
        }
        TIFFSetField(tif, TIFFTAG_RICHTIFFIPTC, uint32_t(iptc.size()), iptc.data());
    }
    std::vector<unsigned char> row(side * 3, 128);
    for (int y = 0; y < side; ++y) TIFFWriteScanline(tif, row.data(), uint32_t(y), 0);
    TIFFClose(tif);
}

}  // namespace

void writeTinyTiff(const std::filesystem::path& path, const std::string& xmpPacket) { writeTiff(path, xmpPacket, 0, {}); }

void writeTinyTiffWithOldMarks(const std::filesystem::path& path, int stars, const std::vector<std::string>& keywords) {
    writeTiff(path, {}, stars, keywords);
}

}  // namespace k58::test
