/*
 * Checks the image codec by writing pictures to a temporary folder and reading them back, as JPEG,
 * PNG, TIFF and HEIC. Pixels are four floats in linear light with colour premultiplied by alpha,
 * so expected values are linear even where a file stores sRGB codes. Layouts from other programs
 * are built here directly with libtiff and libpng, then go through readImage. Faster routes, such
 * as threads, bands and vector code, are held to the exact result of a plain one. Refused input
 * must raise QuillfernError with an exact sentence. Some tests also run vipsheader, identify and
 * exiftool, and look for text in their output.
 */
#include "platform/codec.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <optional>
#include <fstream>
#include <functional>
#include <iterator>
#include <set>
#include <string>
#include <atomic>
#include <thread>
#include <type_traits>

#include <lcms2.h>
#include <png.h>
#include <tiffio.h>

#include <gtest/gtest.h>

#include "image_fixtures.h"
#include "platform/codec_internal.h"
#include "platform/codec_png_loops.h"
#include "platform/error.h"
#include "platform/filters.h"
#include "platform/icc_internal.h"
#include "platform/metadata_internal.h"
#include "support/temp_dir.h"
#include "support/vector_width.h"

namespace k58 {
namespace codec_test {
namespace {

using test::TempDir;

// Four flat 8 × 8 blocks (red, green, blue, grey) so lossy codecs keep the colours.
Image blocks() {
    // Order matters: red top left, green top right, blue bottom left, grey bottom right. The
    // tests' sample points and the orientation test rely on red being at the top left.
    const Rgba colours[4] = {{0.8f, 0.05f, 0.05f, 1}, {0.05f, 0.8f, 0.05f, 1}, {0.05f, 0.05f, 0.8f, 1},
                             {0.2f, 0.2f, 0.2f, 1}};
    Image image = Image::blank({16, 16});
    float* px = image.mutableData();
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
            // The row half adds 2 and the column half adds 1: pixel (12, 3) gives index 1, green,
            // and (3, 12) gives index 2, blue.
            const Rgba& c = colours[(y >= 8 ? 2 : 0) + (x >= 8 ? 1 : 0)];
            std::copy(c.begin(), c.end(), px + (y * 16 + x) * 4);
        }
    return image;
}

// A wider image, 24 × 16, with the same blocks stretched: shows turns in its size.
Image wideBlocks() { return resampleArea(blocks(), {24, 16}); }

// Puts values in the three metadata families, Exif, IPTC and XMP, so a writer that loses one of
// them is noticed.
Metadata sampleMetadata() {
    Metadata m;
    m.setText("Exif.Image.Model", "Test Camera");
    // A rational given as text; read as a number it is 2.8, which the round-trip tests expect.
    m.setText("Exif.Photo.FNumber", "28/10");
    m.setText("Exif.Image.Orientation", "6");  // the writer makes it 1: pixels are upright
    // Appended and not set, so the key occurs twice. The PNG check later expects both words joined
    // as "harbour, dusk".
    m.appendText("Iptc.Application2.Keywords", "harbour");
    m.appendText("Iptc.Application2.Keywords", "dusk");
    m.setText("Xmp.dc.title", "Quay");
    return m;
}

// Returns what the command printed. A pipe that cannot be opened gives an empty string and the
// exit status is dropped, so callers search the text for what they expect instead of testing for
// success.
std::string run(const std::string& command) {
    std::string out;
    if (FILE* p = ::popen(command.c_str(), "r")) {
        char buffer[4096];
        while (std::size_t n = std::fread(buffer, 1, sizeof buffer, p)) out.append(buffer, n);
        ::pclose(p);
    }
    return out;
}

// libvips' own view of a file's header, a reader that shares no code with ours.
std::string vipsHeader(const std::filesystem::path& path) {
    // The time limit keeps a tool that hangs from stopping the test run, and 2>&1 brings its error
    // text into the string that a failed check prints.
    return run("timeout 20 vipsheader -a '" + path.string() + "' 2>&1");
}

// ImageMagick's view: it also reads the EXIF that Exiv2 puts in TIFF files.
std::string magickHeader(const std::filesystem::path& path) {
    // The verbose form is needed: the tests look for the camera model, the profile's description
    // and the IPTC keyword in it.
    return run("timeout 20 /usr/bin/identify -verbose '" + path.string() + "' 2>&1");
}

// Counts the direct entries of a folder, subfolders included as one each. The tests compare it
// with the number of files they made, which shows up a temporary left behind.
std::size_t filesIn(const std::filesystem::path& folder) {
    std::size_t n = 0;
    for (auto it = std::filesystem::directory_iterator(folder); it != std::filesystem::directory_iterator(); ++it) ++n;
    return n;
}

// One output format with its file extension and the error allowed after a round trip at quality
// 0.95.
struct FormatCase {
    ImageFormat format;
    const char* extension;
    float tolerance;  // per channel, linear light
};
const FormatCase kFormats[] = {{ImageFormat::jpeg, ".jpg", 0.04f},
                               {ImageFormat::png, ".png", 0.01f},
                               {ImageFormat::tiff, ".tif", 0.001f},
                               {ImageFormat::heic, ".heic", 0.06f}};

// Writes one picture in four formats and three colour spaces, twelve files, and checks each
// through our reader first and then through a separate program.
TEST(Codec, EveryFormatRoundTripsSizeColourProfileAndMetadata) {
    TempDir dir;
    const Image source = wideBlocks();
    for (const FormatCase& f : kFormats) {
        SCOPED_TRACE(formatName(f.format));
        for (ColourSpace space : {ColourSpace::sRGB, ColourSpace::displayP3, ColourSpace::adobeRGB}) {
            SCOPED_TRACE(int(space));
            const auto path = dir / (std::string("out") + std::to_string(int(space)) + f.extension);
            WriteOptions options;
            options.format = f.format;
            options.colourSpace = space;
            options.quality = 0.95;
            options.metadata = sampleMetadata();
            ASSERT_NO_THROW(writeImage(source, path, options));

            const Image back = readImage(path);
            // The metadata asked for orientation 6. A size of 24 × 16 and not 16 × 24 shows that
            // the tag was reset on writing and the upright pixels were not turned again.
            ASSERT_EQ(back.extent(), source.extent());
            // One point well inside each stretched block. The blocks meet at x = 12 and y = 8,
            // where scaling and lossy coding mix the colours, so the points stay at least three
            // pixels away.
            for (auto [x, y] : {std::pair{3, 3}, std::pair{20, 3}, std::pair{3, 12}, std::pair{20, 12}})
                for (int c = 0; c < 3; ++c)
                    EXPECT_NEAR(back.pixel(x, y)[c], source.pixel(x, y)[c], f.tolerance) << x << "," << y << " ch " << c;

            const Metadata meta = readMetadata(path);
            EXPECT_EQ(meta.text("Exif.Image.Model").value_or(""), "Test Camera");
            EXPECT_NEAR(meta.number("Exif.Photo.FNumber").value_or(0), 2.8, 1e-9);
            EXPECT_EQ(meta.orientation(), 1);
            const auto info = readImageInfo(path);
            ASSERT_TRUE(info);
            EXPECT_EQ(info->format, f.format);
            EXPECT_EQ(info->storedSize, source.extent());
            EXPECT_EQ(info->orientation, 1);
            EXPECT_EQ(iccDescription(info->icc), iccDescription(iccProfile(space)));
            // HEIC is left out of the keyword and title checks. For JPEG and TIFF the text of the
            // repeated IPTC key is its first value, "harbour"; for PNG the keywords are looked for
            // under XMP.
            if (f.format != ImageFormat::heic) {
                // IPTC's own datasets in JPEG and TIFF; PNG has no standard place but XMP.
                if (f.format == ImageFormat::png)
                    EXPECT_EQ(meta.text("Xmp.dc.subject").value_or(""), "harbour, dusk");
                else
                    EXPECT_EQ(meta.text("Iptc.Application2.Keywords").value_or(""), "harbour");
                // An XMP title is a set of texts by language, so its text form carries the
                // language before the words.
                EXPECT_EQ(meta.text("Xmp.dc.title").value_or(""), "lang=\"x-default\" Quay");
            }

            // Another reader agrees: libvips for JPEG and HEIC, ImageMagick for TIFF, exiftool
            // for PNG (ImageMagick reads no eXIf chunk).
            if (f.format == ImageFormat::png) {
                // -G1 and -s print the group and the tag name in padded columns. The searches
                // below include that padding, so the options and the strings have to change
                // together.
                const std::string tags = run("timeout 20 exiftool -G1 -s -Model -Subject -ImageSize '" + path.string() + "' 2>&1");
                EXPECT_NE(tags.find("[IFD0]          Model                           : Test Camera"), std::string::npos) << tags;
                EXPECT_NE(tags.find("[XMP-dc]        Subject                         : harbour, dusk"), std::string::npos)
                    << tags;
                EXPECT_NE(tags.find("24x16"), std::string::npos) << tags;
                // The checks that follow read the output of the other two tools, which were not
                // run for a PNG.
                continue;
            }
            const bool magick = f.format == ImageFormat::tiff;
            const std::string header = magick ? magickHeader(path) : vipsHeader(path);
            EXPECT_NE(header.find("24x16"), std::string::npos) << header;
            EXPECT_NE(header.find("Test Camera"), std::string::npos) << header;
            if (magick) {
                EXPECT_NE(header.find("icc:description: " + iccDescription(iccProfile(space))), std::string::npos)
                    << header;
                // The second of the two keywords, which shows that repeated IPTC datasets are kept
                // and not just the first.
                EXPECT_NE(header.find("Keyword[2,25]: dusk"), std::string::npos) << header;
            } else {
                EXPECT_NE(header.find("icc-profile-data"), std::string::npos) << header;
            }
        }
    }
}

TEST(Codec, WrittenFilesCarryTheProfileOfTheirColourSpace) {
    TempDir dir;
    // Pure Display P3 red lies outside sRGB: in linear sRGB it has negative green and
    // blue. Written as P3 it is (255, 0, 0); read back it is the same colour.
    const Image p3Red = Image::constant({4, 4}, 1.2249401f, -0.0420569f, -0.0196376f);
    WriteOptions options;
    options.format = ImageFormat::png;
    options.colourSpace = ColourSpace::displayP3;
    writeImage(p3Red, dir / "red.png", options);
    EXPECT_NE(vipsHeader(dir / "red.png").find("icc-profile-data"), std::string::npos);
    // The values below 0 and above 1 have to survive reading: the file holds codes from 0 to 255,
    // and the profile turns them into a colour outside the sRGB range.
    const auto px = readImage(dir / "red.png").pixel(1, 1);
    EXPECT_NEAR(px[0], 1.2249f, 0.01f);
    EXPECT_NEAR(px[1], -0.0421f, 0.01f);
    EXPECT_NEAR(px[2], -0.0196f, 0.01f);
    // The same colour in sRGB is clipped to the sRGB gamut.
    options.colourSpace = ColourSpace::sRGB;
    // The options are used again with just the colour space changed, so the loss of the negative
    // green comes from the sRGB coding and nothing else.
    writeImage(p3Red, dir / "clipped.png", options);
    EXPECT_GE(readImage(dir / "clipped.png").pixel(1, 1)[1], 0.0f);
}

TEST(Codec, IccProfilesNameTheirSpaces) {
    EXPECT_EQ(iccDescription(iccProfile(ColourSpace::sRGB)), "sRGB IEC61966-2.1");
    EXPECT_EQ(iccDescription(iccProfile(ColourSpace::displayP3)), "Display P3");
    EXPECT_EQ(iccDescription(iccProfile(ColourSpace::adobeRGB)), "Adobe RGB (1998)");
    // Bytes that are no profile give an empty name and no exception.
    EXPECT_EQ(iccDescription({1, 2, 3}), "");
    EXPECT_NE(iccProfile(ColourSpace::sRGB), iccProfile(ColourSpace::displayP3));
}

// Checks that the file's straight alpha becomes premultiplied colour again on reading, in an 8-bit
// and in a 16-bit format.
TEST(Codec, TransparencySurvivesPngAndTiff) {
    TempDir dir;
    Image image = blocks();
    float* px = image.mutableData();
    for (int i = 0; i < 4; ++i) px[i] *= 0.5f;  // pixel (0, 0): half transparent, premultiplied
    for (auto [format, name] : {std::pair{ImageFormat::png, "a.png"}, std::pair{ImageFormat::tiff, "a.tif"}}) {
        WriteOptions options;
        options.format = format;
        writeImage(image, dir / name, options);
        const auto back = readImage(dir / name).pixel(0, 0);
        // An 8-bit file stores 0.5 as 128/255, about 0.502, which is why the tolerance is 0.003
        // and not tighter.
        EXPECT_NEAR(back[3], 0.5f, 0.003f) << name;
        // The block's red is 0.8 and the pixel was scaled by 0.5, so 0.4 is the premultiplied
        // value; a reader that returned straight colour would give 0.8.
        EXPECT_NEAR(back[0], 0.4f, 0.01f) << name;  // still premultiplied
        // A pixel that was opaque must come back as exactly 1, not merely close to it.
        EXPECT_EQ(readImage(dir / name).pixel(15, 15)[3], 1.0f) << name;
    }
}

// A TIFF is coded a run of strips at a time on several threads: every row of a picture of
// several runs must come back where it was, with and without alpha.
TEST(Codec, TiffRowsComeBackInPlaceAcrossStripRuns) {
    TempDir dir;
    const int w = 300, h = 2003;
    for (const float alpha : {1.0f, 0.5f}) {
        std::vector<float> px(std::size_t(w) * h * 4);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                float* p = &px[(std::size_t(y) * w + std::size_t(x)) * 4];
                // Red follows the column, green the row, and blue mixes both, so a row or a pixel
                // that lands in the wrong place differs from what is expected there. The factor
                // alpha keeps the colours premultiplied.
                p[0] = alpha * float(x) / w;
                p[1] = alpha * float(y) / h;
                p[2] = alpha * float((x * 7 + y * 13) % 97) / 97;
                p[3] = alpha;
            }
        // The expected codes come from the same conversion to 16-bit sRGB, so the comparison can
        // be exact and tests where rows land, not how they are rounded. It must run before px is
        // moved into the image below.
        std::vector<std::uint16_t> expected(px.size());
        detail::fromWorkingSpace(ColourSpace::sRGB, detail::SampleDepth::sixteen, px.data(), expected.data(),
                                 std::size_t(w) * h, std::size_t(w));
        WriteOptions options;
        options.format = ImageFormat::tiff;
        writeImage(Image::fromPixels({w, h}, std::move(px)), dir / "rows.tif", options);
        TIFF* tif = TIFFOpen((dir / "rows.tif").c_str(), "r");
        ASSERT_NE(tif, nullptr);
        std::uint16_t spp = 0;
        TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &spp);
        // An opaque picture is stored with three samples a pixel, one with alpha 0.5 with four.
        ASSERT_EQ(spp, alpha < 1 ? 4 : 3);
        // Over 200 strips for 2003 rows means about ten rows a strip at most, so the picture does
        // span several runs.
        EXPECT_GT(TIFFNumberOfStrips(tif), 200u);
        std::vector<std::uint16_t> row(std::size_t(w) * spp);
        int wrongRows = 0;
        for (int y = 0; y < h; ++y) {
            // Read back through libtiff itself, so a fault in our reader cannot cancel out one in
            // the writer.
            ASSERT_EQ(TIFFReadScanline(tif, row.data(), std::uint32_t(y)), 1);
            bool same = true;
            // The file's row has spp samples a pixel while the expected array has four throughout.
            // With three samples, index 3 of the expected pixel is skipped.
            for (int x = 0; x < w; ++x)
                for (int c = 0; c < spp; ++c)
                    same = same && row[std::size_t(x) * spp + c] == expected[(std::size_t(y) * w + std::size_t(x)) * 4 + c];
            // The counter goes up for each wrong row, but just the first three are reported by
            // name; the total is checked after the loop.
            if (!same && wrongRows++ < 3) ADD_FAILURE() << "row " << y << " with alpha " << alpha;
        }
        TIFFClose(tif);
        EXPECT_EQ(wrongRows, 0);
    }
}

