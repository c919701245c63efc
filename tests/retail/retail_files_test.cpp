/*
 * Checks the two halves of getting a retailer image onto disk: building a name that stays one
 * component of its folder, and writing a file that other programs read as the spec describes.
 * Retail::fileName fills the naming template, safeComponent makes the result fit for a folder, and
 * freeName avoids names already taken. The name tests are tables of input and wanted output, while
 * the file tests write into a temporary folder and read back with vips, exiftool and the project's
 * own reader.
 */
#include "retail/retail_files.h"

#include "platform/codec.h"
#include "platform/error.h"
#include "platform/icc.h"
#include "support/other_reader.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace k58 {
namespace {

namespace fs = std::filesystem;
using test::TempDir;

RetailerSpec withNaming(const std::string& naming, const std::string& name = "Shop") {
    RetailerSpec s = newRetailerSpec();
    s.naming = naming;
    s.name = name;
    return s;
}

TEST(RetailFileNames, TemplatesAsTheTableSays) {
    const ShotNames navy{"AB1", "Navy", "front"};
    const ShotNames redBlue{"AB1", "Red/Blue", "front"};
    const ShotNames emptySku{"", "Navy", "back"};
    // A missing shot and an empty field differ. With no shot, {sku} becomes the photo's name and
    // {angle} the number; with emptySku, {sku} stays empty. {colourway} is empty without a shot.
    // Numbers are padded to two digits, so 7 gives 07 while 123 stays.
    struct Case {
        std::string naming;
        std::string photo;
        std::optional<ShotNames> shot;
        int n;
        std::string want;
    } cases[] = {
        {"{sku}_{colourway}_{angle}", "/s/IMG_1.jpg", navy, 1, "AB1_Navy_front"},
        {"{sku}_{colourway}_{angle}", "/s/IMG_0412.CR3", {}, 3, "IMG_0412_03"},
        {"{name}_cutout", "/s/DSC_1001.jpg", {}, 1, "DSC_1001_cutout"},
        {"", "/s/DSC_1001.jpg", navy, 1, "DSC_1001"},
        {"{sku}_{colourway}_{angle}", "/s/IMG_1.jpg", redBlue, 1, "AB1_Red-Blue_front"},
        {"{name}", "/s/label:.jpg", {}, 1, "label-"},
        {"{colourway}", "/s/IMG_1.jpg", {}, 1, ""},
        {"{N}_{Sku}_{name}", "/s/IMG_1.jpg", {}, 1, "{N}_{Sku}_IMG_1"},
        {"{sku}_{n}", "/s/IMG_1.jpg", emptySku, 7, "07"},
        {"{sku}-{n}", "/s/IMG_1.jpg", navy, 123, "AB1-123"},
        {"{angle}", "/s/IMG_1.jpg", {}, 12, "12"},
        {"{spec}_{name}", "/s/IMG_1.jpg", {}, 1, "Shop_IMG_1"},
        // A value is not protected from the tokens after it.
        {"{name}", "/s/a{spec}b.jpg", {}, 1, "aShopb"},
        {"__{name}__--", "/s/ x .jpg", {}, 1, "x"},
        {"a\\b?c%d*e|f\"g<h>i", "/s/x.jpg", {}, 1, "a-b-c-d-e-f-g-h-i"},
    };
    // Gaps are tidied after the tokens are filled in: {sku}_{colourway}_{angle} for IMG_0412 with
    // no shot and number 3 gives IMG_0412__03, then IMG_0412_03. Separators and spaces at the ends
    // are trimmed, so _07 becomes 07. A forbidden character at the end still leaves its dash
    // (label: gives label-), so trimming has to come before that replacement. An empty result is
    // allowed here; safeComponent supplies the fallback.
    for (const auto& c : cases)
        EXPECT_EQ(Retail::fileName(withNaming(c.naming), c.photo, c.shot, c.n), c.want) << c.naming << " " << c.photo;
}

TEST(RetailFileNames, EveryNameIsOneComponentOfItsFolder) {
    struct Case {
        std::string text;
        std::string want;
    } cases[] = {
        {"AB1_front", "AB1_front"},
        {"..", "--"},
        {".", "-"},
        {"", "Photo"},
        {"..-..-etc-passwd", "---..-etc-passwd"},
        {".hidden", "-hidden"},
        {"bell\a\ttab\nline\x7f", "bell--tab-line-"},
        {"a/b", "a-b"},
    };
    // Just the leading run of dots is replaced, dot by dot: ..-..-etc-passwd becomes
    // ---..-etc-passwd, its later dots kept. Each control character becomes one dash, and an empty
    // text gives the fallback.
    for (const auto& c : cases) EXPECT_EQ(Retail::safeComponent(c.text, "Photo"), c.want) << c.text;
    const std::string long_(300, 'x');
    EXPECT_EQ(Retail::safeComponent(long_, "Photo").size(), 200u);
    // The limit is 200 bytes, not characters: 150 two-byte letters are 300 bytes and come back as
    // 100 letters.
    std::string accents;
    for (int i = 0; i < 150; ++i) accents += "\u00e9";  // two bytes each
    const std::string cut = Retail::safeComponent(accents, "Photo");
    EXPECT_EQ(cut.size(), 200u);
    EXPECT_EQ(cut, accents.substr(0, 200)) << "cut between characters";

    // A template that tries to climb out of its folder stays in it.
    const fs::path folder = "/exports/Shop";
    const std::string stem =
        Retail::safeComponent(Retail::fileName(withNaming("../../{name}"), "/s/IMG_1.jpg", std::nullopt, 1), "IMG_1");
    EXPECT_EQ((folder / (stem + ".jpg")).parent_path(), folder);
    EXPECT_EQ(stem.find('/'), std::string::npos);
    // Shot names are data as well, so a slash or a leading dot arriving through {sku} must be
    // replaced just like one in the template.
    const ShotNames hostile{"../../../.config/autostart/x", "", ""};
    const std::string fromShot =
        Retail::safeComponent(Retail::fileName(withNaming("{sku}"), "/s/IMG_1.jpg", hostile, 1), "IMG_1");
    EXPECT_EQ(fromShot.find('/'), std::string::npos);
    EXPECT_NE(fromShot.front(), '.');

    struct Folder {
        std::string name, want;
    } folders[] = {{"Portrait 2:3 (1600 \u00d7 2400)", "Portrait 2-3 (1600 \u00d7 2400)"},
                   {"a/b", "a-b"},
                   {"..", "--"},
                   {"", "Retailer"}};
    for (const auto& f : folders) EXPECT_EQ(Retail::specFolderName(withNaming("", f.name)), f.want) << f.name;
}

TEST(RetailFileNames, ExtensionsAndFreeNames) {
    RetailerSpec s = newRetailerSpec();
    struct Case {
        ExportFormat format;
        std::optional<bool> transparent;
        ExportFormat written;
        const char* ext;
    } cases[] = {
        {ExportFormat::jpeg, {}, ExportFormat::jpeg, "jpg"},   {ExportFormat::jpeg, true, ExportFormat::png, "png"},
        {ExportFormat::heic, true, ExportFormat::png, "png"},  {ExportFormat::tiff, true, ExportFormat::tiff, "tiff"},
        {ExportFormat::heic, false, ExportFormat::heic, "heic"}, {ExportFormat::png, {}, ExportFormat::png, "png"},
    };
    // JPEG and HEIC turn into PNG when transparent is true, while TIFF stays TIFF. Unset and false
    // both leave the format alone. The rows share s, so both fields are set afresh for each.
    for (const auto& c : cases) {
        s.format = c.format;
        s.transparent = c.transparent;
        EXPECT_EQ(Retail::writtenFormat(s), c.written);
        EXPECT_EQ(Retail::fileExtension(s), c.ext);
    }
    TempDir dir;
    EXPECT_EQ(Retail::freeName(dir.path(), "AB1", "jpg"), dir / "AB1.jpg");
    test::writeFileBytes(dir / "AB1.jpg", {1});
    // Leaves a gap at -2: the lowest free number is taken, not one past the highest.
    test::writeFileBytes(dir / "AB1-3.jpg", {1});
    EXPECT_EQ(Retail::freeName(dir.path(), "AB1", "jpg"), dir / "AB1-2.jpg");
    // kept lists paths to treat as taken though they aren't on disk: -2 is in kept, -3 exists, so
    // -4 is next.
    const std::set<fs::path> kept{dir / "AB1-2.jpg"};
    EXPECT_EQ(Retail::freeName(dir.path(), "AB1", "jpg", &kept), dir / "AB1-4.jpg");
}

// A small picture with a transparent corner, as a cutout render gives it.
Image cutoutPicture(int w, int h) {
    std::vector<float> px(std::size_t(w) * h * 4);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            float* p = &px[(std::size_t(y) * w + x) * 4];
            // For 96 × 64, alpha is 0 where x < 24 and y < 16, 0.5 in the rest of the left half
            // and 1 in the right half. The colours below are multiplied by it, since the picture
            // holds them premultiplied.
            const float a = x < w / 4 && y < h / 4 ? 0.0f : (x < w / 2 ? 0.5f : 1.0f);
            p[0] = 0.2f * a, p[1] = 0.4f * a, p[2] = 0.6f * a, p[3] = a;
        }
    return Image::fromPixels({w, h}, std::move(px));
}

