#include "print/printing.h"

#include <gtest/gtest.h>

#include <lcms2.h>

#include <QPageSize>
#include <QPrinter>

#include "colour/look.h"
#include "edit/edit_settings.h"
#include "engine/engine.h"
#include "colour/color_space.h"
#include "platform/files.h"
#include "platform/icc.h"
#include "print/proof_settings.h"
#include "print_fixtures.h"
#include "print_pages.h"
#include "support/file_url.h"
#include "support/temp_dir.h"

using namespace k58;
using k58::test::TempDir;
using k58::test::urlOf;

namespace printing_test {
namespace {

// Four flat quarters: red, green, blue and grey (encoded sRGB).
constexpr std::array<std::array<float, 3>, 4> kQuarters{{{0.8f, 0.2f, 0.2f}, {0.2f, 0.7f, 0.3f}, {0.2f, 0.3f, 0.8f},
                                                         {0.5f, 0.5f, 0.5f}}};

std::filesystem::path writeQuarters(const std::filesystem::path& file, int w, int h) {
    return test::writePhoto(file, w, h, [&](int x, int y) { return kQuarters[std::size_t((y >= h / 2) * 2 + (x >= w / 2))]; });
}

// The item's mean colour around the centre of each quarter.
std::array<std::array<double, 3>, 4> quarterColours(const QImage& image) {
    std::array<std::array<double, 3>, 4> out{};
    for (int q = 0; q < 4; ++q) {
        const int cx = image.width() / 4 + (q % 2) * image.width() / 2, cy = image.height() / 4 + (q / 2) * image.height() / 2;
        int n = 0;
        for (int y = cy - 4; y <= cy + 4; ++y)
            for (int x = cx - 4; x <= cx + 4; ++x, ++n) {
                const QColor c = image.pixelColor(x, y);
                out[std::size_t(q)][0] += c.red(), out[std::size_t(q)][1] += c.green(), out[std::size_t(q)][2] += c.blue();
            }
        for (double& v : out[std::size_t(q)]) v /= n;
    }
    return out;
}

// An encoded sRGB colour in the printer profile (relative colorimetric, black-point
// compensation), 0…255.
std::array<double, 3> inPrinterProfile(const std::filesystem::path& profile, std::array<float, 3> srgb) {
    const auto& bytes = iccProfile(ColourSpace::sRGB);
    cmsHPROFILE in = cmsOpenProfileFromMem(bytes.data(), cmsUInt32Number(bytes.size()));
    cmsHPROFILE out = cmsOpenProfileFromFile(profile.c_str(), "r");
    cmsHTRANSFORM t = cmsCreateTransform(in, TYPE_RGB_FLT, out, TYPE_RGB_FLT, INTENT_RELATIVE_COLORIMETRIC,
                                         cmsFLAGS_BLACKPOINTCOMPENSATION);
    std::array<float, 3> v{};
    cmsDoTransform(t, srgb.data(), v.data(), 1);
    cmsDeleteTransform(t);
    cmsCloseProfile(in);
    cmsCloseProfile(out);
    return {v[0] * 255.0, v[1] * 255.0, v[2] * 255.0};
}

// An encoded sRGB colour in encoded Display P3, 0…255.
std::array<double, 3> inDisplayP3(std::array<float, 3> srgb) {
    const Vec3 p3 = CS::toEncoded(CS::srgbToP3 * CS::toLinear(Vec3{srgb[0], srgb[1], srgb[2]}));
    return {p3[0] * 255, p3[1] * 255, p3[2] * 255};
}
std::array<double, 3> inSRGB(std::array<float, 3> srgb) { return {srgb[0] * 255.0, srgb[1] * 255.0, srgb[2] * 255.0}; }

PrintRender render(const std::vector<QUrl>& targets, const PrintLayout& layout, Size page, const ProofSettings& proof,
                   std::vector<double>* progress = nullptr) {
    Engine engine;
    return renderForPrint(
        targets, layout, page, proof, [](const QUrl&) { return EditSettings(); },
        [](const std::optional<std::string>&) { return std::optional<Look>(); }, engine,
        [&](double p) {
            if (progress) progress->push_back(p);
        });
}

PrintLayout edgeToEdge() {
    PrintLayout l;
    l.margin = l.gap = 0;
    return l;
}

// The quarters printed edge to edge on A4 into "print.pdf" (in Display P3, or converted into
// the paper's profile at "paper.icc"); none when the pages were not written.
std::optional<std::filesystem::path> printQuarters(const std::filesystem::path& dir, const std::filesystem::path& photo,
                                                   bool onPaper) {
    PrintLayout layout = edgeToEdge();
    layout.useProofProfile = onPaper;
    ProofSettings proof;
    proof.profilePath = (dir / "paper.icc").string();
    PrintDestination to;
    to.page = QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(), QPageLayout::Point);
    to.resolution = 300;
    to.file = dir / "print.pdf";
    const Size page{595, 842};
    const auto rendered = render({urlOf(photo)}, layout, page, proof);
    std::string why;
    if (rendered.items.size() != 1 ||
        !printDocument(to, PrintDocument(rendered.items, layout, page, rendered.colour), "quarters", why))
        return std::nullopt;
    return to.file;
}

}  // namespace