// A TIFF read smaller is reduced band by band as its rows come, never held at full size: the
// pixels are those of the whole picture reduced, for 16-bit and half-float files with and
// without alpha, and for a reduction by a few pixels only.
TEST(Codec, TiffReadSmallerIsTheWholePictureReduced) {
    TempDir dir;
    const int w = 1500, h = 1100;  // rows come in bands of about 700
    // longEdge is the size asked for. The half flag selects writeLinearHalfTiff in place of the
    // 16-bit export.
    struct Case {
        const char* name;
        float alpha;
        bool half;
        int longEdge;
    };
    // An edge of 1490 takes ten pixels off 1500, a scale so close to 1 that a shift at a band's
    // edge would show; 1000 is an ordinary reduction to two thirds.
    const Case cases[] = {{"rgb16", 1.0f, false, 1000}, {"rgba16", 0.5f, false, 1000},
                          {"half", 1.0f, true, 1400}, {"slightly", 1.0f, false, 1490}};
    for (const Case& c : cases) {
        std::vector<float> px(std::size_t(w) * h * 4);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                float* p = &px[(std::size_t(y) * w + std::size_t(x)) * 4];
                p[0] = c.alpha * float((x * 3 + y) % 211) / 211;
                p[1] = c.alpha * float(y) / h;
                p[2] = c.alpha * float((x * 7 + y * 13) % 97) / 97;
                p[3] = c.alpha;
            }
        const std::filesystem::path path = dir / (std::string(c.name) + ".tif");
        const Image picture = Image::fromPixels({w, h}, std::move(px));
        if (c.half) {
            // The rows are supplied on request: the function copies rows y0 up to but not
            // including y1 into dst, four floats a pixel, and returns true to go on. The offset is
            // y0 × w × 4 floats from the start of the picture.
            ImageRows rows{picture.extent(), 64, [&](int y0, int y1, float* dst) {
                               std::copy_n(picture.data() + std::size_t(y0) * w * 4, std::size_t(y1 - y0) * w * 4, dst);
                               return true;
                           }};
            ASSERT_TRUE(writeLinearHalfTiff(rows, path));
        } else {
            WriteOptions options;
            options.format = ImageFormat::tiff;
            writeImage(picture, path, options);
        }
        const Image whole = readImage(path);
        // Must equal the whole picture reduced afterwards to the last bit. The filter's weights
        // and the order of its sums therefore have to be the same in bands as over the full
        // picture, also where a band begins.
        const Image reduced = readImage(path, c.longEdge);
        ASSERT_EQ(reduced.extent(), fitLongEdge(whole.extent(), c.longEdge)) << c.name;
        EXPECT_EQ(reduced.readBack(), resampleLanczos(whole, reduced.extent()).readBack()) << c.name;
    }
}

// A JPEG read smaller than the frame its decoder scales to (5/8 here) is reduced band by band
// as its rows come when they come upright: the pixels are the decoder's frame reduced whole,
// as they were; a turned one is turned, then reduced. Rows come in bands of about 700.
TEST(Codec, JpegReadBelowItsDecodersScaleIsThatFrameReduced) {
    // The same JPEG is read at the decoder's own reduced size and then a little below it, and the
    // second result is compared with the first one scaled down.
    TempDir dir;
    const int w = 2400, h = 1800;
    std::vector<float> px(std::size_t(w) * h * 4);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            float* p = &px[(std::size_t(y) * w + std::size_t(x)) * 4];
            p[0] = float((x * 3 + y) % 211) / 211;
            p[1] = float(y) / h;
            p[2] = float((x * 7 + y * 13) % 97) / 97;
            p[3] = 1;
        }
    const auto path = dir / "photo.jpg";
    writeImage(Image::fromPixels({w, h}, std::move(px)), path, WriteOptions{});
    for (const char* orientation : {"1", "6"}) {
        SCOPED_TRACE(orientation);
        // The tag is changed in the file already written, so both rounds decode the same
        // compressed pixels and differ in orientation alone.
        Metadata m = readMetadata(path);
        m.setText("Exif.Image.Orientation", orientation);
        detail::embedMetadata(path, m);
        const bool turned = orientation[0] == '6';
        // 1500 is the decoder's 5/8 frame itself, read as it comes.
        const Image frame = readImage(path, 1500);
        // 2400 × 1800 at 5/8 is 1500 × 1125; the quarter turn of orientation 6 swaps the sides.
        ASSERT_EQ(frame.extent(), turned ? (Extent{1125, 1500}) : (Extent{1500, 1125}));
        // The decoder scales in eighths, and 4/8 of 2400 is 1200. Edges of 1450 and 1201 are both
        // above that, so the 5/8 frame remains the smallest one large enough, and 1201 sits right
        // at the limit.
        for (int edge : {1450, 1201}) {
            SCOPED_TRACE(edge);
            const Image reduced = readImage(path, edge);
            ASSERT_EQ(reduced.extent(), fitLongEdge(frame.extent(), edge));
            EXPECT_EQ(reduced.readBack(), resampleLanczos(frame, reduced.extent()).readBack());
        }
    }
}

// Half-float TIFFs made a band at a time: bands of whole strips are coded on several threads,
// others line by line; either way every row comes back in place and the same, with and
// without alpha, past the largest half and through a short last strip.
TEST(Codec, HalfTiffBandsComeBackTheSameHoweverTheyAreCoded) {
    TempDir dir;
    // The odd height leaves a remainder at the end with either band size: 1203 = 9 × 128 + 51 and
    // 32 × 37 + 19.
    const int w = 301, h = 1203;
    for (const float alpha : {1.0f, 0.5f}) {
        std::vector<float> px(std::size_t(w) * h * 4);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                float* p = &px[(std::size_t(y) * w + std::size_t(x)) * 4];
                // The samples leave the range 0 to 1 on purpose: red reaches almost 3, green
                // starts at −0.1, and column 7 holds a blue far beyond what a half float can
                // store.
                p[0] = alpha * float(x) / w * 3;
                p[1] = alpha * (float(y) / h - 0.1f);
                p[2] = alpha * (x == 7 ? 1e6f : float((x * 7 + y * 13) % 97) / 97);
                p[3] = alpha;
            }
        std::vector<std::vector<float>> read;
        // The same picture goes out in bands of 128 and of 37 rows, two ways for the writer to
        // code it; both files are kept in read for the comparison after the loop.
        for (const int band : {128, 37}) {
            const ImageRows rows{{w, h}, band, [&](int y0, int y1, float* dst) {
                                     std::copy_n(px.data() + std::size_t(y0) * w * 4, std::size_t(y1 - y0) * w * 4, dst);
                                     return true;
                                 }};
            const auto file = dir / ("half-" + std::to_string(band) + ".tif");
            ASSERT_TRUE(writeLinearHalfTiff(rows, file));
            read.push_back(readImage(file).readBack());
            const auto& back = read.back();
            ASSERT_EQ(back.size(), px.size());
            int wrong = 0;
            for (std::size_t i = 0; i < px.size(); ++i) {
                // The largest finite half is 65504, so column 7 is expected at that value and not
                // as infinity. With alpha 0.5 its 500000 is still above the limit.
                const float want = std::min(px[i], 65504.0f);
                // Allows 0.002, or 0.2 per cent for larger values; a half keeps 11 significant
                // bits, about 0.05 per cent. The test is written as "not within" so that a NaN,
                // which fails every comparison, counts as wrong.
                if (!(std::fabs(back[i] - want) <= std::max(0.002f, std::fabs(want) * 0.002f)) && wrong++ < 3)
                    ADD_FAILURE() << "sample " << i << " band " << band << ": " << back[i] << " for " << want;
            }
            EXPECT_EQ(wrong, 0);
        }
        // Beyond being close to the source, the two files must decode to equal samples, so band
        // size has no influence on the result.
        EXPECT_TRUE(read[0] == read[1]) << "alpha " << alpha;
    }
}

TEST(Codec, AlphaThatRoundsToOpaqueAddsNoAlphaChannel) {
    TempDir dir;
    struct Case { float alpha; std::uint16_t samples; };
    // 0.999997 × 65535 is 65534.8, which rounds to 65535, full opacity, so a fourth channel would
    // hold nothing. 0.99 gives 64880 and needs one.
    for (Case c : {Case{1.0f, 3}, Case{0.999997f, 3}, Case{0.99f, 4}}) {
        Image image = blocks();
        float* px = image.mutableData();
        // Colour is scaled along with alpha, since the image holds premultiplied values.
        for (std::size_t i = 0; i < image.extent().pixelCount(); ++i)
            for (int k = 0; k < 4; ++k) px[i * 4 + std::size_t(k)] *= c.alpha;  // premultiplied
        WriteOptions options;
        options.format = ImageFormat::tiff;
        writeImage(image, dir / "a.tif", options);
        TIFF* tif = TIFFOpen((dir / "a.tif").c_str(), "r");
        ASSERT_NE(tif, nullptr);
        std::uint16_t samples = 0;
        TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &samples);
        TIFFClose(tif);
        EXPECT_EQ(samples, c.samples) << c.alpha;
    }
}

// Writes an upright picture, sets the orientation tag afterwards and checks that reading turns the
// pixels as uprightFromExif does, for the eight values and three formats.
TEST(Codec, StoredOrientationIsAppliedOnReading) {
    TempDir dir;
    // The sides differ, so orientations 5 to 8, which swap them, are visible in the size alone.
    const Image source = wideBlocks();
    // Taken inside the flat part of the red block, so it can be compared exactly: turning moves
    // pixels but does not blend them.
    const Rgba red = source.pixel(2, 2);
    for (auto [format, ext] : {std::pair{ImageFormat::jpeg, ".jpg"}, std::pair{ImageFormat::png, ".png"},
                               std::pair{ImageFormat::tiff, ".tif"}}) {
        for (int orientation = 1; orientation <= 8; ++orientation) {
            SCOPED_TRACE(testing::Message() << formatName(format) << " orientation " << orientation);
            const auto path = dir / ("o" + std::to_string(orientation) + ext);
            WriteOptions options;
            options.format = format;
            options.quality = 1.0;
            writeImage(source, path, options);
            Metadata m = readMetadata(path);
            m.setText("Exif.Image.Orientation", std::to_string(orientation));
            // The tag has to be put in after writing, because writeImage stores orientation 1
            // whatever the metadata says.
            detail::embedMetadata(path, m);

            const Image upright = readImage(path);
            const Image expected = uprightFromExif(source, orientation);
            ASSERT_EQ(upright.extent(), expected.extent());
            // The red block is wherever the orientation puts it.
            for (auto [x, y] : {std::pair{1, 1}, std::pair{upright.width() - 2, 1}, std::pair{1, upright.height() - 2},
                                std::pair{upright.width() - 2, upright.height() - 2}}) {
                // The four points are the corners moved in by one pixel, and one of them lies in
                // the red block. The reference picture says which, so the test needs no table of
                // its own.
                const bool isRed = expected.pixel(x, y) == red;
                // The red channel is 0.8 in the red block and at most 0.2 in the others, so 0.5
                // separates them in spite of JPEG loss.
                EXPECT_EQ(upright.pixel(x, y)[0] > 0.5f, isRed) << x << "," << y;
            }
            // readImageInfo reports the tag as stored, while readImage has already applied it; a
            // caller that uses both must not turn the picture again.
            EXPECT_EQ(readImageInfo(path)->orientation, orientation);
        }
    }
}