// Every file reads back in vips and exiftool at the preset's size, colour space, quality and alpha.
TEST(RetailFiles, WrittenFilesReadBackInOtherToolsAsTheSpecSays) {
    TempDir dir;
    struct Case {
        ExportFormat format;
        ExportColorSpace space;
        std::optional<bool> transparent;
        double quality;
        const char* ext;
        const char* profile;
        bool alpha;
        const char* loader;
    } cases[] = {
        {ExportFormat::jpeg, ExportColorSpace::sRGB, {}, 0.9, "jpg", "sRGB IEC61966-2.1", false, "jpegload"},
        {ExportFormat::jpeg, ExportColorSpace::adobeRGB, {}, 0.6, "jpg", "Adobe RGB (1998)", false, "jpegload"},
        {ExportFormat::jpeg, ExportColorSpace::sRGB, true, 0.9, "png", "sRGB IEC61966-2.1", true, "pngload"},
        {ExportFormat::tiff, ExportColorSpace::displayP3, true, 0.9, "tiff", "Display P3", true, "tiffload"},
        {ExportFormat::png, ExportColorSpace::displayP3, {}, 0.9, "png", "Display P3", false, "pngload"},
        {ExportFormat::heic, ExportColorSpace::sRGB, {}, 0.8, "heic", "sRGB IEC61966-2.1", false, "heifload"},
    };
    int i = 0;
    for (const auto& c : cases) {
        RetailerSpec s = newRetailerSpec();
        s.width = 96 + i;
        s.height = 64;
        s.format = c.format;
        s.colorSpace = c.space;
        s.transparent = c.transparent;
        s.quality = c.quality;
        const Image picture = c.alpha ? cutoutPicture(s.width, s.height) : Image::constant({s.width, s.height}, 0.5f, 0.3f, 0.2f);
        const fs::path file = Retail::writeNew(picture, s, dir.path(), "AB1_front_" + std::to_string(i++));
        SCOPED_TRACE(file.filename().string());
        EXPECT_EQ(file.extension().string(), std::string(".") + c.ext);
        const auto header = test::vipsHeader(file);
        ASSERT_FALSE(header.empty()) << "vips reads it";
        EXPECT_EQ(header.at("width"), std::to_string(s.width));
        EXPECT_EQ(header.at("height"), "64");
        EXPECT_EQ(header.at("vips-loader"), c.loader);
        EXPECT_EQ(header.at("bands"), c.alpha ? "4" : "3");
        const auto info = readImageInfo(file);
        ASSERT_TRUE(info);
        EXPECT_EQ(iccDescription(info->icc), c.profile);
        if (test::haveExiftool()) {
            EXPECT_EQ(test::exiftoolWarnings(file), "");
            const std::string desc = test::exiftool({"-s3", "-ICC_Profile:ProfileDescription"}, file);
            EXPECT_NE(desc.find(c.profile), std::string::npos) << desc;
            if (c.format == ExportFormat::tiff) {
                EXPECT_NE(test::exiftool({"-s3", "-BitsPerSample"}, file).find("16 16 16 16"), std::string::npos);
                EXPECT_NE(test::exiftool({"-s3", "-ExtraSamples"}, file).find("Unassociated"), std::string::npos)
                    << "straight alpha";
            }
        }
        if (c.alpha) {
            // Straight alpha: the half-transparent part keeps its full colour.
            const Image back = readImage(file);
            // The sample is left of the middle and below the clear corner, so alpha is 0.5. Pixels
            // come back premultiplied: green is 0.4 × 0.5 = 0.2, and 0.2 / 0.5 restores 0.4. Had
            // the file stored the multiplied colour as straight, reading would multiply it again
            // and the ratio would be 0.2.
            const auto p = back.pixel(s.width / 2 - 4, s.height / 2);
            EXPECT_NEAR(p[3], 0.5, 0.01);
            EXPECT_NEAR(p[1] / p[3], 0.4, 0.03) << "colour not darkened by its alpha";
            EXPECT_LT(back.pixel(2, 2)[3], 0.01);
        }
    }
}

