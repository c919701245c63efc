#include "support/other_reader.h"

#include "support/run_exe.h"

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

}  // namespace k58::test