// Reads in binary so the bytes stay as they are. A file that cannot be opened gives an empty
// string, so two missing files would compare equal.
std::string bytesOf(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Metadata put into a JPEG's header alone must leave the file as Exiv2 makes it rewriting
// the whole file: a fresh export, one that has metadata to replace, and one left bare; the
// noise makes the scan several pieces long whichever way it moves.
// libvips copies a camera JPEG's EXIF into a PNG with its directories linked into a loop: the
// first directory and the maker note read twice over, which Exiv2 cannot write again. The
// export must not fail, and writes each tag once.
TEST(Codec, TagsReadTwiceOverAreWrittenOnce) {
    TempDir dir;
    Metadata meta = sampleMetadata();
    {
        // The guard is held while Exiv2's own objects are changed, and the block releases it
        // before the codec's functions are called further down.
        const detail::ExivGuard guard;
        Exiv2::ExifData& exif = meta.data().exif;
        // add() appends without looking for an existing key, so the second pass leaves each of
        // these tags in the list twice.
        for (int pass = 0; pass < 2; ++pass) {
            Exiv2::Exifdatum make{Exiv2::ExifKey("Exif.Image.Make")};
            // The two values differ so that the test can tell which one was kept: the first.
            make.setValue(pass == 0 ? "SONY" : "second");
            exif.add(make);
            for (int tag = 0; tag < 64; ++tag) {
                char key[32];
                std::snprintf(key, sizeof key, "Exif.Sony2Fp.0x%04x", tag);
                Exiv2::Exifdatum d{Exiv2::ExifKey(key)};
                // The second value of each tag is one higher than the first, so the repeats are
                // not plain copies.
                d.setValue(std::to_string(tag + pass));
                exif.add(d);
            }
        }
    }
    // Shows that the set-up really gives data Exiv2 refuses to write. Without this the loop below
    // could pass with nothing to repair.
    ASSERT_ANY_THROW(detail::exifBlob(meta));  // as it stands, Exiv2 cannot write it
    for (const FormatCase& f : kFormats) {
        SCOPED_TRACE(formatName(f.format));
        const auto path = dir / (std::string("twice") + f.extension);
        WriteOptions options;
        options.format = f.format;
        options.metadata = meta;
        ASSERT_NO_THROW(writeImage(wideBlocks(), path, options));
        const Metadata back = readMetadata(path);
        EXPECT_EQ(back.text("Exif.Image.Model").value_or(""), "Test Camera");
        EXPECT_NEAR(back.number("Exif.Photo.FNumber").value_or(0), 2.8, 1e-9);
        const std::vector<std::string> keys = back.keys();
        // The duplicate is dropped and the first value stays. Tags that occurred once, such as the
        // model above, are kept as well.
        EXPECT_EQ(std::count(keys.begin(), keys.end(), "Exif.Image.Make"), 1);
        EXPECT_EQ(back.text("Exif.Image.Make").value_or(""), "SONY");
        std::set<std::string> unique(keys.begin(), keys.end());
        // Checks the remaining Exif keys by count. Other families are passed over, as an IPTC key
        // may rightly repeat: the sample has two keywords.
        for (const std::string& key : unique)
            if (key.starts_with("Exif.")) {
                EXPECT_EQ(std::count(keys.begin(), keys.end(), key), 1) << key;
            }
    }
}

// Makes two copies of one JPEG, gives one its metadata through embedMetadata and the other through
// Exiv2's own rewrite, and demands the same bytes.
TEST(Codec, JpegMetadataIsWrittenAsExivWritesTheWholeFile) {
    TempDir dir;
    Image noise = Image::blank({960, 960});
    std::uint32_t seed = 1;
    for (std::size_t i = 0; i < noise.extent().pixelCount() * 4; ++i) {
        // A fixed seed gives the same noise in each run. The unsigned product wraps at 32 bits,
        // which is well defined.
        seed = seed * 1664525u + 1013904223u;
        // The top 24 bits divided by 2^24 give a value from 0 to just under 1, and a float holds
        // 24 bits exactly. Index 3 of each pixel is alpha and stays opaque.
        noise.mutableData()[i] = i % 4 == 3 ? 1.0f : float(seed >> 8) / float(1 << 24);
    }
    Metadata big = sampleMetadata();
    // The long description makes the header about 20 KB larger, so putting it in moves the scan
    // towards the end of the file and taking it out moves it back.
    big.setText("Exif.Image.ImageDescription", std::string(20000, 'x'));
    struct Case {
        const char* name;
        Metadata written, embedded;
    };
    // written is what the export stores first, embedded what replaces it: nothing to something,
    // small to large, and large to nothing.
    const Case cases[] = {{"fresh", Metadata(), sampleMetadata()},
                          {"replaced", sampleMetadata(), big},
                          {"emptied", big, Metadata()}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto ours = dir / (std::string(c.name) + ".jpg"), theirs = dir / (std::string(c.name) + "-exiv.jpg");
        WriteOptions options;
        options.format = ImageFormat::jpeg;
        options.metadata = c.written;
        options.quality = 1.0;
        writeImage(noise, ours, options);
        // Makes sure the file is large enough for moving the scan to take several steps; a small
        // one could be handled in a single piece and would prove less.
        ASSERT_GT(std::filesystem::file_size(ours), 1u << 20);
        // Copied before the metadata changes, so both routes start from the same bytes.
        std::filesystem::copy_file(ours, theirs);
        detail::embedMetadata(ours, c.embedded);
        {
            const detail::ExivGuard guard;
            // The reference route: the three families are replaced as a whole and Exiv2 rewrites
            // the file.
            auto image = Exiv2::ImageFactory::open(theirs.string());
            image->readMetadata();
            image->setExifData(c.embedded.data().exif);
            image->setIptcData(c.embedded.data().iptc);
            image->setXmpData(c.embedded.data().xmp);
            image->writeMetadata();
        }
        const std::string got = bytesOf(ours), want = bytesOf(theirs);
        EXPECT_EQ(got.size(), want.size());
        // Compared as a truth value, since a failed EXPECT_EQ would print both files, more than a
        // megabyte each.
        EXPECT_TRUE(got == want) << "the files differ";
        EXPECT_EQ(readMetadata(ours).text("Xmp.dc.title"), c.embedded.text("Xmp.dc.title"));
    }
    // What is not a JPEG laid out so goes the whole way through Exiv2.
    const auto broken = dir / "broken.jpg";
    // The length is given because the bytes include a zero, where a plain C string would end. The
    // file stops inside its first segment.
    std::ofstream(broken, std::ios::binary) << std::string("\xFF\xD8\xFF\xE0\x00", 5);
    EXPECT_ANY_THROW(detail::embedMetadata(broken, sampleMetadata()));
    // Three pairs and broken.jpg make seven, so neither the successful writes nor the one that
    // threw left a temporary behind.
    EXPECT_EQ(filesIn(dir.path()), 7u);
}

TEST(Codec, AFailedWriteLeavesTheExistingFileAndNoTemporary) {
    TempDir dir;
    const auto path = dir / "keep.jpg";
    {
        // The stream is a temporary and closes at the end of the statement, so the text is on disk
        // before the write is tried. Being no JPEG, it would show any change.
        std::ofstream(path) << "precious";
    }
    WriteOptions options;
    try {
        // An image without pixels is refused, and the file already at the path must stay as it
        // was.
        writeImage(Image(), path, options);
        FAIL() << "an empty image was written";
    } catch (const QuillfernError& e) {
        EXPECT_STREQ(e.what(), "Saving the export failed.");
    }
    std::ifstream in(path);
    std::string text;
    in >> text;
    EXPECT_EQ(text, "precious");
    EXPECT_EQ(filesIn(dir.path()), 1u);

    try {
        options.format = ImageFormat::tiff;
        // A folder that does not exist gives a different sentence, which names the format; the one
        // above covers a failure of the export itself.
        writeImage(blocks(), dir / "missing folder" / "x.tif", options);
        FAIL() << "wrote into a folder that does not exist";
    } catch (const QuillfernError& e) {
        EXPECT_STREQ(e.what(), "Can't write a TIFF (16-bit) file there.");
    }

    // A successful write replaces the file and leaves nothing else behind.
    options.format = ImageFormat::jpeg;
    // The same path again, now with a real picture: the old text is replaced, and the file count
    // still has to be one.
    writeImage(blocks(), path, options);
    EXPECT_EQ(readImage(path).extent(), (Extent{16, 16}));
    EXPECT_EQ(filesIn(dir.path()), 1u);
}

TEST(Codec, DecodeFailuresSayWhichFileInOneSentence) {
    TempDir dir;
    // A real JPEG to cut short.
    // Real files of each format to cut short.
    auto wholeFile = [&](ImageFormat format, const std::string& name) {
        WriteOptions options;
        options.format = format;
        // A scaled-up ramp of 128 × 128 gives each format a stream long enough that its first half
        // is a real beginning without an end.
        writeImage(resampleLanczos(test::rampImage({64, 64}), {128, 128}), dir / name, options);
        std::ifstream in(dir / name, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    const std::string whole = wholeFile(ImageFormat::jpeg, "whole.jpg");
    const std::string png = wholeFile(ImageFormat::png, "whole.png");
    const std::string tiff = wholeFile(ImageFormat::tiff, "whole.tif");
    const std::string heic = wholeFile(ImageFormat::heic, "whole.heic");
    // A JPEG header that claims 65500 × 65500 pixels: refused before anything is allocated.
    std::string huge = whole;
    // Looks for the JPEG frame header by its marker. The loop stops eight bytes before the end, so
    // the writes up to i + 8 stay inside the string.
    for (std::size_t i = 0; i + 8 < huge.size(); ++i)
        if (std::uint8_t(huge[i]) == 0xFF && std::uint8_t(huge[i + 1]) == 0xC0) {
            // After the marker come two bytes of length and one of precision, then height at i + 5
            // and width at i + 7, high byte first. 0xFF and 0xDC together make 65500.
            huge[i + 5] = huge[i + 7] = char(0xFF);
            huge[i + 6] = huge[i + 8] = char(0xDC);
            break;
        }
    auto write = [&](const std::string& name, const std::string& bytes) {
        // The temporary stream closes before the path is returned, so the file is complete when a
        // case opens it.
        std::ofstream(dir / name, std::ios::binary) << bytes;
        return dir / name;
    };
    // A PNG whose header claims zero width.
    std::string zeroPng("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR\0\0\0\0\0\0\0\x01\x08\x02\0\0\0\0\0\0\0", 33);
    struct Case {
        std::filesystem::path path;
        bool raw;
    };
    // The entries are built in order and write their files as they go. notes.dng is there twice so
    // that the raw and the ordinary reader both see the same text, and the two missing files are
    // deliberately not created.
    const Case cases[] = {
        {dir / "missing.jpg", false},
        {write("cut.jpg", whole.substr(0, whole.size() / 2)), false},
        {write("notes.dng", "these are not pixels\n"), true},
        {write("notes.dng", "these are not pixels\n"), false},
        {write("empty.png", ""), false},
        {write("zero.png", zeroPng), false},
        {write("text.tif", "II*\0garbage"), false},
        {write("header.jpg", whole.substr(0, 200)), false},
        {write("cut.png", png.substr(0, png.size() / 2)), false},
        {write("cut.tif", tiff.substr(0, tiff.size() / 2)), false},
        {write("cut.heic", heic.substr(0, heic.size() / 2)), false},
        {write("huge.jpg", huge), false},
        {dir / "missing.dng", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.filename().string());
        try {
            if (c.raw)
                readRaw(c.path, {});
            else
                readImage(c.path);
            // Reached if a damaged file decodes after all. An exception of another type is not
            // caught here and fails the test too.
            ADD_FAILURE() << "decoded";
        } catch (const QuillfernError& e) {
            // The sentence names the file without its folder, whichever reader failed and for
            // whatever reason.
            EXPECT_EQ(std::string(e.what()), "K-58 can't open \u201c" + c.path.filename().string() + "\u201d.");
        }
    }
    // The info functions answer with an empty optional where the readers throw, so a caller can
    // probe a file without a try block.
    EXPECT_FALSE(readRawInfo(dir / "notes.dng"));
    EXPECT_FALSE(readImageInfo(dir / "missing.jpg"));
    EXPECT_FALSE(readImageInfo(dir / "notes.dng"));
}

TEST(Metadata, MalformedOrMissingReadsAsEmptyAndValuesKeepTheirTypes) {
    TempDir dir;
    // The explicit length of 18 keeps the zero bytes in the string. The junk carries an Exif
    // header with nothing usable behind it, and reading it must give empty metadata and no
    // exception.
    std::ofstream(dir / "junk.jpg", std::ios::binary) << std::string("\xff\xd8\xff\xe1\x00\x10""Exif\0\0II*\0\xff\xff", 18);
    EXPECT_TRUE(readMetadata(dir / "junk.jpg").empty());
    EXPECT_TRUE(readMetadata(dir / "none.jpg").empty());

    Metadata m;
    EXPECT_TRUE(m.setText("Exif.Photo.ExposureTime", "1/250"));
    // The rational 1/250 comes back as 0.004, divided as a number and not rounded to a whole one.
    EXPECT_NEAR(*m.number("Exif.Photo.ExposureTime"), 0.004, 1e-12);
    EXPECT_TRUE(m.setText("Exif.Photo.ISOSpeedRatings", "400"));
    EXPECT_EQ(m.integers("Exif.Photo.ISOSpeedRatings"), (std::vector<long>{400}));
    // A key with an unknown family or group is refused by returning false, so callers need not
    // catch anything.
    EXPECT_FALSE(m.setText("Nonsense.Key", "x"));
    EXPECT_FALSE(m.setText("Exif.NoSuchGroup.Tag", "x"));
    // The model was not set in this object: an absent tag gives no value, not zero.
    EXPECT_FALSE(m.number("Exif.Image.Model"));
    m.setText("Exif.GPSInfo.GPSLatitudeRef", "N");
    // The prefix ends in a dot, so it names the whole GPS group; the exposure and ISO tags stay,
    // which the next checks rely on.
    m.eraseWithPrefix("Exif.GPSInfo.");
    EXPECT_FALSE(m.text("Exif.GPSInfo.GPSLatitudeRef"));
    EXPECT_TRUE(m.has(MetadataFamily::exif));
    m.erase(MetadataFamily::exif);
    // Exif was the one family filled here, so erasing it leaves the metadata empty.
    EXPECT_TRUE(m.empty());
}

// A picture handed over to the writer, which lets it go once its pixels are read, gives the
// file one lent to it gives, in every format.
TEST(Codec, APictureHandedOverIsWrittenAsOneLent) {
    TempDir dir;
    for (auto [format, ext] : {std::pair{ImageFormat::jpeg, ".jpg"}, std::pair{ImageFormat::png, ".png"},
                               std::pair{ImageFormat::tiff, ".tif"}, std::pair{ImageFormat::heic, ".heic"}}) {
        SCOPED_TRACE(ext);
        WriteOptions options;
        options.format = format;
        options.metadata = sampleMetadata();
        const Image image = wideBlocks();
        writeImage(image, dir / (std::string("lent") + ext), options);
        // The copy is the one given away, so the original stays valid and both writes start from
        // equal pixels.
        Image handed = image;
        writeImage(std::move(handed), dir / (std::string("handed") + ext), options);
        const std::string lent = bytesOf(dir / (std::string("lent") + ext));
        // Guards the comparison below: two files that could not be read would both be empty and so
        // equal.
        EXPECT_FALSE(lent.empty());
        EXPECT_EQ(bytesOf(dir / (std::string("handed") + ext)), lent);
    }
}

TEST(Codec, NotANumberIsWrittenAsZero) {
    TempDir dir;
    Image image = blocks();
    float* px = image.mutableData();
    // Index 7 is 1 × 4 + 3, the alpha of the second pixel; index 0 is the red of the first. Colour
    // and alpha are tested apart because alpha also takes part in undoing the premultiplication.
    px[0] = std::nanf("");  // red of pixel (0, 0)
    px[7] = std::nanf("");  // alpha of pixel (1, 0)
    for (auto [format, name] : {std::pair{ImageFormat::png, "n.png"}, std::pair{ImageFormat::tiff, "n.tif"}}) {
        WriteOptions options;
        options.format = format;
        writeImage(image, dir / name, options);
        const Image back = readImage(dir / name);
        EXPECT_NEAR(back.pixel(0, 0)[0], 0.0f, 1e-4f) << name;
        const float alpha = back.pixel(1, 0)[3];
        // A NaN fails both comparisons, so this also shows that none came back. Which value in the
        // range the pixel takes is left open.
        EXPECT_TRUE(alpha >= 0 && alpha <= 1) << name;
    }
}

// A TIFF opened to write w × h pixels of `spp` samples of `bits` bits each, grey below three.
TIFF* tiffToWrite(const std::filesystem::path& path, std::uint32_t w, std::uint32_t h, uint16_t bits, uint16_t spp) {
    // Gives back null when the file cannot be opened. Otherwise the handle belongs to the caller,
    // who adds further tags before the first write and ends with TIFFClose.
    TIFF* tif = TIFFOpen(path.c_str(), "w");
    if (!tif) return nullptr;
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, w);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, h);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, bits);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, spp);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, spp >= 3 ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISBLACK);
    return tif;
}

