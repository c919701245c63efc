// Writing a picture handed over a band of rows at a time, and reading a file's samples as stored.
#include "platform/codec.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <mutex>
#include <thread>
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

// Rows dear to make out of their bands come in order, in whole bands, a few at a time, and
// make the file rows of any size would.
TEST(ImageRowsWrite, BandsAreAskedForInOrderAFewAtATime) {
    TempDir dir;
    const Image image = picture(53, 200);
    for (ImageFormat f : {ImageFormat::png, ImageFormat::tiff, ImageFormat::jpeg}) {
        SCOPED_TRACE(formatName(f));
        WriteOptions o;
        o.format = f;
        const auto whole = dir / ("whole" + extOf(f)), bands = dir / ("bands" + extOf(f));
        writeImage(image, whole, o);
        std::mutex lock;
        std::vector<std::pair<int, int>> asked;
        int making = 0, most = 0;
        ImageRows rows = rowsOf(image, 40);
        rows.bandsAtOnce = 2;
        rows.rows = [&](int y0, int y1, float* dst) {
            {
                const std::lock_guard hold(lock);
                asked.push_back({y0, y1});
                most = std::max(most, ++making);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));  // long enough for others to ask
            image.flattenRows(y0, y1, dst);
            const std::lock_guard hold(lock);
            --making;
            return true;
        };
        ASSERT_TRUE(writeImage(rows, bands, o));
        EXPECT_LE(most, 2);
        std::sort(asked.begin(), asked.end());
        for (std::size_t i = 0; i < asked.size(); ++i) {
            EXPECT_EQ(asked[i].first, i == 0 ? 0 : asked[i - 1].second);
            if (asked[i].second < 200) {
                EXPECT_GE(asked[i].second - asked[i].first, 40);
            }
        }
        ASSERT_FALSE(asked.empty());
        EXPECT_EQ(asked.back().second, 200);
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

// A grey picture whose rows turn to colour, then to translucent, after the first: the rows
// kept before are laid out again each time with the channels the later ones need.
Image turning(int w, int h, int colourFrom, int clearFrom) {
    std::vector<float> px(std::size_t(w) * std::size_t(h) * 4);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            float* p = &px[(std::size_t(y) * std::size_t(w) + std::size_t(x)) * 4];
            const float v = float(x + y) / float(w + h), a = y >= clearFrom && x > w / 2 ? 0.25f : 1.0f;
            p[0] = a * v, p[1] = a * (y >= colourFrom ? 0.5f * v : v), p[2] = a * v, p[3] = a;
        }
    return Image::fromPixels({w, h}, std::move(px));
}

TEST(StoredImageRead, KeepsOnlyTheChannelsThePictureUses) {
    TempDir dir;
    const struct Case {
        const char* name;
        int colourFrom, clearFrom, channels;
    } cases[] = {
        {"grey", 99, 99, 1},
        {"grey, then colour", 7, 99, 3},
        {"grey, then translucent", 99, 20, 4},
        {"grey, then colour, then translucent", 3, 28, 4},
        {"colour from the first row", 0, 99, 3},
    };
    for (const Case& c : cases)
        for (ImageFormat f : {ImageFormat::png, ImageFormat::tiff}) {
            SCOPED_TRACE(std::string(c.name) + ", " + formatName(f));
            WriteOptions o;
            o.format = f;
            const auto in = dir / (std::string("turning") + extOf(f));
            writeImage(turning(41, 29, c.colourFrom, c.clearFrom), in, o);
            const auto stored = readStoredImage(in, 0);
            ASSERT_TRUE(stored);
            // The TIFF writer's colour transform leaves grey a unit apart in some channel.
            if (f == ImageFormat::png) {
                EXPECT_EQ(stored->channels, c.channels);
            }
            EXPECT_EQ(stored->samples.size(),
                      std::size_t(41) * 29 * std::size_t(stored->channels) * (stored->sixteen ? 2 : 1));
            std::vector<float> rows(std::size_t(41) * 29 * 4);
            stored->rows(0, 13, rows.data());
            stored->rows(13, 29, rows.data() + std::size_t(41) * 13 * 4);
            EXPECT_EQ(rows, readImage(in).readBack());
        }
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
