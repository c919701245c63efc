// Soft proofing against a press profile, printing to a PDF and the client proofs' files.
#include "selftest/self_test.h"

#include "engine/decode.h"
#include "engine/engine.h"
#include "model/core_calls_photo_source.h"
#include "model/core_services.h"
#include "model/print_model.h"
#include "model/studio_calls.h"
#include "platform/uuid.h"
#include "print/print_file.h"
#include "print/print_layout.h"
#include "print/printer_profiles.h"
#include "print/proofing.h"
#include "print/soft_proof.h"

#include <QProcess>

#include <atomic>
#include <cstdint>
#include <fstream>
#include <iterator>

namespace k58 {

namespace fs = std::filesystem;

namespace {

// The photometric interpretation and bits per sample of a TIFF's first image; 0 when unread.
std::pair<int, int> tiffKind(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::vector<unsigned char> b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (b.size() < 8) return {0, 0};
    const bool little = b[0] == 'I';
    auto u16 = [&](std::size_t at) -> unsigned {
        if (at + 2 > b.size()) return 0;
        return little ? b[at] | b[at + 1] << 8 : b[at] << 8 | b[at + 1];
    };
    auto u32 = [&](std::size_t at) -> std::uint32_t {
        if (at + 4 > b.size()) return 0;
        return little ? std::uint32_t(u16(at)) | std::uint32_t(u16(at + 2)) << 16
                      : std::uint32_t(u16(at)) << 16 | std::uint32_t(u16(at + 2));
    };
    const std::size_t ifd = u32(4);
    const unsigned count = u16(ifd);
    int photometric = 0, bits = 0;
    for (unsigned i = 0; i < count; ++i) {
        const std::size_t e = ifd + 2 + 12 * std::size_t(i);
        const unsigned tag = u16(e), type = u16(e + 2);
        const std::uint32_t n = u32(e + 4);
        const unsigned inlineValue = u16(e + 8);
        if (tag == 262) photometric = int(inlineValue);
        if (tag == 258) bits = int(type == 3 && n * 2 <= 4 ? inlineValue : u16(u32(e + 8)));
    }
    return {photometric, bits};
}

// Pages of a PDF as poppler's pdfinfo reads them; 0 when it cannot.
int pdfPages(const fs::path& file) {
    QProcess info;
    info.start(QStringLiteral("pdfinfo"), {QString::fromStdString(file.string())});
    if (!info.waitForFinished(20000)) return 0;
    for (const QString& line : QString::fromUtf8(info.readAllStandardOutput()).split('\n'))
        if (line.startsWith(QStringLiteral("Pages:"))) return line.mid(6).trimmed().toInt();
    return 0;
}

}  // namespace

void SelfTest::proofTests(ModelState& m) {
    const auto listed = SoftProof::profiles({});
    std::optional<SoftProof::Profile> profile;
    for (const auto& p : listed)
        if (p.url.filename() == "Generic CMYK Profile.icc") {
            profile = p;
            break;
        }
    if (!profile)
        for (const auto& p : listed)
            if (p.channels == 4) {
                profile = p;
                break;
            }
    check(profile.has_value(), "printer and press profiles are found (" + std::to_string(listed.size()) + ")");
    if (!profile) return;
    ProofSettings settings;
    settings.profilePath = profile->id();
    settings.intent = ProofSettings::Intent::relative;
    const auto plain = SoftProof::cube(settings, 33);
    if (!plain || !plain->valid()) {
        print("FAIL  a proof is built");
        ++failures;
        return;
    }
    auto at = [](const ColourCube& c, int r, int g, int b) {
        const float* v = c.data() + 4 * (r + 33 * (g + 33 * b));
        return std::array<double, 3>{v[0], v[1], v[2]};
    };
    check(SoftProof::difference({0, 0, 1}, at(*plain, 0, 0, 32)) > 10, "proofing shows that pure blue can't be printed in CMYK");
    check(SoftProof::difference({0.5, 0.5, 0.5}, at(*plain, 16, 16, 16)) < 6, "\u2026while mid-grey prints close to how it looks");
    settings.gamutWarning = true;
    if (const auto warned = SoftProof::cube(settings, 33); warned && warned->valid()) {
        const auto green = at(*warned, 0, 32, 0);
        check(std::abs(green[0] - SoftProof::warning[0]) < 0.01 && std::abs(green[1] - SoftProof::warning[1]) < 0.01,
              "the gamut warning marks colours the print can't reach");
    }
    if (!core_calls::proxy(m)) return;
    const fs::path file = workFolder("proof") / "print.tif";
    try {
        SoftProof::exportForPrint(Decoding::scaledOpaque(*core_calls::proxy(m), 600), profile->url, ProofSettings::Intent::perceptual, file);
    } catch (const std::exception& e) {
        print(std::string("FAIL  Export for Print: ") + e.what());
        ++failures;
        return;
    }
    const auto [photometric, bits] = tiffKind(file);
    check(photometric == 5 && bits == 16, "Export for Print writes a 16-bit TIFF in the print's colour space");
}

Task SelfTest::printTests(ModelState& m) {
    const fs::path file = workFolder("print") / ("print-" + Uuid::random().text().substr(0, 4) + ".pdf");
    PrintLayout layout;
    layout.grid = PrintLayout::Grid::one;
    layout.captions = true;
    core_calls::printModel(m).printPhotos(layout, file);
    // Named, and holding the file by reference: a path copied into a lambda that is a temporary
    // of the co_await expression is destroyed twice by this compiler's coroutines.
    std::function<bool()> ready = [&m, &file] {
        std::error_code ec;
        return !studio_calls::printing(m) && !core_calls::printModel(m).printBusy() && fs::exists(file, ec);
    };
    const bool made = co_await waitFor(60, ready);
    const int pages = made ? pdfPages(file) : 0;
    std::error_code ec;
    const auto bytes = fs::exists(file, ec) ? fs::file_size(file, ec) : 0;
    const std::size_t targets = core_calls::printModel(m).printTargets().size();
    check(pages == int(targets) && made && bytes > 50000,
          "printing lays photos out on pages (" + std::to_string(pages) + " page for " + std::to_string(targets) +
              " photo, " + std::to_string(bytes / 1024) + " KB as PDF, made " + (made ? "true" : "false") + ")");
    PrintLayout contact;
    contact.grid = PrintLayout::Grid::contact;
    const auto cells = contact.cells({595, 842}, false);
    bool inside = cells.size() == 20;
    for (const Rect& c : cells)
        if (inside && (c.origin.x < 0 || c.origin.x + c.size.width > 595 || c.origin.y + c.size.height > 842)) inside = false;
    check(inside, "a contact sheet fits 20 photos on a page");
}

Task SelfTest::proofFileTests(ModelState& m, std::vector<ProofItem> items, fs::path folder) {
    ProofOptions options;
    auto done = std::make_shared<std::atomic<int>>(0);
    const std::shared_ptr<Engine> engine = core_calls::engine(m);
    core_calls::scheduler(m).detach(TaskPriority::userInitiated, [items, options, engine, folder, done] {
        try {
            Proofing::contactSheet(items, options, *engine, folder / "sheet.pdf", {});
        } catch (const std::exception&) {
            // The checks judge what was written.
        }
        try {
            Proofing::webGallery(items, options, *engine, folder / "gallery", {});
        } catch (const std::exception&) {
        }
        done->store(1);
    });
    std::function<bool()> written = [&done] { return done->load() == 1; };
    co_await waitFor(120, written);
    check(pdfPages(folder / "sheet.pdf") > 0, "a contact sheet PDF is made");
    std::string page;
    {
        std::ifstream in(folder / "gallery" / "index.html", std::ios::binary);
        page.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    std::error_code ec;
    check(page.find("Copy my picks") != std::string::npos && page.find("http://") == std::string::npos &&
              page.find("https://") == std::string::npos && fs::exists(folder / "gallery" / "thumbs", ec),
          "a web gallery is made, self-contained (no outside links)");
}

}  // namespace k58
