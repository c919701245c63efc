#include "app/cli.h"
#include "app/cli_options.h"
#include "app/dispatch.h"
#include "app/modes.h"
#include "support/run_exe.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

using k58::cli::chooseMode;

namespace {
std::string chosen(std::vector<std::string> args) {
    args.insert(args.begin(), "k58");
    auto c = chooseMode(args);
    return c ? std::string(c->mode->flag) + "@" + std::to_string(c->index) : "app";
}
}  // namespace

TEST(Dispatch, FollowsTheModeTable) {
    struct Case { std::vector<std::string> args; std::string expected; };
    const Case cases[] = {
        {{}, "app"},
        {{"--bench", "a.jpg", "--render", "in", "out"}, "--render@3"},  // earlier row wins
        {{"--render"}, "--render@1"},                                   // render checks its own operands
        {{"--render-video", "only-one"}, "app"},                        // too few operands: passed over
        {{"--chart-test"}, "app"},
        {{"--chart-test", "y", "--render-video", "x"}, "--chart-test@1"},
        {{"--bench-library", "500"}, "--bench-library@1"},
        {{"--bench-library", "-12"}, "--bench-library@1"},
        {{"--bench-library", "many"}, "app"},
        {{"--bench-library"}, "app"},
        {{"--bench-library", "x", "--bench", "p"}, "--bench@3"},
        {{"--RENDER", "in", "out"}, "app"},                             // case-sensitive
        {{"--render=in", "out"}, "app"},                                // whole arguments only
        {{"a", "--c1-compare", "1", "2", "3", "--c1-compare", "4"}, "--c1-compare@2"},
        {{"--c1-compare", "1", "2", "3"}, "app"},
        {{"--list-looks"}, "--list-looks@1"},
        {{"--library-get", "--backup-now"}, "--backup-now@2"},
    };
    for (const auto& c : cases) {
        std::string joined;
        for (auto& a : c.args) joined += a + " ";
        EXPECT_EQ(chosen(c.args), c.expected) << joined;
    }
}

TEST(Dispatch, TableHoldsTheTwentySevenModes) {
    EXPECT_EQ(k58::cli::modeTable().size(), 27u);
    EXPECT_STREQ(k58::cli::modeTable().front().flag, "--render");
    EXPECT_STREQ(k58::cli::modeTable().back().flag, "--library-set");
}

// Every mode of the table runs: each has a run of its own, and a flag outside the table none.
TEST(Dispatch, EveryModeOfTheTableHasItsRun) {
    for (const k58::cli::Mode& mode : k58::cli::modeTable()) EXPECT_TRUE(k58::cli::modeRun(mode.flag)) << mode.flag;
    EXPECT_FALSE(k58::cli::modeRun("--selftest"));
    EXPECT_FALSE(k58::cli::modeRun("--RENDER"));
}

TEST(OptionReaders, ValuesAndParseRules) {
    k58::cli::setArguments({"k58", "--set", "a=1", "--look", "x", "--set", "b=2", "--look", "y", "--set"});
    EXPECT_EQ(k58::cli::value("--look"), "x");
    EXPECT_EQ(k58::cli::values("--set"), (std::vector<std::string>{"a=1", "b=2"}));
    EXPECT_FALSE(k58::cli::value("--missing"));
    k58::cli::setArguments({"k58", "--flag"});
    EXPECT_FALSE(k58::cli::value("--flag"));

    EXPECT_EQ(k58::cli::parseInteger("+12"), 12);
    EXPECT_EQ(k58::cli::parseInteger("-9223372036854775808"), INT64_MIN);
    for (const char* bad : {"", "+", "1.0", " 1", "9223372036854775808", "0x10"})
        EXPECT_FALSE(k58::cli::parseInteger(bad)) << bad;
    EXPECT_EQ(k58::cli::parseNumber("-1.5e2"), -150.0);
    for (const char* bad : {"", " 1", "1 ", "bright", "1,5"})
        EXPECT_FALSE(k58::cli::parseNumber(bad)) << bad;
}

TEST(OptionReaders, MessageLinesEscapeControlCharacters) {
    using namespace std::string_literals;
    struct Case { std::string text, line; };
    const Case cases[] = {
        {"plain “quoted” café ✓", "plain “quoted” café ✓"},  // UTF-8 stays as it is
        {"a\nb\r\nc\td", "a\\nb\\r\\nc\\td"},
        {"\x1b[31mred\x7f", "\\x1b[31mred\\x7f"},
        {"nul\0here"s, "nul\\x00here"},
        {"c1 \xc2\x9b and nbsp \xc2\xa0", "c1 \\u009b and nbsp \xc2\xa0"},  // C1 controls only
        {"bad \xff byte, cut \xe2\x80", "bad \\xff byte, cut \\xe2\\x80"},
        {"overlong \xc0\xaf", "overlong \\xc0\\xaf"},
    };
    for (const auto& c : cases) EXPECT_EQ(k58::cli::escapedLine(c.text), c.line) << c.line;
}

