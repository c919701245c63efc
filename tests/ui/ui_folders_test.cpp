// The views' folders stand in layers: a folder may include another's headers, never both ways
// round. The source tree is read as text, so the rule holds for files no target builds too.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <string>

namespace {

namespace fs = std::filesystem;

// The folder of a path below src/ui ("." for its top).
std::string folderOf(const fs::path& relative) {
    const fs::path parent = relative.parent_path();
    return parent.empty() ? "." : parent.generic_string();
}

struct Scan {
    // folder → folder it includes → the first file that does, with the header it names.
    std::map<std::string, std::map<std::string, std::string>> includes;
    int files = 0;
};

Scan scan(const fs::path& ui) {
    Scan out;
    const std::regex include(R"re(^\s*#\s*include\s*"ui/([^"]+)")re");
    for (const auto& entry : fs::recursive_directory_iterator(ui)) {
        const auto ext = entry.path().extension();
        if (!entry.is_regular_file() || (ext != ".h" && ext != ".cpp")) continue;
        ++out.files;
        const fs::path relative = entry.path().lexically_relative(ui);
        const std::string from = folderOf(relative);
        std::ifstream in(entry.path());
        std::string line;
        std::smatch m;
        while (std::getline(in, line)) {
            if (!std::regex_search(line, m, include)) continue;
            const std::string to = folderOf(fs::path(m[1].str()));
            if (to != from) out.includes[from].emplace(to, relative.generic_string() + " includes ui/" + m[1].str());
        }
    }
    return out;
}

TEST(UiFolders, NoTwoFoldersIncludeEachOther) {
    const fs::path ui = fs::path(K58_SOURCE_DIR) / "src" / "ui";
    ASSERT_TRUE(fs::is_directory(ui)) << ui;
    const Scan s = scan(ui);
    ASSERT_GT(s.files, 100) << "the views' sources were not found under " << ui;
    std::string both;
    for (const auto& [a, targets] : s.includes)
        for (const auto& [b, why] : targets) {
            if (!(a < b)) continue;
            auto back = s.includes.find(b);
            if (back == s.includes.end()) continue;
            auto again = back->second.find(a);
            if (again == back->second.end()) continue;
            both += "\n  " + a + " <-> " + b + ": " + why + "; " + again->second;
        }
    EXPECT_TRUE(both.empty()) << "folders of src/ui that include each other:" << both;
}

}  // namespace
