/*
 * Makes contact sheets from small flat pictures and examines the resulting PDFs: page count and
 * size, text, pixels of a rendered page and embedded colour profiles. Page geometry and captions
 * are first checked by themselves, without making a PDF. The pixel tests then use the same
 * sheetGeometry to find the first cell, so they follow the layout instead of repeating its sizes.
 * Positions are in points from the top left of the page, and are turned into pixels by the
 * rendering resolution.
 */
#include <gtest/gtest.h>
#include <tbb/task_arena.h>

#include "engine/engine.h"
#include "platform/error.h"
#include "platform/icc.h"
#include "print/proofing.h"
#include "print_fixtures.h"
#include "print_pages.h"
#include "support/file_url.h"
#include "support/temp_dir.h"

using namespace k58;
using k58::test::TempDir;
using k58::test::urlOf;

namespace contact_sheet_test {
namespace {

// The copy number travels inside the URL, while the rating is a field of the item.
ProofItem itemOf(const std::filesystem::path& file, int rating = 0, long long copy = 0) {
    ProofItem i;
    i.url = urlOf(file, copy);
    i.rating = rating;
    return i;
}

}  // namespace

TEST(ContactSheet, PageGeometry) {
    struct Case {
        const char* what;
        bool letter;
        int columns;
        bool names, ratings;
        double cell, image, pitch;
        int rows, perPage;
    };
    // The A4 figures fit together like this: 523 points of usable width less three gaps of 10
    // leave 493, or 123.25 for each of 4 columns. The image is three quarters of that, 92.4375.
    // The pitch adds 26 with a caption band, or 10 without, and 6 rows of 4 make 24 photos.
    const Case cases[] = {
        {"A4, 4 columns, captions", false, 4, true, false, 123.25, 92.4375, 118.4375, 6, 24},
        {"US Letter, 4 columns, captions", true, 4, true, false, 127.5, 95.625, 121.625, 5, 20},
        {"A4, 4 columns, no captions", false, 4, false, false, 123.25, 92.4375, 102.4375, 7, 28},
        {"ratings alone make a caption band", false, 4, false, true, 123.25, 92.4375, 118.4375, 6, 24},
        {"no columns is one column (A4)", false, 0, true, false, 523, 392.25, 418.25, 1, 1},
        {"fewer than none is one column (Letter)", true, -3, true, false, 540, 405, 431, 1, 1},
    };
    for (const Case& c : cases) {
        ProofOptions o;
        o.letter = c.letter, o.columns = c.columns, o.names = c.names, o.ratings = c.ratings;
        const auto g = Proofing::sheetGeometry(o);
        EXPECT_DOUBLE_EQ(g.cell, c.cell) << c.what;
        EXPECT_DOUBLE_EQ(g.image, c.image) << c.what;
        EXPECT_DOUBLE_EQ(g.pitch, c.pitch) << c.what;
        EXPECT_EQ(g.rows, c.rows) << c.what;
        EXPECT_EQ(g.perPage(), c.perPage) << c.what;
    }
    ProofOptions a4;
    // With 24 photos to a page, the 24th still fits and the 25th starts a new page.
    EXPECT_EQ(Proofing::sheetGeometry(a4).pages(24), 1);
    EXPECT_EQ(Proofing::sheetGeometry(a4).pages(25), 2);
}

TEST(ContactSheet, Captions) {
    struct Case {
        const char* what;
        bool names, ratings;
        int rating;
        long long copy;
        const char* caption;
    };
    // Copy numbers count from 0 for the original, so copy 1 is shown as (2) and copy 2 as (3).
    // Name and stars are separated by two blanks.
    const Case cases[] = {
        {"the file name", true, false, 3, 0, "IMG_0001.CR3"},
        {"name and stars", true, true, 3, 0, "IMG_0001.CR3  \u2605\u2605\u2605"},
        {"stars alone", false, true, 3, 0, "\u2605\u2605\u2605"},
        {"no rating adds nothing", true, true, 0, 0, "IMG_0001.CR3"},
        {"a negative rating adds nothing", true, true, -1, 0, "IMG_0001.CR3"},
        {"a virtual copy is marked even without names", false, false, 0, 1, " (2)"},
        {"a copy with its name", true, false, 0, 2, "IMG_0001.CR3 (3)"},
        {"nothing", false, false, 5, 0, ""},
    };
    for (const Case& c : cases) {
        ProofOptions o;
        o.names = c.names, o.ratings = c.ratings;
        EXPECT_EQ(Proofing::sheetCaption(itemOf("/p/IMG_0001.CR3", c.rating, c.copy), o), c.caption) << c.what;
    }
}

TEST(ContactSheet, PagesHoldTheirPhotosWithTitlesAndCaptions) {
    test::ensureGuiApplication();
    TempDir dir;
    std::vector<ProofItem> items;
    // These 24 fill the first page exactly, and the two items added later force a second one.
    // Ratings run through 0 to 3.
    for (int i = 0; i < 24; ++i) {
        const auto f = test::writeFlatPhoto(dir / ("photo" + std::to_string(i) + ".png"), 60, 40,
                                            {0.2f + 0.02f * float(i), 0.4f, 0.6f});
        items.push_back(itemOf(f, i % 4));
    }
    // The first photo: three times as wide as high, fitted by width and centred down its cell.
    items[0] = itemOf(test::writeFlatPhoto(dir / "wide.png", 300, 100, {0.1f, 0.1f, 0.1f}), 3);
    items.push_back(itemOf(items[1].url.toLocalFile().toStdString(), 0, 1));  // the 25th: a virtual copy
    // A photo that can't be found keeps its place: it is counted among the 26, reports progress
    // and has its caption.
    items.push_back(itemOf(dir / "missing.png"));
    ProofOptions o;
    o.title = "Smith wedding";
    o.ratings = true;
    o.watermark = "PROOF";
    std::vector<double> progress;
    const auto pdf = dir / "sheet.pdf";
    // Something already at the destination must be replaced by the new sheet.
    test::writeFileBytes(pdf, {'o', 'l', 'd'});
    Engine engine;
    ASSERT_TRUE(Proofing::contactSheet(items, o, engine, pdf, [&](double p) { progress.push_back(p); }));
    // Progress is reported once per item, ending at exactly 1.
    ASSERT_EQ(progress.size(), items.size());
    EXPECT_DOUBLE_EQ(progress.back(), 1);

    EXPECT_EQ(test::pdfPages(pdf), 2);
    const auto size = test::pdfPageSize(pdf);
    ASSERT_TRUE(size);
    EXPECT_NEAR(size->width, 595, 0.5);
    EXPECT_NEAR(size->height, 842, 0.5);
    // pdftotext sets words apart by one blank however far apart they stand.
    std::string text;
    // Runs of blanks shrink to one, so the two blanks between a name and its stars become one in
    // the strings expected below.
    for (char c : test::pdfText(pdf))
        if (c != ' ' || text.empty() || text.back() != ' ') text += c;
    for (const char* expected : {"Smith wedding", "26 photos \u00b7 page 1 of 2", "26 photos \u00b7 page 2 of 2",
                                 "wide.png \u2605\u2605\u2605", "photo1.png (2)", "missing.png", "PROOF"})
        EXPECT_NE(text.find(expected), std::string::npos) << expected << " in\n" << text;

    // At 144 dpi one point is two pixels.
    const int dpi = 144;
    const auto page = test::pdfPage(pdf, 1, dpi);
    ASSERT_TRUE(page);
    const auto g = Proofing::sheetGeometry(o);
    // The first cell alone (36 from the left, 76 from the top), without its caption.
    test::Rgb8 cell = *page;
    // Everything more than a point outside the cell's image area is painted white. Title, captions
    // and neighbouring photos would otherwise stretch the inked area measured next.
    for (int y = 0; y < cell.height; ++y)
        for (int x = 0; x < cell.width; ++x) {
            const double px = x * 72.0 / dpi, py = y * 72.0 / dpi;
            if (px < 35 || px > 36 + g.cell + 1 || py < 75 || py > 76 + g.image + 1)
                std::fill_n(&cell.rgb[(std::size_t(y) * cell.width + x) * 3], 3, 255);
        }
    const auto ink = test::inkedArea(cell, dpi);
    ASSERT_TRUE(ink);
    // The photo is three times as wide as high, so at the full cell width of 123.25 it is about
    // 41.1 high. Centred in the 92.44 of the image area, it starts about 25.7 below the top at 76.
    const double drawnHeight = g.cell / 3;
    EXPECT_NEAR(ink->origin.x, 36, 1);
    EXPECT_NEAR(ink->size.width, g.cell, 1);
    EXPECT_NEAR(ink->origin.y, 76 + (g.image - drawnHeight) / 2, 1);
    EXPECT_NEAR(ink->size.height, drawnHeight, 1);
}

TEST(ContactSheet, AnUnwritableDestinationSaysSo) {
    test::ensureGuiApplication();
    TempDir dir;
    ProofItem item = itemOf(test::writeFlatPhoto(dir / "a.png", 30, 20, {0.5f, 0.5f, 0.5f}));
    try {
        // The parent folder doesn't exist, so the PDF can't be opened for writing. The failure has
        // to arrive as an exception with a readable message, and the folder must not be created on
        // the way.
        Proofing::contactSheet({item}, {}, Engine(), dir / "no such folder" / "sheet.pdf", nullptr);
        FAIL() << "no error";
    } catch (const QuillfernError& e) {
        EXPECT_EQ(e.message(), "Couldn't write the PDF.");
    }
    EXPECT_FALSE(std::filesystem::exists(dir / "no such folder"));
}

TEST(ContactSheet, IsMadeWithOneThreadToRunOn) {
    // On a one-core machine no worker takes the thumbnails the drawing thread waits for.
    test::ensureGuiApplication();
    TempDir dir;
    std::vector<ProofItem> items;
    for (int i = 0; i < 3; ++i)
        items.push_back(itemOf(test::writeFlatPhoto(dir / ("p" + std::to_string(i) + ".png"), 30, 20, {0.3f, 0.4f, 0.5f})));
    Engine engine;
    bool made = false;
    // The calling thread takes the arena's only slot. If it merely waited for thumbnails instead
    // of helping to make them, this test would hang rather than fail.
    tbb::task_arena one(1);
    one.execute([&] { made = Proofing::contactSheet(items, {}, engine, dir / "sheet.pdf", nullptr); });
    EXPECT_TRUE(made);
    EXPECT_EQ(test::pdfPages(dir / "sheet.pdf"), 1);
}
}  // namespace contact_sheet_test

