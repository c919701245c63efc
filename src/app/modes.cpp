#include "app/modes.h"

#include "app/cli.h"
#include "app/cli_options.h"
#include "app/mode_bodies.h"
#include "app/quillfern_app.h"
#include "automation/automation.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include <unistd.h>

namespace k58::cli {

void printUsageIfAsked() {
    const auto& args = arguments();
    auto finish = [](const std::string& text) {
        std::fputs(text.c_str(), stdout);
        std::fflush(stdout);
        std::exit(0);
    };
    if (args.size() >= 2 && args[1] == "--version") finish(versionLine() + "\n");
    const bool help = std::any_of(args.begin() + 1, args.end(), [](const std::string& a) { return a == "--help" || a == "-h"; });
    if (help && args.size() >= 2) {
        // "k58 MODE --help": that mode's usage.
        if (auto text = modeUsage(args[1])) finish(*text);
        finish(usage());
    }
    if (auto option = unknownOption(args))
        fail("unknown option \u201C" + *option + "\u201D (k58 --help lists the options).");
    // The look of a run is named once: a second one, or none after the flag, is no choice.
    if (const auto looks = std::count(args.begin() + 1, args.end(), std::string("--look")); looks > 1)
        fail("--look is given " + std::to_string(looks) + " times; give one look.");
    if (has("--look") && !value("--look")) fail("--look needs the id of a look (k58 --list-looks lists them).");
    if (has("--strength")) {
        const auto text = value("--strength");
        // Read as the batch reads it: a decimal number, the whole text.
        std::optional<double> strength;
        if (double v = 0; text && !text->empty()) {
            const auto [end, ec] = std::from_chars(text->data(), text->data() + text->size(), v);
            if (ec == std::errc() && end == text->data() + text->size()) strength = v;
        }
        if (!strength || !(*strength >= 0 && *strength <= 150))
            fail(text ? "--strength \u201C" + *text + "\u201D isn't a number from 0 to 150."
                      : std::string("--strength needs a number from 0 to 150."));
    }
}

void usageError(std::string_view flag, const std::string& why) {
    std::fflush(stdout);
    std::string text = "error: " + escapedLine(why) + "\n";
    if (auto own = modeUsage(flag)) text += *own;
    std::fputs(text.c_str(), stderr);
    std::fflush(stderr);
    std::exit(2);
}

namespace {

// An option where a mode's operand belongs: the operands were left out, and a file named
// "--look" is never written.
bool isOptionWord(const std::string& arg) { return arg.starts_with("--"); }

}  // namespace

void operandsUsageError(std::string_view flag) {
    const auto& modes = modeTable();
    const auto mode = std::find_if(modes.begin(), modes.end(), [&](const Mode& m) { return flag == m.flag; });
    const int n = mode == modes.end() ? 0 : mode->operands;
    std::string why = std::string(flag) + " needs " + std::to_string(n) + (n == 1 ? " operand" : " operands");
    if (mode != modes.end() && mode->integerOperand) why += " (a whole number)";
    usageError(flag, why + ".");
}

void refuseShortModeIfAny() {
    const auto& args = arguments();
    if (const Mode* mode = modeShortOfOperands(args)) operandsUsageError(mode->flag);
    // The batch's own flags name runs without a window too; an option after one is no operand.
    const auto missing = [&args](int at) { return std::size_t(at) + 1 >= args.size() || isOptionWord(args[std::size_t(at) + 1]); };
    if (const int at = indexOf("--watch-folder"); at >= 0 && missing(at))
        usageError("--watch-folder", "--watch-folder needs the folder to watch.");
    if (const int at = indexOf("--apply-look"); at >= 0 && missing(at))
        usageError("--apply-look", "--apply-look needs the look to give.");
}

ModeRun modeRun(std::string_view flag) {
    static const std::pair<const char*, ModeRun> runs[] = {
        {"--render", renderMode},
        {"--make-test-clip", makeTestClipMode},
        {"--render-video", renderVideoMode},
        {"--presence-test", presenceTestMode},
        {"--portrait-test", portraitTestMode},
        {"--retouch-debug", retouchDebugMode},
        {"--masks", masksMode},
        {"--guided-test", [](int) { guidedTestMode(); }},
        {"--bench-live", benchLiveMode},
        {"--bench", benchMode},
        {"--list-looks", [](int) { listLooksMode(); }},
        {"--backup-now", [](int) { backupNowMode(); }},
        {"--bench-library", benchLibraryMode},
        {"--library-get", libraryGetMode},
        {"--library-set", librarySetMode},
        {"--render-scope", renderScopeMode},
        {"--color-cloud", colorCloudMode},
        {"--chart-test", chartTestMode},
        {"--write-chart", writeChartMode},
        {"--c1-style", c1StyleMode},
        {"--c1-compare", c1CompareMode},
        {"--video-lut", videoLutMode},
        {"--learn-style", learnStyleMode},
        {"--auto-baseline", autoBaselineMode},
        {"--lr-decode-test", lrDecodeTestMode},
        {"--lightroom", lightroomMode},
        {"--install-lightroom-plugin", [](int) { installLightroomPluginMode(); }},
    };
    for (const auto& [name, run] : runs)
        if (flag == name) return run;
    return nullptr;
}

void runMode(const ModeChoice& choice) {
    const Mode& mode = *choice.mode;
    const auto& args = arguments();
    for (int i = 1; i <= mode.operands; ++i)
        if (isOptionWord(args[std::size_t(choice.index + i)])) operandsUsageError(mode.flag);
    if (ModeRun run = modeRun(choice.mode->flag)) return run(choice.index);
    // Every mode of the table has its run (the tests hold the two together).
    fail(std::string("internal error: ") + choice.mode->flag + " has no run.");
}

void runBatchIfAsked() {
    // The automation runs of this platform: the watched-folder runner and the scripting
    // commands without a window, before the batch that the runner's arguments also name.
    if (const int at = indexOf("--watch-folder"); at >= 0 && std::size_t(at) + 1 < arguments().size()) {
        watchFolderMode(at);
        std::fflush(stdout);
        std::exit(0);
    }
    if (has("--automation-service")) {
        automationServiceMode();
        std::fflush(stdout);
        std::exit(0);
    }
    if (!Automation::batchAsked(arguments())) return;
    if (Automation::batchOperands(arguments()).empty())
        usageError("--apply-look", "--apply-look needs the photos or folders to give the look to.");
    // Progress lines only for a person watching, not for a log or a pipe.
    const int status = Automation::runBatch(arguments(), stdout, stderr, ::isatty(STDERR_FILENO) == 1);
    std::fflush(stdout);
    std::fflush(stderr);
    std::exit(status);
}

int runApplication() { return runWindowedApplication(arguments()); }

}  // namespace k58::cli
