// PNGs without a profile that say what their samples mean in gAMA and cHRM chunks, as
// ImageMagick writes linear light ("-colorspace RGB": gAMA 1.0) and browsers read them. A
// profile or an sRGB chunk says more and wins; 1/2.2 with sRGB's primaries stays sRGB.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <lcms2.h>
#include <png.h>

#include "platform/codec.h"
#include "platform/icc.h"
#include "support/temp_dir.h"

namespace k58 {
namespace png_chunks_test {
namespace {

using Rgb = std::array<double, 3>;
// The stored colours of a 4 × 1 picture, left to right, as fractions of full scale.
const Rgb kColours[] = {{0.8, 0.2, 0.1}, {0.1, 0.6, 0.3}, {0.25, 0.25, 0.9}, {0.5, 0.5, 0.5}};

// Chromaticity x and y of the white point, then of red, green and blue, in the order png_set_cHRM
// takes them.
struct Primaries {
    double wx, wy, rx, ry, gx, gy, bx, by;
};
constexpr Primaries kSrgb{0.3127, 0.3290, 0.64, 0.33, 0.30, 0.60, 0.15, 0.06};
// Differs from kSrgb in green alone, so a reader that ignored cHRM would go wrong through that
// primary.
constexpr Primaries kAdobe{0.3127, 0.3290, 0.64, 0.33, 0.21, 0.71, 0.15, 0.06};

// The cases fill this by position, so the order of the fields matters: {1.0, std::nullopt, false,
// true} means gamma 1.0 plus a profile.
struct Chunks {
    // The inverse of the decoding exponent: 0.5 here means samples are raised to the power 2.0 to
    // get light.
    std::optional<double> gamma;         // gAMA: the encoding exponent
    std::optional<Primaries> primaries;  // cHRM
    bool srgb = false;                   // an sRGB chunk
    bool profile = false;                // an sRGB profile in iCCP
};

// Expects v from 0 to 1 and rounds to the nearest code: 0.25 at 8 bits is 63.75, stored as 64.
std::uint16_t code(double v, int bits) { return std::uint16_t(std::lround(v * (bits == 16 ? 65535 : 255))); }
// The value the file really holds, 64 / 255 = 0.251 for 0.25 at 8 bits. Expectations start from
// it, so rounding on writing does not count as a reading error.
double stored(double v, int bits) { return double(code(v, bits)) / (bits == 16 ? 65535 : 255); }

// Returns void because ASSERT_NE leaves the function with a plain return.
void writePng(const std::filesystem::path& path, int bits, bool grey, const Chunks& chunks) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_init_io(png, file);
    png_set_IHDR(png, info, 4, 1, bits, grey ? PNG_COLOR_TYPE_GRAY : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (chunks.gamma) png_set_gAMA(png, info, *chunks.gamma);
    if (const auto& p = chunks.primaries) png_set_cHRM(png, info, p->wx, p->wy, p->rx, p->ry, p->gx, p->gy, p->bx, p->by);
    if (chunks.srgb) png_set_sRGB(png, info, PNG_sRGB_INTENT_PERCEPTUAL);
    if (chunks.profile) {
        const auto& icc = iccProfile(ColourSpace::sRGB);
        png_set_iCCP(png, info, "sRGB", PNG_COMPRESSION_TYPE_BASE, icc.data(), png_uint_32(icc.size()));
    }
    // Writes the header and the chunks set above, so each png_set call has to come before it.
    png_write_info(png, info);
    // One row is the whole picture: 4 bytes for 8-bit grey, 12 for 8-bit RGB, 24 for 16-bit RGB.
    std::vector<std::uint8_t> row;
    for (const Rgb& c : kColours)
        for (int ch = 0; ch < (grey ? 1 : 3); ++ch) {
            // Grey pictures take the first component alone. At 16 bits 0.5 becomes 32768, written
            // as 0x80 then 0x00.
            const std::uint16_t s = code(c[std::size_t(ch)], bits);
            if (bits == 16) row.push_back(std::uint8_t(s >> 8));  // PNG is big-endian
            row.push_back(std::uint8_t(s & 0xFF));
        }
    png_write_row(png, row.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    std::fclose(file);
}

// The sRGB curve is a straight line near black and a power above it; 128 / 255 decodes to about
// 0.216.
double srgbDecode(double v) { return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); }

// What lcms makes of a stored colour in a matrix-shaper space of these primaries and a pure
// power curve: linear light in sRGB's primaries, D65.
Rgb throughLcms(const Primaries& p, double exponent, const Rgb& colour) {
    cmsToneCurve* curve = cmsBuildGamma(nullptr, exponent);
    // All three channels share one curve, which is why it is freed once at the end.
    cmsToneCurve* curves[3] = {curve, curve, curve};
    const cmsCIExyY white{p.wx, p.wy, 1.0};
    const cmsCIExyYTRIPLE rgb{{p.rx, p.ry, 1}, {p.gx, p.gy, 1}, {p.bx, p.by, 1}};
    cmsHPROFILE in = cmsCreateRGBProfile(&white, &rgb, curves);
    // An exponent of 1.0 leaves the output linear, the form in which pixels are compared.
    cmsToneCurve* one = cmsBuildGamma(nullptr, 1.0);
    cmsToneCurve* ones[3] = {one, one, one};
    const cmsCIExyY d65{0.3127, 0.3290, 1.0};
    const cmsCIExyYTRIPLE srgb{{0.64, 0.33, 1}, {0.30, 0.60, 1}, {0.15, 0.06, 1}};
    cmsHPROFILE out = cmsCreateRGBProfile(&d65, &srgb, ones);
    // TYPE_RGB_DBL reads and writes three doubles per pixel, matching the layout of Rgb; the last
    // argument of cmsDoTransform counts pixels, not values.
    cmsHTRANSFORM t = cmsCreateTransform(in, TYPE_RGB_DBL, out, TYPE_RGB_DBL, INTENT_RELATIVE_COLORIMETRIC, 0);
    Rgb result{};
    cmsDoTransform(t, colour.data(), result.data(), 1);
    cmsDeleteTransform(t);
    cmsCloseProfile(out);
    cmsCloseProfile(in);
    cmsFreeToneCurve(one);
    cmsFreeToneCurve(curve);
    return result;
}

// Chooses the reference a case is checked against: the sRGB curve, a bare power with primaries
// left alone, or a full conversion by lcms.
enum class Meaning { srgb, power, adobeThroughLcms };

struct Case {
    const char* name;
    int bits;
    bool grey;
    Chunks chunks;
    Meaning meaning;
    double exponent = 1.0;  // of the decoding power curve, for Meaning::power and the lcms case
};

TEST(PngChunks, GammaAndPrimariesSayWhatSamplesMeanWithoutAProfile) {
    // The chunk stores gamma in steps of 1/100000, so 1 / 2.2 and 0.45455 both end up as 45455.
    // The profile case pairs gamma 1.0 with an sRGB profile, so the two would give clearly
    // different light: 0.502 against 0.216 for the last colour.
    const Case cases[] = {
        {"no chunks", 8, false, {}, Meaning::srgb},
        {"linear light, as ImageMagick writes it", 8, false, {1.0, std::nullopt}, Meaning::power, 1.0},
        {"linear light at 16 bits", 16, false, {1.0, std::nullopt}, Meaning::power, 1.0},
        {"linear grey", 8, true, {1.0, std::nullopt}, Meaning::power, 1.0},
        {"gamma 2.0", 16, false, {0.5, std::nullopt}, Meaning::power, 2.0},
        {"1/2.2 with sRGB's primaries stays sRGB", 8, false, {1 / 2.2, kSrgb}, Meaning::srgb},
        {"1/2.2 alone stays sRGB", 8, false, {0.45455, std::nullopt}, Meaning::srgb},
        {"sRGB's primaries alone stay sRGB", 8, false, {std::nullopt, kSrgb}, Meaning::srgb},
        {"a profile wins over gamma", 8, false, {1.0, std::nullopt, false, true}, Meaning::srgb},
        {"Adobe RGB's primaries at gamma 2.2", 16, false, {1 / 2.2, kAdobe}, Meaning::adobeThroughLcms, 2.2},
    };
    test::TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case reuses this path; opening with "wb" empties the previous picture first.
        const auto path = dir / "p.png";
        writePng(path, c.bits, c.grey, c.chunks);
        const Image image = readImage(path);
        // Stops here on a wrong width, before the loop asks for pixels that would not exist.
        ASSERT_EQ(image.width(), 4);
        for (int i = 0; i < 4; ++i) {
            Rgb colour = kColours[i];
            // For grey, the first pass replaces colour[0] with its rounded value and the later
            // passes copy that. Rounding it again changes nothing: 64 / 255 gives code 64 once
            // more. So all three channels expect the same value.
            for (double& v : colour) v = stored(c.grey ? colour[0] : v, c.bits);
            Rgb want{};
            switch (c.meaning) {
            case Meaning::srgb:
                for (int ch = 0; ch < 3; ++ch) want[std::size_t(ch)] = srgbDecode(colour[std::size_t(ch)]);
                break;
            case Meaning::power:
                // With gamma 2.0, a stored 0.25 is expected to read as about 0.0625.
                for (int ch = 0; ch < 3; ++ch) want[std::size_t(ch)] = std::pow(colour[std::size_t(ch)], c.exponent);
                break;
            case Meaning::adobeThroughLcms: want = throughLcms(kAdobe, c.exponent, colour); break;
            }
            const auto p = image.pixel(i, 0);
            // The 0.002 tolerance still tells sRGB from a pure 2.2 power: for 128 / 255 they give
            // about 0.2159 and 0.2195, a gap of 0.0036.
            for (int ch = 0; ch < 3; ++ch)
                EXPECT_NEAR(p[std::size_t(ch)], want[std::size_t(ch)], 0.002) << "colour " << i << " channel " << ch;
        }
    }
}

}  // namespace
}  // namespace png_chunks_test
}  // namespace k58
