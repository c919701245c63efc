/*
 * Tests which files count as photos, how a folder is listed, and how thumbnails are made.
 * quickThumbnail works from the file, editedThumbnail renders it through the engine with an edit
 * applied, and thumbnailOf turns an image into the 8-bit picture to show. The last tests run at
 * each vector width and compare thumbnailOf, value by value, with codes worked out from
 * Offscreen::pixels. They hold only while both reduce a picture in the same way.
 */
#include "library/photo_library.h"

#include "edit/edit_settings.h"
#include "engine/engine.h"
#include "engine/render_ops.h"
#include "platform/codec.h"
#include "platform/files.h"
#include "platform/metadata_internal.h"
#include "support/file_url.h"
#include "support/clip_writer.h"
#include "support/temp_dir.h"
#include "support/vector_width.h"

#include <gtest/gtest.h>

#include <cmath>

#include <QColorSpace>
#include <QImage>

#include <sys/stat.h>

namespace fs = std::filesystem;
using namespace k58;

namespace photo_library_test {
namespace {

using k58::test::urlOf;

std::vector<std::string> names(const std::vector<PhotoItem>& items) {
    std::vector<std::string> out;
    for (const auto& i : items) out.push_back(i.name());
    return out;
}

// The content is not a picture, so the listing tests can pass only if files are judged by name and
// kind, not decoded.
void touch(const fs::path& p) { writeFileAtomically(p, "x"); }

}  // namespace

TEST(PhotoItem, NameAndIdentity) {
    QUrl photo = QUrl::fromLocalFile("/shoot/IMG_0042.CR3"), copy = photo;
    copy.setFragment("copy-1");
    EXPECT_EQ(PhotoItem{photo}.name(), "IMG_0042.CR3");
    // The original counts as the first, so copy-1 is shown as (2) and copy-2 as (3).
    EXPECT_EQ(PhotoItem{copy}.name(), "IMG_0042.CR3 (2)");
    copy.setFragment("copy-2");
    EXPECT_EQ(PhotoItem{copy}.name(), "IMG_0042.CR3 (3)");
    // The fragment is part of the identity: both name the same file, yet they are two items in a
    // list.
    EXPECT_NE(PhotoItem{photo}, PhotoItem{copy});
    EXPECT_EQ(PhotoItem{photo}, PhotoItem{QUrl::fromLocalFile("/shoot/IMG_0042.CR3")});
    // Equal items must hash equal, or a hashed container would hold the same photo twice.
    EXPECT_EQ(std::hash<PhotoItem>{}(PhotoItem{photo}), std::hash<PhotoItem>{}(PhotoItem{QUrl::fromLocalFile("/shoot/IMG_0042.CR3")}));
}

TEST(PhotoLibrary, WhichFilesArePhotos) {
    // Letter case in the extension does not matter.
    for (const char* yes : {"photo.heic", "photo.dng", "clip.mp4", "a.JPG", "b.cr3", "c.MOV", "d.tiff", "e.png", "f.NEF"})
        EXPECT_TRUE(PhotoLibrary::isPhoto(fs::path(yes))) << yes;
    // Only the last extension counts, so photo.jpg.xmp is out. To std::filesystem ".jpg" is a name
    // without an extension.
    for (const char* no : {"readme.md", "noextension", "photo.jpg.xmp", "IMG.CR3.k58", ".jpg", "x.cube"})
        EXPECT_FALSE(PhotoLibrary::isPhoto(fs::path(no))) << no;
    QUrl copy = QUrl::fromLocalFile("/p/a.ARW");
    copy.setFragment("copy-2");
    EXPECT_TRUE(PhotoLibrary::isPhoto(copy));
}

TEST(PhotoLibrary, ListsAFoldersPhotosInFileManagerOrder) {
    test::TempDir dir;
    // Case is ignored and runs of digits compare as numbers, so IMG_9 comes before IMG_10. Plain
    // character order would put IMG_10 before IMG_2, and img_1 after all the capitals.
    for (const char* f : {"c.MOV", "notes.txt", ".hidden.jpg", "b.cr3", "a.JPG", "IMG_10.JPG", "IMG_9.JPG", "IMG_2.jpg",
                          "img_1.jpg", "a.JPG.xmp"})
        touch(dir / f);
    fs::create_directories(dir / "sub");
    touch(dir / "sub" / "inner.jpg");
    // A folder with a photo's extension is left out, and "sub" is not entered.
    fs::create_directories(dir / "folder.jpg");
    EXPECT_EQ(names(PhotoLibrary::photos(dir.path())),
              (std::vector<std::string>{"a.JPG", "b.cr3", "c.MOV", "img_1.jpg", "IMG_2.jpg", "IMG_9.JPG", "IMG_10.JPG"}));
    // A missing folder gives an empty list and does not throw.
    EXPECT_TRUE(PhotoLibrary::photos(dir / "missing").empty());
    EXPECT_EQ(PhotoLibrary::photos(dir.path()).front().url, urlOf(dir / "a.JPG"));
}

// Reading a FIFO waits until something writes to it: a folder's listing leaves one out, as it
// does a folder, and keeps a link whose photo is not there (an unplugged disk) for its tile.
TEST(PhotoLibrary, AFifoUnderAPhotosNameIsNotListed) {
    test::TempDir dir;
    touch(dir / "a.jpg");
    ASSERT_EQ(::mkfifo((dir / "pipe.jpg").c_str(), 0600), 0);
    // The link's target does not exist, so a check that follows links would find nothing and drop
    // it.
    fs::create_symlink(dir / "gone" / "b.jpg", dir / "b.jpg");
    EXPECT_EQ(names(PhotoLibrary::photos(dir.path())), (std::vector<std::string>{"a.jpg", "b.jpg"}));
    EXPECT_TRUE(PhotoLibrary::isSpecialFile(dir / "pipe.jpg"));
    // An empty name makes the path the folder itself, so this also shows that a folder, a broken
    // link and a missing file are not special files.
    for (const char* name : {"a.jpg", "b.jpg", "missing.jpg", ""}) EXPECT_FALSE(PhotoLibrary::isSpecialFile(dir / name)) << name;
}

TEST(PhotoLibrary, QuickThumbnailIsUprightAndBounded) {
    test::TempDir dir;
    writeImage(Image::constant({80, 40}, 0.5f, 0.5f, 0.5f), dir / "turned.jpg", {});
    Metadata turned;
    turned.setText("Exif.Image.Orientation", "6");  // a quarter turn: stored 80 × 40 shows 40 × 80
    detail::embedMetadata(dir / "turned.jpg", turned);
    auto thumb = PhotoLibrary::quickThumbnail(urlOf(dir / "turned.jpg"), 20);
    ASSERT_TRUE(thumb);
    // The limit applies to the longer side after turning: 40 × 80 fits into 20 as 10 × 20.
    EXPECT_EQ(thumb->size(), QSize(10, 20));
    EXPECT_EQ(thumb->format(), QImage::Format_RGBA8888_Premultiplied);
    EXPECT_EQ(thumb->colorSpace(), QColorSpace(QColorSpace::DisplayP3));
    EXPECT_EQ(PhotoLibrary::quickThumbnail(urlOf(dir / "turned.jpg"), 500)->size(), QSize(40, 80)) << "never enlarged";

    test::writeClip(dir / "clip.mp4", {});
    auto frame = PhotoLibrary::quickThumbnail(urlOf(dir / "clip.mp4"), 32);
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->width(), 32);

