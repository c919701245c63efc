#include "print_pages.h"

#include <regex>
#include <sstream>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>

#include "support/run_exe.h"

namespace k58::test {

std::optional<Size> pdfPageSize(const std::filesystem::path& pdf) {
    const auto run = runProgram(toolPath("pdfinfo"), {pdf.string()});
    std::smatch m;
    static const std::regex size(R"(Page size:\s+([0-9.]+) x ([0-9.]+) pts)");
    if (run.status != 0 || !std::regex_search(run.out, m, size)) return std::nullopt;
    return Size{std::stod(m[1]), std::stod(m[2])};
}

int pdfPages(const std::filesystem::path& pdf) {
    const auto run = runProgram(toolPath("pdfinfo"), {pdf.string()});
    std::smatch m;
    static const std::regex pages(R"(Pages:\s+([0-9]+))");
    if (run.status != 0 || !std::regex_search(run.out, m, pages)) return 0;
    return std::stoi(m[1]);
}

std::optional<Rgb8> pdfPage(const std::filesystem::path& pdf, int page, int dpi) {
    const auto out = pdf.parent_path() / ("page-" + std::to_string(page));
    const auto run = runProgram(toolPath("pdftoppm"), {"-r", std::to_string(dpi), "-f", std::to_string(page), "-l",
                                                       std::to_string(page), "-singlefile", pdf.string(), out.string()});
    if (run.status != 0) return std::nullopt;
    return readPPM(out.string() + ".ppm");
}

std::optional<Rect> inkedArea(const Rgb8& page, int dpi) {
    int minX = page.width, minY = page.height, maxX = -1, maxY = -1;
    for (int y = 0; y < page.height; ++y)
        for (int x = 0; x < page.width; ++x) {
            const auto c = page.at(x, y);
            if (c[0] < 250 || c[1] < 250 || c[2] < 250) {
                minX = std::min(minX, x), maxX = std::max(maxX, x);
                minY = std::min(minY, y), maxY = std::max(maxY, y);
            }
        }
    if (maxX < 0) return std::nullopt;
    const double k = 72.0 / dpi;
    return Rect{{minX * k, minY * k}, {(maxX + 1 - minX) * k, (maxY + 1 - minY) * k}};
}

std::optional<std::string> pdfInfoField(const std::filesystem::path& pdf, const std::string& field) {
    const auto run = runProgram(toolPath("pdfinfo"), {pdf.string()});
    if (run.status != 0) return std::nullopt;
    std::istringstream lines(run.out);
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind(field + ":", 0) != 0) continue;
        const std::size_t start = line.find_first_not_of(' ', field.size() + 1);
        return start == std::string::npos ? std::string() : line.substr(start);
    }
    return std::nullopt;
}

std::vector<PdfPicture> pdfPictures(const std::filesystem::path& pdf) {
    QPDF file;
    file.setSuppressWarnings(true);
    file.processFile(pdf.c_str());
    std::vector<PdfPicture> out;
    for (QPDFObjectHandle& object : file.getAllObjects()) {
        if (!object.isStream() || !object.getDict().getKey("/Subtype").isNameAndEquals("/Image")) continue;
        QPDFObjectHandle space = object.getDict().getKey("/ColorSpace");
        PdfPicture p;
        if (space.isName()) {
            p.space = space.getName();
        } else if (space.isArray() && space.getArrayNItems() == 2 && space.getArrayItem(0).isName()) {
            p.space = space.getArrayItem(0).getName();
            QPDFObjectHandle icc = space.getArrayItem(1);
            if (icc.isStream()) {
                const auto data = icc.getStreamData(qpdf_dl_generalized);
                p.profile.assign(reinterpret_cast<const char*>(data->getBuffer()), data->getSize());
                p.channels = icc.getDict().getKey("/N").isInteger() ? int(icc.getDict().getKey("/N").getIntValue()) : 0;
            }
        }
        out.push_back(std::move(p));
    }
    return out;
}

std::optional<std::pair<std::string, std::string>> pdfOutputIntent(const std::filesystem::path& pdf) {
    QPDF file;
    file.setSuppressWarnings(true);
    file.processFile(pdf.c_str());
    QPDFObjectHandle intents = file.getRoot().getKey("/OutputIntents");
    if (!intents.isArray() || intents.getArrayNItems() < 1) return std::nullopt;
    QPDFObjectHandle intent = intents.getArrayItem(0);
    QPDFObjectHandle profile = intent.getKey("/DestOutputProfile");
    if (!profile.isStream()) return std::nullopt;
    auto data = profile.getStreamData(qpdf_dl_generalized);
    QPDFObjectHandle name = intent.getKey("/OutputConditionIdentifier");
    return std::pair{std::string(reinterpret_cast<const char*>(data->getBuffer()), data->getSize()),
                     name.isString() ? name.getUTF8Value() : std::string()};
}

std::vector<std::string> pdfimagesColours(const std::filesystem::path& pdf) {
    std::vector<std::string> out;
    const std::string tool = toolPath("pdfimages");
    if (tool.empty()) return out;
    const auto run = runProgram(tool, {"-list", pdf.string()});
    std::istringstream lines(run.out);
    std::string line;
    for (int skip = 0; skip < 2 && std::getline(lines, line); ++skip) {
    }
    while (std::getline(lines, line)) {
        std::istringstream words(line);
        std::string page, num, type, width, height, colour;
        if (words >> page >> num >> type >> width >> height >> colour) out.push_back(colour);
    }
    return out;
}

std::string pdfText(const std::filesystem::path& pdf) {
    const auto run = runProgram(toolPath("pdftotext"), {"-layout", pdf.string(), "-"});
    return run.status == 0 ? run.out : std::string();
}

}  // namespace k58::test
