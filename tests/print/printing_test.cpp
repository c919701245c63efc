#include "print/printing.h"

#include <gtest/gtest.h>

#include <lcms2.h>

#include <QPageSize>
#include <QPrinter>

#include "colour/look.h"
#include "edit/edit_settings.h"
#include "engine/engine.h"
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
    for (int q = 0; q < 4; ++q)
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(shown[std::size_t(q)][std::size_t(k)], kQuarters[std::size_t(q)][std::size_t(k)] * 255, 3)
                << "plain RGB pages carry sRGB: quarter " << q;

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
