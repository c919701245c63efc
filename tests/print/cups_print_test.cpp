// A layout printed through a private CUPS server to a cups-pdf printer whose paper has
// margins, and the PDF it made read back.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <random>
#include <thread>

#include <lcms2.h>

#include <QPrinter>

#include "colour/color_space.h"
#include "colour/look.h"
#include "edit/edit_settings.h"
#include "engine/engine.h"
#include "print/printing.h"
#include "print/proof_settings.h"
#include "print/soft_proof.h"
#include "platform/icc.h"
#include "print_fixtures.h"
#include "print_pages.h"
#include "private_cups.h"
#include "support/run_exe.h"
#include "support/file_url.h"
#include "support/temp_dir.h"

using namespace k58;
using k58::test::TempDir;
using k58::test::urlOf;

namespace cups_print_test {
namespace {

constexpr std::array<std::array<float, 3>, 4> kQuarters{{{0.8f, 0.2f, 0.2f}, {0.2f, 0.7f, 0.3f}, {0.2f, 0.3f, 0.8f},
                                                         {0.5f, 0.5f, 0.5f}}};

const std::filesystem::path kCupsPdfOutput = "/var/spool/cups-pdf/ANONYMOUS";

// cups-pdf's PPD with an A4 sheet that cannot be printed 18 points from its sides and 24 from
// its top and bottom, as a real printer's.
bool writeMarginsPPD(const std::filesystem::path& to) {
    std::ifstream in("/usr/share/ppd/cups-pdf/CUPS-PDF_opt.ppd");
    if (!in) return false;
    std::ofstream out(to);
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("*ImageableArea A4/A4:", 0) == 0) line = "*ImageableArea A4/A4: \"18 24 577 818\"";
        out << line << "\n";
    }
    return bool(out);
}

// A colour of cups-pdf's PDF (0…255) as the screen shows it, in encoded Display P3. The print
// system's PostScript step hands its pictures on converted from the paper's ICC colour into
// plain RGB, which every reader takes for sRGB.
std::array<double, 3> shownOnScreen(std::array<double, 3> printed) {
    const Vec3 p3 = CS::toEncoded(CS::srgbToP3 * CS::toLinear(Vec3{printed[0] / 255, printed[1] / 255, printed[2] / 255}));
    return {p3[0], p3[1], p3[2]};
}

}  // namespace