TEST(Printing, CaptionsAndJobTitles) {
    Look warm;
    warm.name = "Warm fade";
    EXPECT_EQ(printCaption(urlOf("/p/IMG_0412.CR3"), &warm), "IMG_0412 \u00b7 Warm fade");
    EXPECT_EQ(printCaption(urlOf("/p/IMG_0412.CR3", 2), nullptr), "IMG_0412");
    EXPECT_EQ(printJobTitle({urlOf("/p/IMG_0412.CR3")}), "IMG_0412");
    EXPECT_EQ(printJobTitle({urlOf("/p/a.jpg"), urlOf("/p/b.jpg"), urlOf("/p/c.jpg")}), "3 photos");
}

TEST(Printing, OnlyAnRGBProofProfileChangesThePrintsColours) {
    TempDir dir;
    test::writeRgbPrinterProfile(dir / "paper.icc", "Paper");
    PrintLayout on;
    on.useProofProfile = true;
    ProofSettings proof;
    proof.profilePath = (dir / "paper.icc").string();
    EXPECT_TRUE(printProfile(on, proof));
    EXPECT_FALSE(printProfile(PrintLayout{}, proof)) << "the switch off";
    EXPECT_FALSE(printProfile(on, ProofSettings{})) << "no profile chosen";
    proof.profilePath = (dir / "gone.icc").string();
    EXPECT_FALSE(printProfile(on, proof)) << "the file has gone";
    if (!test::pressProfile().empty()) {
        proof.profilePath = test::pressProfile().string();
        EXPECT_FALSE(printProfile(on, proof)) << "a CMYK press: the pages are printed as plain RGB";
    }
}

TEST(Printing, PhotosRenderAtPrintSizeInTheChosenColours) {
    TempDir dir;
    const auto photo = writeQuarters(dir / "quarters.png", 1600, 1000);
    test::writeRgbPrinterProfile(dir / "paper.icc", "Paper");
    // A 144-point cell: 600 pixels at 300 an inch.
    const Size page{144, 96};
    std::vector<double> progress;
    const auto plain = render({urlOf(photo), urlOf(dir / "missing.jpg"), urlOf(photo)}, edgeToEdge(), page, {}, &progress);
    ASSERT_EQ(plain.items.size(), 2u) << "the photo that does not render is left out";
    EXPECT_EQ(plain.failed, (std::vector<QUrl>{urlOf(dir / "missing.jpg")}));
    EXPECT_EQ(progress, (std::vector<double>{1.0 / 3, 1.0}));
    EXPECT_EQ(plain.items[0].image.width(), 600);
    EXPECT_EQ(plain.items[0].image.height(), 375);
    EXPECT_EQ(plain.items[0].caption, "quarters");
    const auto shown = quarterColours(plain.items[0].image);
    for (int q = 0; q < 4; ++q) {
        const auto p3 = inDisplayP3(kQuarters[std::size_t(q)]);
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(shown[std::size_t(q)][std::size_t(k)], p3[std::size_t(k)], 3) << "plain pages carry Display P3: quarter " << q;
    }
    EXPECT_TRUE(plain.colour == pdfColourOf(true)) << "and say so";

    PrintLayout converted = edgeToEdge();
    converted.useProofProfile = true;
    ProofSettings proof;
    proof.profilePath = (dir / "paper.icc").string();
    const auto paper = render({urlOf(photo)}, converted, page, proof);
    ASSERT_EQ(paper.items.size(), 1u);
    const auto printed = quarterColours(paper.items[0].image);
    for (int q = 0; q < 4; ++q) {
        const auto want = inPrinterProfile(dir / "paper.icc", kQuarters[std::size_t(q)]);
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(printed[std::size_t(q)][std::size_t(k)], want[std::size_t(k)], 3)
                << "converted into the paper's profile: quarter " << q;
    }
    const std::string paperBytes = *readFile(dir / "paper.icc");
    EXPECT_EQ(paper.colour.imageProfile, paperBytes);
    EXPECT_EQ(paper.colour.outputIntent, std::optional<std::string>(paperBytes)) << "the pages are made for the paper";
    EXPECT_EQ(paper.colour.outputName, "Paper");
}

