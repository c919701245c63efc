// Writes the seed corpus of the fuzz targets (fuzz/corpus/<target>/): small files made by
// our own writers. Run from the build folder: make_corpus <source>/fuzz/corpus
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "platform/codec.h"
#include "platform/metadata.h"
#include "platform/xmp.h"
#include "support/damaged_files.h"
#include "support/dng_writer.h"

using namespace k58;
namespace fs = std::filesystem;

namespace {

Image gradient(Extent size, float alpha = 1.0f) {
    Image image = Image::uninitialised(size);
    float* px = image.mutableData();
    for (int y = 0; y < size.height; ++y)
        for (int x = 0; x < size.width; ++x) {
            float* p = px + (std::size_t(y) * size.width + x) * 4;
            p[0] = alpha * float(x) / float(size.width);
            p[1] = alpha * float(y) / float(size.height);
            p[2] = alpha * 0.4f;
            p[3] = alpha;
        }
    return image;
}

Metadata sample() {
    Metadata m;
    m.setText("Exif.Image.Model", "Seed");
    m.setText("Exif.Image.Orientation", "6");
    m.appendText("Iptc.Application2.Keywords", "seed");
    m.setText("Xmp.dc.title", "Seed");
    return m;
}

void write(const fs::path& path, const Image& image, ImageFormat format, const Metadata& metadata = {}) {
    WriteOptions options;
    options.format = format;
    options.quality = 0.5;
    options.metadata = metadata;
    writeImage(image, path, options);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_corpus <corpus folder>\n");
        return 2;
    }
    const fs::path root = argv[1];
    auto folder = [&](const char* target) {
        fs::create_directories(root / target);
        return root / target;
    };

    const fs::path jpeg = folder("fuzz_decode_jpeg");
    write(jpeg / "plain.jpg", gradient({8, 8}), ImageFormat::jpeg);
    write(jpeg / "metadata.jpg", gradient({24, 16}), ImageFormat::jpeg, sample());
    test::writeJpegClaiming(jpeg / "claims-more.jpg", 3000, 2000);

    const fs::path png = folder("fuzz_decode_png");
    write(png / "plain.png", gradient({8, 8}), ImageFormat::png);
    write(png / "alpha.png", gradient({12, 8}, 0.5f), ImageFormat::png);
    test::writeBilevelPng(png / "bilevel.png", 64, 48);
    test::writeTruncatedPng(png / "truncated.png", 64, 48);

    const fs::path tiff = folder("fuzz_decode_tiff");
    write(tiff / "plain.tif", gradient({8, 8}), ImageFormat::tiff);
    write(tiff / "alpha.tif", gradient({8, 6}, 0.5f), ImageFormat::tiff);
    test::writeTiledTiff(tiff / "tiled.tif", 32, 32, 16, 16);

    const fs::path heic = folder("fuzz_decode_heic");
    write(heic / "plain.heic", gradient({16, 16}), ImageFormat::heic);
    write(heic / "metadata.heic", gradient({16, 8}, 0.5f), ImageFormat::heic, sample());

    const fs::path raw = folder("fuzz_decode_raw");
    test::DngSpec spec;
    spec.width = 32;  // the decoder takes nothing under 22 pixels a side
    spec.height = 24;
    test::writeDng(raw / "mosaic.dng", spec);
    spec.orientation = 6;
    test::writeDng(raw / "turned.dng", spec);

    const fs::path meta = folder("fuzz_metadata");
    write(meta / "exif-iptc-xmp.jpg", gradient({8, 8}), ImageFormat::jpeg, sample());
    write(meta / "exif.tif", gradient({4, 4}), ImageFormat::tiff, sample());
    write(meta / "exif.png", gradient({4, 4}), ImageFormat::png, sample());

    write(folder("fuzz_exif_facts") / "exif.tif", gradient({4, 4}), ImageFormat::tiff, sample());

    const fs::path xmp = folder("fuzz_xmp_packet");
    XmpMetadata packet;
    packet.setText("xmp:Rating", "4");
    packet.setBag("dc:subject", {"harbour", "dusk"});
    if (auto text = packet.serialise()) std::ofstream(xmp / "rating-and-keywords.xmp") << *text;
    return 0;
}