// A TIFF with each sample in a plane of its own (Photoshop's "per channel" order) reads as its
// interleaved twin, at its own depth: strips of a few rows, a short last one, compressed.
TEST(Codec, ATiffInPlanesReadsAsItsInterleavedTwin) {
    struct Case {
        const char* name;
        uint16_t spp, bits, format;  // grey below three samples
    };
    const Case cases[] = {
        {"rgb-16", 3, 16, SAMPLEFORMAT_UINT},
        {"rgba-8", 4, 8, SAMPLEFORMAT_UINT},
        {"grey-alpha-16", 2, 16, SAMPLEFORMAT_UINT},
        {"rgb-float", 3, 32, SAMPLEFORMAT_IEEEFP},
    };
    TempDir dir;
    // Eleven rows at four to a strip make strips of 4, 4 and 3 rows, and in planes that sequence
    // repeats for each sample.
    const std::uint32_t w = 13, h = 11, rowsPerStrip = 4;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::size_t bytes = c.bits / 8;
        std::vector<std::uint8_t> pixels(std::size_t(w) * h * c.spp * bytes);
        for (std::size_t i = 0; i < std::size_t(w) * h * c.spp; ++i) {
            // Values from 0 to 1 in hundredths; the i / 7 term breaks the regular step so that
            // neighbouring samples and planes do not repeat each other.
            const double v = double((i * 37 + i / 7) % 101) / 100;
            if (c.format == SAMPLEFORMAT_IEEEFP) {
                const float f = float(v);
                std::memcpy(pixels.data() + i * 4, &f, 4);
            } else if (c.bits == 16) {
                const auto code = std::uint16_t(v * 65535);
                std::memcpy(pixels.data() + i * 2, &code, 2);
            } else {
                pixels[i] = std::uint8_t(v * 255);
            }
        }
        // Writes the same pixel array in either order, so the two files differ in layout and in
        // nothing else.
        const auto write = [&](const std::filesystem::path& path, uint16_t planar) {
            TIFF* tif = tiffToWrite(path, w, h, c.bits, c.spp);
            ASSERT_NE(tif, nullptr);
            TIFFSetField(tif, TIFFTAG_SAMPLEFORMAT, c.format);
            TIFFSetField(tif, TIFFTAG_PLANARCONFIG, planar);
            TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_LZW);
            TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, rowsPerStrip);
            // With two or four samples the last is declared as straight alpha. Without the tag its
            // meaning would be left for the reader to guess.
            if (c.spp == 4 || c.spp == 2) {
                const uint16_t extra[1] = {EXTRASAMPLE_UNASSALPHA};
                TIFFSetField(tif, TIFFTAG_EXTRASAMPLES, uint16_t(1), extra);
            }
            if (planar == PLANARCONFIG_CONTIG) {
                for (std::uint32_t y = 0; y < h; ++y)
                    ASSERT_EQ(TIFFWriteScanline(tif, pixels.data() + std::size_t(y) * w * c.spp * bytes, y, 0), 1);
            } else {
                // A compressed plane is written whole before the next.
                for (uint16_t s = 0; s < c.spp; ++s)
                    for (std::uint32_t y = 0; y < h; ++y) {
                        // Collects sample s of a row from the interleaved array. For 16-bit RGB,
                        // pixel (2, 1) and s = 1 this is sample (13 + 2) × 3 + 1 = 46, at byte 92.
                        std::vector<std::uint8_t> row(std::size_t(w) * bytes);
                        for (std::uint32_t x = 0; x < w; ++x)
                            std::memcpy(row.data() + x * bytes,
                                        pixels.data() + ((std::size_t(y) * w + x) * c.spp + s) * bytes, bytes);
                        ASSERT_EQ(TIFFWriteScanline(tif, row.data(), y, s), 1);
                    }
            }
            TIFFClose(tif);
        };
        const auto planes = dir / (std::string(c.name) + "-planes.tif"), twin = dir / (std::string(c.name) + ".tif");
        write(planes, PLANARCONFIG_SEPARATE);
        write(twin, PLANARCONFIG_CONTIG);
        const Image read = readImage(planes), expected = readImage(twin);
        ASSERT_EQ(read.extent(), expected.extent());
        // The layout must not influence the numbers at all, so the comparison is exact.
        EXPECT_EQ(read.readBack(), expected.readBack());
    }
}

// A film scanner's infrared channel (its fourth sample marked unspecified, dark where dust
// lies) is not transparency: the photo reads opaque. Alpha the file names stays alpha, and a
// fourth sample with no ExtraSamples tag at all is taken for alpha as other readers take it.
TEST(Codec, AnExtraSampleMarkedUnspecifiedIsNoTransparency) {
    struct Case {
        const char* name;
        uint16_t spp, bits, planar;
        // No value means the ExtraSamples tag is not written, which differs from writing it as
        // unspecified.
        std::optional<uint16_t> extra;
        bool transparent;
    };
    const Case cases[] = {
        {"rgbi-16", 4, 16, PLANARCONFIG_CONTIG, EXTRASAMPLE_UNSPECIFIED, false},
        {"rgbi-8", 4, 8, PLANARCONFIG_CONTIG, EXTRASAMPLE_UNSPECIFIED, false},
        {"grey-i-16", 2, 16, PLANARCONFIG_CONTIG, EXTRASAMPLE_UNSPECIFIED, false},
        {"rgbi-8-planes", 4, 8, PLANARCONFIG_SEPARATE, EXTRASAMPLE_UNSPECIFIED, false},
        {"rgba-16", 4, 16, PLANARCONFIG_CONTIG, EXTRASAMPLE_UNASSALPHA, true},
        {"rgba-8-planes", 4, 8, PLANARCONFIG_SEPARATE, EXTRASAMPLE_UNASSALPHA, true},
        {"rgba-untagged", 4, 8, PLANARCONFIG_CONTIG, std::nullopt, true},
    };
    TempDir dir;
    const std::uint32_t w = 8, h = 4;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto path = dir / (std::string(c.name) + ".tif");
        TIFF* tif = tiffToWrite(path, w, h, c.bits, c.spp);
        ASSERT_NE(tif, nullptr);
        TIFFSetField(tif, TIFFTAG_PLANARCONFIG, c.planar);
        // One strip holds the full height, so a plane is one strip and its strip number equals its
        // sample number.
        TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, h);
        if (c.extra) {
            const uint16_t extra[1] = {*c.extra};
            TIFFSetField(tif, TIFFTAG_EXTRASAMPLES, uint16_t(1), extra);
        }
        // Colour at half, the extra sample dark: dust in an infrared scan, a hole in alpha.
        const std::size_t bytes = c.bits / 8, colours = c.spp - 1;
        const auto sample = [&](std::size_t s) { return s < colours ? 0.5 : 0.0; };
        const auto put = [&](std::uint8_t* at, double v) {
            if (c.bits == 16) {
                const auto code = std::uint16_t(std::lround(v * 65535));
                std::memcpy(at, &code, 2);
            } else {
                *at = std::uint8_t(std::lround(v * 255));
            }
        };
        if (c.planar == PLANARCONFIG_CONTIG) {
            std::vector<std::uint8_t> strip(std::size_t(w) * h * c.spp * bytes);
            // i counts samples across the interleaved strip, so i % spp tells which sample of the
            // pixel it is.
            for (std::size_t i = 0; i < std::size_t(w) * h * c.spp; ++i) put(strip.data() + i * bytes, sample(i % c.spp));
            ASSERT_GE(TIFFWriteEncodedStrip(tif, 0, strip.data(), tmsize_t(strip.size())), 0);
        } else {
            for (uint16_t s = 0; s < c.spp; ++s) {
                std::vector<std::uint8_t> plane(std::size_t(w) * h * bytes);
                for (std::size_t i = 0; i < std::size_t(w) * h; ++i) put(plane.data() + i * bytes, sample(s));
                // In separate planes strip s holds plane s, since each plane is a single strip
                // here.
                ASSERT_GE(TIFFWriteEncodedStrip(tif, s, plane.data(), tmsize_t(plane.size())), 0);
            }
        }
        TIFFClose(tif);
        const auto px = readImage(path).pixel(3, 2);
        if (c.transparent) {
            // With alpha 0 the premultiplied colour says nothing about the stored one, so alpha
            // alone is checked.
            EXPECT_EQ(px[3], 0.0f);
        } else {
            // Taken for alpha, the dark sample would make the pixel clear and its colour black.
            // The colour check below covers the second half of that mistake.
            EXPECT_EQ(px[3], 1.0f);
            // Half the code in sRGB is about a fifth in linear light, not black.
            for (int k = 0; k < 3; ++k) EXPECT_NEAR(px[std::size_t(k)], 0.214f, 0.01f) << k;
        }
    }
}

}  // namespace
}  // namespace codec_test
}  // namespace k58