// The quarters printed edge to edge on A4, in Display P3 and on a paper of its own ("Lustre").
class PrintedQuarters : public ::testing::Test {
protected:
    PrintedQuarters() {
        test::ensureGuiApplication();
        photo = writeQuarters(dir / "quarters.png", 1600, 1000);
        test::writeRgbPrinterProfile(dir / "paper.icc", "Lustre");
    }
    TempDir dir;
    std::filesystem::path photo;
};

TEST_F(PrintedQuarters, APrintedPDFNamesTheProfileOfItsPhotosAndThePaperItIsFor) {
    for (const bool onPaper : {false, true}) {
        SCOPED_TRACE(onPaper ? "in the paper's profile" : "in Display P3");
        const auto pdf = printQuarters(dir.path(), photo, onPaper);
        ASSERT_TRUE(pdf);
        const auto pictures = test::pdfPictures(*pdf);
        ASSERT_EQ(pictures.size(), 1u);
        EXPECT_EQ(pictures[0].space, "/ICCBased");
        EXPECT_EQ(pictures[0].channels, 3);
        const auto& p3 = iccProfile(ColourSpace::displayP3);
        const std::string paperBytes = *readFile(dir / "paper.icc");
        EXPECT_EQ(pictures[0].profile, onPaper ? paperBytes : std::string(p3.begin(), p3.end()));
        const auto intent = test::pdfOutputIntent(*pdf);
        if (onPaper) {
            ASSERT_TRUE(intent);
            EXPECT_EQ(intent->first, paperBytes);
            EXPECT_EQ(intent->second, "Lustre");
        } else {
            EXPECT_FALSE(intent) << "made for no printer in particular";
        }
    }
}

// What poppler, the desktop's PDF reader, makes of the same pages: pictures of ICC colour, and
// their colours as the reader draws them.
TEST_F(PrintedQuarters, PdfimagesAndAReaderSeeThePrintsColour) {
    if (test::toolPath("pdfimages").empty() || test::toolPath("pdftoppm").empty())
        GTEST_SKIP() << "poppler's pdfimages and pdftoppm are not installed (poppler-utils)";
    for (const bool onPaper : {false, true}) {
        SCOPED_TRACE(onPaper ? "in the paper's profile" : "in Display P3");
        const auto pdf = printQuarters(dir.path(), photo, onPaper);
        ASSERT_TRUE(pdf);
        EXPECT_EQ(test::pdfimagesColours(*pdf), std::vector<std::string>{"icc"});
        const int dpi = 72;
        const auto page = test::pdfPage(*pdf, 1, dpi);
        ASSERT_TRUE(page);
        // The photo fills the page's width, centred down it: 595 × 371.875 points.
        const double top = (842 - 371.875) / 2;
        for (int q = 0; q < 4; ++q) {
            const auto c = page->at(int((0.25 + 0.5 * (q % 2)) * 595), int(top + (0.25 + 0.5 * (q / 2)) * 371.875));
            // Pages made for a paper are shown as that paper takes them (the output intent's own
            // values); others in the photo's colours.
            const auto want = onPaper ? inPrinterProfile(dir / "paper.icc", kQuarters[std::size_t(q)]) : inSRGB(kQuarters[std::size_t(q)]);
            for (int k = 0; k < 3; ++k) EXPECT_NEAR(c[std::size_t(k)], want[std::size_t(k)], 4) << "quarter " << q;
        }
    }
}

