#include "print/print_layout.h"

#include <gtest/gtest.h>

#include <limits>

#include "platform/defaults_store.h"
#include "support/temp_dir.h"

using namespace k58;

namespace {

constexpr double eps = 1e-3;

PrintLayout withGrid(PrintLayout::Grid g) {
    PrintLayout l;
    l.grid = g;
    return l;
}

void expectRect(const Rect& r, double x, double y, double w, double h, const std::string& what) {
    EXPECT_NEAR(r.origin.x, x, eps) << what;
    EXPECT_NEAR(r.origin.y, y, eps) << what;
    EXPECT_NEAR(r.size.width, w, eps) << what;
    EXPECT_NEAR(r.size.height, h, eps) << what;
}

}  // namespace

TEST(PrintLayout, GridsHaveTheirTitlesAndCells) {
    const std::vector<std::tuple<PrintLayout::Grid, const char*, const char*, int, int>> cases = {
        {PrintLayout::Grid::one, "one", "One per page", 1, 1},
        {PrintLayout::Grid::two, "two", "Two per page", 1, 2},
        {PrintLayout::Grid::four, "four", "Four per page", 2, 2},
        {PrintLayout::Grid::nine, "nine", "Nine per page", 3, 3},
        {PrintLayout::Grid::contact, "contact", "Contact sheet (20)", 4, 5},
    };
    for (const auto& [grid, raw, title, cols, rows] : cases) {
        EXPECT_EQ(PrintLayout::rawValue(grid), raw);
        EXPECT_EQ(PrintLayout::title(grid), title);
        EXPECT_EQ(PrintLayout::cells(grid), std::make_pair(cols, rows)) << raw;
        EXPECT_EQ(PrintLayout::gridNamed(raw), grid);
    }
    EXPECT_FALSE(PrintLayout::gridNamed("six"));
}

TEST(PrintLayout, CellsOfLetterAndA4Pages) {
    const Size letter{612, 792}, landscape{792, 612}, a4{595, 842};
    {
        auto c = withGrid(PrintLayout::Grid::one).cells(letter);
        ASSERT_EQ(c.size(), 1u);
        expectRect(c[0], 34.0157, 34.0157, 543.9685, 723.9685, "letter, one");
    }
    {
        auto c = withGrid(PrintLayout::Grid::four).cells(letter);
        ASSERT_EQ(c.size(), 4u);
        expectRect(c[0], 34.0157, 34.0157, 263.4803, 353.4803, "four, top left");
        expectRect(c[1], 314.5039, 34.0157, 263.4803, 353.4803, "four, top right");
        expectRect(c[2], 34.0157, 404.5039, 263.4803, 353.4803, "four, bottom left");
        expectRect(c[3], 314.5039, 404.5039, 263.4803, 353.4803, "four, bottom right");
    }
    {
        auto c = withGrid(PrintLayout::Grid::contact).cells(letter);
        ASSERT_EQ(c.size(), 20u);
        for (const Rect& r : c) expectRect(r, r.origin.x, r.origin.y, 123.2362, 131.1874, "contact cell");
        EXPECT_NEAR(c[0].origin.x, 34.0157, eps);
        EXPECT_NEAR(c[1].origin.x, 174.2598, eps);
        EXPECT_NEAR(c[2].origin.x, 314.5039, eps);
        EXPECT_NEAR(c[2].origin.y, 34.0157, eps);
    }
    {
        auto c = withGrid(PrintLayout::Grid::two).cells(landscape);
        ASSERT_EQ(c.size(), 2u);
        expectRect(c[0], 34.0157, 34.0157, 353.4803, 543.9685, "landscape two, left");
        expectRect(c[1], 404.5039, 34.0157, 353.4803, 543.9685, "landscape two, right");
        auto contact = withGrid(PrintLayout::Grid::contact).cells(landscape);
        ASSERT_EQ(contact.size(), 20u);
        expectRect(contact[0], 34.0157, 34.0157, 131.1874, 123.2362, "landscape contact: 5 × 4");
        EXPECT_NEAR(contact[5].origin.y, contact[0].origin.y + 123.2362 + 17.0079, eps) << "a row holds five";
    }
    {
        auto c = withGrid(PrintLayout::Grid::contact).cells(a4);
        ASSERT_EQ(c.size(), 20u);
        EXPECT_NEAR(c[0].size.width, 118.9862, eps);
        EXPECT_NEAR(c[0].size.height, 141.1874, eps);
        EXPECT_NEAR(c.back().origin.x + c.back().size.width, 560.9843, eps);
        EXPECT_NEAR(c.back().origin.y + c.back().size.height, 807.9843, eps);
    }
}

TEST(PrintLayout, ASquarePageIsNeverTurnedAndNoMarginTilesThePage) {
    auto square = withGrid(PrintLayout::Grid::two).cells({500, 500});
    ASSERT_EQ(square.size(), 2u);
    EXPECT_NEAR(square[1].origin.x, square[0].origin.x, eps) << "one column, two rows";

    PrintLayout tight = withGrid(PrintLayout::Grid::nine);
    tight.margin = tight.gap = 0;
    const auto cells = tight.cells({600, 900});
    double area = 0;
    for (const Rect& r : cells) area += r.size.width * r.size.height;
    EXPECT_NEAR(area, 600 * 900, eps);
    expectRect(cells.back(), 400, 600, 200, 300, "the last cell ends at the page's corner");
}

TEST(PrintLayout, MarginsPastThePageGiveCellsOfNegativeSize) {
    PrintLayout l;
    l.margin = 400;
    const auto c = l.cells({612, 792});
    ASSERT_EQ(c.size(), 1u);
    EXPECT_LT(c[0].size.width, 0);
    EXPECT_EQ(printPixels(l, {612, 792}), 1) << "still a picture of one pixel, never a negative size";
}