namespace k58 {
namespace codec_test {
namespace {

// A TIFF laid out as other programs write them: 8 or 16 bits, grey or RGB, with or
// without alpha (straight or premultiplied), in strips or tiles.
struct TiffLayout {
    // The count of channels decides the meaning: 1 is grey, 3 is RGB, and 2 or 4 add alpha as the
    // last sample. 32 bits stands for float samples.
    const char* name;
    int bits;
    int channels;
    bool tiled;
    uint16_t alphaKind;  // EXTRASAMPLE_UNASSALPHA or EXTRASAMPLE_ASSOCALPHA when there is alpha
    bool big = false;     // BigTIFF, as libvips and stitchers write large pictures
};

// Writes a 32 × 32 test picture in four quarters: half grey or full from left to right, opaque or
// half transparent from top to bottom when there is alpha.
void writeTiff(const std::filesystem::path& path, const TiffLayout& layout) {
    TIFF* tif = TIFFOpen(path.c_str(), layout.big ? "w8" : "w");
    ASSERT_NE(tif, nullptr);
    const uint32_t w = 32, h = 32;
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, w);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, h);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, uint16_t(layout.bits));
    if (layout.bits == 32) TIFFSetField(tif, TIFFTAG_SAMPLEFORMAT, SAMPLEFORMAT_IEEEFP);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, uint16_t(layout.channels));
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, layout.channels >= 3 ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISBLACK);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    const bool alpha = layout.channels == 2 || layout.channels == 4;
    if (alpha) {
        const uint16_t extra[1] = {layout.alphaKind};
        TIFFSetField(tif, TIFFTAG_EXTRASAMPLES, uint16_t(1), extra);
    }
    // The stored value that means 1.0 for this depth; floats are stored as they are.
    const double top = layout.bits == 8 ? 255 : layout.bits == 16 ? 65535 : 1;
    // Left half: sRGB-encoded 0.5 (linear 0.214) in every colour channel; right half: full.
    // Alpha 0.5 over the bottom half.
    auto sample = [&](uint32_t x, uint32_t y, int c) {
        // Gives sample c of a pixel at the file's own scale, not yet rounded; fill does the
        // rounding for whole-number samples.
        const bool isAlpha = alpha && c == layout.channels - 1;
        const double a = y >= h / 2 ? 0.5 : 1.0;
        if (isAlpha) return a * top;
        // Float samples are linear light: store the linear value of sRGB 0.5.
        const double v = x < w / 2 ? (layout.bits == 32 ? 0.2140 : 0.5) : 1.0;
        // Associated alpha multiplies the encoded value: 0.5 under alpha 0.5 is stored as 0.25.
        // The reader has to divide first, back to 0.5, then convert to 0.214, and premultiply
        // again to get 0.107.
        return (layout.alphaKind == EXTRASAMPLE_ASSOCALPHA && alpha ? v * a : v) * top;
    };
    // The buffer's pointer type selects the sample type, so one function serves bytes, 16-bit
    // numbers and floats. x0 and y0 place the tile or row within the picture.
    auto fill = [&](auto* buffer, uint32_t x0, uint32_t y0, uint32_t bw, uint32_t bh) {
        for (uint32_t y = 0; y < bh; ++y)
            for (uint32_t x = 0; x < bw; ++x)
                for (int c = 0; c < layout.channels; ++c)
                    buffer[(y * bw + x) * layout.channels + c] =
                        layout.bits == 32 ? std::remove_pointer_t<decltype(buffer)>(sample(x0 + x, y0 + y, c))
                                          : std::remove_pointer_t<decltype(buffer)>(std::lround(sample(x0 + x, y0 + y, c)));
    };
    auto write = [&](auto* buffer) {
        if (layout.tiled) {
            // The tile tags have to be set before the first tile goes out. The u suffix matters
            // because TIFFSetField is variadic and takes these sizes as unsigned 32-bit values.
            TIFFSetField(tif, TIFFTAG_TILEWIDTH, 16u);
            TIFFSetField(tif, TIFFTAG_TILELENGTH, 16u);
            for (uint32_t ty = 0; ty < h; ty += 16)
                for (uint32_t tx = 0; tx < w; tx += 16) {
                    // The 32 × 32 picture makes four full tiles, so no tile needs padding here.
                    fill(buffer, tx, ty, 16, 16);
                    TIFFWriteTile(tif, buffer, tx, ty, 0, 0);
                }
        } else {
            for (uint32_t y = 0; y < h; ++y) {
                fill(buffer, 0, y, w, 1);
                TIFFWriteScanline(tif, buffer, y, 0);
            }
        }
    };
    if (layout.bits == 8) {
        // Large enough for either use: a tile of 16 × 16 pixels or a row of 32, at up to four
        // samples a pixel.
        std::vector<uint8_t> buffer(16 * 16 * 4 + w * 4);
        write(buffer.data());
    } else if (layout.bits == 16) {
        std::vector<uint16_t> buffer(16 * 16 * 4 + w * 4);
        write(buffer.data());
    } else {
        std::vector<float> buffer(16 * 16 * 4 + w * 4);
        write(buffer.data());
    }
    TIFFClose(tif);
}

TEST(Codec, TiffsOfEveryCommonLayoutRead) {
    TempDir dir;
    const TiffLayout layouts[] = {
        {"rgb8", 8, 3, false, 0},
        {"rgb16", 16, 3, false, 0},
        {"grey8", 8, 1, false, 0},
        {"grey16 tiled", 16, 1, true, 0},
        {"rgba8 tiled", 8, 4, true, EXTRASAMPLE_UNASSALPHA},
        {"rgba16 premultiplied", 16, 4, false, EXTRASAMPLE_ASSOCALPHA},
        {"grey alpha8", 8, 2, false, EXTRASAMPLE_UNASSALPHA},
        {"rgb float", 32, 3, false, 0},
        {"rgba float tiled", 32, 4, true, EXTRASAMPLE_UNASSALPHA},
        {"rgb16 BigTIFF", 16, 3, false, 0, true},
        {"rgba8 tiled BigTIFF", 8, 4, true, EXTRASAMPLE_UNASSALPHA, true},
    };
    for (const TiffLayout& layout : layouts) {
        SCOPED_TRACE(layout.name);
        const auto path = dir / (std::string(layout.name) + ".tif");
        writeTiff(path, layout);
        const Image image = readImage(path);
        ASSERT_EQ(image.extent(), (Extent{32, 32}));
        // The info must tell float files from whole-number ones; in this table 32 bits means float
        // without exception.
        EXPECT_EQ(readImageInfo(path)->isFloat, layout.bits == 32);
        const bool alpha = layout.channels == 2 || layout.channels == 4;
        const float a = alpha ? 0.5f : 1.0f;
        const float half = 0.2140f;  // sRGB 0.5 in linear light
        for (int c = 0; c < 3; ++c) {
            // One point in each quarter: half grey, white, white under alpha, and half grey under
            // alpha. The expected values are linear and premultiplied for each storage kind.
            EXPECT_NEAR(image.pixel(3, 3)[c], half, 0.003f);
            EXPECT_NEAR(image.pixel(28, 3)[c], 1.0f, 0.001f);
            EXPECT_NEAR(image.pixel(28, 28)[c], a, 0.003f);  // premultiplied
            EXPECT_NEAR(image.pixel(3, 28)[c], half * a, 0.005f);
        }
        EXPECT_NEAR(image.pixel(3, 28)[3], a, 0.003f);
    }
}

// A TIFF of several directories, as scanners and other programs write them: each page one
// flat grey, of its own size, some marked as a reduced copy of the photo.
struct TiffPage {
    // One directory to write: its size, its subfile type and the single grey value that fills it,
    // by which the test knows which directory was read.
    std::uint32_t w, h;
    std::uint32_t kind;  // NewSubfileType: 0 a page, FILETYPE_REDUCEDIMAGE a reduced copy
    std::uint8_t grey;
};

void writeTiffPages(const std::filesystem::path& path, const std::vector<TiffPage>& pages) {
    TIFF* tif = TIFFOpen(path.c_str(), "w");
    ASSERT_NE(tif, nullptr);
    for (const TiffPage& page : pages) {
        TIFFSetField(tif, TIFFTAG_SUBFILETYPE, page.kind);
        TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, page.w);
        TIFFSetField(tif, TIFFTAG_IMAGELENGTH, page.h);
        TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, uint16_t(8));
        TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, uint16_t(3));
        TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
        TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
        // Strips of eight rows, so the large case of 1000 rows has 125 of them.
        TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, 8u);
        const std::vector<std::uint8_t> row(std::size_t(page.w) * 3, page.grey);
        // The cast is needed because TIFFWriteScanline takes a pointer to non-const data.
        for (std::uint32_t y = 0; y < page.h; ++y) ASSERT_GE(TIFFWriteScanline(tif, const_cast<std::uint8_t*>(row.data()), y, 0), 0);
        // Closes the current directory and begins an empty one, so the tags have to be set again
        // for each page, as the loop does.
        ASSERT_TRUE(TIFFWriteDirectory(tif));
    }
    TIFFClose(tif);
}

// The photo of a TIFF is its first directory that is not a reduced copy (a scanner's
// preview before the scan); a file of pages reads as its first page.
TEST(Codec, ATiffReadsAsItsFirstFullSizedDirectory) {
    TempDir dir;
    // The reduced-copy flag decides before order does: copies ahead of a full page are passed
    // over. If a file has nothing but reduced copies, the first of them is read.
    constexpr std::uint32_t reduced = FILETYPE_REDUCEDIMAGE;
    const struct {
        const char* name;
        std::vector<TiffPage> pages;
        Extent size;
        std::uint8_t grey;
    } cases[] = {
        {"a reduced copy first", {{24, 16, reduced, 40}, {96, 64, 0, 200}}, {96, 64}, 200},
        {"two reduced copies first", {{12, 8, reduced, 20}, {24, 16, reduced, 40}, {96, 64, 0, 200}}, {96, 64}, 200},
        {"a reduced copy after", {{96, 64, 0, 200}, {24, 16, reduced, 40}}, {96, 64}, 200},
        {"pages", {{96, 64, 0, 200}, {64, 96, 0, 90}}, {96, 64}, 200},
        {"a reduced copy alone", {{24, 16, reduced, 40}}, {24, 16}, 40},
        {"reduced copies only", {{24, 16, reduced, 40}, {12, 8, reduced, 20}}, {24, 16}, 40},
        // Large enough for its strips to be decoded side by side, each thread on its own handle.
        {"a reduced copy before a large photo", {{110, 100, reduced, 40}, {1100, 1000, 0, 200}}, {1100, 1000}, 200},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // One file name serves the cases in turn; opening it for writing replaces the file of the
        // case before.
        const auto path = dir / "pages.tif";
        writeTiffPages(path, c.pages);
        const auto info = readImageInfo(path);
        ASSERT_TRUE(info);
        // The info and the pixels must agree on the directory, or a caller would plan for one size
        // and receive another.
        EXPECT_EQ(info->storedSize, c.size);
        const Image image = readImage(path);
        ASSERT_EQ(image.extent(), c.size);
        const double v = c.grey / 255.0;
        // Converts the grey code to linear light. 200 gives about 0.578 and 40 about 0.021, so a
        // directory chosen wrongly cannot pass within the tolerance.
        const float grey = float(v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4));
        // The first and the last pixel: the second shows that the end of the picture was filled,
        // from its last strip.
        for (const auto& [x, y] : {std::pair{0, 0}, std::pair{c.size.width - 1, c.size.height - 1}})
            for (int k = 0; k < 3; ++k) EXPECT_NEAR(image.pixel(x, y)[k], grey, 0.004f) << x << "," << y;
    }
}

// L*a*b* TIFFs, as Photoshop (CIELab, 8 and 16 bits), ICC-coded ones and libvips (floats)
// write them, read as the colours they hold: what lcms makes of the same stored values, D50
// being the white a file that names none is taken to have.
TEST(Codec, LabTiffsReadAsTheColoursTheyHold) {
    struct Coding {
        const char* name;
        uint16_t photometric;
        int bits;
    };
    const Coding codings[] = {
        {"CIELab 8", PHOTOMETRIC_CIELAB, 8},  {"CIELab 16", PHOTOMETRIC_CIELAB, 16},
        {"ICCLab 8", PHOTOMETRIC_ICCLAB, 8},  {"ICCLab 16", PHOTOMETRIC_ICCLAB, 16},
        {"CIELab float", PHOTOMETRIC_CIELAB, 32},
    };
    // White, a middle grey and two strong colours, with a and b taking both signs, which is where
    // the signed and the offset codings differ.
    const std::array<std::array<double, 3>, 4> colours{{{100, 0, 0}, {50, 0, 0}, {50, 60, -30}, {70, -40, 50}}};
    cmsCIExyY d65{0.3127, 0.3290, 1.0};
    cmsCIExyYTRIPLE primaries{{0.64, 0.33, 1}, {0.30, 0.60, 1}, {0.15, 0.06, 1}};
    cmsToneCurve* linear = cmsBuildGamma(nullptr, 1.0);
    // One curve object serves the three channels, so it is freed once at the end.
    cmsToneCurve* curves[3] = {linear, linear, linear};
    cmsHPROFILE rgb = cmsCreateRGBProfile(&d65, &primaries, curves);
    cmsHPROFILE lab = cmsCreateLab4Profile(nullptr);
    // Doubles on both sides and no optimisation keep this reference free of table rounding and of
    // clipping to 0 to 1, so it can be compared within 0.002.
    cmsHTRANSFORM toRgb = cmsCreateTransform(lab, TYPE_Lab_DBL, rgb, TYPE_RGB_DBL, INTENT_RELATIVE_COLORIMETRIC, cmsFLAGS_NOOPTIMIZE);
    ASSERT_NE(toRgb, nullptr);
    TempDir dir;
    for (const Coding& coding : codings) {
        SCOPED_TRACE(coding.name);
        const auto path = dir / (std::string(coding.name) + ".tif");
        TIFF* tif = TIFFOpen(path.c_str(), "w");
        ASSERT_NE(tif, nullptr);
        TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, 4u);
        TIFFSetField(tif, TIFFTAG_IMAGELENGTH, 1u);
        TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, uint16_t(coding.bits));
        TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, uint16_t(3));
        TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, coding.photometric);
        TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
        if (coding.bits == 32) TIFFSetField(tif, TIFFTAG_SAMPLEFORMAT, SAMPLEFORMAT_IEEEFP);
        // What each stored value stands for, once rounded as the file holds it.
        std::array<std::array<double, 3>, 4> held{};
        const bool icc = coding.photometric == PHOTOMETRIC_ICCLAB;
        // L runs from 0 to 100 over the full code range. a and b are stored in whole units at 8
        // bits and in 1/256 of a unit at 16.
        const double full = coding.bits == 8 ? 255 : 65535, unit = coding.bits == 8 ? 1 : 256;
        std::vector<std::uint8_t> bytes(4 * 3 * std::size_t(coding.bits / 8));
        for (int p = 0; p < 4; ++p)
            for (int c = 0; c < 3; ++c) {
                const double v = colours[std::size_t(p)][std::size_t(c)];
                if (coding.bits == 32) {
                    const float f = float(v);
                    std::memcpy(bytes.data() + (p * 3 + c) * 4, &f, 4);
                    held[std::size_t(p)][std::size_t(c)] = f;
                    continue;
                }
                // ICC coding shifts a and b by 128 and stores them unsigned, CIELab stores them
                // signed. a = 60 in 16-bit ICC coding is (60 + 128) × 256 = 48128; b = −30 in
                // 8-bit CIELab stays −30.
                const long stored = c == 0 ? std::lround(v / 100 * full) : std::lround((icc ? v + 128 : v) * unit);
                // Undoes the coding. L = 50 at 8 bits is 127.5, stored as 128, so the file really
                // holds 50.2 and that is what the reader is held to.
                held[std::size_t(p)][std::size_t(c)] = c == 0 ? stored * 100 / full : stored / unit - (icc ? 128 : 0);
                const auto bits = std::uint16_t(stored);  // a signed CIELab a or b as two's complement
                if (coding.bits == 8)
                    bytes[std::size_t(p * 3 + c)] = std::uint8_t(bits);
                else
                    std::memcpy(bytes.data() + (p * 3 + c) * 2, &bits, 2);
            }
        ASSERT_EQ(TIFFWriteScanline(tif, bytes.data(), 0, 0), 1);
        TIFFClose(tif);
        const Image image = readImage(path);
        ASSERT_EQ(image.extent(), (Extent{4, 1}));
        for (int p = 0; p < 4; ++p) {
            double want[3];
            // The reference takes the rounded Lab values straight to linear RGB with sRGB
            // primaries, the space readImage returns.
            cmsDoTransform(toRgb, held[std::size_t(p)].data(), want, 1);
            for (int c = 0; c < 3; ++c) EXPECT_NEAR(image.pixel(p, 0)[c], want[c], 0.002) << "colour " << p << " channel " << c;
            EXPECT_EQ(image.pixel(p, 0)[3], 1.0f);
        }
    }
    // The handles are released after the last coding has been compared, since the one transform
    // serves them all.
    cmsDeleteTransform(toRgb);
    cmsCloseProfile(lab);
    cmsCloseProfile(rgb);
    cmsFreeToneCurve(linear);
}

