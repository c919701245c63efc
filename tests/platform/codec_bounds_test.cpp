// Damaged and hostile files, and images read smaller than they are stored.
#include <cmath>
#include <cstdio>
#include <string>

#include <png.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <tiffio.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "platform/codec.h"
#include "platform/error.h"
#include "platform/filters.h"
#include "platform/memory_budget.h"
#include "platform/metadata_internal.h"
#include "support/damaged_files.h"
#include "support/dng_writer.h"
#include "support/temp_dir.h"

namespace k58 {
namespace codec_bounds_test {
namespace {

using test::TempDir;

// Builds the whole sentence a failed open must carry, with the two escapes giving curly quotes.
// The tests compare it with what() in full, so it takes the bare file name, not the path.
std::string cannotOpen(const std::string& name) { return "K-58 can't open \u201c" + name + "\u201d."; }

// Smooth colour over the whole frame, so reading smaller and scaling agree closely.
Image smooth(Extent size) {
    // The buffer starts with indeterminate values. The loops below write four floats at each
    // position, alpha included, so a channel left out there would hold garbage.
    Image image = Image::uninitialised(size);
    float* px = image.mutableData();
    for (int y = 0; y < size.height; ++y)
        for (int x = 0; x < size.width; ++x) {
            float* p = px + (std::size_t(y) * size.width + x) * 4;
            // u and v run from 0 to just under 1 (332/333 in the last column of a 333-wide image).
            // That keeps the channels between 0.05 and 0.85, so nothing clips when a file stores
            // them.
            const float u = float(x) / float(size.width), v = float(y) / float(size.height);
            p[0] = 0.05f + 0.8f * u;
            p[1] = 0.1f + 0.6f * v;
            p[2] = 0.3f + 0.25f * std::sin(6.0f * u) * std::cos(4.0f * v);
            p[3] = 1.0f;
        }
    return image;
}

// Tiled TIFF and interlaced PNG: layouts our writer does not make.
void writeTiledTiff(const std::filesystem::path& path, const Image& image) {
    // The helper returns void because a failed ASSERT returns from it; the calling test carries on
    // with the failure recorded.
    TIFF* tif = TIFFOpen(path.c_str(), "w");
    ASSERT_NE(tif, nullptr);
    // TIFF wants tile sides in multiples of 16. At 333 × 201 a side of 64 gives 6 × 4 tiles, the
    // last column and row of them partly outside the picture.
    const std::uint32_t w = std::uint32_t(image.width()), h = std::uint32_t(image.height()), tile = 64;
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, w);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, h);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, uint16_t(16));
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, uint16_t(3));
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tif, TIFFTAG_TILEWIDTH, tile);
    TIFFSetField(tif, TIFFTAG_TILELENGTH, tile);
    std::vector<std::uint16_t> samples(std::size_t(tile) * tile * 3);
    for (std::uint32_t ty = 0; ty < h; ty += tile)
        for (std::uint32_t tx = 0; tx < w; tx += tile) {
            for (std::uint32_t y = 0; y < tile; ++y)
                for (std::uint32_t x = 0; x < tile; ++x) {
                    // Coordinates past the picture repeat its last column or row. In a 333-wide
                    // image the last tile starts at 320: 13 columns are real and the other 51 copy
                    // column 332.
                    const auto p = image.pixel(int(std::min(tx + x, w - 1)), int(std::min(ty + y, h - 1)));
                    for (int c = 0; c < 3; ++c) {
                        // Linear light becomes sRGB code values: 0.5 gives about 0.735, and values
                        // up to 0.0031308 take the straight segment. The clamp on the next line
                        // keeps the result within 16 bits.
                        const float v = p[c] <= 0.0031308f ? 12.92f * p[c] : 1.055f * std::pow(p[c], 1 / 2.4f) - 0.055f;
                        samples[(y * tile + x) * 3 + c] = std::uint16_t(std::lround(std::clamp(v, 0.0f, 1.0f) * 65535));
                    }
                }
            ASSERT_GE(TIFFWriteTile(tif, samples.data(), tx, ty, 0, 0), 0);
        }
    TIFFClose(tif);
}