TEST(PrintLayout, PhotosRenderAt300PixelsAnInchOfTheCell) {
    const Size imageable{576, 756};
    EXPECT_EQ(printPixels(withGrid(PrintLayout::Grid::one), imageable), 2866);
    EXPECT_EQ(printPixels(withGrid(PrintLayout::Grid::nine), imageable), 908);
    EXPECT_EQ(printPixels(withGrid(PrintLayout::Grid::one), {30 * 72, 40 * 72}), 7000) << "at most 7000";
    PrintLayout broken;
    broken.margin = std::numeric_limits<double>::quiet_NaN();
    EXPECT_EQ(printPixels(broken, imageable), 1) << "a size that is not a number is never cast";
}

TEST(PrintLayout, CaptionStripAndFont) {
    PrintLayout l;
    EXPECT_EQ(captionStrip(l, 300), 0) << "captions off";
    l.captions = true;
    EXPECT_NEAR(captionStrip(l, 80), 9.6, 1e-9);
    EXPECT_NEAR(captionFontSize(captionStrip(l, 80)), 6, 1e-9) << "5.952 is raised to 6";
    EXPECT_NEAR(captionStrip(l, 300), 14, 1e-9);
    EXPECT_NEAR(captionFontSize(14), 8.68, 1e-9);
}

TEST(PrintLayout, PhotosFitOrFillTheirBox) {
    const Rect wide{{10, 20}, {300, 100}};
    expectRect(photoPlacement(wide, 1, false), 110, 20, 100, 100, "square fitted: full height, centred across");
    expectRect(photoPlacement(wide, 1, true), 10, -80, 300, 300, "square filling: full width, cropped equally");
    const Rect tall{{0, 0}, {100, 300}};
    expectRect(photoPlacement(tall, 2, false), 0, 125, 100, 50, "landscape fitted by width, centred down");
    expectRect(photoPlacement(tall, 2, true), -250, 0, 600, 300, "landscape filling by height");
}

TEST(PrintLayout, PagesOfAJob) {
    const PrintLayout contact = withGrid(PrintLayout::Grid::contact);
    const int perPage = cellsPerPage(contact, {612, 792});
    EXPECT_EQ(perPage, 20);
    EXPECT_EQ(pageCount(21, perPage), 2);
    EXPECT_EQ(pageCount(20, perPage), 1);
    EXPECT_EQ(pageCount(0, perPage), 1) << "nothing still prints one blank page";
}

TEST(PrintLayout, StoredLayoutReadsWholeOrNotAtAll) {
    test::TempDir dir;
    DefaultsStore defaults(dir / "defaults.json");
    EXPECT_EQ(PrintLayout::load(defaults), PrintLayout{}) << "nothing stored";

    PrintLayout l;
    l.grid = PrintLayout::Grid::nine;
    l.margin = 8.5;
    l.gap = 0;
    l.captions = l.fill = l.useProofProfile = true;
    l.save(defaults);
    EXPECT_EQ(PrintLayout::load(defaults), l);
    EXPECT_EQ(PrintLayout::load(DefaultsStore(dir / "defaults.json")), l) << "kept between runs";

    const std::vector<std::string> unreadable = {
        R"({"grid":"nine","margin":8,"gap":2,"captions":true,"fill":true})",
        R"({"grid":"six","margin":8,"gap":2,"captions":true,"fill":true,"useProofProfile":false})",
        R"({"grid":"nine","margin":"8","gap":2,"captions":true,"fill":true,"useProofProfile":false})",
        R"([1,2])",
        "not JSON",
    };
    for (const auto& text : unreadable) {
        defaults.set("print.layout", DefaultsData(text.begin(), text.end()));
        EXPECT_EQ(PrintLayout::load(defaults), PrintLayout{}) << text;
    }
    defaults.set("print.layout", std::string(l.json()));
    EXPECT_EQ(PrintLayout::load(defaults), l) << "stored as text, it reads too";

    PrintLayout bad;
    bad.gap = std::numeric_limits<double>::infinity();
    bad.save(defaults);
    EXPECT_FALSE(defaults.object("print.layout")) << "a layout that cannot be written removes the key";
}

TEST(PrintLayout, ThePrintSheetsTitleAndPagePreview) {
    EXPECT_EQ(printSheetTitle(1), "Print 1 photo");
    EXPECT_EQ(printSheetTitle(3), "Print 3 photos");
    EXPECT_EQ(printSheetTitle(0), "Print 0 photos");

    PrintLayout contact = withGrid(PrintLayout::Grid::contact);
    const Size letter{612, 792};
    const auto three = pagePreview(contact, letter, 3, {170, 220});
    ASSERT_EQ(three.boxes.size(), 3u) << "three boxes for three photos";
    for (const Rect& b : three.boxes) EXPECT_NEAR(b.origin.y, three.boxes[0].origin.y, 1e-9) << "along the top row";
    const double s = 220.0 / 792;
    EXPECT_NEAR(three.paper.size.height, 220, 1e-9);
    EXPECT_NEAR(three.paper.origin.x, (170 - 612 * s) / 2, 1e-9) << "the page is centred";
    const auto none = pagePreview(contact, letter, 0, {170, 220});
    ASSERT_EQ(none.boxes.size(), 1u) << "one box in the first cell with nothing to print";
    contact.captions = true;
    const auto captioned = pagePreview(contact, letter, 1, {170, 220});
    EXPECT_NEAR(captioned.boxes[0].size.height, 131.1874 * s * 0.88, 1e-3);
}
