#include "packs/promo.h"

#include "platform/error.h"
#include "platform/files.h"
#include "platform/image.h"
#include "support/movie_probe.h"
#include "support/temp_dir.h"

#include <QFont>
#include <QFontInfo>
#include <QGuiApplication>
#include <QImageReader>
#include <gtest/gtest.h>

#include <cmath>

namespace fs = std::filesystem;
using namespace k58;

namespace promo_test {
namespace {

void needGui() {
    static int argc = 1;
    static char name[] = "test_packs";
    static char* argv[] = {name, nullptr};
    if (!QCoreApplication::instance()) new QGuiApplication(argc, argv);
}

QImage flat(QSize size, QRgb colour) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

// A picture whose red channel is the column's fraction of the width and green the row's.
Image ramp(int w, int h) {
    std::vector<float> px(std::size_t(w) * h * 4);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            float* p = &px[(std::size_t(y) * w + x) * 4];
            p[0] = (x + 0.5f) / w;
            p[1] = (y + 0.5f) / h;
            p[2] = 0;
            p[3] = 1;
        }
    return Image::fromPixels({w, h}, std::move(px));
}

// White pixels in the area, leaving out the columns of a divider at `divider`.
bool anyWhiteIn(const QImage& image, QRect area, int divider = -100) {
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (std::abs(x - divider) > 4 && qGray(image.pixel(x, y)) > 200) return true;
    return false;
}

}  // namespace

TEST(Promo, FillCoversTheTargetAndCutsBothSidesEqually) {
    struct Case {
        int w, h;
        double firstColumn, lastColumn, firstRow, lastRow;  // source fractions the target's edges show
    };
    // 3000 × 2000 at 0.675: the middle 1080 of 2025 columns; 1000 × 3000 at 1.08: rows cut top and bottom.
    for (Case c : {Case{3000, 2000, 700.0 / 3000, 2300.0 / 3000, 0, 1}, Case{1000, 3000, 0, 1, 875.0 / 3000, 2125.0 / 3000}}) {
        const Image filled = Promo::fill(ramp(c.w, c.h), Promo::carouselSize);
        ASSERT_EQ(filled.width(), 1080);
        ASSERT_EQ(filled.height(), 1350);
        EXPECT_NEAR(filled.pixel(0, 675)[0], c.firstColumn, 0.002) << c.w;
        EXPECT_NEAR(filled.pixel(1079, 675)[0], c.lastColumn, 0.002) << c.w;
        EXPECT_NEAR(filled.pixel(540, 0)[1], c.firstRow, 0.002) << c.w;
        EXPECT_NEAR(filled.pixel(540, 1349)[1], c.lastRow, 0.002) << c.w;
    }
}

TEST(Promo, LabelsShowOnlyWhereTheirHalfIsWideEnough) {
    needGui();
    const QSize size(1080, 1350);
    const QImage black = flat(size, qRgb(0, 0, 0));
    const int t = 1080 / 36, margin = 1080 / 30;
    const QRect beforeLabel(margin, margin, 200, t + 4), afterLabel(1080 - margin - 200, margin, 200, t + 4);
    struct Case {
        double split;
        bool before, after;
    };
    for (Case c : {Case{0.12, false, true}, Case{0.13, true, true}, Case{0.5, true, true}, Case{0.88, true, false}}) {
        const auto picture = Promo::beforeAfter(black, black, size, c.split, true, std::nullopt);
        ASSERT_TRUE(picture);
        EXPECT_EQ(picture->size(), size);
        const int divider = int(1080 * c.split);
        EXPECT_EQ(anyWhiteIn(*picture, beforeLabel, divider), c.before) << c.split;
        EXPECT_EQ(anyWhiteIn(*picture, afterLabel, divider), c.after) << c.split;
    }
    const auto none = Promo::beforeAfter(black, black, size, 0.5, false, std::nullopt);
    EXPECT_FALSE(anyWhiteIn(*none, beforeLabel));
}

TEST(Promo, TheDividerIsAtLeastTwoPixelsWide) {
    needGui();
    struct Case {
        int width, fullColumns;
        double from;
    };
    // 600 wide: w/400 = 1.5 is raised to 2; 2048 wide: 5.12 over columns 1021.44…1026.56.
    for (Case c : {Case{600, 2, 299}, Case{2048, 4, 1022}}) {
        const QSize size(c.width, 100);
        const QImage black = flat(size, qRgb(0, 0, 0));
        const auto picture = Promo::beforeAfter(black, black, size, 0.5, false, std::nullopt);
        int full = 0, first = -1;
        for (int x = 0; x < c.width; ++x)
            if (qRed(picture->pixel(x, 50)) == 255) {
                ++full;
                if (first < 0) first = x;
            }
        EXPECT_EQ(full, c.fullColumns) << c.width;
        EXPECT_EQ(first, int(c.from)) << c.width;
    }
    // The before picture left of the split, the after right of it.
    const QSize size(400, 50);
    const auto both = Promo::beforeAfter(flat(size, qRgb(200, 0, 0)), flat(size, qRgb(0, 0, 200)), size, 0.25, false, std::nullopt);
    EXPECT_EQ(both->pixel(10, 25), qRgb(200, 0, 0));
    EXPECT_EQ(both->pixel(390, 25), qRgb(0, 0, 200));
}