    // The name says photo but the content does not decode: an empty result, the same as for a
    // missing file.
    writeFileAtomically(dir / "broken.jpg", "not a picture");
    EXPECT_FALSE(PhotoLibrary::quickThumbnail(urlOf(dir / "broken.jpg"), 20));
    EXPECT_FALSE(PhotoLibrary::quickThumbnail(urlOf(dir / "gone.jpg"), 20));
}

TEST(PhotoLibrary, EditedThumbnailCarriesTheEdit) {
    test::TempDir dir;
    // A dark grey leaves room to brighten without reaching white.
    writeImage(Image::constant({120, 60}, 0.18f, 0.18f, 0.18f), dir / "grey.png", WriteOptions{.format = ImageFormat::png, .metadata = {}});
    Engine engine;
    EditSettings brighter;
    brighter.exposure = 1;
    // Made by the same path with default settings, so any difference from edited comes from the
    // edit alone.
    auto plain = PhotoLibrary::editedThumbnail(urlOf(dir / "grey.png"), EditSettings(), nullptr, engine, 40);
    auto edited = PhotoLibrary::editedThumbnail(urlOf(dir / "grey.png"), brighter, nullptr, engine, 40);
    ASSERT_TRUE(plain && edited);
    EXPECT_EQ(edited->size(), QSize(40, 20));
    // Doubling 0.18 to 0.36 would by itself lift an sRGB-curve code from about 118 to 162, so a
    // margin of 20 is well beyond rounding.
    EXPECT_GT(qRed(edited->pixel(20, 10)), qRed(plain->pixel(20, 10)) + 20) << "a stop brighter";
    EXPECT_FALSE(PhotoLibrary::editedThumbnail(urlOf(dir / "gone.png"), brighter, nullptr, engine, 40));
}

