/*
 * Checks how HDR gain maps are computed, encoded and stored. The kernel tests run single pixels
 * through the gain curve and its two encodings, and the image tests put whole pictures through
 * crop, turn and scaling. The byte-level tests then take the marker segments apart at fixed
 * offsets, since the later tests find the second picture in a written file through those same
 * offsets. The last tests write real JPEG and HEIC files, open them with other decoders and
 * compare the map's pixels with what the kernels predict. Files go into a temporary folder made by
 * each test that writes them.
 */
#include "engine/hdr_gain.h"

#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>

#include <gtest/gtest.h>
#include <libheif/heif.h>

#include "edit/edit_settings.h"
#include "platform/codec.h"
#include "platform/error.h"
#include "platform/jpeg_memory.h"
#include "support/run_exe.h"
#include "support/temp_dir.h"

using namespace k58;
using Bytes = std::vector<std::uint8_t>;

namespace hdr_gain_test {
namespace {

// Reads four bytes, highest first. The casts come before the shifts because a byte of 0x80 or more
// moved up by 24 would not fit a signed int. Nothing checks the range, so the caller must know
// that at + 3 lies inside the data.
std::uint32_t be32(const Bytes& d, std::size_t at) {
    return (std::uint32_t(d[at]) << 24) | (std::uint32_t(d[at + 1]) << 16) | (std::uint32_t(d[at + 2]) << 8) | d[at + 3];
}
std::uint16_t be16(const Bytes& d, std::size_t at) { return std::uint16_t((d[at] << 8) | d[at + 1]); }

// Runs the kernel in place on one opaque pixel and hands back red alone. A kernel that gave its
// channels different values would go unnoticed here, which is why the first test also compares all
// of them.
float kernelValue(const ColourKernel& k, float r, float g, float b) {
    float px[4] = {r, g, b, 1};
    k(px, 1);
    return px[0];
}

// Builds a marker segment whose big-endian length counts its own two bytes but not the marker: a
// payload of 65 bytes gives 0x00 0x43, or 67. The payload must stay within 65533 bytes, as higher
// bits of the length are dropped.
Bytes segment(std::uint8_t marker, const std::string& payload) {
    const std::size_t len = payload.size() + 2;
    const std::string whole = std::string{char(0xFF), char(marker), char(len >> 8), char(len & 0xFF)} + payload;
    return Bytes(whole.begin(), whole.end());
}

// The count of 29 keeps the closing NUL, which is part of the identifier. Built from the literal
// alone, the string would stop before it at 28 characters.
const std::string xmpId("http://ns.adobe.com/xap/1.0/\0", 29);

Bytes cat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

std::string text(const Bytes& b) { return std::string(b.begin(), b.end()); }

// A grey picture of linear value v, so its luma is v.
Image grey(Extent size, float v) { return Image::constant(size, v, v, v, 1); }

}  // namespace

TEST(HdrGainKernel, RollsOffTowardsTheHeadroom) {
    // The kernel takes the headroom as a linear factor, so 4 here is the same as the 2 stops that
    // HDRGain::gain is given below.
    const ColourKernel k = Kernels::hdrGain(4.0f);
    struct Case { float luma; float gain; };
    // Naming Case in the first element lets the type of the list be deduced; the other braces then
    // convert to it.
    for (const Case c : {Case{1, 1.055f}, {2, 1.81f}, {4, 2.84f}, {10, 3.83f}})
        EXPECT_NEAR(kernelValue(k, c.luma, c.luma, c.luma), c.gain, 0.006) << "luma " << c.luma;
    EXPECT_FLOAT_EQ(kernelValue(k, 0.5f, 0.5f, 0.5f), 1.0f);  // below the shoulder both renditions agree
    // Negative light, which out-of-gamut colours can produce, must give a gain of exactly 1 and
    // never darken the picture.
    EXPECT_FLOAT_EQ(kernelValue(k, -3, -3, -3), 1.0f);
    EXPECT_NEAR(kernelValue(k, 1e6f, 1e6f, 1e6f), 4.0f, 1e-4);
    // Luma is Rec. 709: pure green of 2 is brighter than pure blue of 2.
    EXPECT_GT(kernelValue(k, 0, 2, 0), kernelValue(k, 0, 0, 2));
    // One gain is written to all three colour channels, and alpha comes out as 1 even though 0.5
    // went in.
    float px[4] = {2, 2, 2, 0.5f};
    k(px, 1);
    EXPECT_EQ(px[0], px[1]);
    EXPECT_EQ(px[1], px[2]);
    EXPECT_EQ(px[3], 1.0f);
}

TEST(HdrGainKernel, EncodingsMapOneToZeroAndTheHeadroomToOne) {
    // The argument is in stops and the result is log2(gain) / stops: a gain of 2 is one stop, so
    // it lands at 0.5 of 2 stops and at a third of 3.
    const ColourKernel iso = Kernels::gainToISO(2.0f);
    EXPECT_FLOAT_EQ(kernelValue(iso, 1, 1, 1), 0.0f);
    EXPECT_FLOAT_EQ(kernelValue(iso, 4, 4, 4), 1.0f);
    EXPECT_NEAR(kernelValue(iso, 2, 2, 2), 0.5f, 1e-6);
    EXPECT_NEAR(kernelValue(Kernels::gainToISO(3.0f), 2, 2, 2), 1.0f / 3.0f, 1e-6);
    // This encoding takes a linear headroom instead of stops. A gain g becomes (g - 1) / (4 - 1)
    // before the sRGB curve, and anything above the headroom, such as 9, is held at 1.
    const ColourKernel apple = Kernels::gainToApple(4.0f);
    EXPECT_FLOAT_EQ(kernelValue(apple, 1, 1, 1), 0.0f);
    EXPECT_NEAR(kernelValue(apple, 4, 4, 4), 1.0f, 1e-6);
    EXPECT_NEAR(kernelValue(apple, 9, 9, 9), 1.0f, 1e-6);
    // Halfway in linear terms is sRGB-encoded: about 0.735.
    EXPECT_NEAR(kernelValue(apple, 2.5f, 2.5f, 2.5f), 0.7354f, 1e-3);
}

TEST(HdrGainMaker, ClampsTheStopsForTag48) {
    struct Case { double stops; double tag48; };
    // The value follows (2.303 - stops) / 0.303, so 2 stops give exactly 1. Three stops count as
    // 2.27, giving 0.033 / 0.303 = 0.1089, and 0.01 gives the same result as 0.1, the lower end.
    for (const Case c : {Case{2, 1.0}, {3, (2.303 - 2.27) / 0.303}, {0.1, 2.203 / 0.303}, {0.01, 2.203 / 0.303}}) {
        const auto m = HDRGain::appleMaker(c.stops);
        ASSERT_EQ(m.size(), 2u);
        EXPECT_DOUBLE_EQ(m.at("33"), 1.0);
        EXPECT_NEAR(m.at("48"), c.tag48, 1e-12) << c.stops;
    }
    EXPECT_NEAR(HDRGain::appleMaker(3).at("48"), 0.1089, 1e-4);
    EXPECT_NEAR(HDRGain::appleMaker(0.1).at("48"), 7.2706, 1e-4);
}

TEST(HdrGainBytes, SizesRoundDownAndValuesAreRedTimes255) {
    // 9 x 5 halved is 4.5 x 2.5, cut down to 4 x 2, and one byte per pixel makes 8 bytes.
    const auto half = HDRGain::bytes(Image::constant({9, 5}, 1, 0, 0), 0.5);
    EXPECT_EQ(half.width, 4);
    EXPECT_EQ(half.height, 2);
    ASSERT_EQ(half.data.size(), 8u);
    for (auto b : half.data) EXPECT_EQ(b, 255);
    // Red is 0.6 while green and blue are 1, so 153 = 0.6 * 255 proves that red is the channel
    // read.
    const auto quarter = HDRGain::bytes(Image::constant({4001, 8}, 0.6f, 1, 1), 0.25);
    EXPECT_EQ(quarter.width, 1000);
    EXPECT_EQ(quarter.height, 2);
    for (auto b : quarter.data) EXPECT_EQ(b, 153);
    const auto same = HDRGain::bytes(Image::constant({3, 2}, 0, 1, 1), 1.0);
    EXPECT_EQ(same.data, Bytes(6, 0));
}

TEST(HdrGainImage, FollowsTheGeometryAndIsScaledToTheOutput) {
    EditSettings settings;
    const Image decoded = grey({40, 20}, 2.0f);
    const Image same = HDRGain::gain(decoded, settings, {40, 20}, 2);
    ASSERT_FALSE(same.empty());
    EXPECT_EQ(same.extent(), (Extent{40, 20}));
    // Two stops are a headroom of 4, so luma 2 must give the 1.81 of the kernel test.
    EXPECT_NEAR(same.pixel(5, 5)[0], 1.81f, 0.01);

    const Image smaller = HDRGain::gain(decoded, settings, {10, 5}, 2);
    EXPECT_EQ(smaller.extent(), (Extent{10, 5}));
    // The last pixel of the last row is read on purpose: scaling must not let the edge fade into
    // the emptiness around the picture.
    EXPECT_NEAR(smaller.pixel(9, 4)[0], 1.81f, 0.01);

    // A quarter turn and a crop of the left half: the output is the cropped, turned frame.
    settings.crop.quarterTurns = 1;
    // The rectangle is an origin and a size, as fractions of the turned frame. 40 x 20 turned is
    // 20 x 40, and half of that height leaves the 20 x 20 asked for.
    settings.crop.rect = {{0, 0}, {1, 0.5}};
    const Image turned = HDRGain::gain(decoded, settings, {20, 20}, 2);
    EXPECT_EQ(turned.extent(), (Extent{20, 20}));
    EXPECT_NEAR(turned.pixel(10, 10)[3], 1.0f, 1e-6);

    // A crop outside the frame leaves nothing: no area may be brighter than SDR.
    settings.crop.rect = {{2, 2}, {1, 1}};
    const Image none = HDRGain::gain(decoded, settings, {8, 4}, 2);
    ASSERT_EQ(none.extent(), (Extent{8, 4}));
    EXPECT_EQ(none.pixel(3, 2), (std::array<float, 4>{1, 1, 1, 1}));
}

TEST(HdrGainMPF, SegmentLayout) {
    const Bytes m = HDRGain::app2MPF(0x01020304, 0x0A0B0C0D, 0x11121314);
    ASSERT_EQ(m.size(), 90u);
    // The length 0x58 is 88, the 90 bytes without the marker. The TIFF header starts at "MM", byte
    // 8, and its offset of 8 leads to byte 16, where the count of three directory entries stands.
    const Bytes head{0xFF, 0xE2, 0x00, 0x58, 'M', 'P', 'F', 0, 'M', 'M', 0x00, 0x2A, 0, 0, 0, 8, 0, 3};
    EXPECT_EQ(Bytes(m.begin(), m.begin() + 18), head);
    struct Entry { std::size_t at; std::uint16_t tag, type; std::uint32_t count, value; };
    // Directory entries are 12 bytes each, hence 18, 30 and 42. The 50 in the last one counts from
    // "MM", so its 32 bytes start at 58 and fill the segment to byte 90.
    for (const Entry e : {Entry{18, 0xB000, 7, 4, 0x30313030}, {30, 0xB001, 4, 1, 2}, {42, 0xB002, 7, 32, 50}}) {
        EXPECT_EQ(be16(m, e.at), e.tag);
        EXPECT_EQ(be16(m, e.at + 2), e.type);
        EXPECT_EQ(be32(m, e.at + 4), e.count);
        EXPECT_EQ(be32(m, e.at + 8), e.value);
    }
    EXPECT_EQ(be32(m, 54), 0u);
    EXPECT_EQ(be32(m, 58), 0x030000u);
    // Each picture has a 16-byte record with its length at 4 and its offset at 8. The first
    // argument is the primary's length, the second the map's length and the third the map's
    // offset; the primary's own offset stays 0.
    EXPECT_EQ(be32(m, 62), 0x01020304u);
    EXPECT_EQ(be32(m, 66), 0u);
    EXPECT_EQ(be32(m, 70), 0u);
    EXPECT_EQ(be32(m, 74), 0u);
    EXPECT_EQ(be32(m, 78), 0x0A0B0C0Du);
    EXPECT_EQ(be32(m, 82), 0x11121314u);
    EXPECT_EQ(be32(m, 86), 0u);
    // The size never depends on the numbers, and only their low 32 bits are kept.
    const Bytes big = HDRGain::app2MPF(0x1'0000'0005LL, 0, 0);
    ASSERT_EQ(big.size(), 90u);
    EXPECT_EQ(be32(big, 62), 5u);
}

TEST(HdrGainXMP, App1SegmentCarriesIdentifierAndPacket) {
    const std::string packet = "<x:xmpmeta/>";
    const Bytes s = HDRGain::app1XMP(packet);
    // Two marker bytes and two length bytes come before the 29-byte identifier.
    ASSERT_EQ(s.size(), 4 + 29 + packet.size());
    EXPECT_EQ(s[0], 0xFF);
    EXPECT_EQ(s[1], 0xE1);
    EXPECT_EQ(be16(s, 2), 2 + 29 + packet.size());
    EXPECT_EQ(std::string(s.begin() + 4, s.begin() + 33), xmpId);
    EXPECT_EQ(std::string(s.begin() + 33, s.end()), packet);
    // The 16-bit length field can't hold 70000 bytes, so the call must throw instead of writing a
    // wrapped length.
    EXPECT_THROW(HDRGain::app1XMP(std::string(70000, 'x')), std::length_error);
}

TEST(HdrGainXMP, PacketsCarryTheStops) {
    const std::string two = HDRGain::gainMapPacket(2);
    EXPECT_NE(two.find("hdrgm:GainMapMax=\"2.0000\""), std::string::npos);
    EXPECT_NE(two.find("hdrgm:HDRCapacityMax=\"2.0000\""), std::string::npos);
    EXPECT_NE(two.find("hdrgm:BaseRenditionIsHDR=\"False\"/>"), std::string::npos);
    EXPECT_EQ(two.find('\n'), std::string::npos);
    EXPECT_NE(HDRGain::gainMapPacket(3).find("hdrgm:GainMapMax=\"3.0000\""), std::string::npos);
    const std::string container = HDRGain::containerPacket(12345);
    EXPECT_NE(container.find("Item:Semantic=\"GainMap\" Item:Mime=\"image/jpeg\" Item:Length=\"12345\""),
              std::string::npos);
    // A missing "Primary" would give npos and fail here too. "GainMap" is already known to be
    // present from the check above.
    EXPECT_LT(container.find("\"Primary\""), container.find("\"GainMap\""));
}

// The result starts without the SOI so that a caller can put its own SOI and new segments in
// front; the length checks for ultraHDR count on those two bytes being gone.
TEST(HdrGainWithoutXMP, DropsOnlyTheSoiAndXmpSegments) {
    const Bytes soi{0xFF, 0xD8};
    const Bytes xmp = segment(0xE1, xmpId + "<x:xmpmeta/>");
    const Bytes exif = segment(0xE1, std::string("Exif\0\0", 6) + std::string(40, 'e'));
    const Bytes extended = segment(0xE1, std::string("http://ns.adobe.com/xmp/extension/\0", 35) + "more");
    // Holds the first 20 bytes of the XMP identifier. A match needs all 29, so this segment has to
    // survive, and the comparison must not run past its end.
    const Bytes shortApp1 = segment(0xE1, xmpId.substr(0, 20));
    const Bytes icc = segment(0xE2, std::string("ICC_PROFILE\0", 12) + "data");
    const Bytes dqt = segment(0xDB, std::string(65, 'q'));
    const Bytes sos = segment(0xDA, std::string(10, 's'));
    const Bytes scan{1, 2, 3, 0xFF, 0x00, 4};
    const Bytes eoi{0xFF, 0xD9};

    struct Case { const char* name; Bytes in; Bytes out; };
    // Data without an SOI, or of just four bytes, comes back whole, SOI included. Otherwise the
    // walk goes segment by segment until a scan, an EOI or a length that overruns the data, and
    // copies the rest as it is. A cut-off XMP segment is the exception: it is dropped, leaving
    // nothing.
    const Case cases[] = {
        {"not a JPEG", Bytes{1, 2, 3, 4, 5, 6, 7}, Bytes{1, 2, 3, 4, 5, 6, 7}},
        {"four bytes", Bytes{0xFF, 0xD8, 0xFF, 0xD9}, Bytes{0xFF, 0xD8, 0xFF, 0xD9}},
        {"no XMP", cat({soi, dqt, sos, scan, eoi}), cat({dqt, sos, scan, eoi})},
        {"XMP among others", cat({soi, exif, xmp, icc, dqt, sos, scan, eoi}), cat({exif, icc, dqt, sos, scan, eoi})},
        {"extended XMP and short APP1 kept", cat({soi, extended, shortApp1, xmp, sos, scan, eoi}),
         cat({extended, shortApp1, sos, scan, eoi})},
        {"walk stops at the scan", cat({soi, sos, xmp, eoi}), cat({sos, xmp, eoi})},
        {"SOI then EOI", cat({soi, eoi, xmp}), cat({eoi, xmp})},
        {"segment past the end", cat({soi, dqt, Bytes{0xFF, 0xE2, 0x10, 0x00, 1, 2}}),
         cat({dqt, Bytes{0xFF, 0xE2, 0x10, 0x00, 1, 2}})},
        {"XMP past the end", cat({soi, Bytes(xmp.begin(), xmp.end() - 3)}), Bytes{}},
    };
    for (const Case& c : cases) EXPECT_EQ(HDRGain::withoutXMP(c.in), c.out) << c.name;
}

TEST(HdrGainUltraHDR, LengthsAndOffsetsAgree) {
    const Bytes sdr = *jpegData(Image::constant({32, 16}, 0.4f, 0.5f, 0.6f), ColourSpace::sRGB, 0.9);
    const std::vector<std::uint8_t> grey(8 * 4, 40);
    const Bytes gain = *greyJpegData(grey, {8, 4}, 0.9);
    const Bytes file = HDRGain::ultraHDR(sdr, gain, 2);

    ASSERT_GT(file.size(), 200u);
    EXPECT_EQ(Bytes(file.begin(), file.begin() + 4), (Bytes{0xFF, 0xD8, 0xFF, 0xE1}));
    // SOI and marker take 2 bytes each, and the length already counts itself, so this is where the
    // container segment ends.
    const std::size_t headSize = 2 + 2 + be16(file, 4);
    const Bytes head(file.begin(), file.begin() + std::ptrdiff_t(headSize));
    EXPECT_NE(text(head).find("Container:Directory"), std::string::npos);
    // The MPF segment follows the container at once.
    ASSERT_EQ(file[headSize], 0xFF);
    ASSERT_EQ(file[headSize + 1], 0xE2);
    const Bytes mpf(file.begin() + std::ptrdiff_t(headSize), file.begin() + std::ptrdiff_t(headSize + 90));
    const std::uint32_t primaryLength = be32(mpf, 62), gainLength = be32(mpf, 78), gainOffset = be32(mpf, 82);
    EXPECT_EQ(be32(mpf, 66), 0u);
    EXPECT_EQ(be32(mpf, 58), 0x030000u);
    EXPECT_EQ(be32(mpf, 74), 0u);
    EXPECT_EQ(file.size(), std::size_t(primaryLength) + gainLength);
    // The map's offset counts from the "MM" of the MPF segment, 8 bytes into it, not from the
    // start of the file. With a head of 500 bytes and a primary of 5000, it would be 5000 - 508 =
    // 4492.
    EXPECT_EQ(gainOffset + headSize + 8, primaryLength);
    // The SDR JPEG goes in without its own SOI, hence the 2 taken off; the file's first two bytes
    // replace it.
    EXPECT_EQ(primaryLength, headSize + 90 + sdr.size() - 2);
    // The container XMP and the MPF record each state the map's length, and readers may use
    // either, so the two must agree.
    EXPECT_NE(text(head).find("Item:Length=\"" + std::to_string(gainLength) + "\""), std::string::npos);

    const Bytes gainFile(file.begin() + primaryLength, file.end());
    EXPECT_EQ(Bytes(gainFile.begin(), gainFile.begin() + 4), (Bytes{0xFF, 0xD8, 0xFF, 0xE1}));
    EXPECT_NE(text(gainFile).find("hdrgm:GainMapMax=\"2.0000\""), std::string::npos);
    EXPECT_EQ(gainFile.size(), 2 + HDRGain::app1XMP(HDRGain::gainMapPacket(2)).size() + gain.size() - 2);
    // The primary ends with its own EOI.
    EXPECT_EQ(file[primaryLength - 2], 0xFF);
    EXPECT_EQ(file[primaryLength - 1], 0xD9);
}

TEST(HdrGainUltraHDR, WrittenFileOpensElsewhereAndCarriesTheMap) {
    test::TempDir dir;
    struct Case { float luma; int byte; };
    // Luma 0.5 lies below the shoulder, so the gain is 1 and encodes to 0. Luma 1000 brings the
    // gain close to the headroom of 4, which encodes to about 1, or 255.
    for (const Case c : {Case{0.5f, 0}, {1000.0f, 255}}) {
        const Image sdr = Image::constant({64, 40}, 0.3f, 0.3f, 0.3f);
        const Image gain = HDRGain::gain(grey({64, 40}, c.luma), EditSettings{}, sdr.extent(), 2);
        const auto path = dir / "photo.jpg";
        HDRGain::writeUltraHDRJPEG(sdr, ColourSpace::sRGB, gain, 2, Metadata{}, 0.9, path);

        // The doubled backslash leaves the line break for identify to expand, giving one line per
        // picture it finds.
        const auto identify = test::runProgram("identify", {"-format", "%w %h\\n", path.string()}, 20);
        ASSERT_EQ(identify.status, 0) << identify.err;
        EXPECT_EQ(identify.out.substr(0, identify.out.find('\n')), "64 40");
        EXPECT_EQ(readImage(path).extent(), (Extent{64, 40}));

        const Bytes file = test::fileBytes(path);
        const std::size_t headSize = 4 + be16(file, 4);
        const std::uint32_t primaryLength = be32(file, headSize + 62);
        // Must hold before the file is cut below, as the iterator would otherwise pass its end.
        ASSERT_LT(primaryLength, file.size());
        test::writeFileBytes(dir / "map.jpg", Bytes(file.begin() + primaryLength, file.end()));
        const Image map = readImage(dir / "map.jpg");
        // The JPEG's map is a quarter of the picture on each side; the HEIC test further down
        // expects half.
        EXPECT_EQ(map.extent(), (Extent{16, 10}));
        // Decoded back to linear light: 0 stays 0, 255 becomes 1.
        EXPECT_NEAR(map.pixel(8, 5)[0], float(c.byte) / 255.0f, 0.01) << c.luma;
    }
    EXPECT_FALSE(std::filesystem::exists(dir / "map.jpg.tmp"));
}

TEST(HdrGainUltraHDR, EmptyPictureFailsAsTheJpeg) {
    test::TempDir dir;
    try {
        HDRGain::writeUltraHDRJPEG(Image{}, ColourSpace::sRGB, Image{}, 2, Metadata{}, 0.9, dir / "x.jpg");
        // FAIL returns from the test instead of throwing, so the handler below doesn't catch it.
        // An error of another type isn't caught there either and fails the test.
        FAIL() << "no error";
    } catch (const QuillfernError& e) {
        EXPECT_EQ(e.message(), "Saving the JPEG failed.");
    }
    EXPECT_FALSE(std::filesystem::exists(dir / "x.jpg"));
}

namespace {
struct CtxFree {
    void operator()(heif_context* c) const { heif_context_free(c); }
};
struct HandleFree {
    void operator()(heif_image_handle* h) const { heif_image_handle_release(h); }
};
// Returns the raw bytes of the first block of that type, NULs included. Without such a block it
// gives an empty string, so a search in it finds nothing and the caller's check fails.
std::string metadataOf(heif_image_handle* h, const char* type) {
    const int n = heif_image_handle_get_number_of_metadata_blocks(h, type);
    if (n < 1) return {};
    heif_item_id id = 0;
    heif_image_handle_get_list_of_metadata_block_IDs(h, type, &id, 1);
    std::string out(heif_image_handle_get_metadata_size(h, id), '\0');
    heif_image_handle_get_metadata(h, id, out.data());
    return out;
}
}  // namespace

TEST(HdrGainHEIC, PrimaryWithMakerNoteAndAnAuxiliaryGainMap) {
    test::TempDir dir;
    const auto path = dir / "photo.heic";
    const Image sdr = Image::constant({64, 48}, 0.3f, 0.4f, 0.5f);
    const Image gain = HDRGain::gain(grey({64, 48}, 3.0f), EditSettings{}, sdr.extent(), 3);
    Metadata meta;
    ASSERT_TRUE(meta.setText("Exif.Image.Artist", "Test Studio"));
    // The keyword is set as IPTC but looked for in the "mime" block below, so the writer has to
    // carry it over into XMP.
    ASSERT_TRUE(meta.appendText("Iptc.Application2.Keywords", "beach"));
    HDRGain::writeAppleHEIC(sdr, ColourSpace::displayP3, gain, 3, meta, 0.8, path);

    EXPECT_EQ(readImage(path).extent(), (Extent{64, 48}));
    const auto identify = test::runProgram("identify", {"-format", "%w %h\\n", path.string()}, 20);
    EXPECT_EQ(identify.status, 0) << identify.err;
    EXPECT_EQ(identify.out, "64 48\n");

    // Declared before the image handles, so it is freed after them.
    std::unique_ptr<heif_context, CtxFree> ctx(heif_context_alloc());
    ASSERT_EQ(heif_context_read_from_file(ctx.get(), path.c_str(), nullptr).code, heif_error_Ok);
    // The gain map hangs off the primary, so it is not a picture of its own.
    EXPECT_EQ(heif_context_get_number_of_top_level_images(ctx.get()), 1);
    heif_image_handle* raw = nullptr;
    ASSERT_EQ(heif_context_get_primary_image_handle(ctx.get(), &raw).code, heif_error_Ok);
    std::unique_ptr<heif_image_handle, HandleFree> primary(raw);
    EXPECT_EQ(heif_image_handle_get_width(primary.get()), 64);
    const std::string exif = metadataOf(primary.get(), "Exif");
    // The count of 14 keeps the NULs inside the literal; without it the search would be for "Apple
    // iOS" alone.
    EXPECT_NE(exif.find(std::string("Apple iOS\0\0\1MM", 14)), std::string::npos);
    EXPECT_NE(exif.find("Test Studio"), std::string::npos);
    EXPECT_NE(metadataOf(primary.get(), "mime").find("beach"), std::string::npos);

    // A filter of 0 leaves out no kind of auxiliary image, so the count also shows that no alpha
    // or depth picture was added.
    ASSERT_EQ(heif_image_handle_get_number_of_auxiliary_images(primary.get(), 0), 1);
    heif_item_id auxId = 0;
    heif_image_handle_get_list_of_auxiliary_image_IDs(primary.get(), 0, &auxId, 1);
    // raw can be filled again because primary already owns the first handle.
    ASSERT_EQ(heif_image_handle_get_auxiliary_image_handle(primary.get(), auxId, &raw).code, heif_error_Ok);
    std::unique_ptr<heif_image_handle, HandleFree> map(raw);
    const char* type = nullptr;
    ASSERT_EQ(heif_image_handle_get_auxiliary_type(map.get(), &type).code, heif_error_Ok);
    EXPECT_STREQ(type, "urn:com:apple:photo:2020:aux:hdrgainmap");
    // The caller owns the type string, so it is freed, but not until the comparison above has read
    // it.
    heif_image_handle_free_auxiliary_types(map.get(), &type);
    EXPECT_EQ(heif_image_handle_get_width(map.get()), 32);
    EXPECT_EQ(heif_image_handle_get_height(map.get()), 24);
    const std::string xmp = metadataOf(map.get(), "mime");
    EXPECT_NE(xmp.find("xmlns:HDRGainMap=\"http://ns.apple.com/HDRGainMap/1.0/\""), std::string::npos);
    EXPECT_NE(xmp.find("<HDRGainMap:HDRGainMapVersion>65536<"), std::string::npos);
    // The headroom in the XMP is the 3 stops passed in, while the pixels are encoded against 2.27
    // stops, as checked below.
    EXPECT_NE(xmp.find("<HDRGainMap:HDRGainMapHeadroom>3<"), std::string::npos);

    // The map decodes to the gain encoded against 2^2.27: g of a luma-3 pixel at H = 8.
    heif_image* decoded = nullptr;
    ASSERT_EQ(heif_decode_image(map.get(), &decoded, heif_colorspace_RGB, heif_chroma_interleaved_RGB, nullptr).code,
              heif_error_Ok);
    // Rows may be padded beyond their 32 * 3 = 96 bytes, so the pixel has to be found through the
    // stride.
    int stride = 0;
    const std::uint8_t* plane = heif_image_get_plane_readonly(decoded, heif_channel_interleaved, &stride);
    ASSERT_NE(plane, nullptr);
    float px[4] = {3, 3, 3, 1};
    // Both kernels work in place, so their order matters: the first turns luma 3 into a gain, and
    // the second encodes that gain against a headroom of about 4.82.
    Kernels::hdrGain(8)(px, 1);
    Kernels::gainToApple(float(std::exp2(2.27)))(px, 1);
    // Row 12, column 16 is the middle of the 32 x 24 map, at three bytes per pixel. The tolerance
    // of 3 levels allows for lossy coding.
    EXPECT_NEAR(plane[12 * stride + 16 * 3], px[0] * 255, 3);
    // plane points into this image, so the release has to come after the last read.
    heif_image_release(decoded);
}

TEST(HdrGainHEIC, UnwritableFolderIsReported) {
    test::TempDir dir;
    try {
        // The pictures are valid and the folder "missing" is never created, so the path is the one
        // thing that can fail.
        HDRGain::writeAppleHEIC(Image::constant({8, 8}, 0.5f, 0.5f, 0.5f), ColourSpace::sRGB,
                                Image::constant({8, 8}, 1, 1, 1), 2, Metadata{}, 0.8, dir / "missing" / "x.heic");
        FAIL() << "no error";
    } catch (const QuillfernError& e) {
        EXPECT_EQ(e.message(), "Can't write an HEIC file there.");
    }
}
}  // namespace hdr_gain_test