TEST(RetailFiles, JpegQualityIsTheSpecs) {
    TempDir dir;
    RetailerSpec s = newRetailerSpec();
    std::vector<std::uintmax_t> sizes;
    std::vector<float> px(256 * 256 * 4);
    // Fixed pseudo-random colours from 0 to 0.999 with alpha 1. Dense detail makes the JPEG's size
    // depend strongly on quality, and the same numbers in each run keep the comparison steady.
    for (std::size_t k = 0; k < px.size(); ++k) px[k] = k % 4 == 3 ? 1.0f : float((k * 2654435761u) % 1000) / 1000;
    const Image noisy = Image::fromPixels({256, 256}, std::move(px));
    for (double q : {0.3, 0.9}) {
        s.quality = q;
        // Both files ask for the name q, so the 0.3 one is q.jpg and the 0.9 one q-2.jpg; the
        // exiftool check below reads the second.
        sizes.push_back(fs::file_size(Retail::writeNew(noisy, s, dir.path(), "q")));
    }
    EXPECT_LT(sizes[0] * 2, sizes[1]) << "quality 0.3 is much smaller than 0.9";
    if (test::haveExiftool()) {
        // exiftool estimates the JPEG quality from the quantisation tables.
        const std::string q = test::exiftool({"-s3", "-JPEGQualityEstimate"}, dir / "q-2.jpg");
        EXPECT_NE(q.find("90"), std::string::npos) << q;
    }
}