TEST(Executable, ExitsAsTheCommandLineSays) {
    struct Case { std::vector<std::string> args; int status; std::string err; };
    // Without its two paths the render prints its usage, as every mode short of operands does.
    const std::string renderUsage =
        "error: --render needs 2 operands, the photo and the file to write.\n" + k58::cli::modeUsage("--render").value_or("");
    const Case cases[] = {
        {{"--render"}, 2, renderUsage},
        {{"--render", "in"}, 2, renderUsage},
        {{"--render", "in.jpg", "--look", "x"}, 2, renderUsage},
        {{"--render", "--look", "x", "out.jpg"}, 2, renderUsage},
    };
    for (const auto& c : cases) {
        auto r = k58::test::runProgram(K58_EXE, c.args);
        std::string joined;
        for (auto& a : c.args) joined += a + " ";
        EXPECT_EQ(r.status, c.status) << joined;
        EXPECT_EQ(r.err, c.err) << joined;
    }
    // Without a mode the windowed application starts (and here quits after its screenshot).
    k58::test::TempDir dir;
    auto r = k58::test::runProgram(K58_EXE, {"--snapshot", (dir / "w.png").string(), "--quit", "--wait", "0"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("snapshot "), std::string::npos) << r.out;
}

// A mode flag without its operands is a usage error, never a window that a script would wait
// on; a later mode with its operands still runs.
TEST(Executable, AModeShortOfOperandsPrintsItsUsage) {
    struct Case {
        std::vector<std::string> args;
        std::string errStart;
    };
    const Case cases[] = {
        {{"--library-set", "p.jpg", "5"},
         "error: --library-set needs 3 operands.\nUsage: k58 --library-set PHOTO RATING FLAG [KEYWORDS]\n"},
        {{"--chart-test"}, "error: --chart-test needs 1 operand.\nUsage: k58 --chart-test OUT.png [DEGREES]\n"},
        {{"--bench-library", "many"}, "error: --bench-library needs 1 operand (a whole number).\nUsage: k58 --bench-library COUNT\n"},
        {{"--c1-style"}, "error: --c1-style needs 2 operands.\nUsage: k58 --c1-style LOOK OUT.costyle [NAME]\n"},
        {{"--snapshot", "w.png", "--quit", "--masks", "photo.jpg"}, "error: --masks needs 2 operands.\nUsage: k58 --masks"},
        {{"--watch-folder"}, "error: --watch-folder needs the folder to watch.\nUsage: k58 --watch-folder FOLDER"},
        {{"--apply-look"}, "error: --apply-look needs the look to give.\nUsage: k58 --apply-look NAME"},
    };
    for (const auto& c : cases) {
        const auto r = k58::test::runProgram(K58_EXE, c.args, 20);
        std::string joined;
        for (auto& a : c.args) joined += a + " ";
        EXPECT_EQ(r.status, 2) << joined << r.err;
        EXPECT_EQ(r.err.rfind(c.errStart, 0), 0u) << joined << r.err;
        EXPECT_EQ(r.out, "") << joined;
    }
    // The mode that has its operands runs, whatever flag before it lacks them.
    const auto r = k58::test::runProgram(K58_EXE, {"--list-looks", "--tsv", "--c1-compare", "x"}, 20);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("golden-hour-400"), std::string::npos);
}