TEST(Printing, ItemsFillPagesInOrder) {
    std::vector<PrintItem> items(21, PrintItem{QImage(30, 20, QImage::Format_RGBA8888), "x"});
    PrintLayout contact;
    contact.grid = PrintLayout::Grid::contact;
    const PrintDocument doc(items, contact, {612, 792});
    EXPECT_EQ(doc.perPage(), 20);
    EXPECT_EQ(doc.pageCount(), 2);
    const auto placed = doc.placements();
    ASSERT_EQ(placed.size(), 21u);
    EXPECT_EQ(placed[20].page, 1);
    EXPECT_EQ(placed[20].cell, placed[0].cell) << "the 21st photo starts the second page in the first cell";
    EXPECT_EQ(PrintDocument({}, contact, {612, 792}).pageCount(), 1);

    PrintLayout captioned;
    captioned.captions = true;
    const PrintDocument one({PrintItem{QImage(100, 100, QImage::Format_RGBA8888), "x"}}, captioned, {612, 792});
    const auto p = one.placements().front();
    EXPECT_NEAR(p.caption, 14, 1e-9);
    EXPECT_NEAR(p.box.size.height, p.cell.size.height - 14, 1e-9);
    EXPECT_NEAR(p.photo.size.width, p.box.size.width, 1e-9) << "a square photo in a tall box is fitted by width";
}

TEST(Printing, APDFShowsEachPhotoWhereTheLayoutPutsIt) {
    test::ensureGuiApplication();
    TempDir dir;
    const auto photo = writeQuarters(dir / "quarters.png", 900, 600);
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(QString::fromStdString((dir / "print.pdf").string()));
    printer.setPageSize(QPageSize(QPageSize::A4));
    const Size page = useImageableArea(printer);
    EXPECT_NEAR(page.width, 595.28, 0.5);
    PrintLayout layout;
    layout.grid = PrintLayout::Grid::two;
    layout.captions = true;
    const auto rendered = render({urlOf(photo), urlOf(photo)}, layout, page, {});
    ASSERT_EQ(rendered.items.size(), 2u);
    const PrintDocument doc(rendered.items, layout, page);
    ASSERT_TRUE(printDocument(printer, doc, "two quarters"));

    const auto size = test::pdfPageSize(dir / "print.pdf");
    ASSERT_TRUE(size);
    EXPECT_NEAR(size->width, 595.28, 0.5);
    EXPECT_NEAR(size->height, 841.89, 0.5);
    EXPECT_EQ(test::pdfPages(dir / "print.pdf"), 1);
    const int dpi = 144;
    const auto drawn = test::pdfPage(dir / "print.pdf", 1, dpi);
    ASSERT_TRUE(drawn);
    for (const PrintPlacement& p : doc.placements()) {
        // Only the box: the caption lies below it.
        test::Rgb8 box = *drawn;
        const int y0 = int(p.box.origin.y * dpi / 72), y1 = int((p.box.origin.y + p.box.size.height) * dpi / 72);
        for (int y = 0; y < box.height; ++y)
            if (y < y0 - 2 || y >= y1 + 1)
                for (int x = 0; x < box.width; ++x) std::fill_n(&box.rgb[(std::size_t(y) * box.width + x) * 3], 3, 255);
        const auto ink = test::inkedArea(box, dpi);
        ASSERT_TRUE(ink);
        EXPECT_NEAR(ink->origin.x, p.photo.origin.x, 1);
        EXPECT_NEAR(ink->origin.y, p.photo.origin.y, 1);
        EXPECT_NEAR(ink->size.width, p.photo.size.width, 1);
        EXPECT_NEAR(ink->size.height, p.photo.size.height, 1);
    }
    EXPECT_NE(test::pdfText(dir / "print.pdf").find("quarters"), std::string::npos) << "the caption is printed";
}
}  // namespace printing_test

namespace printing_test {

TEST(Printing, AQueueIsSentTheOptionsQtsOwnPrintingSends) {
    PrintDestination to;
    to.page = QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF());
    to.queue = "Inkjet";
    using Options = std::vector<std::pair<std::string, std::string>>;
    EXPECT_EQ(queueOptions(to), (Options{{"media", "A4"}, {"sides", "one-sided"}}));
    to.copies = 3;
    to.collate = true;
    to.duplex = int(QPrinter::DuplexAuto);
    to.page.setOrientation(QPageLayout::Landscape);
    to.options = {{"page-ranges", "2-3"}, {"MediaType", "Glossy"}};
    EXPECT_EQ(queueOptions(to), (Options{{"media", "A4"},
                                         {"copies", "3"},
                                         {"Collate", "True"},
                                         {"sides", "two-sided-short-edge"},
                                         {"landscape", ""},
                                         {"page-ranges", "2-3"},
                                         {"MediaType", "Glossy"}}));
    std::string why;
    EXPECT_FALSE(printDocument(PrintDestination{}, PrintDocument({}, PrintLayout{}, {595, 842}), "x", why));
    EXPECT_EQ(why, "no printer is chosen");
}

}  // namespace printing_test