TEST(RetailFiles, ErrorsNameTheFileAndNothingIsReplaced) {
    TempDir dir;
    RetailerSpec s = newRetailerSpec();
    // The inner catch checks the message, then rethrows so that EXPECT_THROW sees the type;
    // without the rethrow the macro would report that nothing was thrown.
    EXPECT_THROW(
        {
            try {
                Retail::write(Image(), s, dir / "AB1_front.jpg");
            } catch (const QuillfernError& e) {
                EXPECT_STREQ(e.what(), "Rendering failed.");
                throw;
            }
        },
        QuillfernError);
    EXPECT_THROW(
        {
            try {
                // write doesn't create the missing folder, and the message gives the file's name
                // without its path.
                Retail::write(Image::constant({8, 8}, 1, 1, 1), s, dir / "missing" / "AB1_front.jpg");
            } catch (const QuillfernError& e) {
                EXPECT_STREQ(e.what(), "Can't write AB1_front.jpg.");
                throw;
            }
        },
        QuillfernError);
    test::writeFileBytes(dir / "AB1_front.jpg", {'m', 'i', 'n', 'e'});
    const fs::path second = Retail::writeNew(Image::constant({8, 8}, 1, 1, 1), s, dir.path(), "AB1_front");
    EXPECT_EQ(second, dir / "AB1_front-2.jpg");
    EXPECT_EQ(test::fileBytes(dir / "AB1_front.jpg"), (std::vector<std::uint8_t>{'m', 'i', 'n', 'e'}));
    // A name taken between choosing it and writing: the next free one.
    const fs::path third =
        Retail::writeNew(Image::constant({8, 8}, 1, 1, 1), s, dir.path(), "AB1_front", dir / "AB1_front-2.jpg");
    // The last argument is a path chosen beforehand. -2 has been written by now, so writeNew moves
    // on to -3 instead of replacing it.
    EXPECT_EQ(third, dir / "AB1_front-3.jpg");
    // Covers the failed writes above too: they may leave no dot-named file behind.
    for (const auto& name : test::folderNames(dir.path())) EXPECT_NE(name.front(), '.') << "nothing left aside: " << name;
}

}  // namespace
}  // namespace k58