TEST(Executable, AModeThatCannotRunFailsClearly) {
    auto r = k58::test::runProgram(K58_EXE, {"--make-test-clip", "no-such-still.jpg", "clip.mov"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err.rfind("error: ", 0), 0u) << r.err;
}

TEST(Executable, HelpPrintsTheUsageInsteadOfOpeningTheWindow) {
    for (const char* flag : {"--help", "-h"}) {
        auto r = k58::test::runProgram(K58_EXE, {flag}, 20);
        EXPECT_EQ(r.status, 0) << flag << r.err;
        EXPECT_EQ(r.out.rfind("Usage:", 0), 0u) << r.out;
        for (const char* mode : {"--render IN OUT", "--apply-look", "--watch-folder", "--list-looks"})
            EXPECT_NE(r.out.find(mode), std::string::npos) << mode;
    }
}

TEST(Executable, ModeHelpVersionAndUnknownOptions) {
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string outStart, err;
    };
    const Case cases[] = {
        {{"--version"}, 0, "K-58 Vela " K58_VERSION_TEXT "\n", ""},
        {{"--render", "--help"}, 0, "Usage: k58 --render IN OUT", ""},
        {{"--list-looks", "--help"}, 0, "Usage: k58 --list-looks [--tsv]", ""},
        {{"--apply-look", "-h"}, 0, "Usage: k58 --apply-look NAME", ""},
        {{"--make-test-clip", "--help"}, 0, "Usage: k58 --make-test-clip STILL", ""},
        {{"--auto-baseline", "--help"}, 0, "Usage: k58 --auto-baseline PHOTO", ""},
        {{"--video-lut", "--help"}, 0, "Usage: k58 --video-lut FOLDER", ""},
        {{"--guided-test", "--help"}, 0, "Usage: k58 --guided-test", ""},
        // A typo is an error instead of a window that ignores it.
        {{"--snapshto", "x.png"}, 1, "", "error: unknown option \u201C--snapshto\u201D (k58 --help lists the options).\n"},
        {{"--render", "in.jpg", "out.jpg", "--lok", "x"}, 1, "",
         "error: unknown option \u201C--lok\u201D (k58 --help lists the options).\n"},
        {{"--RENDER", "in", "out"}, 1, "", "error: unknown option \u201C--RENDER\u201D (k58 --help lists the options).\n"},
        {{"--render=in", "out"}, 1, "", "error: unknown option \u201C--render=in\u201D (k58 --help lists the options).\n"},
        // Operands and values are never taken for options.
        {{"--bench-library", "-3"}, 1, "", "error: --bench-library needs a number of photos of 0 or more.\n"},
        {{"--render", "--look", "x", "out.jpg"}, 2, "",
         "error: --render needs 2 operands, the photo and the file to write.\n" + k58::cli::modeUsage("--render").value_or("")},
    };
    for (const auto& c : cases) {
        auto r = k58::test::runProgram(K58_EXE, c.args, 20);
        std::string joined;
        for (auto& a : c.args) joined += a + " ";
        EXPECT_EQ(r.status, c.status) << joined << r.err;
        EXPECT_EQ(r.out.rfind(c.outStart, 0), 0u) << joined << r.out;
        EXPECT_EQ(r.err, c.err) << joined;
    }
}

// Every mode of the table, asked for help, prints its own usage and does nothing else: no
// window, no work, nothing written to the support folder; with or without its operands.
TEST(Executable, EveryModeOfTheTablePrintsItsUsageWhenAskedForHelp) {
    const std::filesystem::path support = std::getenv("QUILLFERN_SUPPORT");
    ASSERT_FALSE(support.empty());
    for (const k58::cli::Mode& mode : k58::cli::modeTable()) {
        const std::vector<std::string> operands(std::size_t(std::max(mode.operands, 0)), "1");
        std::vector<std::string> withOperands{mode.flag};
        withOperands.insert(withOperands.end(), operands.begin(), operands.end());
        withOperands.push_back("-h");
        for (const std::vector<std::string>& args : {std::vector<std::string>{mode.flag, "--help"}, withOperands}) {
            std::string joined;
            for (auto& a : args) joined += a + " ";
            const auto r = k58::test::runProgram(K58_EXE, args, 20);
            EXPECT_EQ(r.status, 0) << joined << r.err;
            const std::string start = std::string("Usage: k58 ") + mode.flag;
            EXPECT_EQ(r.out.rfind(start, 0), 0u) << joined << r.out;
            EXPECT_TRUE(r.out.size() > start.size() && (r.out[start.size()] == ' ' || r.out[start.size()] == '\n'))
                << joined << "another mode's usage: " << r.out;
            EXPECT_EQ(r.out.back(), '\n') << joined;
            EXPECT_EQ(r.err, "") << joined;
        }
    }
    std::error_code ec;
    EXPECT_TRUE(!std::filesystem::exists(support, ec) || std::filesystem::is_empty(support, ec))
        << "a run asked for help wrote to the support folder";
}