// An edit on a found mask (here the sky's, which needs no model) shows in the thumbnail: the
// sky darkens, the ground keeps its light.
TEST(PhotoLibrary, EditedThumbnailFindsTheMasksTheEditNeeds) {
    test::TempDir dir;
    // The horizon is at row 135 of 300. At a 160-pixel edge the thumbnail is a third of the size,
    // 160 × 100, with the horizon at row 45. The samples at rows 10 and 90 are therefore well
    // inside the sky and the ground.
    const int w = 480, h = 300, horizon = 135;
    std::vector<float> px(std::size_t(w) * h * 4, 1.0f);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            float* p = &px[(std::size_t(y) * w + std::size_t(x)) * 4];
            // t grows from 0 at the top to 1 at the horizon, giving the sky a smooth gradient. n
            // is a repeating speckle between -0.05 and about 0.04 that gives the ground a texture
            // the sky lacks.
            const float t = float(y) / horizon, n = float((x * 7 + y * 13) % 11) / 11.0f * 0.1f - 0.05f;
            const std::array<float, 3> sky{0.07f + 0.1f * t, 0.2f + 0.1f * t, 0.68f + 0.1f * t};
            const std::array<float, 3> ground{0.07f + n, 0.1f + n, 0.013f + n * 0.2f};
            for (int c = 0; c < 3; ++c) p[c] = std::max(0.0f, y < horizon ? sky[c] : ground[c]);
        }
    writeImage(Image::fromPixels({w, h}, std::move(px)), dir / "sky.png", WriteOptions{.format = ImageFormat::png, .metadata = {}});
    Engine engine;
    EditSettings darkerSky;
    darkerSky.skyLight = -80;
    const auto plain = PhotoLibrary::editedThumbnail(urlOf(dir / "sky.png"), EditSettings(), nullptr, engine, 160);
    const auto edited = PhotoLibrary::editedThumbnail(urlOf(dir / "sky.png"), darkerSky, nullptr, engine, 160);
    ASSERT_TRUE(plain && edited);
    // Blue is the sky's strongest channel, so darkening shows most clearly there.
    EXPECT_LT(qBlue(edited->pixel(80, 10)), qBlue(plain->pixel(80, 10)) - 10) << "the sky darkened";
    EXPECT_NEAR(qGreen(edited->pixel(80, 90)), qGreen(plain->pixel(80, 90)), 3) << "the ground kept";
}

K58_AT_EACH_VECTOR_WIDTH(PhotoLibraryAtEachWidth);

