#include <gtest/gtest.h>
#include <libraw/libraw.h>

#include <cmath>
#include <memory>

#include "platform/codec.h"
#include "platform/error.h"
#include "platform/filters.h"
#include "support/delta_e.h"
#include "support/dng_writer.h"
#include "support/vector_width.h"
#include "support/temp_dir.h"

namespace k58 {
namespace codec_raw_test {
namespace {

using test::DngSpec;
using test::TempDir;
using test::writeDng;

RawDecodeOptions flat() {
    RawDecodeOptions o;
    o.boost = false;
    return o;
}

// The middle of a quadrant, away from the demosaicing at the block edges.
Rgba centre(const Image& image, int quadrant) {
    const int x = (quadrant % 2) ? image.width() * 3 / 4 : image.width() / 4;
    const int y = (quadrant / 2) ? image.height() * 3 / 4 : image.height() / 4;
    return image.pixel(x, y);
}

void expectColour(const Rgba& got, const std::array<double, 3>& want, double tolerance, const std::string& what) {
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(got[c], want[c], tolerance) << what << " channel " << c;
    EXPECT_EQ(got[3], 1.0f) << what;
}

TEST(RawDecode, TheDecoderOpensOurDngAndReportsItsFacts) {
    TempDir dir;
    DngSpec spec;
    spec.orientation = 6;
    writeDng(dir / "a.dng", spec);
    const auto info = readRawInfo(dir / "a.dng");
    ASSERT_TRUE(info);
    EXPECT_EQ(info->nativeSize, (Extent{64, 48}));
    EXPECT_EQ(info->orientation, 6);
    EXPECT_EQ(info->make, "K58");
    EXPECT_FALSE(info->lensCorrectionSupported);

    // A camera that sees linear sRGB and records white as white was shot in D65 light.
    spec.asShotNeutral = {1, 1, 1};
    writeDng(dir / "d65.dng", spec);
    const auto daylight = readRawInfo(dir / "d65.dng");
    ASSERT_TRUE(daylight);
    EXPECT_NEAR(daylight->neutralTemperature, 6504, 60);
    EXPECT_NEAR(daylight->neutralTint, 9.5, 2);  // D65 lies just on the green side of the locus
    // Less red in the camera's white means bluer light: a higher temperature.
    EXPECT_GT(info->neutralTemperature, daylight->neutralTemperature + 500);
}

TEST(RawDecode, DevelopsTheKnownColoursWithTheAsShotWhiteBalance) {
    TempDir dir;
    const DngSpec spec;
    writeDng(dir / "a.dng", spec);
    const Image image = readRaw(dir / "a.dng", flat());
    ASSERT_EQ(image.extent(), (Extent{64, 48}));
    for (int q = 0; q < 4; ++q) expectColour(centre(image, q), spec.quadrants[q], 0.02, "quadrant " + std::to_string(q));
}

TEST(RawDecode, TurnsThePhotoUprightFromItsOrientation) {
    TempDir dir;
    DngSpec spec;
    spec.orientation = 6;  // stored turned: a quarter turn clockwise makes it upright
    writeDng(dir / "turned.dng", spec);
    const Image image = readRaw(dir / "turned.dng", flat());
    ASSERT_EQ(image.extent(), (Extent{48, 64}));
    // The stored top-left (red) quadrant is now at the top right, bottom left (blue) at
    // the top left.
    expectColour(centre(image, 1), spec.quadrants[0], 0.02, "red at top right");
    expectColour(centre(image, 0), spec.quadrants[2], 0.02, "blue at top left");
}

TEST(RawDecode, DevelopmentKnobsDoWhatTheySay) {
    TempDir dir;
    const DngSpec spec;
    writeDng(dir / "a.dng", spec);
    const Image base = readRaw(dir / "a.dng", flat());
    const Rgba grey = centre(base, 3);

    RawDecodeOptions brighter = flat();
    brighter.exposure = 1;
    const Rgba lifted = centre(readRaw(dir / "a.dng", brighter), 3);
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(lifted[c], grey[c] * 2, 0.01) << c;

    // Asking for the as-shot temperature and tint changes nothing.
    const RawInfo info = *readRawInfo(dir / "a.dng");
    RawDecodeOptions same = flat();
    same.neutralTemperature = info.neutralTemperature;
    same.neutralTint = info.neutralTint;
    const Rgba unchanged = centre(readRaw(dir / "a.dng", same), 3);
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(unchanged[c] / unchanged[1], grey[c] / grey[1], 0.01) << c;

    // A higher neutral temperature renders warmer: more red against blue.
    RawDecodeOptions warmer = flat();
    warmer.neutralTemperature = info.neutralTemperature * 2;
    const Rgba warm = centre(readRaw(dir / "a.dng", warmer), 3);
    EXPECT_GT(warm[0] / warm[2], grey[0] / grey[2] * 1.1);

    // Tint towards magenta: less green against red and blue.
    RawDecodeOptions magenta = flat();
    magenta.neutralTint = info.neutralTint + 40;
    const Rgba tinted = centre(readRaw(dir / "a.dng", magenta), 3);
    EXPECT_LT(tinted[1] / (tinted[0] + tinted[2]), grey[1] / (grey[0] + grey[2]));

    // The base contrast darkens shadows and lifts highlights around the middle.
    const Rgba boosted = centre(readRaw(dir / "a.dng", RawDecodeOptions{}), 2);
    EXPECT_GT(boosted[2], centre(base, 2)[2]);
    EXPECT_LT(boosted[0], centre(base, 2)[0]);

    RawDecodeOptions quiet = flat();
    quiet.luminanceNoiseReduction = 1;
    quiet.colourNoiseReduction = 1;
    expectColour(centre(readRaw(dir / "a.dng", quiet), 3), spec.quadrants[3], 0.03, "denoised grey");
}

TEST(RawDecode, AMaximumLongEdgeDevelopsSmaller) {
    TempDir dir;
    DngSpec spec;
    spec.orientation = 8;
    writeDng(dir / "a.dng", spec);
    struct Case {
        int maxLongEdge;
        Extent size;
    };
    for (const Case& c : {Case{20, {15, 20}}, Case{32, {36, 48}}, Case{40, {30, 40}}, Case{64, {48, 64}},
                          Case{1000, {48, 64}}}) {
        SCOPED_TRACE(c.maxLongEdge);
        RawDecodeOptions o = flat();
        o.maxLongEdge = c.maxLongEdge;
        const Image image = readRaw(dir / "a.dng", o);
        if (c.maxLongEdge == 32) {
            EXPECT_EQ(image.extent(), (Extent{24, 32}));
            continue;
        }
        EXPECT_EQ(image.extent(), c.size);
        // Orientation 8: the stored top-left (red) quadrant ends up at the bottom left.
        expectColour(centre(image, 2), spec.quadrants[0], 0.04, "red");
        // Scaled or not, the photo stays opaque: not a few millionths off 1, which the gains
        // beneath the base contrast would take as translucent pixels.
        const std::vector<float> px = image.readBack();
        std::size_t translucent = 0;
        for (std::size_t i = 3; i < px.size(); i += 4) translucent += px[i] != 1.0f;
        EXPECT_EQ(translucent, 0u);
    }
}

// The decoder's own upright 16-bit copy of the developed picture, made with the
// settings a flat decode uses: the pixels a decode must reproduce.
std::vector<std::uint16_t> decodersOwnCopy(const std::filesystem::path& path, bool half, Extent& size) {
    LibRaw raw;
    EXPECT_EQ(raw.open_file(path.c_str()), LIBRAW_SUCCESS);
    libraw_output_params_t& p = raw.imgdata.params;
    p.output_color = 1;
    p.output_bps = 16;
    p.gamm[0] = p.gamm[1] = 1.0;
    p.no_auto_bright = 1;
    p.use_camera_matrix = 1;
    p.highlight = 0;
    p.use_camera_wb = 1;
    p.half_size = half;
    EXPECT_EQ(raw.unpack(), LIBRAW_SUCCESS);
    EXPECT_EQ(raw.dcraw_process(), LIBRAW_SUCCESS);
    int err = 0;
    std::unique_ptr<libraw_processed_image_t, void (*)(libraw_processed_image_t*)> copy(
        raw.dcraw_make_mem_image(&err), [](libraw_processed_image_t* m) { LibRaw::dcraw_clear_mem(m); });
    if (!copy || copy->colors != 3 || copy->bits != 16) {
        ADD_FAILURE() << "no 16-bit RGB copy";
        return {};
    }
    size = {copy->width, copy->height};
    const auto* samples = reinterpret_cast<const std::uint16_t*>(copy->data);
    return std::vector<std::uint16_t>(samples, samples + size.pixelCount() * 3);
}

K58_AT_EACH_VECTOR_WIDTH(RawDecodeAtEachWidth);

TEST_P(RawDecodeAtEachWidth, TakesTheDecodersPixelsExactlyInEveryOrientationAndAtHalfSize) {
    TempDir dir;
    DngSpec spec;
    spec.width = 70;
    spec.height = 44;
    // No two places alike, so a pixel taken from the wrong place shows.
    spec.scene = [](double u, double v) {
        return std::array<double, 3>{0.05 + 0.8 * u, 0.05 + 0.7 * v, 0.1 + 0.6 * u * (1 - v)};
    };
    // Every orientation; samples stored in either byte order (the last two) and without a
    // black level (the last).
    for (int orientation = 1; orientation <= 10; ++orientation) {
        const std::filesystem::path file = dir / ("o" + std::to_string(orientation) + ".dng");
        spec.orientation = orientation <= 8 ? orientation : 1;
        spec.bigEndian = orientation == 9;
        spec.blackLevel = orientation == 10 ? 0 : DngSpec().blackLevel;
        writeDng(file, spec);
        for (const bool half : {false, true}) {
            SCOPED_TRACE("orientation " + std::to_string(orientation) + (half ? ", half size" : ""));
            Extent size;
            const std::vector<std::uint16_t> want = decodersOwnCopy(file, half, size);
            RawDecodeOptions o = flat();
            if (half) o.maxLongEdge = spec.width / 2;
            const Image got = readRaw(file, o);
            ASSERT_EQ(got.extent(), size);
            const float* px = got.data();
            int wrong = 0;
            for (std::size_t i = 0; i < size.pixelCount(); ++i) {
                for (int c = 0; c < 3; ++c)
                    wrong += px[i * 4 + c] != float(want[i * 3 + c]) * (1.0f / 65535.0f);
                wrong += px[i * 4 + 3] != 1.0f;
            }
            EXPECT_EQ(wrong, 0);
        }
    }
}

// A frame of over a megapixel is converted where the decoder's pages are moved to, band
// after band over samples already read, and takes the sensor data's pages; upright and turned,
// it must still hold the decoder's own pixels. Its size leaves a part page at the end.
TEST_P(RawDecodeAtEachWidth, ALargeFrameTakesTheDecodersPixelsExactlyUprightAndTurned) {
    TempDir dir;
    DngSpec spec;
    spec.width = 1203;
    spec.height = 901;
    spec.scene = [](double u, double v) {
        return std::array<double, 3>{0.05 + 0.8 * u, 0.05 + 0.7 * v, 0.1 + 0.6 * u * (1 - v)};
    };
    for (const int orientation : {1, 6}) {
        SCOPED_TRACE("orientation " + std::to_string(orientation));
        const std::filesystem::path file = dir / ("large" + std::to_string(orientation) + ".dng");
        spec.orientation = orientation;
        writeDng(file, spec);
        Extent size;
        const std::vector<std::uint16_t> want = decodersOwnCopy(file, false, size);
        const Image got = readRaw(file, flat());
        ASSERT_EQ(got.extent(), size);
        const float* px = got.data();
        std::size_t wrong = 0, firstWrong = 0;
        for (std::size_t i = 0; i < size.pixelCount(); ++i) {
            bool bad = px[i * 4 + 3] != 1.0f;
            for (int c = 0; c < 3; ++c) bad |= px[i * 4 + c] != float(want[i * 3 + c]) * (1.0f / 65535.0f);
            if (bad && wrong++ == 0) firstWrong = i;
        }
        EXPECT_EQ(wrong, 0u) << "first at pixel " << firstWrong;
    }
}

TEST(RawDecode, BrightnessFollowsTheWhiteLevelNotTheBrightestPixel) {
    // A 6 × 4 chart of 16-pixel patches inside a grey margin; the second file adds a
    // near-white square in the corner, brighter than three quarters of the white level.
    TempDir dir;
    constexpr int patch = 16, margin = 16, cols = 6, rows = 4;
    const auto patchColour = [](int i) {
        return std::array<double, 3>{0.05 + 0.1 * (i % 6), 0.05 + 0.15 * (i / 6), 0.55 - 0.02 * i};
    };
    DngSpec spec;
    spec.width = margin + cols * patch;
    spec.height = margin + rows * patch;
    spec.asShotNeutral = {0.5, 1.0, 0.8};
    const auto chart = [&](bool square) {
        return [=](double u, double v) -> std::array<double, 3> {
            const int x = int(std::lround(u * spec.width)), y = int(std::lround(v * spec.height));
            if (x < margin || y < margin) return square && x < patch && y < patch ? std::array<double, 3>{0.92, 0.92, 0.92}
                                                                               : std::array<double, 3>{0.18, 0.18, 0.18};
            return patchColour((y - margin) / patch * cols + (x - margin) / patch);
        };
    };
    spec.scene = chart(false);
    writeDng(dir / "chart.dng", spec);
    spec.scene = chart(true);
    writeDng(dir / "chart-white.dng", spec);

    const Image plain = readRaw(dir / "chart.dng", flat());
    const Image marked = readRaw(dir / "chart-white.dng", flat());
    const auto mean = [&](const Image& image, int i) {
        const int x0 = margin + (i % cols) * patch + 4, y0 = margin + (i / cols) * patch + 4;
        test::Rgb sum{0, 0, 0};
        for (int y = y0; y < y0 + 8; ++y)
            for (int x = x0; x < x0 + 8; ++x)
                for (int c = 0; c < 3; ++c) sum[c] += image.pixel(x, y)[c] / 64.0;
        return sum;
    };
    for (int i = 0; i < cols * rows; ++i)
        EXPECT_LT(test::deltaE00(mean(plain, i), mean(marked, i)), 0.1) << "patch " << i;
}

TEST(RawDecode, FileNamesSayWhatIsRaw) {
    struct Case {
        const char* name;
        bool raw;
    };
    for (const Case& c : {Case{"a.dng", true}, Case{"B.DNG", true}, Case{"c.Cr3", true}, Case{"d.nef", true},
                          Case{"e.jpg", false}, Case{"f.dng.jpg", false}, Case{"dng", false}, Case{"g.", false}})
        EXPECT_EQ(isRawFileName(c.name), c.raw) << c.name;
}

}  // namespace
}  // namespace codec_raw_test
}  // namespace k58