namespace contact_sheet_test {

TEST(ContactSheet, CarriesItsTitleAndAWatermarkThatShowsOnWhite) {
    test::ensureGuiApplication();
    TempDir dir;
    ProofOptions o;
    o.title = "Smith wedding";
    o.watermark = "PROOF";
    // Without captions there is no text under the image that could be mistaken for the watermark.
    // The image area keeps its size, as only the pitch depends on captions.
    o.names = false;
    const auto pdf = dir / "sheet.pdf";
    ASSERT_TRUE(Proofing::contactSheet({itemOf(test::writeFlatPhoto(dir / "white.png", 400, 300, {1, 1, 1}))}, o, Engine(),
                                       pdf, nullptr));
    EXPECT_EQ(test::pdfInfoField(pdf, "Title"), std::optional<std::string>("Smith wedding"));

    // The white photo fills the first cell; the watermark in its bottom left corner is seen.
    const int dpi = 144;
    const auto page = test::pdfPage(pdf, 1, dpi);
    ASSERT_TRUE(page);
    const auto g = Proofing::sheetGeometry(o);
    // For this cell 0.07 of 123.25 is about 8.6, so the lower limit of 7 doesn't come into play.
    const double fontSize = std::max(0.07 * g.cell, 7.0);
    int dark = 0;
    // Scans the bottom left corner of the image in half-point steps, one pixel each at this
    // resolution. That is from about 155.8 to 166.4 down the page and 38 to 74.5 across.
    for (double py = 76 + g.image - 4 - fontSize; py < 76 + g.image - 2; py += 0.5)
        for (double px = 38; px < 40 + 4 * fontSize; px += 0.5) {
            const auto c = page->at(int(px * dpi / 72), int(py * dpi / 72));
            // All three channels must be clearly below white. The photo itself is pure white, so
            // such pixels can only come from the watermark.
            if (c[0] < 160 && c[1] < 160 && c[2] < 160) ++dark;
        }
    EXPECT_GT(dark, 20) << "the watermark's outline";
}

}  // namespace contact_sheet_test