// A thumbnail's codes are its display values × 255 rounded half away from zero, 0 at and under
// black and 255 at and over white, for values across the range, between codes and past both ends,
// at each width (a row whose values do not come in eights ends in the plain loop).
TEST_P(PhotoLibraryAtEachWidth, ThumbnailCodesAreTheRoundedDisplayValues) {
    // The second case spreads the whole row over a tiny range, so that many neighbouring values
    // fall close to the border between two codes.
    const struct {
        const char* name;
        float from, to;  // linear values along the row
    } cases[] = {
        {"the whole range", 0.0f, 1.0f},
        {"the shadows, many values a code", 0.0f, 0.004f},
        {"past black and white", -0.5f, 1.5f},
    };
    // 2048 pixels hold 8192 values, exactly 1024 groups of eight. 2047 pixels hold 8188, which
    // leaves four over for the plain loop.
    for (const auto& c : cases) for (const int width : {2048, 2047}) {
        std::vector<float> px(std::size_t(width) * 4);
        for (int x = 0; x < width; ++x) {
            // Red follows the ramp, green half of it, and blue runs the other way, so in the last
            // case red and blue pass black and white at opposite ends.
            const float v = c.from + (c.to - c.from) * float(x) / float(width - 1);
            px[std::size_t(x) * 4] = v;
            px[std::size_t(x) * 4 + 1] = v * 0.5f;
            px[std::size_t(x) * 4 + 2] = 1 - v;
            px[std::size_t(x) * 4 + 3] = 1;
        }
        const Image row = Image::fromPixels({width, 1}, std::move(px));
        // The edge equals the row's width, so nothing is scaled and each code can be set against a
        // single pixel.
        const auto thumb = PhotoLibrary::thumbnailOf(row, width);
        const auto shown = Offscreen::pixels(row, width, PixelSpace::displayP3);
        ASSERT_TRUE(thumb && shown) << c.name;
        ASSERT_EQ(thumb->width(), shown->width) << c.name;
        const uchar* codes = thumb->constScanLine(0);
        int wrong = 0;
        for (int i = 0; i < width * 4; ++i) {
            const float v = shown->rgba[std::size_t(i)];
            // std::lround rounds halves away from zero: 0.5 × 255 = 127.5 becomes 128. The ends
            // are cut off first, so no value leaves the range of a byte.
            const int want = v > 0 ? (v < 1 ? int(std::lround(v * 255)) : 255) : 0;
            // Counted and checked once per row, so a broken conversion gives one failure and not
            // thousands.
            wrong += codes[i] != want;
        }
        EXPECT_EQ(wrong, 0) << c.name;
    }
}

// A picture's thumbnail holds, row by row, the codes of its display pixels as Offscreen::pixels
// gives them: reduced or at its own size, its rows made in bands with a short one last.
TEST_P(PhotoLibraryAtEachWidth, AThumbnailIsItsPicturesDisplayPixelsCoded) {
    // The edge is smaller than the picture, larger than it, and equal to its width. The heights
    // differ too, down to 9 rows, so the last band is not always full.
    const struct {
        const char* name;
        int width, height, edge;
    } cases[] = {
        {"reduced", 301, 203, 128},
        {"at its own size", 40, 37, 64},
        {"one band, short", 23, 9, 23},
    };
    for (const auto& c : cases) {
        std::vector<float> px(std::size_t(c.width) * std::size_t(c.height) * 4);
        for (int y = 0; y < c.height; ++y)
            for (int x = 0; x < c.width; ++x) {
                float* p = &px[(std::size_t(y) * std::size_t(c.width) + std::size_t(x)) * 4];
                // Red runs from -0.1 to just under 1.1, so both ends need clamping. Green and blue
                // also change with y, so a row that is swapped or shifted between bands does not
                // match.
                p[0] = float(x) / float(c.width) * 1.2f - 0.1f;
                p[1] = 0.5f + 0.5f * std::sin(float(x + 3 * y) * 0.3f);
                p[2] = float((x * 7 + y * 13) % 17) / 16.0f;
                p[3] = 1;
            }
        const Image picture = Image::fromPixels({c.width, c.height}, std::move(px));
        const auto thumb = PhotoLibrary::thumbnailOf(picture, c.edge);
        const auto shown = Offscreen::pixels(picture, c.edge, PixelSpace::displayP3);
        ASSERT_TRUE(thumb && shown) << c.name;
        // The loops below index both pictures by the size of shown, so the sizes must agree before
        // any row is read.
        ASSERT_EQ(thumb->width(), shown->width) << c.name;
        ASSERT_EQ(thumb->height(), shown->height) << c.name;
        int wrong = 0;
        for (int y = 0; y < shown->height; ++y) {
            // Each row is fetched through QImage, which keeps its own row length, while the values
            // in shown are packed without gaps.
            const uchar* codes = thumb->constScanLine(y);
            for (int i = 0; i < shown->width * 4; ++i) {
                const float v = shown->rgba[std::size_t(y) * std::size_t(shown->width) * 4 + std::size_t(i)];
                const int want = v > 0 ? (v < 1 ? int(std::lround(v * 255)) : 255) : 0;
                wrong += codes[i] != want;
            }
        }
        EXPECT_EQ(wrong, 0) << c.name;
        EXPECT_EQ(thumb->colorSpace(), QColorSpace(QColorSpace::DisplayP3)) << c.name;
    }
}
}  // namespace photo_library_test
