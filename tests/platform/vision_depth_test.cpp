// Depth stored with photos: the mask maths on small maps, and JPEG files carrying a depth
// picture in XMP GDepth (in the standard packet and in extended XMP), written here.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>

#include <gtest/gtest.h>
#include <jpeglib.h>
#include <opencv2/imgproc.hpp>
#include <png.h>

#include "platform/codec.h"
#include "platform/jpeg_memory.h"
#include "platform/vision.h"
#include "support/temp_dir.h"
#include "support/xmp_segments.h"

namespace k58::vision {
namespace vision_depth_test {
namespace {

DepthMap ramp(int w, int h, bool disparity, float from, float to) {
    DepthMap m;
    m.width = w, m.height = h, m.isDisparity = disparity;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) m.values.push_back(from + (to - from) * float(x) / float(w - 1));
    return m;
}

TEST(VisionDepth, NearestIsZeroFarthestOneLinearInDisparity) {
    // Disparity falling from 4 on the left (near) to 1 on the right (far).
    const auto mask = depthMaskFrom(ramp(64, 8, true, 4, 1), {32, 4});
    ASSERT_TRUE(mask);
    EXPECT_EQ(mask->extent(), (Extent{32, 4}));
    EXPECT_NEAR(mask->pixel(0, 1)[0], 0.0f, 0.03f);
    EXPECT_NEAR(mask->pixel(31, 1)[0], 1.0f, 0.03f);
    EXPECT_NEAR(mask->pixel(16, 1)[0], 0.5f, 0.05f);
    EXPECT_EQ(mask->pixel(16, 1)[3], 1.0f);
    // Depth (distance) 1 … 4: as disparity 1 … 0.25, so the middle of the map is not the middle.
    const auto fromDepth = depthMaskFrom(ramp(64, 8, false, 1, 4), {64, 8});
    ASSERT_TRUE(fromDepth);
    EXPECT_NEAR(fromDepth->pixel(0, 0)[0], 0.0f, 0.03f);
    EXPECT_NEAR(fromDepth->pixel(63, 0)[0], 1.0f, 0.03f);
    const float z = 1 + 3 * 32.0f / 63, expected = (1 - 1 / z) / (1 - 0.25f);
    EXPECT_NEAR(fromDepth->pixel(32, 0)[0], expected, 0.03f);
}

TEST(VisionDepth, FlatNarrowOrUnmeasurableMapsGiveNoMask) {
    DepthMap flat = ramp(16, 16, true, 2, 2);
    EXPECT_FALSE(depthMaskFrom(flat, {16, 16}));
    EXPECT_FALSE(depthMaskFrom(ramp(2, 16, true, 1, 2), {16, 16}));  // 2 px wide
    EXPECT_TRUE(depthMaskFrom(ramp(3, 16, true, 1, 2), {16, 16}));
    DepthMap holes = ramp(16, 16, true, 1, 1);
    for (std::size_t i = 0; i < holes.values.size(); i += 3) holes.values[i] = NAN;
    holes.values[1] = INFINITY;
    EXPECT_FALSE(depthMaskFrom(holes, {16, 16}));  // the finite values are all equal
    DepthMap wrong = ramp(16, 16, true, 1, 2);
    wrong.values.pop_back();
    EXPECT_FALSE(depthMaskFrom(wrong, {16, 16}));
    EXPECT_FALSE(depthMaskFrom(ramp(16, 16, true, 1, 2), {0, 16}));
}

TEST(VisionDepth, ValuesThatAreNotNumbersAreSkippedAndNeverReachTheMask) {
    DepthMap m = ramp(32, 32, true, 3, 1);
    for (int y = 10; y < 14; ++y) m.values[std::size_t(y) * 32 + 16] = NAN;
    const auto mask = depthMaskFrom(m, {32, 32});
    ASSERT_TRUE(mask);
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) ASSERT_TRUE(std::isfinite(mask->pixel(x, y)[0])) << x << ", " << y;
    EXPECT_NEAR(mask->pixel(0, 0)[0], 0.0f, 0.05f);
}

// ---- files ----

std::string base64(const std::vector<std::uint8_t>& data) {
    const char* a = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    for (std::size_t i = 0; i < data.size(); i += 3) {
        std::uint32_t v = std::uint32_t(data[i]) << 16;
        if (i + 1 < data.size()) v |= std::uint32_t(data[i + 1]) << 8;
        if (i + 2 < data.size()) v |= data[i + 2];
        out += a[v >> 18 & 63];
        out += a[v >> 12 & 63];
        out += i + 1 < data.size() ? a[v >> 6 & 63] : '=';
        out += i + 2 < data.size() ? a[v & 63] : '=';
    }
    return out;
}

// The depth ramp of the photos below: level 1 (nearest) on the left to 0 on the right.
cv::Mat depthRamp(int type) {
    const double top = type == CV_16U ? 65535 : 255;
    cv::Mat depth(30, 40, CV_16U);
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 40; ++x) depth.at<std::uint16_t>(y, x) = std::uint16_t(65535 - x * 65535 / 39);
    cv::Mat out;
    depth.convertTo(out, type, top / 65535);
    return out;
}