// Stores 8-bit sRGB in three channels. The image's alpha is dropped, which loses nothing for the
// opaque picture the test passes in.
void writeInterlacedPng(const std::filesystem::path& path, const Image& image) {
    FILE* file = std::fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_init_io(png, file);
    const int w = image.width(), h = image.height();
    png_set_IHDR(png, info, w, h, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_ADAM7, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    std::vector<png_byte> pixels(std::size_t(w) * h * 3);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int c = 0; c < 3; ++c) {
                const float l = image.pixel(x, y)[c];
                const float v = l <= 0.0031308f ? 12.92f * l : 1.055f * std::pow(l, 1 / 2.4f) - 0.055f;
                pixels[(std::size_t(y) * w + x) * 3 + c] = png_byte(std::lround(std::clamp(v, 0.0f, 1.0f) * 255));
            }
    std::vector<png_bytep> rows(h);
    // These pointers look into pixels, so that vector must not grow or move until the image has
    // been written.
    for (int y = 0; y < h; ++y) rows[y] = pixels.data() + std::size_t(y) * w * 3;
    // png_write_image makes the interlace passes itself, going over the rows once per pass, so it
    // needs the complete picture in memory and not a row at a time.
    png_write_image(png, rows.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    std::fclose(file);
}

// Compares a reduced read with the whole read scaled down, not with the source, so the losses of
// JPEG and HEIC coding appear on both sides and do not count against the reduction.
TEST(CodecBounds, ReadingSmallerAgreesWithReadingWholeAndScaling) {
    TempDir dir;
    const Image source = smooth({333, 201});  // odd sides: the last blocks are partial
    struct Case {
        std::string name;
        std::optional<ImageFormat> format;  // none: written here in a layout of its own
    };
    const Case cases[] = {{"photo.jpg", ImageFormat::jpeg}, {"photo.png", ImageFormat::png},
                          {"photo.tif", ImageFormat::tiff}, {"photo.heic", ImageFormat::heic},
                          {"tiled.tif", std::nullopt},      {"interlaced.png", std::nullopt}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto path = dir / c.name;
        if (c.format) {
            WriteOptions options;
            options.format = *c.format;
            options.quality = 1.0;
            writeImage(source, path, options);
        } else if (c.name == "tiled.tif") {
            writeTiledTiff(path, source);
        } else {
            writeInterlacedPng(path, source);
        }
        const Image whole = readImage(path);
        ASSERT_EQ(whole.extent(), source.extent());
        // From a stored edge of 333 these are reductions of about 2.2, 4.2 and 14 times, so small
        // and large factors are both covered.
        for (int edge : {150, 80, 24}) {
            SCOPED_TRACE(edge);
            const Image small = readImage(path, edge);
            const Image expected = resampleLanczos(whole, fitLongEdge(whole.extent(), edge));
            ASSERT_EQ(small.extent(), expected.extent());
            // Holds the largest difference over the pixels and four channels; one bad pixel at an
            // edge is enough to fail, where an average would hide it.
            double worst = 0;
            for (int y = 0; y < small.height(); ++y)
                for (int x = 0; x < small.width(); ++x)
                    for (int ch = 0; ch < 4; ++ch)
                        worst = std::max(worst, double(std::abs(small.pixel(x, y)[ch] - expected.pixel(x, y)[ch])));
            EXPECT_LT(worst, 0.03);
        }
        // 201 × 9 / 333 is 5.43, so the short side becomes 5.
        EXPECT_EQ(readImage(path, 9).extent(), (Extent{9, 5}));
        // A long edge at or above the stored one reads the whole image.
        const Image same = readImage(path, 333);
        ASSERT_EQ(same.extent(), whole.extent());
        EXPECT_EQ(same.readBack(), whole.readBack());
    }
    // The orientation still applies: a quarter turn makes the small image tall.
    const auto turned = dir / "photo.jpg";
    // Reuses the JPEG the loop left in the folder and changes its orientation tag, so this part
    // has to follow the loop.
    Metadata m = readMetadata(turned);
    m.setText("Exif.Image.Orientation", "6");
    detail::embedMetadata(turned, m);
    // 333 × 201 fitted to 80 is 80 × 48 (48.3 before rounding). The quarter turn swaps the sides,
    // and the limit still applies to the long one.
    EXPECT_EQ(readImage(turned, 80).extent(), (Extent{48, 80}));
}

TEST(CodecBounds, FilesThatCannotHoldWhatTheyClaimFailFast) {
    // Each claims far more pixels or bytes than it has; none may allocate for them.
    TempDir dir;
    // At four floats a pixel, 20000 × 20000 would take 6.4 GB, so a decoder that believed the
    // header would show itself at once.
    test::writeTruncatedPng(dir / "short.png", 20000, 20000);
    test::writeJpegClaiming(dir / "claims.jpg", 20000, 20000);
    test::writeTiledTiff(dir / "huge-tiles.tif", 1000, 1000, 65520, 65520);
    test::writeTiledTiff(dir / "empty-tiles.tif", 20000, 20000, 256, 256);
    test::writePngWithLongChunk(dir / "long-text.png", 0x7C00004C);
    for (const char* name : {"short.png", "claims.jpg", "huge-tiles.tif", "empty-tiles.tif", "long-text.png"}) {
        SCOPED_TRACE(name);
        // No edge reads the file whole and 1000 asks for a reduced read; both routes must refuse
        // the file with the same sentence.
        for (std::optional<int> edge : {std::optional<int>(), std::optional<int>(1000)}) {
            try {
                readImage(dir / name, edge);
                // A non-fatal failure lets the remaining files and edges still be tried.
                ADD_FAILURE() << "decoded";
            } catch (const QuillfernError& e) {
                EXPECT_EQ(e.what(), cannotOpen(name));
            }
        }
    }
}

TEST(CodecBounds, RawFilesThatHoldNoPictureFailInOneSentence) {
    TempDir dir;
    struct Case {
        const char* name;
        std::uint16_t tag;  // a field of the raw directory rewritten, or 0
        std::uint32_t value;
    };
    const Case cases[] = {
        {"no-bits.dng", 258, 0},           // read as the decoder's default depth: noise
        {"not-jpeg.dng", 259, 7},          // lossless JPEG said, plain samples stored
        {"past-the-end.dng", 273, 1 << 20},  // the samples begin beyond the end of the file
        {"all-black.dng", 0, 0},           // every sample at the black level
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto path = dir / c.name;
        test::DngSpec spec;
        // Tag 0 marks the case that needs no field rewritten; its picture is emptied in the spec
        // before the file is written.
        if (c.tag == 0) spec.quadrants = {};
        test::writeDng(path, spec);
        // Patches one directory field of a finished file, so it can run only after writeDng.
        if (c.tag != 0) test::setTiffField(path, c.tag, c.value);
        try {
            readRaw(path, {});
            ADD_FAILURE() << "developed";
        } catch (const QuillfernError& e) {
            EXPECT_EQ(e.what(), cannotOpen(c.name));
        }
    }
}

TEST(CodecBounds, TheMemoryBudgetFollowsAnAddressSpaceLimit) {
    // Measured in a child process, whose limit ends with it.
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    const pid_t child = fork();
    if (child == 0) {
        // The first number in statm is the process's mapped size in pages, which is what RLIMIT_AS
        // limits. Adding 1 GiB to it leaves the child that much room however much the test binary
        // has mapped already.
        long pages = 0;
        if (FILE* statm = std::fopen("/proc/self/statm", "r")) {
            if (std::fscanf(statm, "%ld", &pages) != 1) pages = 0;
            std::fclose(statm);
        }
        const rlim_t mapped = rlim_t(pages) * rlim_t(sysconf(_SC_PAGESIZE));
        const rlim_t extra = rlim_t(1) << 30;
        const rlimit limit{mapped + extra, mapped + extra};
        setrlimit(RLIMIT_AS, &limit);
        const std::uint64_t budget = memoryBudget();
        if (write(fds[1], &budget, sizeof budget) != sizeof budget) _exit(1);
        // _exit skips exit handlers and destructors, so the child neither reports test results nor
        // removes the parent's files.
        _exit(0);
    }
    // With the parent's copy of the write end closed, read returns end of file if the child dies
    // early; left open, it would wait for ever.
    close(fds[1]);
    std::uint64_t budget = 0;
    EXPECT_EQ(read(fds[0], &budget, sizeof budget), ssize_t(sizeof budget));
    close(fds[0]);
    int status = 0;
    // Reaps the child so that no zombie process is left behind.
    waitpid(child, &status, 0);
    // The room left was 1 GiB, so the budget must come out below that, yet above half of it: a
    // limit that is noticed but not cut down to nothing.
    EXPECT_LT(budget, std::uint64_t(1) << 30);
    EXPECT_GT(budget, std::uint64_t(512) << 20);
    EXPECT_GT(memoryBudget(), budget);  // without the limit, the machine's memory
}

}  // namespace
}  // namespace codec_bounds_test
}  // namespace k58
