// A command's shortcut is written once, in its registry entry; a view that shows it asks the
// registry. The views' sources are read as text: a shortcut of a command typed in a string
// anywhere under src/ui but ui/commands goes stale the day the key changes (a tooltip once
// said "Shift+Ctrl+Z" for a key the menus showed otherwise).
#include <gtest/gtest.h>

#include "ui/commands/commands.h"

#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>

namespace {

namespace fs = std::filesystem;

// A shortcut as a set of modifier names and its key, whatever order the modifiers are typed in.
using Chord = std::pair<std::set<std::string>, std::string>;

// The chords of "Ctrl+Shift+C"-like texts in `text`: each run of modifiers joined by "+" and
// the key after them (one character, or a word such as "Backspace").
std::vector<Chord> chordsIn(const std::string& text) {
    static const std::regex chord(R"re(((?:(?:Ctrl|Alt|Shift|Meta)\+)+)([A-Za-z][a-z]+|F[0-9]+|[^\sA-Za-z+]|[A-Z]))re");
    std::vector<Chord> out;
    for (auto it = std::sregex_iterator(text.begin(), text.end(), chord); it != std::sregex_iterator(); ++it) {
        std::set<std::string> mods;
        std::stringstream modText((*it)[1].str());
        for (std::string m; std::getline(modText, m, '+');)
            if (!m.empty()) mods.insert(m);
        std::string key = (*it)[2].str();
        for (char& c : key) c = char(std::tolower(static_cast<unsigned char>(c)));
        out.emplace_back(std::move(mods), std::move(key));
    }
    return out;
}

// The commands' shortcuts with a modifier. A bare key ("(G)") is left out: a tool's own key
// (a pin's solo, a count in brackets) reads the same as a command's.
std::set<Chord> commandChords() {
    std::set<Chord> out;
    for (const k58::Command& c : k58::commands())
        if (std::vector<Chord> chords = chordsIn(k58::shortcutText(c.key)); !chords.empty()) out.insert(chords.front());
    return out;
}

// The string literals of a line (a literal that spans lines is read line by line).
std::vector<std::string> literalsIn(const std::string& line) {
    static const std::regex literal(R"re("((?:[^"\\]|\\.)*)")re");
    std::vector<std::string> out;
    for (auto it = std::sregex_iterator(line.begin(), line.end(), literal); it != std::sregex_iterator(); ++it)
        out.push_back((*it)[1].str());
    return out;
}

// The places under `ui` (but ui/commands) where a string holds a command's shortcut.
std::string typedShortcuts(const fs::path& ui, const std::set<Chord>& keys, int& files) {
    std::string found;
    for (const auto& entry : fs::recursive_directory_iterator(ui)) {
        const auto ext = entry.path().extension();
        if (!entry.is_regular_file() || (ext != ".h" && ext != ".cpp")) continue;
        const std::string relative = entry.path().lexically_relative(ui).generic_string();
        if (relative.rfind("commands/", 0) == 0) continue;
        ++files;
        std::ifstream in(entry.path());
        std::string line;
        for (int n = 1; std::getline(in, line); ++n) {
            if (line.find('"') == std::string::npos || line.find("#include") != std::string::npos) continue;
            for (const std::string& text : literalsIn(line)) {
                bool hit = false;
                for (const Chord& c : chordsIn(text)) hit = hit || keys.count(c);
                if (hit) found += "\n  " + relative + ":" + std::to_string(n) + ": \"" + text + "\"";
            }
        }
    }
    return found;
}

TEST(CommandTexts, TheChordsOfAShortcutAreReadInAnyOrder) {
    const std::vector<Chord> read = chordsIn("Redo (Shift+Ctrl+Z), rotate (Ctrl+[) or remove (Ctrl+Backspace)");
    ASSERT_EQ(read.size(), 3u);
    EXPECT_EQ(read[0], Chord({"Ctrl", "Shift"}, "z"));
    EXPECT_EQ(read[1], Chord({"Ctrl"}, "["));
    EXPECT_EQ(read[2], Chord({"Ctrl"}, "backspace"));
    EXPECT_TRUE(chordsIn("Shift: more").empty());
}

TEST(CommandTexts, NoViewTypesACommandsShortcut) {
    const std::set<Chord> keys = commandChords();
    // The registry's own keys are read as the views' texts are.
    ASSERT_TRUE(keys.count(Chord({"Ctrl", "Shift"}, "c"))) << "the copy-edit key was not read";
    ASSERT_TRUE(keys.count(Chord({"Ctrl"}, "backspace"))) << "the delete-pin key was not read";
    const fs::path ui = fs::path(K58_SOURCE_DIR) / "src" / "ui";
    int files = 0;
    const std::string found = typedShortcuts(ui, keys, files);
    ASSERT_GT(files, 100) << "the views' sources were not found under " << ui;
    EXPECT_TRUE(found.empty()) << "a command's shortcut typed outside ui/commands (ask the registry: commandTip, commandKeys):"
                               << found;
}

}  // namespace