namespace {

// An operand's word: capitals, perhaps a file extension ("OUT.png"), "|" between choices,
// quotes, or "..." for more; "[WORD]" when it may be left out.
bool operandWord(const std::string& w) {
    if (w.size() > 2 && w.front() == '[' && w.back() == ']') return operandWord(w.substr(1, w.size() - 2));
    if (w == "...") return true;
    if (w.front() == '-' || w.front() == '[') return false;
    const std::size_t dot = w.find('.');
    const std::string stem = dot == std::string::npos || w.compare(dot, 3, "...") == 0 ? w : w.substr(0, dot);
    return std::none_of(stem.begin(), stem.end(), [](char c) { return c >= 'a' && c <= 'z'; }) &&
           std::any_of(stem.begin(), stem.end(), [](char c) { return c >= 'A' && c <= 'Z'; });
}

// The operand words after the first whole-word `flag` in `text`; none when the flag is absent.
std::optional<std::string> operandsIn(const std::string& text, const std::string& flag) {
    for (std::size_t at = text.find(flag); at != std::string::npos; at = text.find(flag, at + 1)) {
        const std::size_t end = at + flag.size();
        const auto partOfName = [](char c) { return c == '-' || (c >= 'a' && c <= 'z'); };
        if ((at > 0 && partOfName(text[at - 1])) || (end < text.size() && partOfName(text[end]))) continue;
        std::istringstream words(text.substr(end));
        std::string out;
        for (std::string w; words >> w && operandWord(w);) out += (out.empty() ? "" : " ") + w;
        return out;
    }
    return std::nullopt;
}

// The manual page's words without its requests and font changes, "," apart from the words.
std::string manualPageWords() {
    std::ifstream in(std::string(K58_SOURCE_DIR) + "/resources/desktop/k58.1");
    std::string text;
    for (std::string line; std::getline(in, line);) {
        if (line.starts_with(".")) line = line.find(' ') == std::string::npos ? "" : line.substr(line.find(' '));
        std::erase(line, '"');
        for (const auto& [from, to] : {std::pair<std::string, std::string>{"\\-", "-"}, {"\\(dq", "\""}, {"\\fR", ""},
                                       {"\\fI", ""}, {"\\fB", ""}, {"\\fP", ""}, {"\\&", ""}, {",", " , "}})
            for (std::size_t at = 0; (at = line.find(from, at)) != std::string::npos; at += to.size())
                line.replace(at, from.size(), to);
        text += line + "\n";
    }
    return text;
}

}  // namespace

// "--help" and the manual page name every mode, each with the operands its own usage gives.
TEST(Executable, TheHelpAndTheManualPageNameEveryModeWithItsOperands) {
    std::vector<std::string> flags{"--apply-look", "--watch-folder", "--automation-service"};
    for (const k58::cli::Mode& mode : k58::cli::modeTable()) flags.emplace_back(mode.flag);
    const std::string manual = manualPageWords();
    ASSERT_NE(manual.find("--render"), std::string::npos) << "the manual page is read";
    for (const std::string& flag : flags) {
        SCOPED_TRACE(flag);
        const auto own = k58::cli::modeUsage(flag);
        ASSERT_TRUE(own);
        const std::string usageLine = own->substr(0, own->find('\n'));
        const auto operands = operandsIn(usageLine, flag);
        ASSERT_TRUE(operands) << usageLine;
        EXPECT_EQ(operandsIn(k58::cli::usage(), flag), operands) << "in --help";
        EXPECT_EQ(operandsIn(manual, flag), operands) << "in k58(1)";
    }
}

// Each option the render reads is told in its own usage and in the manual page.
TEST(Executable, TheRendersOptionsAreEachInItsUsageAndTheManualPage) {
    const std::string own = k58::cli::modeUsage("--render").value_or("");
    const std::string manual = manualPageWords();
    // The whole option, not the start of a longer one ("--calibrate" in "--calibrate-list").
    auto names = [](const std::string& text, const std::string& option) {
        for (std::size_t at = text.find(option); at != std::string::npos; at = text.find(option, at + 1)) {
            const std::size_t after = at + option.size();
            if (after == text.size() || !(std::islower(static_cast<unsigned char>(text[after])) || text[after] == '-'))
                return true;
        }
        return false;
    };
    for (const char* option : {"--look", "--film", "--settings", "--set", "--cube", "--format", "--space", "--long",
                               "--time", "--bitdepth", "--match", "--calibrate", "--calibrate-list", "--cube-out",
                               "--normalise-exposure", "--evaluate-cube", "--against"}) {
        SCOPED_TRACE(option);
        EXPECT_TRUE(names(own, option)) << "in --render --help";
        EXPECT_TRUE(names(manual, option)) << "in k58(1)";
    }
}

TEST(OptionTable, SkipsOperandsAndValues) {
    using k58::cli::unknownOption;
    auto unknown = [](std::vector<std::string> args) {
        args.insert(args.begin(), "k58");
        return unknownOption(args).value_or("");
    };
    EXPECT_EQ(unknown({"photo.jpg", "--open", "-odd-name.jpg", "--wait", "0"}), "");
    EXPECT_EQ(unknown({"--library-set", "p.jpg", "-1", "none"}), "");
    EXPECT_EQ(unknown({"--apply-look", "Warm", "--strength", "-5", "--export", "Web", "a.jpg"}), "");
    EXPECT_EQ(unknown({"-platform", "offscreen", "--", "--not-an-option.jpg"}), "");
    EXPECT_EQ(unknown({"-", "--quit"}), "");
    EXPECT_EQ(unknown({"a.jpg", "-x"}), "-x");
    EXPECT_EQ(unknown({"--set", "exposure=1", "--film", "--filmm"}), "--filmm");
}