// `picture` (OpenCV's order: grey, BGR or BGRA) as a PNG of its 8 or 16 bits, or as an 8-bit
// JPEG of quality 95, written with libpng and libjpeg themselves: OpenCV's own image codecs
// would bring about ninety libraries into every start of this test program.
std::vector<std::uint8_t> encoded(const std::string& ext, const cv::Mat& picture) {
    const int channels = picture.channels();
    cv::Mat rgb = picture;
    if (channels == 3) cv::cvtColor(picture, rgb, cv::COLOR_BGR2RGB);
    if (channels == 4) cv::cvtColor(picture, rgb, cv::COLOR_BGRA2RGBA);
    std::vector<std::uint8_t> bytes;
    if (ext == ".jpg") {
        jpeg_compress_struct c;
        jpeg_error_mgr errors;
        c.err = jpeg_std_error(&errors);
        jpeg_create_compress(&c);
        unsigned char* out = nullptr;
        unsigned long size = 0;
        jpeg_mem_dest(&c, &out, &size);
        c.image_width = JDIMENSION(rgb.cols);
        c.image_height = JDIMENSION(rgb.rows);
        c.input_components = channels;
        c.in_color_space = channels == 1 ? JCS_GRAYSCALE : JCS_RGB;
        jpeg_set_defaults(&c);
        jpeg_set_quality(&c, 95, TRUE);
        jpeg_start_compress(&c, TRUE);
        for (int y = 0; y < rgb.rows; ++y) {
            JSAMPROW row = rgb.ptr<JSAMPLE>(y);
            jpeg_write_scanlines(&c, &row, 1);
        }
        jpeg_finish_compress(&c);
        jpeg_destroy_compress(&c);
        bytes.assign(out, out + size);
        std::free(out);
        return bytes;
    }
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_set_write_fn(
        png, &bytes,
        [](png_structp p, png_bytep data, png_size_t n) {
            auto* to = static_cast<std::vector<std::uint8_t>*>(png_get_io_ptr(p));
            to->insert(to->end(), data, data + n);
        },
        nullptr);
    const int depth = rgb.depth() == CV_16U ? 16 : 8;
    const int type = channels == 1 ? PNG_COLOR_TYPE_GRAY : channels == 3 ? PNG_COLOR_TYPE_RGB : PNG_COLOR_TYPE_RGBA;
    png_set_IHDR(png, info, png_uint_32(rgb.cols), png_uint_32(rgb.rows), depth, type, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    if (depth == 16) png_set_swap(png);  // the rows hold 16-bit samples little-end first
    for (int y = 0; y < rgb.rows; ++y) png_write_row(png, rgb.ptr<png_byte>(y));
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return bytes;
}

// A photo JPEG with its depth picture (`depth`, of type `mime`; a 16-bit PNG of the ramp
// when empty) in GDepth (RangeInverse, near 1 m, far 5 m): the nearest band on the left.
std::filesystem::path photoWithDepth(const std::filesystem::path& path, bool extended,
                                     std::vector<std::uint8_t> depth = {}, const std::string& mime = "image/png") {
    if (depth.empty()) depth = encoded(".png", depthRamp(CV_16U));
    const std::string data = base64(depth);
    const std::string props =
        "GDepth:Format=\"RangeInverse\" GDepth:Near=\"1\" GDepth:Far=\"5\" GDepth:Mime=\"" + mime + "\"";
    auto packet = [](const std::string& attrs) {
        return "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">"
               "<rdf:Description xmlns:GDepth=\"http://ns.google.com/photos/1.0/depthmap/\" " +
               attrs + "/></rdf:RDF></x:xmpmeta>";
    };
    const auto photo = *jpegData(Image::constant({80, 60}, 0.3f, 0.4f, 0.5f), ColourSpace::sRGB, 0.9);
    const std::vector<std::uint8_t> bytes(photo.begin(), photo.end());
    const std::string guid = "0123456789ABCDEF0123456789ABCDEF";
    const auto file = !extended ? test::jpegWithXmp(bytes, packet(props + " GDepth:Data=\"" + data + "\""))
                                : test::jpegWithXmp(bytes, packet(props + " xmpNote:HasExtendedXMP=\"" + guid + "\""),
                                                    packet("GDepth:Data=\"" + data + "\""), guid);
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(file.data()), std::streamsize(file.size()));
    return path;
}