namespace contact_sheet_test {

// The thumbnails are the sRGB they were made in, as the PDF says of each: read with qpdf and,
// where it is installed, with poppler's pdfimages.
TEST(ContactSheet, EachThumbnailCarriesItsSRGBProfile) {
    test::ensureGuiApplication();
    TempDir dir;
    std::vector<ProofItem> items;
    for (int i = 0; i < 3; ++i)
        items.push_back(itemOf(test::writeFlatPhoto(dir / ("p" + std::to_string(i) + ".png"), 90, 60, {0.8f, 0.3f, 0.2f})));
    const auto pdf = dir / "sheet.pdf";
    ASSERT_TRUE(Proofing::contactSheet(items, {}, Engine(), pdf, nullptr));
    const auto pictures = test::pdfPictures(pdf);
    // The three files have the same pixels, yet each is expected as a picture of its own.
    ASSERT_EQ(pictures.size(), 3u);
    const auto& srgb = iccProfile(ColourSpace::sRGB);
    for (const auto& p : pictures) {
        EXPECT_EQ(p.space, "/ICCBased");
        EXPECT_EQ(p.channels, 3);
        // Compares the whole profile byte for byte, so another profile that merely describes a
        // similar space would not pass.
        EXPECT_EQ(p.profile, std::string(srgb.begin(), srgb.end()));
    }
    EXPECT_FALSE(test::pdfOutputIntent(pdf)) << "a contact sheet is for no printer in particular";
    // The skip comes last, so a machine without the tool has still run every check made through
    // pdfPictures.
    if (test::toolPath("pdfimages").empty()) GTEST_SKIP() << "poppler's pdfimages is not installed (poppler-utils)";
    EXPECT_EQ(test::pdfimagesColours(pdf), (std::vector<std::string>{"icc", "icc", "icc"}));
}

}  // namespace contact_sheet_test
