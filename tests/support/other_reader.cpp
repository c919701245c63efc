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

}  // namespace k58::test