TEST(VisionDepth, AJpegsGDepthPictureIsItsDepth) {
    test::TempDir dir;
    for (bool extended : {false, true}) {
        const auto file = photoWithDepth(dir / (extended ? "extended.jpg" : "standard.jpg"), extended);
        const auto map = readDepth(file);
        ASSERT_TRUE(map) << extended;
        EXPECT_EQ(map->width, 40);
        EXPECT_EQ(map->height, 30);
        EXPECT_TRUE(map->isDisparity);
        EXPECT_NEAR(map->values[0], 1.0f, 1e-3f);      // level 1: 1 / near
        EXPECT_NEAR(map->values[39], 0.2f, 1e-3f);     // level 0: 1 / far
        const auto mask = depthMask(file, {80, 60});
        ASSERT_TRUE(mask) << extended;
        EXPECT_NEAR(mask->pixel(0, 30)[0], 0.0f, 0.03f);
        EXPECT_NEAR(mask->pixel(79, 30)[0], 1.0f, 0.03f);
    }
}

// The depth picture in the forms cameras and tools write it: grey of 8 or 16 bits, colour
// (its luma), with alpha (dropped), JPEG; a cut one, or another format, gives no depth.
TEST(VisionDepth, EveryFormOfTheDepthPictureReadsAsItsLevels) {
    test::TempDir dir;
    const cv::Mat grey8 = depthRamp(CV_8U), grey16 = depthRamp(CV_16U);
    cv::Mat colour, withAlpha;
    cv::cvtColor(grey8, colour, cv::COLOR_GRAY2BGR);
    cv::cvtColor(grey16, withAlpha, cv::COLOR_GRAY2BGRA);
    std::vector<std::uint8_t> cut = encoded(".png", grey16);
    cut.resize(cut.size() / 2);
    struct Case {
        const char* name;
        std::vector<std::uint8_t> bytes;
        const char* mime;
        bool hasDepth;
        float tolerance;
    };
    const Case cases[] = {
        {"8-bit grey PNG", encoded(".png", grey8), "image/png", true, 0.01f},
        {"16-bit grey PNG", encoded(".png", grey16), "image/png", true, 1e-3f},
        {"colour PNG", encoded(".png", colour), "image/png", true, 0.01f},
        {"16-bit PNG with alpha", encoded(".png", withAlpha), "image/png", true, 1e-3f},
        {"grey JPEG", encoded(".jpg", grey8), "image/jpeg", true, 0.03f},
        {"colour JPEG", encoded(".jpg", colour), "image/jpeg", true, 0.03f},
        {"PNG cut in half", cut, "image/png", false, 0},
        {"neither PNG nor JPEG", std::vector<std::uint8_t>(64, 7), "image/png", false, 0},
    };
    for (const Case& c : cases) {
        const auto map = readDepth(photoWithDepth(dir / "photo.jpg", false, c.bytes, c.mime));
        ASSERT_EQ(bool(map), c.hasDepth) << c.name;
        if (!map) continue;
        EXPECT_EQ(map->width, 40) << c.name;
        EXPECT_EQ(map->height, 30) << c.name;
        // Disparity 1 / near for level 1, 1 / far for level 0, linear between.
        for (int x : {0, 13, 26, 39}) {
            const float level = 1.0f - float(x) / 39;
            EXPECT_NEAR(map->values[std::size_t(15 * 40 + x)], 0.2f + 0.8f * level, c.tolerance) << c.name << " x " << x;
        }
    }
}

