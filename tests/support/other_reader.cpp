#include "support/other_reader.h"

#include "platform/text_number.h"
#include "platform/xmp.h"
#include "support/run_exe.h"
#include "support/temp_dir.h"

#include <sstream>

namespace k58::test {

std::map<std::string, std::string> vipsHeader(const std::filesystem::path& file) {
    std::map<std::string, std::string> fields;
    auto r = runProgram("vipsheader", {"-a", file.string()}, 30);
    if (r.status != 0) return fields;
    std::istringstream lines(r.out);
    std::string line;
    while (std::getline(lines, line)) {
        auto colon = line.find(": ");
        if (colon == std::string::npos || line.rfind(file.string(), 0) == 0) continue;
        fields[line.substr(0, colon)] = line.substr(colon + 2);
    }
    return fields;
}

std::string identifyProperty(const std::filesystem::path& file, const std::string& property) {
    // [0]: only the primary image of a file that holds several (a gain map, a thumbnail).
    auto r = runProgram("identify", {"-format", "%[" + property + "]\\n", file.string() + "[0]"}, 30);
    if (r.status != 0) return "";
    auto nl = r.out.find('\n');
    return nl == std::string::npos ? r.out : r.out.substr(0, nl);
}

bool haveExiftool() { return runProgram("exiftool", {"-ver"}, 30).status == 0; }

std::string exiftool(const std::vector<std::string>& args, const std::filesystem::path& file) {
    std::vector<std::string> all = args;
    all.push_back(file.string());
    const auto r = runProgram("exiftool", all, 60);
    return r.out + r.err;
}

std::multimap<std::string, std::string> exiftoolTags(const std::filesystem::path& file) {
    std::multimap<std::string, std::string> tags;
    std::istringstream lines(exiftool({"-validate", "-warning", "-all", "-a", "-G1", "-s", "-n"}, file));
    std::string line;
    while (std::getline(lines, line)) {
        const auto close = line.find(']'), colon = line.find(" : ");
        if (line.empty() || line[0] != '[' || close == std::string::npos || colon == std::string::npos) continue;
        std::string name = line.substr(close + 1, colon - close - 1);
        name.erase(0, name.find_first_not_of(' '));
        name.erase(name.find_last_not_of(' ') + 1);
        tags.emplace(line.substr(1, close - 1) + ":" + name, line.substr(colon + 3));
    }
    return tags;
}

std::string warningsOf(const std::multimap<std::string, std::string>& tags) {
    std::string out;
    const auto [from, to] = tags.equal_range("ExifTool:Warning");
    for (auto it = from; it != to; ++it) out += it->second + "\n";
    return out;
}

std::string exiftoolWarnings(const std::filesystem::path& file) {
    std::istringstream lines(exiftool({"-validate", "-warning", "-a", "-G1", "-s"}, file));
    std::string out, line;
    while (std::getline(lines, line))
        if (line.find("Warning") != std::string::npos) out += line + "\n";
    return out;
}

bool haveDarktable() { return runProgram("darktable-cli", {"--version"}, 60).status == 0; }

namespace {

std::vector<std::string> darktableArguments(const std::filesystem::path& photo, const std::filesystem::path& out,
                                            const std::filesystem::path& own) {
    return {photo.string(), out.string(), "--core", "--configdir", (own / "config").string(),
            "--cachedir", (own / "cache").string(), "--library", ":memory:"};
}

}  // namespace

std::optional<std::filesystem::path> darktableSidecarFor(const std::filesystem::path& image) {
    TempDir dir;
    std::vector<std::string> args = darktableArguments(image, dir / "export.jpg", dir.path());
    args.insert(args.end(), {"--conf", "write_sidecar_files=on import"});
    const auto r = runProgram("darktable-cli", args, 180);
    std::filesystem::path sidecar = image;
    sidecar += ".xmp";
    std::error_code ec;
    if (r.status != 0 || !std::filesystem::is_regular_file(sidecar, ec)) return std::nullopt;
    return sidecar;
}

bool darktableExport(const std::filesystem::path& image, const std::filesystem::path& out) {
    TempDir dir;
    return runProgram("darktable-cli", darktableArguments(image, out, dir.path()), 180).status == 0 &&
           std::filesystem::exists(out);
}

DarktableView darktableImport(const std::filesystem::path& image, const std::filesystem::path& sidecar) {
    namespace fs = std::filesystem;
    DarktableView view;
    TempDir dir;
    const fs::path photo = dir / ("photo" + image.extension().string()), out = dir / "export.jpg";
    std::error_code ec;
    fs::copy_file(image, photo, ec);
    if (!ec && !sidecar.empty()) fs::copy_file(sidecar, fs::path(photo) += ".xmp", ec);
    if (ec) {
        view.log = "couldn't copy the files for darktable: " + ec.message();
        return view;
    }
    const auto r = runProgram("darktable-cli", darktableArguments(photo, out, dir.path()), 180);
    view.log = r.out + r.err;
    const auto xmp = XmpMetadata::fromImageFile(out);
    if (r.status != 0 || !xmp) return view;
    view.ok = true;
    view.tags = xmp->textItems("dc:subject").value_or(std::vector<std::string>{});
    if (auto rating = parseDecimalInteger(xmp->text("xmp:Rating").value_or(""))) view.rating = int(*rating);
    return view;
}

}  // namespace k58::test