// ImageMagick writes L*a*b* relative to D65 and names that white in the WhitePoint tag: the
// colours come back as they went in (read as D50's they took a cast, up to 24 codes).
TEST(Codec, ALabTiffNamingItsWhiteIsReadRelativeToIt) {
    // Linear RGB colours, given first and turned into Lab below, so the check is simply that they
    // come back.
    const std::array<std::array<double, 3>, 5> linear{
        {{0.8, 0.05, 0.02}, {0.05, 0.6, 0.1}, {0.1, 0.2, 0.7}, {0.55, 0.35, 0.25}, {0.18, 0.18, 0.18}}};
    // The D65 white as XYZ with Y = 1, from x = 0.3127 and y = 0.3290: X is x / y, about 0.950,
    // and Z is (1 − x − y) / y, about 1.089.
    const double white[3] = {0.3127 / 0.3290, 1, (1 - 0.3127 - 0.3290) / 0.3290};
    // The Lab curve: a cube root above 216/24389, about 0.0089, and a straight line below, which
    // keeps the slope finite near black.
    const auto f = [](double t) { return t > 216.0 / 24389 ? std::cbrt(t) : (24389.0 / 27 * t + 16) / 116; };
    TempDir dir;
    for (const int bits : {8, 16, 32}) {
        SCOPED_TRACE(bits);
        const auto path = dir / ("d65-" + std::to_string(bits) + ".tif");
        TIFF* tif = TIFFOpen(path.c_str(), "w");
        ASSERT_NE(tif, nullptr);
        TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, std::uint32_t(linear.size()));
        TIFFSetField(tif, TIFFTAG_IMAGELENGTH, 1u);
        TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, uint16_t(bits));
        TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, uint16_t(3));
        TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_CIELAB);
        TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
        if (bits == 32) TIFFSetField(tif, TIFFTAG_SAMPLEFORMAT, SAMPLEFORMAT_IEEEFP);
        float xy[2] = {0.3127f, 0.3290f};
        // The tag under test. Without it the reader would take the values as relative to D50.
        TIFFSetField(tif, TIFFTAG_WHITEPOINT, xy);
        std::vector<std::uint8_t> bytes(linear.size() * 3 * std::size_t(bits / 8));
        for (std::size_t p = 0; p < linear.size(); ++p) {
            const auto& c = linear[p];
            // Linear RGB to XYZ with the sRGB primaries and a D65 white, the same white that the
            // next step divides by.
            const double xyz[3] = {0.4124564 * c[0] + 0.3575761 * c[1] + 0.1804375 * c[2],
                                   0.2126729 * c[0] + 0.7151522 * c[1] + 0.0721750 * c[2],
                                   0.0193339 * c[0] + 0.1191920 * c[1] + 0.9503041 * c[2]};
            // Y needs no division because the white's Y is 1. For the grey 0.18 the three ratios
            // are equal, so a and b are 0 and L is about 49.5.
            const double fx = f(xyz[0] / white[0]), fy = f(xyz[1]), fz = f(xyz[2] / white[2]);
            const double lab[3] = {116 * fy - 16, 500 * (fx - fy), 200 * (fy - fz)};
            for (int k = 0; k < 3; ++k) {
                if (bits == 32) {
                    const float v = float(lab[k]);
                    std::memcpy(bytes.data() + (p * 3 + std::size_t(k)) * 4, &v, 4);
                } else {
                    const double full = bits == 8 ? 255 : 65535, unit = bits == 8 ? 1 : 256;
                    // Negative a and b go through the unsigned type as two's complement, the
                    // signed form CIELab files use; the 8-bit branch then keeps the low byte.
                    const auto stored = std::uint16_t(k == 0 ? std::lround(lab[k] / 100 * full) : std::lround(lab[k] * unit));
                    if (bits == 8)
                        bytes[p * 3 + std::size_t(k)] = std::uint8_t(stored);
                    else
                        std::memcpy(bytes.data() + (p * 3 + std::size_t(k)) * 2, &stored, 2);
                }
            }
        }
        ASSERT_EQ(TIFFWriteScanline(tif, bytes.data(), 0, 0), 1);
        TIFFClose(tif);
        const Image image = readImage(path);
        const double tolerance = bits == 8 ? 0.012 : 0.002;  // 8 bits hold a and b to a whole unit
        for (std::size_t p = 0; p < linear.size(); ++p)
            for (int c = 0; c < 3; ++c)
                EXPECT_NEAR(image.pixel(int(p), 0)[c], linear[p][std::size_t(c)], tolerance) << "colour " << p << " channel " << c;
    }
}

// Stacking programs (DeepSkyStacker, libvips's cast to uint) write 32-bit whole-number samples:
// read as the 16-bit file holding the same fractions, tiled or in strips, grey or colour.
TEST(Codec, A32BitWholeNumberTiffReadsAsItsSixteenBitTwin) {
    // Both ends, their neighbours and two middle values: errors in widening or rounding show first
    // at the ends of the range.
    const std::array<std::uint16_t, 6> levels{0, 1, 0x1234, 0x8000, 0xFFFE, 0xFFFF};
    struct Case {
        const char* name;
        uint16_t spp;
        bool tiled;
    };
    TempDir dir;
    for (const Case& c : {Case{"rgb", 3, false}, Case{"grey", 1, false}, Case{"rgba-tiled", 4, true}}) {
        SCOPED_TRACE(c.name);
        const std::uint32_t w = 16, h = 16;
        // Writes the picture at the depth asked for from the same sequence of levels, so the two
        // files hold the same fractions.
        const auto write = [&](const std::filesystem::path& path, int bits) {
            TIFF* tif = TIFFOpen(path.c_str(), "w");
            ASSERT_NE(tif, nullptr);
            TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, w);
            TIFFSetField(tif, TIFFTAG_IMAGELENGTH, h);
            TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, uint16_t(bits));
            TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, c.spp);
            TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, c.spp >= 3 ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISBLACK);
            TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
            TIFFSetField(tif, TIFFTAG_SAMPLEFORMAT, SAMPLEFORMAT_UINT);
            if (c.spp == 4) {
                const uint16_t extra[1] = {EXTRASAMPLE_UNASSALPHA};
                TIFFSetField(tif, TIFFTAG_EXTRASAMPLES, uint16_t(1), extra);
            }
            const std::size_t perPixel = std::size_t(c.spp) * std::size_t(bits / 8);
            std::vector<std::uint8_t> bytes(std::size_t(w) * h * perPixel);
            for (std::size_t i = 0; i < std::size_t(w) * h * c.spp; ++i) {
                const std::uint16_t v = levels[(i * 7 + i / 5) % levels.size()];
                if (bits == 16) {
                    std::memcpy(bytes.data() + i * 2, &v, 2);
                } else {
                    // 65537 is 0x10001, so the 16 bits are repeated: 0x1234 becomes 0x12341234 and
                    // 0xFFFF becomes 0xFFFFFFFF. As 2^32 − 1 = 65535 × 65537, the fraction of full
                    // scale stays exactly the same.
                    const std::uint32_t wide = std::uint32_t(v) * 65537u;
                    std::memcpy(bytes.data() + i * 4, &wide, 4);
                }
            }
            if (c.tiled) {
                TIFFSetField(tif, TIFFTAG_TILEWIDTH, 16u);
                TIFFSetField(tif, TIFFTAG_TILELENGTH, 16u);
                // The picture is one tile of 16 × 16, so the array is already in tile order.
                ASSERT_GE(TIFFWriteTile(tif, bytes.data(), 0, 0, 0, 0), 0);
            } else {
                for (std::uint32_t y = 0; y < h; ++y)
                    ASSERT_EQ(TIFFWriteScanline(tif, bytes.data() + y * w * perPixel, y, 0), 1);
            }
            TIFFClose(tif);
        };
        const auto wide = dir / (std::string(c.name) + "-32.tif"), twin = dir / (std::string(c.name) + "-16.tif");
        write(wide, 32);
        write(twin, 16);
        const Image read = readImage(wide), expected = readImage(twin);
        ASSERT_EQ(read.width(), expected.width());
        ASSERT_EQ(read.height(), expected.height());
        // Equal fractions must give equal floats, so the deeper file may not go through a
        // different rounding on its way.
        EXPECT_EQ(read.readBack(), expected.readBack());
    }
}

}  // namespace
}  // namespace codec_test
}  // namespace k58

