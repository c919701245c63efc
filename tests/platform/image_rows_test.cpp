// Writing a picture handed over a band of rows at a time, and reading a file's samples as stored.
#include "platform/codec.h"

#include <filesystem>
#include <gtest/gtest.h>

#include "platform/error.h"
#include "platform/files.h"
#include "support/temp_dir.h"

namespace k58 {
namespace image_rows_test {
namespace {

using test::TempDir;

// Opaque but for a translucent patch in the bottom rows, which only the last band holds.
Image picture(int w, int h) {
    std::vector<float> px(std::size_t(w) * std::size_t(h) * 4);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            float* p = &px[(std::size_t(y) * std::size_t(w) + std::size_t(x)) * 4];
            const float a = (y >= h - 2 && x < 5) ? 0.5f : 1.0f;
            p[0] = a * float(x) / float(w), p[1] = a * float(y) / float(h), p[2] = a * 0.3f, p[3] = a;
        }
    return Image::fromPixels({w, h}, std::move(px));
}

ImageRows rowsOf(const Image& image, int band, int refuseFrom = -1) {
    ImageRows rows;
    rows.size = image.extent();
    rows.band = band;
    rows.rows = [image, refuseFrom](int y0, int y1, float* dst) {
        if (refuseFrom >= 0 && y1 > refuseFrom) return false;
        image.flattenRows(y0, y1, dst);
        return true;
    };
    return rows;
}

const ImageFormat kFormats[] = {ImageFormat::png, ImageFormat::tiff, ImageFormat::jpeg, ImageFormat::heic};

std::string extOf(ImageFormat f) {
    switch (f) {
    case ImageFormat::png: return ".png";
    case ImageFormat::tiff: return ".tif";
    case ImageFormat::jpeg: return ".jpg";
    case ImageFormat::heic: return ".heic";
    }
    return "";
}

TEST(ImageRowsWrite, MatchesTheWholeImage) {
    TempDir dir;
    const Image image = picture(37, 29);
    // HEIC goes through the same samples as PNG and TIFF; its encoder need not repeat itself.
    for (ImageFormat f : {ImageFormat::png, ImageFormat::tiff, ImageFormat::jpeg}) {
        SCOPED_TRACE(formatName(f));
        WriteOptions o;
        o.format = f;
        const auto whole = dir / ("whole" + extOf(f)), bands = dir / ("bands" + extOf(f));
        writeImage(image, whole, o);
        ASSERT_TRUE(writeImage(rowsOf(image, 4), bands, o));
        const Image a = readImage(whole), b = readImage(bands);
        ASSERT_EQ(a.extent(), b.extent());
        EXPECT_EQ(a.readBack(), b.readBack());
    }
}

TEST(ImageRowsWrite, RowsThatGiveUpWriteNothing) {
    TempDir dir;
    const Image image = picture(37, 29);
    for (ImageFormat f : kFormats) {
        SCOPED_TRACE(formatName(f));
        WriteOptions o;
        o.format = f;
        const auto to = dir / ("kept" + extOf(f));
        writeFileAtomically(to, "precious");
        EXPECT_FALSE(writeImage(rowsOf(image, 4, 12), to, o));
        EXPECT_EQ(*readFile(to), "precious");
    }
    int leftovers = 0;
    for (const auto& e : std::filesystem::directory_iterator(dir.path()))
        if (e.path().filename().string().front() == '.') ++leftovers;
    EXPECT_EQ(leftovers, 0);
}

TEST(StoredImageRead, RowsComeAsTheDecoderGivesThem) {
    TempDir dir;
    const Image image = picture(37, 29);
    for (ImageFormat f : {ImageFormat::png, ImageFormat::tiff, ImageFormat::jpeg}) {
        SCOPED_TRACE(formatName(f));
        WriteOptions o;
        o.format = f;
        const auto in = dir / ("in" + extOf(f));
        writeImage(image, in, o);
        const auto stored = readStoredImage(in, 0);
        ASSERT_TRUE(stored);
        ASSERT_EQ(stored->size, (Extent{37, 29}));
        EXPECT_EQ(stored->sixteen, f == ImageFormat::tiff);
        std::vector<float> rows(std::size_t(37) * 29 * 4);
        stored->rows(0, 10, rows.data());
        stored->rows(10, 29, rows.data() + std::size_t(37) * 10 * 4);
        EXPECT_EQ(rows, readImage(in).readBack());
    }

    // HEIC is not read this way; a file that is not a picture is refused.
    WriteOptions o;
    o.format = ImageFormat::heic;
    writeImage(image, dir / "in.heic", o);
    EXPECT_FALSE(readStoredImage(dir / "in.heic", 0));
    writeFileAtomically(dir / "bad.png", "\x89PNG\r\n\x1a\nnot really");
    EXPECT_THROW(readStoredImage(dir / "bad.png", 0), QuillfernError);
    // Samples that would not fit beside what the caller holds are refused with the sentence.
    try {
        readStoredImage(dir / "in.png", std::uint64_t(1) << 62);
        ADD_FAILURE() << "read beside more memory than there is";
    } catch (const QuillfernError& e) {
        EXPECT_EQ(e.message(), "K-58 can't open \u201cin.png\u201d: it is too large for the memory available.");
    }
}

}  // namespace
}  // namespace image_rows_test
}  // namespace k58