TEST(Promo, AnEmptyBrandDrawsNothing) {
    needGui();
    const QSize size(1080, 1350);
    const QImage grey = flat(size, qRgb(90, 90, 90));
    const auto plain = Promo::beforeAfter(grey, grey, size, 0.5, true, std::nullopt);
    EXPECT_EQ(*Promo::beforeAfter(grey, grey, size, 0.5, true, std::string()), *plain);
    const auto branded = Promo::beforeAfter(grey, grey, size, 0.5, true, std::string("Ann Lee Photo"));
    EXPECT_NE(*branded, *plain);
    const double b = 1080.0 / 48;
    EXPECT_TRUE(anyWhiteIn(*branded, QRect(1080 - 300, 1350 - int(1.6 * b + b), 300 - int(1.6 * b), int(b))));
}

TEST(Promo, OneFontFamilyEverywhere) {
    needGui();
    const auto card = Promo::titleCard(flat(Promo::carouselSize, qRgb(120, 120, 120)), "Dusk", "Pack \u00b7 v1.0",
                                       Promo::carouselSize, std::nullopt);
    ASSERT_TRUE(card);
    // The bottom is darkened, the top untouched.
    EXPECT_LT(qRed(card->pixel(1000, 1349)), 60);
    EXPECT_EQ(card->pixel(1000, 10), qRgb(120, 120, 120));
    EXPECT_GT(Promo::textWidth("BEFORE", 30, Promo::Weight::heavy, 3.6), Promo::textWidth("BEFORE", 30, Promo::Weight::heavy, 0));
    QFont font(QStringLiteral("DejaVu Sans"));
    EXPECT_EQ(QFontInfo(font).family(), QStringLiteral("DejaVu Sans")) << "fonts-dejavu-core is not installed";
}

TEST(Promo, GridLayouts) {
    const QSizeF size(1080, 1350);
    const double g = 1080.0 / 50;
    struct Case {
        int items, columns, rows;
    };
    for (Case c : {Case{1, 1, 1}, Case{2, 2, 1}, Case{4, 2, 2}, Case{5, 3, 2}, Case{9, 3, 3}}) {
        const auto layout = Promo::gridLayout(c.items, size, 0.8, false, false);
        EXPECT_EQ(layout.columns, c.columns) << c.items;
        EXPECT_EQ(layout.rows, c.rows) << c.items;
        EXPECT_EQ(int(layout.cells.size()), c.items);
    }
    EXPECT_TRUE(Promo::gridLayout(0, size, 1, true, true).cells.empty());
    // Five items: the second row of two is centred.
    const auto five = Promo::gridLayout(5, size, 0.8, true, true);
    EXPECT_NEAR(five.cells[3].x() + five.cells[4].right(), 1080, 1e-9);
    EXPECT_NEAR(five.cells[3].y(), five.cells[4].y(), 1e-9);
    EXPECT_DOUBLE_EQ(five.titleBand, 1080.0 / 7);
    EXPECT_DOUBLE_EQ(five.bottom, 1080.0 / 22);  // a brand given (even empty) reserves more
    EXPECT_DOUBLE_EQ(Promo::gridLayout(5, size, 0.8, true, false).bottom, 1080.0 / 50);
    EXPECT_DOUBLE_EQ(five.gap, g);
    // Tall cells that do not fit shrink to the height and keep the first bitmap's aspect.
    const auto tall = Promo::gridLayout(4, size, 0.3, true, false);
    EXPECT_NEAR(tall.cellWidth / tall.cellHeight, 0.3, 1e-9);
    EXPECT_NEAR(tall.cellHeight * 2 + g * 2, 1350 - 1080.0 / 7 - 1080.0 / 50, 1e-9);
    EXPECT_NEAR(tall.cells[0].x() + tall.cells[1].right(), 1080, 1e-9);
}