TEST(VisionDepth, PlainMissingAndDamagedFilesHaveNoDepth) {
    test::TempDir dir;
    const auto plain = *jpegData(Image::constant({40, 30}, 0.5f, 0.5f, 0.5f), ColourSpace::sRGB, 0.9);
    std::ofstream(dir / "plain.jpg", std::ios::binary).write(reinterpret_cast<const char*>(plain.data()), std::streamsize(plain.size()));
    EXPECT_FALSE(readDepth(dir / "plain.jpg"));
    EXPECT_FALSE(depthMask(dir / "plain.jpg", {40, 30}));
    EXPECT_FALSE(readDepth(dir / "missing.jpg"));
    EXPECT_FALSE(readDepth(dir / "missing.heic"));
    // Every cut of a file with depth reads without harm.
    const auto whole = photoWithDepth(dir / "whole.jpg", true);
    std::ifstream in(whole, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), {});
    for (std::size_t cut = 0; cut < bytes.size(); cut += 97) {
        std::ofstream(dir / "cut.jpg", std::ios::binary).write(bytes.data(), std::streamsize(cut));
        (void)readDepth(dir / "cut.jpg");
    }
    std::string garbled = bytes;
    for (std::size_t i = 40; i < garbled.size(); i += 13) garbled[i] = char(garbled[i] ^ 0x5A);
    std::ofstream(dir / "garbled.jpg", std::ios::binary).write(garbled.data(), std::streamsize(garbled.size()));
    (void)readDepth(dir / "garbled.jpg");
}

}  // namespace
}  // namespace vision_depth_test
}  // namespace k58::vision

#include "support/heic_depth_writer.h"

namespace k58::vision {
namespace vision_depth_test {
namespace {

// A HEIC whose depth image is near (bright) on the left and far on the right.
std::vector<std::uint8_t> leftNear(int w, int h) {
    std::vector<std::uint8_t> d(std::size_t(w * h));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) d[std::size_t(y * w + x)] = std::uint8_t(255 - x * 255 / (w - 1));
    return d;
}

TEST(VisionDepth, AHeicsDepthImageIsReadWithItsRotation) {
    test::TempDir dir;
    ASSERT_TRUE(test::writeHeicWithDepth(dir / "upright.heic", 128, 96, leftNear(128, 96)));
    const auto map = readDepth(dir / "upright.heic");
    ASSERT_TRUE(map);
    EXPECT_EQ(map->width, 128);
    EXPECT_EQ(map->height, 96);
    EXPECT_GT(map->values[0], map->values[127]);  // left nearer
    const auto mask = depthMask(dir / "upright.heic", {32, 24});
    ASSERT_TRUE(mask);
    EXPECT_LT(mask->pixel(1, 12)[0], 0.1f);
    EXPECT_GT(mask->pixel(30, 12)[0], 0.9f);

    // A quarter turn anticlockwise: the near side, once on the left, is at the bottom.
    ASSERT_TRUE(test::writeHeicWithDepth(dir / "turned.heic", 128, 96, leftNear(128, 96), 1));
    const auto turned = readDepth(dir / "turned.heic");
    ASSERT_TRUE(turned);
    EXPECT_EQ(turned->width, 96);
    EXPECT_EQ(turned->height, 128);
    const auto turnedMask = depthMask(dir / "turned.heic", {24, 32});
    ASSERT_TRUE(turnedMask);
    EXPECT_LT(turnedMask->pixel(12, 31)[0], 0.1f);
    EXPECT_GT(turnedMask->pixel(12, 0)[0], 0.9f);
}

TEST(VisionDepth, AHeicWithAFlatDepthImageOrNoneHasNoMask) {
    test::TempDir dir;
    ASSERT_TRUE(test::writeHeicWithDepth(dir / "flat.heic", 128, 96, std::vector<std::uint8_t>(128 * 96, 128)));
    EXPECT_TRUE(readDepth(dir / "flat.heic"));
    EXPECT_FALSE(depthMask(dir / "flat.heic", {32, 32}));
    WriteOptions heic;
    heic.format = ImageFormat::heic;
    writeImage(Image::constant({32, 32}, 0.2f, 0.3f, 0.4f), dir / "plain.heic", heic);
    EXPECT_FALSE(readDepth(dir / "plain.heic"));
}

}  // namespace
}  // namespace vision_depth_test
}  // namespace k58::vision