TEST(CupsPrint, ALayoutPrintsThroughCupsWhereItWasLaidOutInTheProofedColours) {
    test::ensureGuiApplication();
    if (!std::filesystem::exists("/usr/lib/cups/backend/cups-pdf") || !std::filesystem::is_directory(kCupsPdfOutput))
        GTEST_SKIP() << "no cups-pdf printer driver (printer-driver-cups-pdf)";
    test::PrivateCups cups;
    std::string why;
    if (!cups.start(why)) GTEST_SKIP() << "no private CUPS server in this sandbox: " << why;

    TempDir dir;
    std::mt19937_64 random(std::random_device{}());
    const std::string token = std::to_string(random() % 1000000000);
    const std::string queue = "K58Print" + token, title = "k58-print-" + token;
    ASSERT_TRUE(writeMarginsPPD(dir / "margins.ppd"));
    ASSERT_TRUE(cups.addPdfPrinter(queue, dir / "margins.ppd", why)) << why;

    const auto photo = test::writePhoto(dir / "quarters.png", 1200, 800,
                                        [](int x, int y) { return kQuarters[std::size_t((y >= 400) * 2 + (x >= 600))]; });
    test::writeRgbPrinterProfile(dir / "paper.icc", "Lustre");
    PrintLayout layout;
    layout.useProofProfile = true;
    ProofSettings proof;
    proof.profilePath = (dir / "paper.icc").string();
    proof.intent = ProofSettings::Intent::relative;

    // The job goes from a thread of its own: the CUPS library reads where its server is once a
    // thread, and a job by a user this machine does not know lands in cups-pdf's anonymous folder.
    setenv("CUPS_SERVER", cups.server().c_str(), 1);
    setenv("CUPS_USER", ("k58-print-test-" + token).c_str(), 1);
    Size page;
    std::vector<PrintPlacement> placed;
    bool printed = false;
    std::string problem;
    std::thread job([&] {
        QPrinter printer(QPrinter::HighResolution);
        printer.setPrinterName(QString::fromStdString(queue));
        if (!printer.isValid()) {
            problem = "Qt does not see the queue";
            return;
        }
        printer.setPageSize(QPageSize(QPageSize::A4));
        page = useImageableArea(printer);
        Engine engine;
        const auto rendered = renderForPrint(
            {urlOf(photo)}, layout, page, proof, [](const QUrl&) { return EditSettings(); },
            [](const std::optional<std::string>&) { return std::optional<Look>(); }, engine, nullptr);
        if (rendered.items.size() != 1) {
            problem = "the photo did not render";
            return;
        }
        const PrintDocument doc(rendered.items, layout, page, rendered.colour);
        placed = doc.placements();
        printed = printDocument(printer, doc, title);
    });
    job.join();
    unsetenv("CUPS_SERVER");
    unsetenv("CUPS_USER");
    ASSERT_TRUE(problem.empty()) << problem;
    ASSERT_TRUE(printed);
    EXPECT_NEAR(page.width, 595 - 36, 0.5) << "the printer's margins come from CUPS";
    EXPECT_NEAR(page.height, 842 - 48, 0.5);

    std::filesystem::path pdf;
    const bool arrived = test::waitForFiles(kCupsPdfOutput, [&] {
        std::error_code ec;
        for (const auto& e : std::filesystem::directory_iterator(kCupsPdfOutput, ec))
            if (e.path().filename().string().find(title) != std::string::npos && test::pdfPages(e.path()) == 1) {
                pdf = e.path();
                return true;
            }
        return false;
    }, 90);
    // cups-pdf keeps its folder and log where its package put them: what this test made there goes.
    struct Tidy {
        std::filesystem::path pdf, log;
        ~Tidy() {
            std::error_code ec;
            if (!pdf.empty()) std::filesystem::remove(pdf, ec);
            std::filesystem::remove(log, ec);
        }
    } tidy{pdf, "/var/log/cups/cups-pdf-" + queue + "_log"};
    ASSERT_TRUE(arrived) << "no PDF from cups-pdf; the server's log is in " << cups.folder();
    std::filesystem::copy_file(pdf, dir / "printed.pdf");

    const auto size = test::pdfPageSize(dir / "printed.pdf");
    ASSERT_TRUE(size);
    EXPECT_NEAR(size->width, 595, 1);
    EXPECT_NEAR(size->height, 842, 1);
    const int dpi = 144;
    const auto drawn = test::pdfPage(dir / "printed.pdf", 1, dpi);
    ASSERT_TRUE(drawn);
    const auto ink = test::inkedArea(*drawn, dpi);
    ASSERT_TRUE(ink);
    ASSERT_EQ(placed.size(), 1u);
    // The layout's places are in the printable area, which starts at the printer's margins.
    const Rect want{{placed[0].photo.origin.x + 18, placed[0].photo.origin.y + 24}, placed[0].photo.size};
    EXPECT_NEAR(ink->origin.x, want.origin.x, 1);
    EXPECT_NEAR(ink->origin.y, want.origin.y, 1);
    EXPECT_NEAR(ink->size.width, want.size.width, 1);
    EXPECT_NEAR(ink->size.height, want.size.height, 1);

    // Each quarter as printed and shown is the soft proof of it.
    const auto cube = SoftProof::cube(proof, 33);
    ASSERT_TRUE(cube);
    const auto rendered = Engine().processed(urlOf(photo), EditSettings(), nullptr, std::nullopt);
    ASSERT_TRUE(rendered);
    const Image proofed = SoftProof::apply(*rendered, *cube);
    for (int q = 0; q < 4; ++q) {
        const double fx = 0.25 + 0.5 * (q % 2), fy = 0.25 + 0.5 * (q / 2);
        std::array<double, 3> mean{};
        int n = 0;
        const int cx = int((want.origin.x + fx * want.size.width) * dpi / 72), cy = int((want.origin.y + fy * want.size.height) * dpi / 72);
        for (int y = cy - 5; y <= cy + 5; ++y)
            for (int x = cx - 5; x <= cx + 5; ++x, ++n)
                for (int k = 0; k < 3; ++k) mean[std::size_t(k)] += drawn->at(x, y)[std::size_t(k)];
        for (double& v : mean) v /= n;
        const auto screen = shownOnScreen(mean);
        const auto p = proofed.pixel(int(fx * 1200), int(fy * 800));
        const Vec3 soft = CS::toEncoded(CS::srgbToP3 * Vec3{p[0], p[1], p[2]});
        EXPECT_LT(SoftProof::difference(screen, {soft[0], soft[1], soft[2]}), 2.5) << "quarter " << q;
    }
}
}  // namespace cups_print_test

namespace cups_print_test {

// A queue that refuses the job, one that is not there and a server that went away: each is
// a failure with a reason that names what went wrong, never a job sent.
TEST(CupsPrint, AJobNoQueueTakesSaysWhy) {
    test::ensureGuiApplication();
    if (!std::filesystem::exists("/usr/share/ppd/cups-pdf/CUPS-PDF_opt.ppd"))
        GTEST_SKIP() << "no cups-pdf printer driver (printer-driver-cups-pdf)";
    std::string server, why;
    std::vector<std::pair<std::string, std::string>> refused;  // queue, the reason given
    auto send = [&](const std::string& queue) {
        // A thread of its own for each: the CUPS library reads where its server is once a thread.
        std::thread job([&] {
            PrintDestination to;
            to.page = QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF());
            to.queue = queue;
            QImage photo(60, 40, QImage::Format_RGBA8888);
            photo.fill(Qt::gray);
            std::string reason;
            if (printDocument(to, PrintDocument({PrintItem{photo, "photo"}}, PrintLayout{}, {595, 842}), "k58-refused", reason))
                reason = "sent";
            refused.emplace_back(queue, reason);
        });
        job.join();
    };
    {
        test::PrivateCups cups;
        if (!cups.start(why)) GTEST_SKIP() << "no private CUPS server in this sandbox: " << why;
        server = cups.server();
        ASSERT_TRUE(cups.addPdfPrinter("Refusing", "/usr/share/ppd/cups-pdf/CUPS-PDF_opt.ppd", why)) << why;
        const auto reject = test::runProgram("/usr/bin/env", {"CUPS_SERVER=" + server, test::toolPath("cupsreject"), "Refusing"});
        ASSERT_EQ(reject.status, 0) << reject.err;
        setenv("CUPS_SERVER", server.c_str(), 1);
        send("Refusing");
        send("Unplugged");
    }
    send("Refusing");  // the server has stopped
    unsetenv("CUPS_SERVER");
    EXPECT_EQ(refused, (std::vector<std::pair<std::string, std::string>>{
                           {"Refusing", "Destination \"Refusing\" is not accepting jobs"},
                           {"Unplugged", "the printer \u201cUnplugged\u201d couldn't be found"},
                           {"Refusing", "the print system isn't answering"}}));
}

}  // namespace cups_print_test