namespace k58 {
namespace codec_test {
namespace {

// PNGs as other programs write them: 16-bit colour, palettes with transparency, grey.
struct PngLayout {
    const char* name;
    int colourType;
    int bits;
};

// Writes an 8 × 8 picture of a half-grey left side and a white right side, in the colour type and
// depth given.
void writePng(const std::filesystem::path& path, const PngLayout& layout) {
    FILE* file = std::fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_init_io(png, file);
    const int w = 8, h = 8;
    png_set_IHDR(png, info, w, h, layout.bits, layout.colourType, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    if (layout.colourType == PNG_COLOR_TYPE_PALETTE) {
        png_color palette[2] = {{128, 128, 128}, {255, 255, 255}};
        png_set_PLTE(png, info, palette, 2);
        // One alpha entry for two colours: by the PNG rules, palette entries beyond the list are
        // opaque, so the right half stays solid.
        png_byte alpha[1] = {128};  // entry 0 half transparent
        png_set_tRNS(png, info, alpha, 1, nullptr);
    }
    png_write_info(png, info);
    // PNG stores 16-bit samples high byte first while the rows below are in the machine's order,
    // so libpng is told to swap them. It applies to the rows, so it comes after the header has
    // been written.
    if (layout.bits == 16) png_set_swap(png);
    const int channels = layout.colourType == PNG_COLOR_TYPE_RGB ? 3 : layout.colourType == PNG_COLOR_TYPE_GRAY_ALPHA ? 2 : 1;
    // A buffer for each depth; one of them is used, chosen by the layout when the row is written.
    std::vector<std::uint16_t> row16(w * channels);
    std::vector<std::uint8_t> row8(w * channels);
    for (int y = 0; y < h; ++y) {
        // Left half: sRGB 0.5 (palette entry 0, half transparent); right half: white.
        // Grey with alpha is half transparent on the bottom half.
        for (int x = 0; x < w; ++x)
            for (int c = 0; c < channels; ++c) {
                const bool alpha = layout.colourType == PNG_COLOR_TYPE_GRAY_ALPHA && c == 1;
                const double v = alpha ? (y >= h / 2 ? 0.5 : 1.0) : (x < w / 2 ? 0.5 : 1.0);
                // A palette row stores an index and not a brightness: 0 for the half-transparent
                // grey, 1 for white.
                if (layout.colourType == PNG_COLOR_TYPE_PALETTE)
                    row8[x] = x < w / 2 ? 0 : 1;
                else if (layout.bits == 16)
                    row16[x * channels + c] = std::uint16_t(std::lround(v * 65535));
                else
                    row8[x * channels + c] = std::uint8_t(std::lround(v * 255));
            }
        png_write_row(png, layout.bits == 16 ? reinterpret_cast<png_bytep>(row16.data()) : row8.data());
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    std::fclose(file);
}

// The samples of a PNG exactly as stored (RGBA or RGB, 16-bit big-endian), read by libpng.
std::vector<std::uint8_t> storedSamples(const std::filesystem::path& path, int& channels, int& bits) {
    // Goes around our own reader on purpose: with no conversions set, libpng hands over the
    // samples as the file has them, and channels and bits report the stored form to the caller.
    std::FILE* file = std::fopen(path.c_str(), "rb");
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_init_io(png, file);
    png_read_info(png, info);
    channels = png_get_channels(png, info);
    bits = png_get_bit_depth(png, info);
    // The row size is the stored one, because no transformation was asked for that would change
    // it.
    const std::size_t rowBytes = png_get_rowbytes(png, info), h = png_get_image_height(png, info);
    std::vector<std::uint8_t> out(rowBytes * h);
    std::vector<png_bytep> rows(h);
    for (std::size_t y = 0; y < h; ++y) rows[y] = out.data() + y * rowBytes;
    png_read_image(png, rows.data());
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(file);
    return out;
}

// Noise (no filter helps), ramps (each filter wins somewhere), clear rows and one-pixel-wide
// pictures, at 8 and 16 bits, opaque and not.
struct PngCase {
    // deep selects 16 bits a sample, alpha whether a fourth channel is kept.
    const char* name;
    int w, h;
    bool deep, alpha;
};
// The sizes are mostly odd, and the single column and single row leave the filters without a left
// neighbour or without a row above.
const PngCase kPngCases[] = {{"8-bit RGB", 67, 41, false, false}, {"8-bit RGBA", 67, 41, false, true},
                             {"16-bit RGB", 33, 29, true, false}, {"16-bit RGBA", 33, 29, true, true},
                             {"one column", 1, 70, false, true},  {"one row", 150, 1, true, false},
                             {"tall, many blocks of rows", 9, 300, false, false}};

// The case's pixels ready to encode, and the samples they hold (alpha opaque where there is none).
detail::OutputPixels pngCasePixels(const PngCase& c, std::vector<std::uint16_t>& values) {
    detail::OutputPixels pixels;
    pixels.size = {c.w, c.h};
    pixels.depth = c.deep ? detail::SampleDepth::sixteen : detail::SampleDepth::eight;
    pixels.bits = c.deep ? 16 : 8;
    pixels.hasAlpha = c.alpha;
    // Four samples a pixel even without alpha: the encoder's input has that form, and the fourth
    // is left out of the file when hasAlpha is false.
    const std::size_t count = std::size_t(c.w) * std::size_t(c.h) * 4;
    values.assign(count, 0);
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t px = i / 4, x = px % std::size_t(c.w), y = px / std::size_t(c.w);
        // The fraction of a large sine serves as noise without any state, so a sample depends on
        // its index alone and the picture is the same in both calls.
        const double n = std::sin(double(i) * 12.9898) * 43758.5453;
        const std::uint32_t noise = std::uint32_t((n - std::floor(n)) * 65536);
        const std::uint32_t ramp = std::uint32_t(x * 977 + y * 331 + (i % 4) * 5000);
        // Groups of four rows take turns: rows 0–3 noise, 4–7 a ramp, 8–11 the ramp with some of
        // its bits disturbed, then noise again.
        std::uint32_t v = (y / 4) % 3 == 0 ? noise : (y / 4) % 3 == 1 ? ramp : ramp ^ (noise & 0x0F0F);
        // Rows 3, 10, 17 and so on are zero in the four channels, as fully clear premultiplied
        // pixels are.
        if (c.alpha && y % 7 == 3) v = 0;  // a clear row
        // The pattern is wider than a sample, so it is cut to the depth; the ramp therefore wraps
        // round instead of stopping at the maximum.
        values[i] = std::uint16_t(c.deep ? v & 0xFFFF : v & 0xFF);
        if (i % 4 == 3 && !c.alpha) values[i] = c.deep ? 0xFFFF : 0xFF;
    }
    // Just the buffer that matches depth is filled. values keeps the same samples in 16-bit form
    // for the comparison, whichever depth is used.
    if (c.deep)
        pixels.sixteen.assign(values.begin(), values.end());
    else
        for (std::uint16_t v : values) pixels.eight.push_back(std::uint8_t(v));
    return pixels;
}

std::string fileBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// At the default level and at the quick one, which must code a stream of its own.
TEST(Codec, PngEncoderStoresEverySampleAsGiven) {
    TempDir dir;
    for (const PngCase& c : kPngCases) {
        for (const bool quick : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (quick ? ", quick" : ""));
            std::vector<std::uint16_t> values;
            const detail::OutputPixels pixels = pngCasePixels(c, values);
            const std::size_t count = values.size();
            const auto path = dir / (quick ? "quick.png" : "stored.png");
            ASSERT_TRUE(detail::encodePng(pixels, path, "", "", quick));
            // The normal file was written in the round before, so false has to come first in the
            // loop. Pictures of a thousand pixels or fewer are left out, since their streams may
            // be too short to differ.
            if (quick && c.w * c.h > 1000) {
                EXPECT_NE(fileBytes(path), fileBytes(dir / "stored.png"));
            }
            int channels = 0, bits = 0;
            const std::vector<std::uint8_t> stored = storedSamples(path, channels, bits);
            ASSERT_EQ(channels, c.alpha ? 4 : 3);
            ASSERT_EQ(bits, c.deep ? 16 : 8);
            const std::size_t sampleBytes = c.deep ? 2 : 1;
            // Checks the size before indexing: pixels × stored channels × bytes a sample.
            ASSERT_EQ(stored.size(), count / 4 * std::size_t(channels) * sampleBytes);
            std::size_t wrong = 0;
            for (std::size_t i = 0; i < count; ++i) {
                if (i % 4 == 3 && !c.alpha) continue;
                // Maps an index of four samples a pixel to the file's own layout. In 8-bit RGB, i
                // = 9 is channel 1 of pixel 2 and lies at byte 2 × 3 + 1 = 7.
                const std::size_t at = ((i / 4) * std::size_t(channels) + i % 4) * sampleBytes;
                // The two bytes of a deep sample are joined high byte first, PNG's order.
                const std::uint16_t got = c.deep ? std::uint16_t(stored[at] << 8 | stored[at + 1]) : stored[at];
                wrong += got != values[i];
            }
            EXPECT_EQ(wrong, 0u);
        }
    }
}

// The rows' filters are chosen by sums taken several bytes at a time: every width writes the
// plain width's file, byte for byte.
K58_AT_EACH_VECTOR_WIDTH(PngAtEachWidth);

TEST_P(PngAtEachWidth, FilesAreThePlainWidthsByteForByte) {
    TempDir dir;
    for (const PngCase& c : kPngCases) {
        SCOPED_TRACE(c.name);
        std::vector<std::uint16_t> values;
        const detail::OutputPixels pixels = pngCasePixels(c, values);
        // Written at the width this test instance runs with; the next line forces the scalar width
        // for its own call and so makes the reference file.
        ASSERT_TRUE(detail::encodePng(pixels, dir / "here.png", "", ""));
        test::atWidth(cpu::VectorWidth::scalar, [&] { return detail::encodePng(pixels, dir / "plain.png", "", ""); });
        EXPECT_EQ(fileBytes(dir / "here.png"), fileBytes(dir / "plain.png"));
    }
}

// The five filters' costs as libpng's heuristic counts them, each byte's magnitude read as
// signed, in whole numbers: what the writer's row loop must add up to at every width.
std::array<std::uint32_t, 5> costsByDefinition(const std::uint8_t* row, const std::uint8_t* prior, std::size_t from,
                                               std::size_t n, std::size_t bpp) {
    // The difference is first taken modulo 256, as a filter stores it, then read as signed: 200
    // counts as 56 and 128 as 128, the largest cost a byte can have.
    auto cost = [](int v) { return std::uint32_t(std::abs(int(std::int8_t(std::uint8_t(v))))); };
    std::array<std::uint32_t, 5> s{};
    // from must be at least bpp, since the left neighbour is read at i − bpp.
    for (std::size_t i = from; i < n; ++i) {
        const int x = row[i], a = row[i - bpp], b = prior[i], c = prior[i - bpp];
        // Paeth's estimate p is left + above − upper left. The predictor is whichever of the three
        // lies nearest to it, with ties going to left, then above, then upper left.
        const int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
        // The sums follow PNG's filter numbers: none, sub, up, average, Paeth. The average is
        // halved from the full nine-bit sum, not from a sum cut to a byte.
        s[0] += cost(x);
        s[1] += cost(x - a);
        s[2] += cost(x - b);
        s[3] += cost(x - (a + b) / 2);
        s[4] += cost(x - (pa <= pb && pa <= pc ? a : pb <= pc ? b : c));
    }
    return s;
}

// Rows whose every byte costs the most (128 a byte, summed past what 16 bits hold), whose
// averages need the ninth bit, whose Paeth distances reach 510, and noise; long and short rows
// at each pixel size, starting after the first pixel as the writer does.
TEST_P(PngAtEachWidth, FilterCostsAreTheDefinitionsSums) {
    struct Rows {
        const char* name;
        // Gives a byte from its position and from whether it belongs to the row above, so a kind
        // can set the two rows against each other.
        std::function<std::uint8_t(std::size_t, bool)> byte;  // (index, prior row)
    };
    const Rows kinds[] = {
        {"every byte 128", [](std::size_t, bool) { return std::uint8_t(128); }},
        {"128 over 0", [](std::size_t, bool prior) { return std::uint8_t(prior ? 0 : 128); }},
        {"255 and 0 alternating", [](std::size_t i, bool prior) { return std::uint8_t(((i / 3) % 2) ^ prior ? 255 : 0); }},
        {"255 beside 0 above 255", [](std::size_t i, bool prior) { return std::uint8_t((i % 8 < 4) != prior ? 255 : 0); }},
        {"noise", [](std::size_t i, bool prior) {
             const std::uint32_t h = std::uint32_t(i * 2654435761u) ^ (prior ? 0x9E3779B9u : 0u);
             return std::uint8_t((h ^ (h >> 13)) * 0x5bd1e995u >> 24);
         }},
    };
    for (const Rows& kind : kinds)
        for (const std::size_t bpp : {std::size_t(3), std::size_t(4), std::size_t(6), std::size_t(8)})
            for (const std::size_t n : {bpp, bpp + 1, std::size_t(255), std::size_t(256) + bpp, std::size_t(1000), std::size_t(16000)}) {
                SCOPED_TRACE(std::string(kind.name) + ", " + std::to_string(bpp) + " bytes a pixel, " + std::to_string(n));
                // The lengths in the loop begin with n = bpp, where nothing is left to add up, and
                // go to 16000, where bytes of 128 sum to about two million, far beyond 16 bits.
                std::vector<std::uint8_t> row(n), prior(n);
                for (std::size_t i = 0; i < n; ++i) row[i] = kind.byte(i, false), prior[i] = kind.byte(i, true);
                // Starting from 1 to 5 shows two mistakes: a loop that overwrites its sums, and
                // one that puts a filter's cost in the wrong place. The same numbers are added to
                // the expected sums below.
                std::array<std::uint32_t, 5> sums{1, 2, 3, 4, 5};  // added to, not set
                codec_png_loops::filterCosts(row.data(), prior.data(), bpp, n, bpp, sums.data());
                std::array<std::uint32_t, 5> want = costsByDefinition(row.data(), prior.data(), bpp, n, bpp);
                for (std::size_t k = 0; k < 5; ++k) want[k] += std::uint32_t(k + 1);
                EXPECT_EQ(sums, want);
            }
}

// The Paeth filter over a row, its predictor worked in lanes: for every left, above and upper
// left byte, the definition's predictor (paeth()), at each pixel size.
TEST_P(PngAtEachWidth, PaethRowsAreTheDefinitionsBytes) {
    for (const std::size_t bpp : {std::size_t(3), std::size_t(4), std::size_t(8)}) {
        SCOPED_TRACE(bpp);
        // Each (left, above, upper left) once, in pairs of pixels: the first holds the left and
        // the upper left bytes, the second the filtered byte and the one above it.
        constexpr std::size_t kAll = std::size_t(1) << 24;
        // One leading pixel, then a pair of pixels for each bpp triples, rounded up. For bpp = 3
        // that is 3 + 5592406 × 6 = 33554439 bytes.
        const std::size_t n = bpp + (kAll + bpp - 1) / bpp * 2 * bpp;
        std::vector<std::uint8_t> row(n), prior(n), got(n, 0), want(n, 0);
        // t packs the three neighbours: bits 0–7 are left, 8–15 above and 16–23 upper left, so
        // counting through 2^24 meets each combination once.
        for (std::size_t t = 0; t < kAll; ++t) {
            // Finds the place of triple t. With bpp = 3 and t = 4, first is 3 + 6 + 1 = 10 and
            // second is 13, one pixel to the right, so its left neighbour is byte 10.
            const std::size_t first = bpp + t / bpp * 2 * bpp + t % bpp, second = first + bpp;
            row[first] = std::uint8_t(t), prior[first] = std::uint8_t(t >> 16);
            row[second] = std::uint8_t(t * 37 + 11), prior[second] = std::uint8_t(t >> 8);
        }
        // Starts after the first pixel, which has no left neighbour. Both arrays begin as zeros,
        // so a loop that wrote into that pixel would be noticed as well.
        for (std::size_t i = bpp; i < n; ++i)
            want[i] = std::uint8_t(row[i] - codec_png_loops::paeth(row[i - bpp], prior[i], prior[i - bpp]));
        codec_png_loops::paethRow(row.data(), prior.data(), bpp, n, bpp, got.data());
        EXPECT_EQ(got, want);
    }
}

TEST(Codec, PngsOfEveryCommonLayoutRead) {
    TempDir dir;
    const PngLayout layouts[] = {{"rgb16", PNG_COLOR_TYPE_RGB, 16},
                                 {"grey8", PNG_COLOR_TYPE_GRAY, 8},
                                 {"grey alpha16", PNG_COLOR_TYPE_GRAY_ALPHA, 16},
                                 {"palette", PNG_COLOR_TYPE_PALETTE, 8}};
    // The palette has whole 8-bit entries, so its half grey is 128/255 and not 0.5, and needs an
    // expected value of its own.
    const float half = 0.2140f, halfOfPalette = 0.2158f;  // sRGB 0.5 and 128/255 in linear light
    for (const PngLayout& layout : layouts) {
        SCOPED_TRACE(layout.name);
        const auto path = dir / (std::string(layout.name) + ".png");
        writePng(path, layout);
        const Image image = readImage(path);
        ASSERT_EQ(image.extent(), (Extent{8, 8}));
        const bool palette = layout.colourType == PNG_COLOR_TYPE_PALETTE;
        const bool greyAlpha = layout.colourType == PNG_COLOR_TYPE_GRAY_ALPHA;
        // Only the palette file is transparent at the top left; the grey file with alpha is opaque
        // in its upper half.
        const float leftAlpha = palette ? 128 / 255.0f : 1.0f;
        const auto topLeft = image.pixel(1, 1);
        EXPECT_NEAR(topLeft[3], leftAlpha, 0.002f);
        // Premultiplied, the palette's grey comes out as 0.2158 × 0.502, about 0.108.
        EXPECT_NEAR(topLeft[0], (palette ? halfOfPalette : half) * leftAlpha, 0.003f);
        EXPECT_NEAR(image.pixel(6, 1)[1], 1.0f, 0.001f);
        EXPECT_NEAR(image.pixel(6, 6)[3], greyAlpha ? 0.5f : 1.0f, 0.002f);
        EXPECT_NEAR(image.pixel(6, 6)[2], greyAlpha ? 0.5f : 1.0f, 0.002f);
    }
}

}  // namespace
}  // namespace codec_test
}  // namespace k58