namespace k58::vision {
namespace vision_depth_test {
namespace {

std::string be(std::uint32_t v, int bytes) {
    std::string s;
    for (int b = bytes - 1; b >= 0; --b) s += char(v >> (8 * b) & 0xFF);
    return s;
}

// A JPEG with a second picture in its MPF index, whose XMP names it by `kind`: disparity
// levels falling from the left, or a gain map, which is not depth.
std::filesystem::path mpfPhoto(const std::filesystem::path& path, const std::string& kind) {
    std::vector<std::uint8_t> grey(64 * 48);
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 64; ++x) grey[std::size_t(y * 64 + x)] = std::uint8_t(250 - 3 * x);
    const auto levels = *greyJpegData(grey, {64, 48}, 0.95);
    const std::string xmp = std::string("http://ns.adobe.com/xap/1.0/\0", 29) +
                            "<x:xmpmeta><rdf:Description aux:Type=\"urn:example:aux:" + kind + "\"/></x:xmpmeta>";
    std::string second(levels.begin(), levels.begin() + 2);
    for (auto c : test::jpegSegment(0xE1, xmp)) second += char(c);
    second.append(levels.begin() + 2, levels.end());

    const auto photo = *jpegData(Image::constant({64, 48}, 0.4f, 0.4f, 0.4f), ColourSpace::sRGB, 0.9);
    // MPF: a big-endian TIFF header, one IFD with the version, the count and the entries.
    const std::uint32_t ifd = 8, entriesAt = ifd + 2 + 3 * 12 + 4;
    std::string mpf = "MM" + be(0x2A, 2) + be(ifd, 4) + be(3, 2);
    mpf += be(0xB000, 2) + be(7, 2) + be(4, 4) + "0100";
    mpf += be(0xB001, 2) + be(4, 2) + be(1, 4) + be(2, 4);
    mpf += be(0xB002, 2) + be(7, 2) + be(32, 4) + be(entriesAt, 4);
    mpf += be(0, 4);
    const std::size_t segmentBytes = 4 + 4 + mpf.size() + 32;
    const std::size_t firstBytes = photo.size() + segmentBytes;
    const std::size_t tiffAt = 2 + 4 + 4;  // after SOI, the segment's marker and length, "MPF\0"
    mpf += be(0x030000, 4) + be(std::uint32_t(firstBytes), 4) + be(0, 4) + be(0, 4);
    mpf += be(0, 4) + be(std::uint32_t(second.size()), 4) + be(std::uint32_t(firstBytes - tiffAt), 4) + be(0, 4);
    std::string file(photo.begin(), photo.begin() + 2);
    for (auto c : test::jpegSegment(0xE2, std::string("MPF\0", 4) + mpf)) file += char(c);
    file.append(photo.begin() + 2, photo.end());
    file += second;
    std::ofstream(path, std::ios::binary).write(file.data(), std::streamsize(file.size()));
    return path;
}

TEST(VisionDepth, AnMpfPictureNamedDisparityIsTheDepthAndAGainMapIsNot) {
    test::TempDir dir;
    const auto disparity = mpfPhoto(dir / "disparity.jpg", "disparity");
    const auto map = readDepth(disparity);
    ASSERT_TRUE(map);
    EXPECT_EQ(map->width, 64);
    EXPECT_EQ(map->height, 48);
    EXPECT_GT(map->values[0], map->values[63]);
    const auto mask = depthMask(disparity, {64, 48});
    ASSERT_TRUE(mask);
    EXPECT_LT(mask->pixel(0, 20)[0], 0.05f);
    EXPECT_GT(mask->pixel(63, 20)[0], 0.95f);
    EXPECT_FALSE(readDepth(mpfPhoto(dir / "gain.jpg", "hdrgainmap")));
}

}  // namespace
}  // namespace vision_depth_test
}  // namespace k58::vision