TEST(Promo, GridPicture) {
    needGui();
    EXPECT_FALSE(Promo::grid({}, QSizeF(1080, 1350), std::string("Pack"), std::nullopt));
    const auto picture = Promo::grid({{"Dusk", flat({900, 1125}, qRgb(250, 120, 0))}}, QSizeF(2400, Promo::coverHeight(1)),
                                     std::string("Pack"), std::nullopt);
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->size(), QSize(2400, 3379));
    EXPECT_EQ(picture->pixel(5, 5), QColor::fromRgbF(0.07f, 0.07f, 0.07f).rgb());
    EXPECT_EQ(picture->pixel(1200, 1700), qRgb(250, 120, 0));
}

TEST(Promo, CoverHeights) {
    const std::pair<int, double> cases[] = {{1, 3379.948}, {4, 3367.948}, {5, 2387.948}, {12, 3600}};
    for (const auto& [tiles, height] : cases) EXPECT_NEAR(Promo::coverHeight(tiles), height, 0.001) << tiles;
}

TEST(Promo, SliderFrames) {
    struct Case {
        int from, to;
        bool rest;
        double split;
    };
    for (Case c : {Case{0, 21, true, 0.97}, Case{22, 80, false, 0}, Case{81, 111, true, 0.03}, Case{112, 170, false, 0},
                   Case{171, 179, true, 0.97}})
        for (int i = c.from; i <= c.to; ++i) {
            const double s = Promo::sliderSplit(i, 180);
            if (c.rest) EXPECT_NEAR(s, c.split, 1e-12) << i;
            else EXPECT_TRUE(s > 0.03 + 1e-9 && s < 0.97 - 1e-9) << i << " " << s;
        }
    EXPECT_GT(Promo::sliderSplit(30, 180), Promo::sliderSplit(60, 180));   // sweeping left
    EXPECT_LT(Promo::sliderSplit(120, 180), Promo::sliderSplit(150, 180));  // and back
}

TEST(Promo, JPEGFiles) {
    needGui();
    test::TempDir dir;
    const fs::path file = dir / "slide.jpg";
    Promo::writeJPEG(flat({64, 80}, qRgb(10, 200, 30)), file, 0.9);
    Promo::writeJPEG(flat({32, 40}, qRgb(10, 200, 30)), file, 0.9);  // replaced
    QImageReader reader(QString::fromStdString(file.string()));
    EXPECT_EQ(reader.size(), QSize(32, 40));
    writeFileAtomically(dir / "taken", "x");
    try {
        Promo::writeJPEG(flat({8, 8}, 0), dir / "taken" / "a.jpg", 0.9);
        FAIL() << "no error";
    } catch (const QuillfernError& e) {
        EXPECT_EQ(e.message(), "Can't write a.jpg.");
    }
}

TEST(Promo, TheSliderVideoPlaysInOtherPlayers) {
    needGui();
    if (!test::haveFFmpegTools()) GTEST_SKIP() << "ffprobe is not installed (scripts/setup-deps installs it)";
    test::TempDir dir;
    const fs::path file = dir / "Dusk \u2013 slider.mp4";
    writeFileAtomically(file, "an older file of that name");
    Promo::sliderVideo(flat(Promo::carouselSize, qRgb(40, 60, 200)), flat(Promo::carouselSize, qRgb(220, 120, 30)),
                       Promo::carouselSize, 6, 30, std::string("Ann"), file);
    const auto movie = test::probeMovie(file);
    const auto* video = movie.first("video");
    ASSERT_TRUE(video) << "ffprobe found no picture track";
    EXPECT_EQ(video->codec, "h264");
    EXPECT_EQ(video->width, 1080);
    EXPECT_EQ(video->height, 1350);
    EXPECT_EQ(video->frames, 180);
    EXPECT_NEAR(movie.duration, 6.0, 0.05);
    EXPECT_EQ(video->primaries, "bt709");
    EXPECT_EQ(video->transfer, "bt709");
    EXPECT_EQ(video->matrix, "bt709");
    EXPECT_EQ(movie.format.find("mp4") != std::string::npos, true) << movie.format;

    // A stop leaves no video and the older file as it was.
    std::stop_source stop;
    stop.request_stop();
    const fs::path stopped = dir / "stopped.mp4";
    Promo::sliderVideo(flat(Promo::carouselSize, 0), flat(Promo::carouselSize, 0), Promo::carouselSize, 6, 30,
                       std::nullopt, stopped, stop.get_token());
    EXPECT_FALSE(fs::exists(stopped));
    EXPECT_EQ(test::folderNames(dir.path()), (std::vector<std::string>{"Dusk \u2013 slider.mp4"}));
    EXPECT_THROW(Promo::sliderVideo(flat({8, 8}, 0), flat({8, 8}, 0), Promo::carouselSize, -1, 30, std::nullopt,
                                    dir / "x.mp4"),
                 QuillfernError);
}
}  // namespace promo_test