namespace k58 {
namespace codec_test {
namespace {

TEST(Codec, FilesAreReadAndWrittenOnManyThreadsAtOnce) {
    // Renders and exports run side by side; Exiv2's XMP side must not trip over itself.
    TempDir dir;
    std::vector<std::thread> threads;
    std::atomic<int> good{0};
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&, t] {
            for (int round = 0; round < 3; ++round) {
                // The thread and round numbers make the name unique, so threads share the
                // library's state but not a file. Odd threads write JPEG and even ones PNG.
                const auto path = dir / ("t" + std::to_string(t) + "_" + std::to_string(round) + (t % 2 ? ".jpg" : ".png"));
                WriteOptions options;
                options.format = t % 2 ? ImageFormat::jpeg : ImageFormat::png;
                options.metadata = sampleMetadata();
                // Each thread stores its own number, so metadata that strayed from one thread to
                // another would not be found here.
                options.metadata.setText("Xmp.dc.title", "thread " + std::to_string(t));
                // An exception that left the thread's function would end the whole program. It is
                // caught instead, and the round is missing from the count.
                try {
                    writeImage(blocks(), path, options);
                    const Metadata m = readMetadata(path);
                    if (readImage(path).extent() == Extent{16, 16} &&
                        m.text("Xmp.dc.title").value_or("").find("thread " + std::to_string(t)) != std::string::npos)
                        ++good;
                } catch (const std::exception&) {
                }
            }
        });
    // The threads hold references to good and dir, so they must finish before the count is read
    // and before those objects go.
    for (auto& thread : threads) thread.join();
    // Eight threads of three rounds each.
    EXPECT_EQ(good.load(), 24);
}

}  // namespace
}  // namespace codec_test
}  // namespace k58

namespace k58 {
namespace codec_test {
namespace {

// A dark ramp across 1024 pixels: 8 bits keep a few dozen of its steps, deeper samples many more.
Image darkRamp() {
    // Several rows are made, though they are alike, so that lossy coding has some height to work
    // on and a middle row can be read.
    Image image = Image::blank({1024, 8});
    float* px = image.mutableData();
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 1024; ++x) {
            float* p = px + (y * 1024 + x) * 4;
            // The brightest value, 0.02 in linear light, is about 0.15 in sRGB, or code 39 of 255.
            // Eight bits can therefore keep about 40 of the 1024 steps.
            p[0] = p[1] = p[2] = 0.02f * float(x) / 1023.0f;
            p[3] = 1;
        }
    return image;
}

// Counts the distinct green values along row 4, which tells how fine the stored samples were
// whatever the header claims.
std::size_t stepsKept(const std::filesystem::path& file) {
    const Image back = readImage(file);
    std::set<float> levels;
    for (int x = 0; x < back.width(); ++x) levels.insert(back.pixel(x, 4)[1]);
    return levels.size();
}

}  // namespace

// PNG with 16 bits a sample and HEIC with 10 or 12, for sources that hold more than 8 bits:
// the file says so and keeps the finer steps; a depth the format has none of is refused.
TEST(Codec, DeeperSamplesWhereTheFormatHasThem) {
    TempDir dir;
    struct Case {
        ImageFormat format;
        int bits;
        std::size_t fewest, most;  // the ramp's steps that come back
    };
    // A depth of 0 leaves the choice to the writer and is held to the same limits as 8 bits for
    // PNG. The upper limits prove that 8 bits were really used, the lower ones that deeper samples
    // were not cut down on the way.
    const Case cases[] = {
        {ImageFormat::png, 0, 20, 45},   {ImageFormat::png, 8, 20, 45}, {ImageFormat::png, 16, 900, 1024},
        {ImageFormat::heic, 0, 10, 45},  {ImageFormat::heic, 10, 80, 1024}, {ImageFormat::heic, 12, 80, 1024},
    };
    for (const Case& c : cases) {
        const auto file = dir / ("ramp-" + std::to_string(c.bits) + (c.format == ImageFormat::png ? ".png" : ".heic"));
        WriteOptions options;
        options.format = c.format;
        options.bitDepth = c.bits;
        options.quality = 1.0;
        writeImage(darkRamp(), file, options);
        const std::size_t steps = stepsKept(file);
        EXPECT_GE(steps, c.fewest) << file.filename();
        EXPECT_LE(steps, c.most) << file.filename();
        const std::string header = vipsHeader(file);
        if (c.format == ImageFormat::png) {
            // Checks the depth the file declares, next to the steps it keeps: libvips calls 16-bit
            // samples ushort and 8-bit ones uchar.
            EXPECT_NE(header.find(c.bits == 16 ? "format: ushort" : "format: uchar"), std::string::npos) << header;
        }
    }
    for (const auto& [format, bits] : {std::pair{ImageFormat::png, 10}, std::pair{ImageFormat::heic, 16},
                                       std::pair{ImageFormat::jpeg, 16}, std::pair{ImageFormat::tiff, 8}}) {
        WriteOptions options;
        options.format = format;
        options.bitDepth = bits;
        const auto file = dir / "refused.out";
        try {
            writeImage(darkRamp(), file, options);
            ADD_FAILURE() << formatName(format) << " " << bits;
        } catch (const QuillfernError& e) {
            // The sentence names the format and the depth asked for, so the refused pair can be
            // read from the message.
            EXPECT_EQ(std::string(e.what()), "K-58 can't write a " + formatName(format) + " file with " +
                                                 std::to_string(bits) + " bits a sample.");
        }
        // The refusal has to come before the file is created, so nothing is left at the path.
        EXPECT_FALSE(std::filesystem::exists(file));
    }
}

}  // namespace codec_test
}  // namespace k58

namespace k58 {
namespace codec_test {
namespace {

// A TIFF in strips of `rowsPerStrip` rows, its samples a pattern of position and channel.
struct StripLayout {
    // Four channels mean RGB with premultiplied alpha here. With floating set, 16 bits is a half
    // and 32 a full float; longEdge, when present, asks for a reduced read.
    const char* name;
    int bits;
    bool floating;
    int channels;
    std::uint32_t rowsPerStrip;
    std::uint16_t compression;
    std::optional<int> longEdge;  // read smaller
};

// Strip height and compression come as arguments and not from the layout, so the same pixels can
// be written a second time as one plain strip.
void writeStrippedTiff(const std::filesystem::path& path, const StripLayout& layout, std::uint32_t rowsPerStrip,
                       std::uint16_t compression, std::uint32_t w, std::uint32_t h) {
    TIFF* tif = TIFFOpen(path.c_str(), "w");
    ASSERT_NE(tif, nullptr);
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, w);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, h);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, uint16_t(layout.bits));
    if (layout.floating) TIFFSetField(tif, TIFFTAG_SAMPLEFORMAT, SAMPLEFORMAT_IEEEFP);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, uint16_t(layout.channels));
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, layout.channels >= 3 ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISBLACK);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, compression);
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, rowsPerStrip);
    if (layout.channels == 4) {
        const uint16_t extra[1] = {EXTRASAMPLE_ASSOCALPHA};
        TIFFSetField(tif, TIFFTAG_EXTRASAMPLES, uint16_t(1), extra);
    }
    const std::size_t rowSamples = std::size_t(w) * std::size_t(layout.channels);
    std::vector<std::uint8_t> row(rowSamples * std::size_t(layout.bits / 8));
    for (std::uint32_t y = 0; y < h; ++y) {
        for (std::size_t i = 0; i < rowSamples; ++i) {
            const std::size_t x = i / std::size_t(layout.channels), c = i % std::size_t(layout.channels);
            // Alpha steps through 0.25 to 1 along the diagonals and does not reach 0, so the
            // colour beneath can be recovered everywhere.
            const double alpha = 0.25 + 0.75 * double((x + y) % 5) / 4;
            // The channel number changes the step between columns, so swapped channels show as
            // clearly as swapped rows do.
            double v = layout.channels == 4 && c == 3 ? alpha : double((x * (c + 3) + y * 7) % 251) / 250;
            if (layout.channels == 4 && c < 3) v *= alpha;
            if (layout.floating && layout.bits == 32) {
                // Floats are stretched to 1.5, above white, so a reader that clipped them in one
                // of the two routes would be caught.
                const float f = float(v * 1.5);
                std::memcpy(&row[i * 4], &f, 4);
            } else if (layout.floating) {
                const _Float16 f = _Float16(v * 1.5);
                std::memcpy(&row[i * 2], &f, 2);
            } else if (layout.bits == 16) {
                const std::uint16_t s = std::uint16_t(std::lround(v * 65535));
                std::memcpy(&row[i * 2], &s, 2);
            } else {
                row[i] = std::uint8_t(std::lround(v * 255));
            }
        }
        ASSERT_GE(TIFFWriteScanline(tif, row.data(), y, 0), 0);
    }
    TIFFClose(tif);
}

// Large pictures in many strips have their strips decoded on several threads: every layout
// reads as the same picture kept in a single strip, which is read row by row.
TEST(Codec, TiffStripsDecodedSideBySideReadAsOneStripDoes) {
    TempDir dir;
    // The same size serves both files, so what separates the two reads is the number of strips.
    const std::uint32_t w = 1100, h = 1000;  // over a million pixels
    const StripLayout layouts[] = {
        {"rgb16 lzw", 16, false, 3, 1, COMPRESSION_LZW, std::nullopt},
        {"rgba16 deflate short last strip", 16, false, 4, 7, COMPRESSION_ADOBE_DEFLATE, std::nullopt},
        {"rgb8 plain", 8, false, 3, 16, COMPRESSION_NONE, std::nullopt},
        {"grey8 lzw", 8, false, 1, 3, COMPRESSION_LZW, std::nullopt},
        {"rgb float deflate", 32, true, 3, 2, COMPRESSION_ADOBE_DEFLATE, std::nullopt},
        {"rgba half lzw", 16, true, 4, 5, COMPRESSION_LZW, std::nullopt},
        {"rgb16 read smaller", 16, false, 3, 4, COMPRESSION_LZW, 700},
    };
    for (const StripLayout& layout : layouts) {
        SCOPED_TRACE(layout.name);
        const auto strips = dir / "strips.tif", whole = dir / "whole.tif";
        // Strip heights from 1 to 16 rows are tried. With seven, 1000 rows make 142 full strips
        // and a last one of six.
        writeStrippedTiff(strips, layout, layout.rowsPerStrip, layout.compression, w, h);
        writeStrippedTiff(whole, layout, h, COMPRESSION_NONE, w, h);
        const Image a = layout.longEdge ? readImage(strips, *layout.longEdge) : readImage(strips);
        const Image b = layout.longEdge ? readImage(whole, *layout.longEdge) : readImage(whole);
        // Two empty images would be equal, so this makes sure there is something to compare.
        ASSERT_FALSE(a.empty());
        ASSERT_EQ(a.extent(), b.extent());
        EXPECT_EQ(a.readBack(), b.readBack());
    }
}

// A strip in the middle that does not decode fails the whole read, as row by row it does.
TEST(Codec, TiffWithAStripThatDoesNotDecodeFails) {
    // Damages one compressed strip of a file that is otherwise whole, at a size where strips are
    // decoded on several threads.
    TempDir dir;
    const std::uint32_t w = 1100, h = 1000;
    const StripLayout layout{"rgb16", 16, false, 3, 4, COMPRESSION_ADOBE_DEFLATE, std::nullopt};
    const auto path = dir / "damaged.tif";
    writeStrippedTiff(path, layout, layout.rowsPerStrip, layout.compression, w, h);
    TIFF* tif = TIFFOpen(path.c_str(), "r");
    ASSERT_NE(tif, nullptr);
    // At four rows a strip there are 250 strips, and number 120 holds rows 480 to 483, with good
    // strips before and after it.
    const std::uint64_t offset = TIFFGetStrileOffset(tif, 120);
    TIFFClose(tif);
    {
        // Opened for reading and writing together, the file keeps its contents; for writing alone
        // it would be emptied.
        std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
        file.seekp(std::streamoff(offset));
        const std::string garbage(16, '\xFF');
        file.write(garbage.data(), std::streamsize(garbage.size()));
    }
    // The error arises on a worker thread's strip and must still reach the caller as the codec's
    // own exception, not as a picture with a gap.
    EXPECT_THROW(readImage(path), QuillfernError);
}

}  // namespace
}  // namespace codec_test
}  // namespace k58
